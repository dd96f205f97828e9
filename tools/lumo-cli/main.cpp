// lumo-cli: the work of the application without a window, for batch use and for tests.

#include "app/settings/CAppInfo.h"
#include "tools/lumo-cli/Cli.h"

#ifdef LUMO_HAVE_QT_SETTINGS
#include "app/settings/QSettingsStore.h"
#endif

#include <iostream>

int main(int argc, char** argv) {
    lumo::cli::Args args(argv + 1, argv + argc);
    lumo::cli::Io io{std::cout, std::cerr, std::cin};
#ifdef LUMO_HAVE_QT_SETTINGS
    // Records take tap order, date format and frequency from the user's settings; the
    // current folder stays where the user called us from.
    {
        lumo::QSettingsStore store;
        if (!store.problem().empty()) std::cerr << "lumo-cli: " << store.problem() << "\n";
        lumo::CAppInfo info;
        info.load(store, /*changeFolder=*/false);
        io.recordSettings = info.recordSettings();
    }
#endif
    return lumo::cli::runCli(args, io);
}
