/*
 * Holds a single process-wide hook, which a later install replaces, and runs it only when one is
 * set.
 */
#include "records/AutoExportHook.h"

#include <utility>

namespace lumo {
namespace {
AutoExportHook& hook() {
    static AutoExportHook instance;
    return instance;
}
} // namespace

void setAutoExportHook(AutoExportHook next) {
    hook() = std::move(next);
}

void runAutoExportHook(luTest& record, bool forced) {
    if (hook()) hook()(record, forced);
}

} // namespace lumo
