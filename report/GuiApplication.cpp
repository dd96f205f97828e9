#include "report/GuiApplication.h"

#include <QGuiApplication>

namespace lumo {

void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // The platform goes on the application's own command line, not into the environment: the
    // programs this one starts, and the caller's later reads of it, see what they saw before.
    static char name[] = "lumo", platformOption[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platformOption, offscreen, nullptr};
    static int argc = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? 3 : 1;
    // Lives until the process ends; tearing it down at exit would race other static objects.
    new QGuiApplication(argc, argv);
}

} // namespace lumo
