#include "report/GuiApplication.h"

#include <QGuiApplication>

namespace lumo {

void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumo";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; tearing it down at exit would race other static objects.
    new QGuiApplication(argc, argv);
}

} // namespace lumo
