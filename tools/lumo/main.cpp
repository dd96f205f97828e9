// lumo: the desktop application. `lumo [FILE]` opens the record file named, if any; a plan
// file opens in the plan editor.

#include "app/COdoApp.h"
#include "app/settings/QSettingsStore.h"
#include "app/ui/QtUserInterface.h"
#include "execution/DeviceCommands.h"
#include "execution/PlanCommands.h"
#include "execution/RunTestCommand.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    lumo::QtUserInterface userInterface;
    lumo::QSettingsStore store;
    lumo::COdoApp theApp(store);
    // The device and plan editor commands join the main window's before it is built.
    lumo::DeviceCommands deviceCommands(theApp);
    lumo::PlanCommands planCommands(theApp);
    lumo::RunTestCommand runTestCommand(theApp);

    std::vector<std::string> args;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    if (!theApp.InitInstance(args)) return 1;
    const int rc = QApplication::exec();
    theApp.ExitInstance();
    return rc;
}
