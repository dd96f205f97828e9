/*
 * Checks how the application's settings are read from a key and value store, corrected and written
 * back. CAppInfo and AppSettings share the "Settings" section and some of its keys, so several
 * tests pass one store through both and compare what they make of it. Most tests seed a
 * MemorySettingsStore, load it and check the fields, and some save again to see what is then
 * stored. A plain CAppInfo::load() also makes the record folder the process's current one; tests
 * that call it so hold a CurrentFolderGuard, and the others pass false. The last test covers the
 * joining of paths.
 */
#include "app/settings/AppSettings.h"
#include "app/settings/CAppInfo.h"
#include "core/PathJoin.h"
#include "core/ProgramFolder.h"
#include "records/RecordSettings.h"
#include "records/luTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Keeps the process's current folder across a test that lets load() change it.
class CurrentFolderGuard {
  public:
    CurrentFolderGuard() : saved_(fs::current_path()) {}
    // The current folder belongs to the whole process, so without this a later test in the same
    // run would start in the folder load() moved to. As a destructor it also runs when an ASSERT
    // leaves the test early.
    ~CurrentFolderGuard() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

TEST(CAppInfo, EmptyProfileGivesTheDefaults) {
    CurrentFolderGuard cwd;
    MemorySettingsStore store;
    CAppInfo info;
    info.load(store);
    // Read after load(), with no record folder stored: both folders below must name the folder
    // that is current at this point.
    const std::string current = fs::current_path().string();
    EXPECT_EQ(info.comPort, 1);
    EXPECT_EQ(info.comDevice, "");
    EXPECT_EQ(info.baudRate, 19200);
    EXPECT_EQ(info.orientation, 0);
    EXPECT_EQ(info.usbEnable, 1);
    EXPECT_EQ(info.deviceType, 1);
    EXPECT_EQ(info.frequency, 0);
    EXPECT_EQ(info.dateFormat, 0);
    EXPECT_EQ(info.filePath, current);
    EXPECT_EQ(info.planPath, current);
    // The logo installed beside the program, wherever the program was started from.
    EXPECT_EQ(info.logoFile, programFolder() + "/report_logo.bmp");
    // The ten pairs of five taps (5 * 4 / 2), the lower tap first.
    EXPECT_EQ(info.tapOrder, "X1-X2,X1-X3,X1-X4,X1-X5,X2-X3,X2-X4,X2-X5,X3-X4,X3-X5,X4-X5");
    EXPECT_EQ(info.record1Colour, (Rgb{255, 0, 0}));
    EXPECT_EQ(info.record2Colour, (Rgb{0, 0, 255}));
    EXPECT_EQ(info.libraryTimeout, 30);
}

// The library server's statement deadline: kept in seconds, a value outside 1 s to a day the
// default.
TEST(CAppInfo, LibraryTimeoutIsKeptWithinItsRange) {
    // A value out of range is not moved to the nearest limit: 86401 reads as 30, not as 86400,
    // which is 24 * 60 * 60 and still allowed.
    for (const auto& [stored, read] : {std::pair{5, 5}, std::pair{0, 30}, std::pair{-4, 30},
                                       std::pair{86401, 30}, std::pair{86400, 86400}}) {
        MemorySettingsStore store;
        store.writeInt("Settings", "LibraryTimeout", stored);
        CAppInfo info;
        info.load(store, false);
        EXPECT_EQ(info.libraryTimeout, read) << stored;
        info.save(store);
        // Saving replaces the stored value with the one in force, so a stored 0 is 30 from then
        // on.
        EXPECT_EQ(store.readInt("Settings", "LibraryTimeout"), read);
    }
}

TEST(CAppInfo, StoredSpeedIsIgnoredAtStartButWrittenOnSave) {
    MemorySettingsStore store;
    store.writeInt("Settings", "ComSpeed", 1);
    CAppInfo info;
    info.load(store, false);
    // The stored 1 is passed over, and the port starts at speed 0 with its 19200 baud. A speed set
    // while running is still written by save().
    EXPECT_EQ(info.comSpeed, 0);
    EXPECT_EQ(info.baudRate, 19200);
    info.comSpeed = 1;
    info.save(store);
    EXPECT_EQ(store.readInt("Settings", "ComSpeed"), 1);
}

TEST(CAppInfo, LoadMovesToTheRecordFolderAndRecordsTakeTheirSettings) {
    CurrentFolderGuard cwd;
    test::TempDir dir;
    MemorySettingsStore store;
    store.writeString("Settings", "FilePath", dir.path().string());
    store.writeString("Settings", "TapOrder", "X4-X5,X1-X2");
    store.writeInt("Settings", "DateFormat", 1);
    store.writeInt("Settings", "Frequency", 1);
    store.writeString("Settings", "ComPort", "not a number"); // unreadable: the default
    CAppInfo info;
    info.load(store);
    // The system reports the current folder with symbolic links resolved, so the temporary
    // folder's path is resolved too before the two are compared.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path()));
    EXPECT_EQ(info.comPort, 1);
    EXPECT_EQ(info.recordSettings().dateFormat, 1);
    EXPECT_EQ(info.recordSettings().frequency, 1);
    luTest record(info.recordSettings());
    EXPECT_EQ(record.taporder, "X4-X5,X1-X2");
}

TEST(CAppInfo, EmptyStoredFolderBecomesTheCurrentOneWhichStaysPut) {
    CurrentFolderGuard cwd;
    MemorySettingsStore store;
    store.writeString("Settings", "FilePath", "");
    // Taken before load(), which is called here with its folder change allowed; an empty path must
    // fill filePath without moving anywhere.
    const fs::path before = fs::current_path();
    CAppInfo info;
    info.load(store);
    EXPECT_EQ(info.filePath, before.string());
    EXPECT_EQ(fs::current_path(), before);
}

TEST(CAppInfo, SaveAndLoadRoundTrip) {
    MemorySettingsStore store;
    // Each value set here differs from its default, so a field that save() or load() dropped would
    // show up below as the default.
    CAppInfo a;
    a.comPort = 4;
    a.comDevice = "/dev/ttyUSB0";
    a.orientation = 1;
    a.filePath = "/data/records";
    a.planPath = "/data/plans";
    a.usbEnable = 0;
    a.frequency = 1;
    a.dateFormat = 1;
    a.tapOrder = "X1-X5";
    a.logoFile = "/data/logo.bmp";
    a.save(store);
    CAppInfo b;
    // Without the folder change, as /data/records need not exist on the machine that runs the
    // test.
    b.load(store, false);
    EXPECT_EQ(b.comPort, 4);
    EXPECT_EQ(b.comDevice, "/dev/ttyUSB0");
    EXPECT_EQ(b.orientation, 1);
    EXPECT_EQ(b.filePath, "/data/records");
    EXPECT_EQ(b.planPath, "/data/plans");
    EXPECT_EQ(b.usbEnable, 0);
    EXPECT_EQ(b.tapOrder, "X1-X5");
    EXPECT_EQ(b.logoFile, "/data/logo.bmp");
}

TEST(AppSettings, DefaultsComeFromTheInstallationFolder) {
    MemorySettingsStore store;
    AppSettings app;
    // The folder is passed without a final separator and kept with one; the default paths below
    // start with it.
    app.read(store, "/opt/lumo/bin");
    EXPECT_EQ(app.installDir, "/opt/lumo/bin/");
    EXPECT_TRUE(app.autoExport.none());
    EXPECT_EQ(app.appLogo, "/opt/lumo/bin/report_logo.bmp");
    EXPECT_EQ(app.comPort, 1); // the same port the settings record uses
    EXPECT_EQ(app.usbEnabled, 1);
    EXPECT_EQ(app.testFolder, "/opt/lumo/bin/Tests");
    EXPECT_EQ(app.testPlanFolder, "/opt/lumo/bin/TestPlans");
    EXPECT_EQ(app.testPlanDefault, "/opt/lumo/bin/TestPlans/default.set");
    EXPECT_EQ(app.autoExportFolder, "/opt/lumo/bin/Export");
    EXPECT_EQ(app.printPortrait, 1);
    EXPECT_EQ(app.printInColor, 0);
    EXPECT_EQ(app.cyclesPerSecond, 60);
    EXPECT_EQ(app.reportGeneratorPath, "/opt/lumo/bin/clReportExport");
    EXPECT_EQ(app.tempFolder, "/opt/lumo/bin/Temp/");

    app.autoExport.set(OutputKind::Pdf);
    app.write(store);
    AppSettings back;
    // Another program folder is given, so the export choice can only have come from the store.
    back.read(store, "/elsewhere");
    EXPECT_EQ(back.autoExport, OutputSet{OutputKind::Pdf});
}

TEST(AppSettings, TheInstallationFolderIsTheStoredOneWhileItExists) {
    CurrentFolderGuard cwd;
    test::TempDir install, records;
    const std::string installed = install.path().string() + "/";
    MemorySettingsStore store;
    store.writeString("Settings", "FilePath", records.path().string());
    store.writeString("Settings", "InstallDir", install.path().string()); // no separator
    AppSettings app;
    app.read(store, "/elsewhere");
    EXPECT_EQ(app.installDir, installed);
    EXPECT_EQ(app.reportGeneratorPath, installed + "clReportExport");
    CAppInfo info;
    info.load(store); // the record folder becomes current: the logo does not follow it
    EXPECT_EQ(info.logoFile, installed + "report_logo.bmp");
    EXPECT_EQ(app.appLogo, info.logoFile); // both settings objects name the same default

    // The installation has gone (moved, or unpacked elsewhere): the program's own folder.
    store.writeString("Settings", "InstallDir", (install.path() / "gone").string());
    // AppSettings falls back to the folder it is given, while CAppInfo, which is given none, falls
    // back to programFolder(). That is why the two expected folders differ here.
    app.read(store, "/opt/lumo/bin");
    EXPECT_EQ(app.installDir, "/opt/lumo/bin/");
    CAppInfo fresh;
    fresh.load(store, false);
    EXPECT_EQ(fresh.logoFile, programFolder() + "/report_logo.bmp");
    // A logo the user chose stays.
    store.writeString("Settings", "LogoFile", "/data/logo.bmp");
    // The same object is loaded a second time, so load() must replace the default logo it found
    // before.
    fresh.load(store, false);
    EXPECT_EQ(fresh.logoFile, "/data/logo.bmp");
}

TEST(CAppInfo, StoredValuesOutOfRangeReadAsTheApplicationUsesThem) {
    struct Case {
        const char* key;
        int stored;
        // A pointer to the member, so that one table and one loop can check different fields.
        int CAppInfo::*field;
        int read;
    };
    // The keys are corrected in different ways: a port below 1 becomes 1, an orientation of 2 and
    // a frequency of 2 or -1 become 1, but a date format of 5 goes back to 0.
    const Case cases[] = {
        {"ComPort", 0, &CAppInfo::comPort, 1},
        {"ComPort", -3, &CAppInfo::comPort, 1},
        {"ComPort", 15, &CAppInfo::comPort, 15},
        {"Orientation", 2, &CAppInfo::orientation, 1},
        {"Orientation", 1, &CAppInfo::orientation, 1},
        {"Frequency", 2, &CAppInfo::frequency, 1},
        {"Frequency", -1, &CAppInfo::frequency, 1},
        {"DateFormat", 5, &CAppInfo::dateFormat, 0},
        {"DateFormat", 1, &CAppInfo::dateFormat, 1},
    };
    for (const Case& c : cases) {
        MemorySettingsStore store;
        store.writeInt("Settings", c.key, c.stored);
        CAppInfo info;
        info.load(store, false);
        EXPECT_EQ(info.*c.field, c.read) << c.key << "=" << c.stored;
        // What is saved back is what was in force.
        info.save(store);
        // -99 is none of the expected values, so a key that save() left out could not pass for one
        // it wrote.
        EXPECT_EQ(store.getInt("Settings", c.key, -99), c.read) << c.key << "=" << c.stored;
    }
}

TEST(AppSettings, PortZeroFromAnEmptyProfileIsNeverWritten) {
    // Both objects write "ComPort": from an empty profile, and from a stored 0, both write 1.
    for (const bool storedZero : {false, true}) {
        MemorySettingsStore store;
        if (storedZero) store.writeInt("Settings", "ComPort", 0);
        AppSettings app;
        app.read(store, "/opt/lumo");
        app.write(store);
        // In the first round nothing was stored, so -99 would come back here if write() skipped
        // the port.
        EXPECT_EQ(store.getInt("Settings", "ComPort", -99), 1);
        CAppInfo info;
        info.load(store, false);
        EXPECT_EQ(info.comPort, 1);
    }
}

// A separator is put in only where one is missing, so "/" gives "/a.test" and not "//a.test". An
// empty folder adds none, as "/a.test" would turn a relative name into an absolute one.
TEST(PathJoin, OneSeparatorAndAbsolutePartsReplaceTheFolder) {
    const struct {
        const char *folder, *part, *joined;
    } cases[] = {{"/data", "a.test", "/data/a.test"},         {"/data/", "a.test", "/data/a.test"},
                 {"/data", "/other/a.test", "/other/a.test"}, {"/", "a.test", "/a.test"},
                 {"rel", "sub/a.test", "rel/sub/a.test"},     {"", "a.test", "a.test"}};
    for (const auto& c : cases)
        EXPECT_EQ(joinPath(c.folder, c.part), c.joined) << c.folder;
    EXPECT_EQ(fileNamePart("/a/b/T1.test"), "T1.test");
    EXPECT_EQ(fileNamePart("T1.test"), "T1.test");
}

} // namespace
} // namespace lumo
