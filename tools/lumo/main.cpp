// lumo: the desktop application. `lumo [FILE]` opens the record file named, if any; a plan
// file opens in the plan editor. `lumo --help` lists the options, `lumo --version` prints the
// release.

#include "app/COdoApp.h"
#include "app/SingleInstance.h"
#include "app/settings/QSettingsStore.h"
#include "app/ui/QtDialogRunner.h"
#include "app/ui/QtUserInterface.h"
#include "core/ReleaseVersion.h"
#include "execution/DeviceCommands.h"
#include "execution/EditCommands.h"
#include "execution/PlanCommands.h"
#include "execution/RunTestCommand.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>

#include <cstdio>

#include <filesystem>
#include <string_view>

namespace {

// The command line: [FILE], --help and --version.
void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("LUMO: test records of the CT test set, their reports and the device."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("a test record (.tst-lumo, .test) to open, or a test plan (.plan) to "
                       "open in the plan editor"),
        QStringLiteral("[FILE]"));
}

// --help and --version need no display: they are answered before the window system is.
bool asksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help" || a == "-?" || a == "-v" || a == "--version") return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationVersion(QString::fromLatin1(lumo::releaseVersion()));
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(core); // prints and exits
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(lumo::releaseVersion()));
    // The Qt options (-platform, -display, ...) are taken by QApplication before this.
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(application); // unknown options end here, with a message

    // A file name stays the bytes given: a QString would change one that is not UTF-8. Each
    // positional argument is matched, in order, to the argument it was read from.
    std::vector<std::string> args;
    int next = 1;
    for (const QString& argument : parser.positionalArguments()) {
        int i = next;
        while (i < argc && QFile::decodeName(argv[i]) != argument)
            ++i;
        if (i < argc) {
            args.emplace_back(argv[i]);
            next = i + 1;
        } else {
            args.push_back(QFile::encodeName(argument).toStdString());
        }
    }
    // One window per user: a running lumo takes the file (or comes to the front) instead.
    std::string handed;
    if (!args.empty() && !args[0].empty()) {
        std::error_code ec;
        const auto full = std::filesystem::absolute(args[0], ec);
        handed = ec ? args[0] : full.string();
    }
    if (lumo::SingleInstance::handOver(handed)) return 0;

    lumo::QtUserInterface userInterface;
    lumo::QSettingsStore store;
    lumo::QtDialogRunner dialogs;
    lumo::COdoApp theApp(store, dialogs, userInterface);
    // The device and plan editor commands join the main window's before it is built.
    lumo::DeviceCommands deviceCommands(theApp);
    lumo::PlanCommands planCommands(theApp);
    lumo::EditCommands editCommands(theApp);
    lumo::RunTestCommand runTestCommand(theApp);

    if (!theApp.InitInstance(args)) return 1;
    if (!store.problem().empty()) {
        // Said once the window is up; on the terminal too, for a start from a script.
        std::fprintf(stderr, "lumo: %s\n", store.problem().c_str());
        QTimer::singleShot(0, &application, [&userInterface, problem = store.problem()] {
            userInterface.ShowWarning(problem);
        });
    }
    lumo::SingleInstance singleInstance;
    singleInstance.listen([&theApp](const std::string& path) { openHandedFile(theApp, path); });
    const int rc = QApplication::exec();
    theApp.ExitInstance();
    return rc;
}
