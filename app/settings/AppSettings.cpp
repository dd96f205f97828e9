/*
 * Fills the application's settings from the profile store and puts them back. read() settles the
 * installation folder first, because most default paths are built on it, and works out two further
 * paths that are not stored. write() uses the same section and keys, so the next read() finds what
 * it left.
 */
#include "app/settings/AppSettings.h"

#include "app/settings/CAppInfo.h"
#include "core/PathJoin.h"

#include <filesystem>

namespace lumo {
namespace {
std::string withTrailingSeparator(std::string folder) {
    // The empty test comes first because back() on an empty string is undefined. "/opt/lumo"
    // becomes "/opt/lumo/", and a folder that already ends in a slash is left alone.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}
} // namespace

std::string installationFolder(const SettingsStore& store, const std::string& executableFolder) {
    // The folder is written back at every exit, so a stored one may be where the program
    // used to be.
    const std::string stored = store.getString(AppSettings::kSection, "InstallDir");
    std::error_code ec;
    // With ec passed, a folder that cannot be examined counts as absent instead of throwing, and
    // the executable's folder is used.
    if (!stored.empty() && std::filesystem::is_directory(stored, ec))
        return withTrailingSeparator(stored);
    return withTrailingSeparator(executableFolder);
}

void AppSettings::read(const SettingsStore& store, const std::string& executableFolder) {
    installDir = installationFolder(store, executableFolder);
    // A row without a settingKey has no stored switch and is skipped. A missing value reads as off
    // and any non-zero number as on, so a stored 5 is written back as 1.
    for (const OutputKindRow& row : outputKinds())
        if (row.settingKey) autoExport.set(row.id, store.getInt(kSection, row.settingKey, 0) != 0);
    appLogo = store.getString(kSection, "AppLogo", joinPath(installDir, "report_logo.bmp"));
    comPort = storedPort(store);
    usbEnabled = store.getInt(kSection, "USBEnabled", 1);
    testFolder = store.getString(kSection, "TestFolder", joinPath(installDir, "Tests"));
    testPlanFolder = store.getString(kSection, "TestPlanFolder", joinPath(installDir, "TestPlans"));
    // Needs testPlanFolder to be read first: the default plan follows a stored plan folder, not
    // the installation folder.
    testPlanDefault =
        store.getString(kSection, "TestPlanDefault", joinPath(testPlanFolder, "default.set"));
    autoExportFolder =
        store.getString(kSection, "AutoExportFolder", joinPath(installDir, "Export"));
    printPortrait = store.getInt(kSection, "PrintPortrait", 1);
    printInColor = store.getInt(kSection, "PrintInColor", 0);
    cyclesPerSecond = store.getInt(kSection, "CyclesPerSecond", 60);

    reportGeneratorPath = joinPath(installDir, kReportGeneratorName);
    tempFolder = withTrailingSeparator(joinPath(installDir, "Temp"));
}

void AppSettings::write(SettingsStore& store) const {
    store.writeString(kSection, "InstallDir", installDir);
    for (const OutputKindRow& row : outputKinds())
        if (row.settingKey)
            store.writeInt(kSection, row.settingKey, autoExport.has(row.id) ? 1 : 0);
    store.writeString(kSection, "AppLogo", appLogo);
    store.writeInt(kSection, "ComPort", comPort);
    store.writeInt(kSection, "USBEnabled", usbEnabled);
    store.writeString(kSection, "TestFolder", testFolder);
    store.writeString(kSection, "TestPlanFolder", testPlanFolder);
    store.writeString(kSection, "TestPlanDefault", testPlanDefault);
    store.writeString(kSection, "AutoExportFolder", autoExportFolder);
    store.writeInt(kSection, "PrintPortrait", printPortrait);
    store.writeInt(kSection, "PrintInColor", printInColor);
    store.writeInt(kSection, "CyclesPerSecond", cyclesPerSecond);
}

} // namespace lumo
