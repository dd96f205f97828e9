#include "app/settings/CAppInfo.h"

#include "app/settings/AppSettings.h"
#include "core/PathJoin.h"
#include "core/ProgramFolder.h"
#include "records/TapNames.h"

#include <filesystem>

namespace lumo {

int storedPort(const SettingsStore& store) {
    // Port 0 or below names no port ("/dev/ttyS-1"): it reads as the first one.
    const int port = store.getInt(CAppInfo::kSection, "ComPort", 1);
    return port < 1 ? 1 : port;
}

void CAppInfo::load(const SettingsStore& store, bool changeFolder) {
    usbEnable = store.getInt(kSection, "USBEnable", 1) != 0 ? 1 : 0;
    comPort = storedPort(store);
    comDevice = store.getString(kSection, "ComDevice");
    // The stored speed is written back on save but a session always starts at 19200 baud.
    comSpeed = 0;
    baudRate = baudRateFor(comSpeed);
    // Values outside their ranges read as the application uses them (any other orientation
    // prints portrait, any other frequency is 50 Hz, any other date format is US), so the
    // Setup dialog shows and saves what is in force.
    orientation = store.getInt(kSection, "Orientation", 0) != 0 ? 1 : 0;
    filePath = store.getString(kSection, "FilePath");
    planPath = store.getString(kSection, "PlanPath");
    deviceType = store.getInt(kSection, "DeviceType", 1);
    frequency = store.getInt(kSection, "Frequency", 0) != 0 ? 1 : 0;
    dateFormat = store.getInt(kSection, "DateFormat", 0) == 1 ? 1 : 0;
    tapOrder = store.getString(kSection, "TapOrder");
    logoFile = store.getString(kSection, "LogoFile");
    libraryUrl = store.getString(kSection, "LibraryUrl");
    libraryTimeout = store.getInt(kSection, "LibraryTimeout", 30);
    if (libraryTimeout < 1 || libraryTimeout > 86400) libraryTimeout = 30;

    std::error_code ec;
    const std::string current = std::filesystem::current_path(ec).string();
    if (tapOrder.empty()) tapOrder = defaultTapOrder();
    // The logo installed beside the program, not one in whatever folder we started in.
    if (logoFile.empty())
        logoFile = joinPath(installationFolder(store, programFolder()), "report_logo.bmp");
    if (filePath.empty()) filePath = current;
    if (planPath.empty()) planPath = current;
    // A record folder that no longer exists leaves the current folder where it was.
    if (changeFolder) std::filesystem::current_path(filePath, ec);
}

void CAppInfo::save(SettingsStore& store) const {
    store.writeInt(kSection, "ComPort", comPort);
    store.writeString(kSection, "ComDevice", comDevice);
    store.writeInt(kSection, "ComSpeed", comSpeed);
    store.writeInt(kSection, "Orientation", orientation);
    store.writeString(kSection, "FilePath", filePath);
    store.writeString(kSection, "PlanPath", planPath);
    store.writeInt(kSection, "USBEnable", usbEnable);
    store.writeInt(kSection, "DeviceType", deviceType);
    store.writeInt(kSection, "Frequency", frequency);
    store.writeInt(kSection, "DateFormat", dateFormat);
    store.writeString(kSection, "TapOrder", tapOrder);
    store.writeString(kSection, "LogoFile", logoFile);
    store.writeString(kSection, "LibraryUrl", libraryUrl);
    store.writeInt(kSection, "LibraryTimeout", libraryTimeout);
}

} // namespace lumo
