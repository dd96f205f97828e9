#include "app/SharedRoutines.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <utility>

namespace lumo {
namespace {
ExplorerLauncher& launcher() {
    static ExplorerLauncher instance;
    return instance;
}
} // namespace

bool FileExists(const std::string& path) {
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

void RunExplorer(const std::string& folder) {
    if (launcher()) {
        launcher()(folder);
        return;
    }
    // xdg-open behind the scenes; it returns at once and the file manager runs on its own.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

ExplorerLauncher setExplorerLauncher(ExplorerLauncher next) {
    return std::exchange(launcher(), std::move(next));
}

} // namespace lumo
