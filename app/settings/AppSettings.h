#pragma once
// The application-level values of the profile section "Settings": the installation folder,
// the automatic export switches and the values carried from start-up to exit.

#include "app/settings/SettingsStore.h"
#include "export/OutputKinds.h"

#include <string>

namespace lumo {

class AppSettings {
  public:
    // Reads every value; defaults are built from the executable's folder.
    void read(const SettingsStore& store, const std::string& executableFolder);
    void write(SettingsStore& store) const;

    static constexpr const char* kSection = "Settings";

    std::string installDir; // with a trailing separator
    // The automatic export's outputs, one setting each (export/OutputKinds.h).
    OutputSet autoExport;
    std::string appLogo;
    int comPort = 1;
    int usbEnabled = 1;
    // Read and written back; no other use.
    std::string testFolder, testPlanFolder, testPlanDefault, autoExportFolder;
    int printPortrait = 1;
    int printInColor = 0;
    int cyclesPerSecond = 60;

    // Derived from installDir.
    std::string reportGeneratorPath; // the report generator program
    std::string tempFolder;          // with a trailing separator
};

// The installation folder, with a trailing separator: the stored "InstallDir" while it names
// a folder that exists, otherwise the executable's folder. Every default that lives in the
// installation (the report generator, the template, the logo) comes from here, so an
// installation moved or unpacked anew is found beside the program.
std::string installationFolder(const SettingsStore& store, const std::string& executableFolder);

// The name of the report generator program beside the application.
inline constexpr const char* kReportGeneratorName = "clReportExport";

} // namespace lumo
