#include "report/GuiApplication.h"

#include <QGuiApplication>

namespace lumo {

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// A command run from a shell, a cron job or a service has no desktop session, so no
// XDG_RUNTIME_DIR: Qt falls back to a folder of its own and says so on every run. The pages are
// drawn offscreen and use no runtime folder; that one line is noise, every other message of
// Qt's goes on as before.
void quietAboutRuntimeFolder(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (qtDefaultHandler) qtDefaultHandler(type, context, message);
}

} // namespace

void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // The platform goes on the application's own command line, not into the environment: the
    // programs this one starts, and the caller's later reads of it, see what they saw before.
    static char name[] = "lumo", platformOption[] = "-platform", offscreen[] = "offscreen";
    static char* argv[] = {name, platformOption, offscreen, nullptr};
    static int argc = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? 3 : 1;
    qtDefaultHandler = qInstallMessageHandler(quietAboutRuntimeFolder);
    // Lives until the process ends; tearing it down at exit would race other static objects.
    new QGuiApplication(argc, argv);
}

} // namespace lumo
