/*
 * Drives the application setup dialog with real widgets against an in-memory settings store and
 * temporary folders, and checks what OK, Cancel and the browse buttons leave in the settings
 * objects, the store, the device context and the process's current folder. The fixture fills info
 * and settings, and dialog() builds a CAppSetup over those same members, so a test changes them
 * before it calls dialog() and reads them again after OnOK(). OK moves the current folder of the
 * whole process, so the fixture holds a guard that puts it back. The port list and the port number
 * rules are tested by themselves first, and near the end the same dialog is run from the menu of a
 * whole application.
 */
#include "app/CAppSetup.h"
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/PrinterSettings.h"
#include "app/SerialPortList.h"
#include "app/StatusText.h"
#include "app/WindowCaption.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CAppInfo.h"
#include "app/settings/SettingsStore.h"
#include "device/DeviceContext.h"
#include "records/RecordSettings.h"
#include "records/luTest.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::ScriptedUserInterface;

// The stream is a temporary, so the file is written and closed when the statement ends. The
// one-letter content matters: the report template test reads it back to show that the file was not
// rewritten.
void touchFile(const fs::path& p) {
    std::ofstream(p) << "x";
}

TEST(SerialPortList, ListsTheSerialDevicesInNumberOrderByKind) {
    test::TempDir dev;
    // Ten names go in and six come out. tty5, ttySx, ttyS and null must be dropped: they are
    // neither ttyS, ttyUSB nor ttyACM followed by a number.
    for (const char* name : {"ttyS10", "ttyACM1", "ttyS2", "ttyUSB0", "tty5", "ttySx", "ttyS",
                             "null", "ttyUSB12", "ttyACM0"})
        touchFile(dev.path() / name);
    const std::string d = dev.path().string();
    // The order is by number within a kind, so ttyS2 comes before ttyS10, which a plain text sort
    // would turn round. The kinds follow as ttyS, ttyUSB, ttyACM, which is not alphabetical
    // either.
    EXPECT_EQ(listSerialPorts(d),
              (std::vector<std::string>{d + "/ttyS2", d + "/ttyS10", d + "/ttyUSB0",
                                        d + "/ttyUSB12", d + "/ttyACM0", d + "/ttyACM1"}));
    // A folder that is not there gives an empty list, not an exception.
    EXPECT_TRUE(listSerialPorts(dev.file("missing")).empty());
}

TEST(SerialPortList, PortNumberAndDevicePathMapBothWays) {
    // Port numbers count from 1 and device names from 0, so port 10 is ttyS9. A device path that
    // is not empty wins over the number.
    EXPECT_EQ(serialPortPath(1, ""), "/dev/ttyS0");
    EXPECT_EQ(serialPortPath(10, ""), "/dev/ttyS9");
    EXPECT_EQ(serialPortPath(3, "/dev/ttyUSB0"), "/dev/ttyUSB0");

    struct Case {
        std::string chosen;
        int port;
        std::string device;
    };
    // Each starts from port 4 with device path "/dev/ttyACM9".
    for (const Case& c : {Case{"/dev/ttyS0", 1, ""}, Case{"/dev/ttyS9", 10, ""},
                          Case{"/dev/ttyS15", 16, ""}, Case{"/dev/ttyUSB0", 4, "/dev/ttyUSB0"},
                          Case{"/dev/ttySx", 4, "/dev/ttySx"}, Case{"", 4, "/dev/ttyACM9"}}) {
        // takeSerialPortPath changes both variables in place, so they are set afresh for each
        // case. A numbered ttyS path becomes the number plus one and clears the device (ttyS15
        // gives 16 and ""), another path goes into the device and leaves port 4 alone, and an
        // empty choice changes neither.
        int port = 4;
        std::string device = "/dev/ttyACM9";
        takeSerialPortPath(c.chosen, port, device);
        EXPECT_EQ(port, c.port) << c.chosen;
        EXPECT_EQ(device, c.device) << c.chosen;
    }
}

// Holds the objects the dialog reads and writes as members, so that they outlive the dialog and
// can be checked after it closes. The printer is replaced by a callback that notes what it was
// told.
class AppSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt needs an application object before the first widget is made.
        test::ensureWidgetApplication();
        fs::create_directories(records.path() / "plans");
        touchFile(dev.path() / "ttyS0");
        // This ttyS1 lies in the temporary folder. Port number 2 still means /dev/ttyS1, which is
        // a different path, so the dialog has to add it to the list.
        touchFile(dev.path() / "ttyS1");
        touchFile(dev.path() / "ttyUSB0");
        info.comPort = 2;
        // In the settings 1 is portrait and 0 is landscape, the reverse of the flag that
        // setPrinterOrientation gets.
        info.orientation = 1;
        info.filePath = records.path().string();
        info.planPath = (records.path() / "plans").string();
        info.usbEnable = 0;
        info.frequency = 1;
        info.dateFormat = 1;
        // Two names, fewer than the ten rows of the dialog, so that the filling of a short order
        // is tested too.
        info.tapOrder = "X4-X5,X1-X2";
        info.logoFile = "/opt/logo.bmp";
        settings.installDir = install.path().string() + "/";
        // The same logo as info.logoFile, so a plain OK counts as no change of logo.
        settings.appLogo = "/opt/logo.bmp";
        settings.autoExport = {OutputKind::Xml, OutputKind::Workbook};
    }

    // Builds a dialog on the present values of info and settings; changes made to them later are
    // not in its boxes. The last argument makes it list the ports of the temporary folder and not
    // those of the machine.
    std::unique_ptr<CAppSetup> dialog() {
        auto d = std::make_unique<CAppSetup>(info, settings, store, device, nullptr,
                                             dev.path().string());
        // The callback captures the fixture, which lives longer than the dialogs its tests make.
        d->setPrinterOrientation = [this](int landscape) { printerLandscape.push_back(landscape); };
        return d;
    }

    std::string port(const char* name) const { return (dev.path() / name).string(); }

    // Declared first, so it notes the folder before the other members exist and, as members are
    // destroyed in reverse, restores it last, after the temporary folders' destructors have run.
    test::CurrentFolderGuard folderGuard;
    test::TempDir records, dev, install;
    CAppInfo info;
    AppSettings settings;
    MemorySettingsStore store;
    DeviceContext device;
    // Gets one entry for each time the dialog turns the printer: 1 for landscape. Empty means the
    // printer was left alone.
    std::vector<int> printerLandscape;
};

// Every output the user can choose has its check box, labelled from the table, and its own
// stored setting: ticked alone, it alone is on after OK, in the store and read back.
TEST_F(AppSetupTest, EveryChoosableOutputHasItsCheckBoxAndItsSetting) {
    int choosable = 0;
    for (const OutputKindRow& row : outputKinds()) {
        SCOPED_TRACE(row.name);
        auto d = dialog();
        // A row without a setting key is an output the user cannot choose. It has no check box and
        // nothing to store, so the rest of the round does not apply.
        if (!row.settingKey) {
            EXPECT_EQ(d->outputCheck(row.id), nullptr);
            continue;
        }
        ++choosable;
        ASSERT_NE(d->outputCheck(row.id), nullptr);
        EXPECT_EQ(d->outputCheck(row.id)->text().toStdString(), row.setupLabel);
        // Sets all the boxes, not just this one, because the dialog opens with whatever the
        // fixture or the previous round left ticked.
        for (const OutputKindRow& other : outputKinds())
            if (QCheckBox* check = d->outputCheck(other.id)) check->setChecked(other.id == row.id);
        d->OnOK();
        EXPECT_EQ(settings.autoExport, OutputSet{row.id});
        // A fresh store, so that the values checked below come from settings.write alone and not
        // from what OK put into the fixture's store.
        MemorySettingsStore saved;
        settings.write(saved);
        for (const OutputKindRow& other : outputKinds()) {
            if (!other.settingKey) continue;
            // The comparison gives 0 or 1, so the default of -1 makes a key that was never written
            // fail even where the output is off.
            EXPECT_EQ(saved.getInt("Settings", other.settingKey, -1), other.id == row.id)
                << other.settingKey;
        }
        AppSettings back;
        back.read(saved, install.path().string());
        EXPECT_EQ(back.autoExport, OutputSet{row.id});
    }
    // Without this the test would pass if no row had a setting key. An output added to the table
    // with a key must be counted here.
    EXPECT_EQ(choosable, 3);
}

TEST_F(AppSetupTest, ShowsTheStoredValues) {
    auto d = dialog();
    EXPECT_EQ(d->windowTitle(), "Application Setup");
    // Port 2 is the second serial port, which the dev folder here does not hold: it is
    // listed after the ports present and selected.
    QComboBox* p = d->portCombo();
    ASSERT_EQ(p->count(), 4);
    EXPECT_EQ(p->itemText(0).toStdString(), port("ttyS0"));
    EXPECT_EQ(p->itemText(2).toStdString(), port("ttyUSB0"));
    EXPECT_EQ(p->currentText(), "/dev/ttyS1");
    // The speed box is still in the dialog, hidden and disabled, and stands at index 0. OK stores
    // that index as ComSpeed.
    EXPECT_FALSE(d->speedCombo()->isEnabled());
    EXPECT_TRUE(d->speedCombo()->isHidden());
    EXPECT_EQ(d->speedCombo()->currentIndex(), 0);
    EXPECT_FALSE(d->usbCheck()->isChecked());
    EXPECT_FALSE(d->landscapeRadio()->isChecked());
    EXPECT_TRUE(d->portraitRadio()->isChecked());
    EXPECT_EQ(d->recordFolderEdit()->text().toStdString(), info.filePath);
    EXPECT_EQ(d->planFolderEdit()->text().toStdString(), info.planPath);
    EXPECT_EQ(d->frequencyCombo()->currentText(), "50 Hz");
    EXPECT_EQ(d->dateFormatCombo()->currentText(), "(EU) DD/MM/YY");
    EXPECT_EQ(d->logoEdit()->text(), "/opt/logo.bmp");
    EXPECT_TRUE(d->outputCheck(OutputKind::Xml)->isChecked());
    EXPECT_FALSE(d->outputCheck(OutputKind::Pdf)->isChecked());
    EXPECT_TRUE(d->outputCheck(OutputKind::Workbook)->isChecked());

    // A short tap order repeats its last name to fill the ten rows.
    CSortListCtrl* list = d->tapList();
    ASSERT_EQ(list->GetItemCount(), 10);
    EXPECT_EQ(list->headerItem()->text(0), "Order");
    EXPECT_EQ(list->headerItem()->text(1), "Tap");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list->GetItemText(i, 0), std::to_string(i + 1));
        // From "X4-X5,X1-X2", row 0 takes X4-X5, row 1 takes X1-X2, and rows 2 to 9 repeat X1-X2.
        EXPECT_EQ(list->GetItemText(i, 1), i == 0 ? "X4-X5" : "X1-X2") << i;
    }
}

TEST_F(AppSetupTest, PortSetByDevicePathIsSelected) {
    // comPort is still 2 from the fixture; the device path has to win over it.
    info.comDevice = port("ttyUSB0");
    auto d = dialog();
    // The path is one of the three ports found, so no extra line is added for it.
    EXPECT_EQ(d->portCombo()->count(), 3);
    EXPECT_EQ(d->portCombo()->currentText().toStdString(), port("ttyUSB0"));
}

TEST_F(AppSetupTest, ArrowsMoveTheSelectedTap) {
    // Ten different names, so that a move shows. In the fixture's filled order nine rows are
    // alike, and swapping two of those would change nothing.
    info.tapOrder = "X1-X2,X1-X3,X1-X4,X1-X5,X2-X3,X2-X4,X2-X5,X3-X4,X3-X5,X4-X5";
    auto d = dialog();
    const std::vector<std::string> original = d->tapNames();
    CSortListCtrl* list = d->tapList();

    // The first row is selected when the dialog opens, so the arrows work at once.
    EXPECT_EQ(list->selectedRows(), std::vector<int>{0});
    // The first row cannot move up: the click is accepted and the order stays.
    d->upButton()->click();
    EXPECT_EQ(d->tapNames(), original);

    // Row 0 is selected from the start, so the selection is cleared to leave row 2 as the one that
    // moves.
    list->clearSelection();
    list->topLevelItem(2)->setSelected(true);
    d->downButton()->click();
    std::vector<std::string> swapped = original;
    std::swap(swapped[2], swapped[3]);
    EXPECT_EQ(d->tapNames(), swapped);
    // The selection goes with the tap and does not stay on the row, so that repeated clicks carry
    // the same tap along.
    EXPECT_EQ(list->selectedRows(), std::vector<int>{3});
    // The order column keeps 1 to 10 from top to bottom; the names move and the numbers do not.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list->GetItemText(i, 0), std::to_string(i + 1));

    // Down again from the new place, then the last row cannot go further.
    d->downButton()->click();
    // X1-X4 began in row 2, went to row 3 with the first click and to row 4 with this one.
    EXPECT_EQ(d->tapNames()[4], "X1-X4");
    list->clearSelection();
    list->topLevelItem(9)->setSelected(true);
    const auto before = d->tapNames();
    d->downButton()->click();
    EXPECT_EQ(d->tapNames(), before);
}

TEST_F(AppSetupTest, OkSavesAndAppliesEverything) {
    test::TempDir other;
    auto d = dialog();
    d->portCombo()->setCurrentText(QString::fromStdString(port("ttyUSB0")));
    d->usbCheck()->setChecked(true);
    d->landscapeRadio()->setChecked(true);
    d->recordFolderEdit()->setText(QString::fromStdString(other.path().string()));
    // Made before OK, because a folder that does not exist would bring up the question whether to
    // create it.
    fs::create_directories(other.path() / "plans");
    d->planFolderEdit()->setText(QString::fromStdString(other.file("plans")));
    // Index 0 in both boxes, because the fixture has 1 and an unchanged value would prove nothing.
    d->frequencyCombo()->setCurrentIndex(0);
    d->dateFormatCombo()->setCurrentIndex(0);
    d->outputCheck(OutputKind::Xml)->setChecked(false);
    d->outputCheck(OutputKind::Pdf)->setChecked(true);
    d->tapList()->topLevelItem(0)->setSelected(true);
    d->downButton()->click();
    // Called directly, without exec(), so the dialog's result can be read as soon as it returns.
    d->OnOK();

    EXPECT_EQ(d->result(), QDialog::Accepted);
    // The stored order has all ten names, the repeated ones included. The move down put X4-X5
    // second, with one X1-X2 before it and eight after.
    const std::string order = "X1-X2,X4-X5,X1-X2,X1-X2,X1-X2,X1-X2,X1-X2,X1-X2,X1-X2,X1-X2";
    EXPECT_EQ(info.tapOrder, order);
    EXPECT_EQ(info.comDevice, port("ttyUSB0"));
    // A port chosen by path leaves the number as it was, so 2 stays beside the new device path.
    EXPECT_EQ(info.comPort, 2);
    // Landscape is stored as 0, while the printer callback below gets 1 for it, once.
    EXPECT_EQ(info.orientation, 0);
    EXPECT_EQ(printerLandscape, std::vector<int>{1});

    // Both objects are in the store.
    EXPECT_EQ(store.getString("Settings", "TapOrder"), order);
    EXPECT_EQ(store.getString("Settings", "FilePath"), other.path().string());
    EXPECT_EQ(store.getString("Settings", "PlanPath"), other.file("plans"));
    EXPECT_EQ(store.getString("Settings", "ComDevice"), port("ttyUSB0"));
    EXPECT_EQ(store.getInt("Settings", "ComPort", 0), 2);
    // Here and below, the default of -1 tells a key that was never written from a stored 0.
    EXPECT_EQ(store.getInt("Settings", "ComSpeed", -1), 0);
    EXPECT_EQ(store.getInt("Settings", "USBEnable", -1), 1);
    EXPECT_EQ(store.getInt("Settings", "Orientation", -1), 0);
    EXPECT_EQ(store.getInt("Settings", "Frequency", -1), 0);
    EXPECT_EQ(store.getInt("Settings", "DateFormat", -1), 0);
    // The logo was not touched in this test, yet it is written with the rest.
    EXPECT_EQ(store.getString("Settings", "LogoFile"), "/opt/logo.bmp");
    EXPECT_EQ(store.getInt("Settings", "AutoExportXml", -1), 0);
    EXPECT_EQ(store.getInt("Settings", "AutoExportPdf", -1), 1);
    EXPECT_EQ(store.getInt("Settings", "AutoExportExcel", -1), 1);

    // Applied at once: the current folder, the device link, the records made from now on.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), other.path()));
    // The number 1 of the stored setting reaches the device link as true.
    EXPECT_TRUE(device.settings().usbEnable);
    EXPECT_EQ(device.settings().comDevice, port("ttyUSB0"));
    EXPECT_EQ(device.serial().DevicePath(), port("ttyUSB0"));
    EXPECT_EQ(device.settings().baudRate, 19200);
    EXPECT_EQ(info.recordSettings().tapOrder, order);
    EXPECT_EQ(info.recordSettings().frequency, 0);
    // A record set up from these settings takes the new tap order with no restart between.
    luTest fresh;
    fresh.reset(info.recordSettings());
    EXPECT_EQ(fresh.taporder, order);

    // What was saved loads back as it was set.
    CAppInfo loaded;
    loaded.load(store, false);
    EXPECT_EQ(loaded.tapOrder, order);
    EXPECT_EQ(loaded.comDevice, port("ttyUSB0"));
}

TEST_F(AppSetupTest, ChoosingTheSecondSerialPortStoresItsNumber) {
    // Starts from a device path, to show that choosing a numbered port takes it away again.
    info.comDevice = "/dev/ttyUSB3";
    auto d = dialog();
    d->portCombo()->setCurrentText("/dev/ttyS1");
    d->OnOK();
    EXPECT_EQ(info.comPort, 2);
    EXPECT_EQ(info.comDevice, "");
    // The default "unset" shows that the key is there with an empty text. A key left out would let
    // an old path come back at the next load.
    EXPECT_EQ(store.getString("Settings", "ComDevice", "unset"), "");
    EXPECT_EQ(device.settings().comPort, 2);
    EXPECT_EQ(device.serial().DevicePath(), "/dev/ttyS1");
}

TEST_F(AppSetupTest, PortNumberBeyondTheListedPortsIsKept) {
    // Port 15 is far beyond the two serial ports of the folder, and an OK without edits must not
    // replace it with one that is listed.
    info.comPort = 15;
    auto d = dialog();
    // The number less one gives the name: 15 is ttyS14.
    EXPECT_EQ(d->portCombo()->currentText(), "/dev/ttyS14");
    d->OnOK();
    EXPECT_EQ(store.getInt("Settings", "ComPort", 0), 15);
    // AppSettings has a port number of its own, which OK has to bring into line with the one in
    // CAppInfo.
    EXPECT_EQ(settings.comPort, 15);
}

TEST_F(AppSetupTest, CancelChangesNothing) {
    // Taken before the dialog is made, so that they hold the state a cancelled dialog must leave.
    const fs::path folderBefore = fs::current_path();
    const std::string recordOrder = info.recordSettings().tapOrder;
    auto d = dialog();
    d->recordFolderEdit()->setText("/tmp");
    d->usbCheck()->setChecked(true);
    d->outputCheck(OutputKind::Xml)->setChecked(false);
    d->logoEdit()->setText("/other/logo.bmp");
    d->tapList()->topLevelItem(0)->setSelected(true);
    d->downButton()->click();
    d->reject();

    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(info.filePath, records.path().string());
    EXPECT_EQ(info.usbEnable, 0);
    EXPECT_EQ(info.tapOrder, "X4-X5,X1-X2");
    EXPECT_EQ(info.logoFile, "/opt/logo.bmp");
    EXPECT_TRUE(settings.autoExport.has(OutputKind::Xml));
    // An OK would write these keys even for values that did not change, so their absence shows
    // that nothing was saved at all.
    EXPECT_FALSE(store.contains("Settings", "FilePath"));
    EXPECT_FALSE(store.contains("Settings", "AutoExportXml"));
    EXPECT_EQ(fs::current_path(), folderBefore);
    EXPECT_EQ(info.recordSettings().tapOrder, recordOrder);
    EXPECT_TRUE(printerLandscape.empty());
}

TEST_F(AppSetupTest, BrowseFillsTheFoldersAndTheLogo) {
    ScriptedUserInterface scripted;
    // The answers are used in this order by both browse buttons: a folder, then a cancelled
    // browser, then another folder.
    scripted.folders = {std::string("/data/records"), std::nullopt, std::string("/data/plans")};
    auto d = dialog();
    d->recordBrowseButton()->click();
    EXPECT_EQ(d->recordFolderEdit()->text(), "/data/records");
    // A cancelled browser keeps the text.
    d->planBrowseButton()->click();
    EXPECT_EQ(d->planFolderEdit()->text().toStdString(), info.planPath);
    d->planBrowseButton()->click();
    EXPECT_EQ(d->planFolderEdit()->text(), "/data/plans");
    // Every browser starts in the saved record folder.
    ASSERT_EQ(scripted.browses.size(), 3u);
    for (const auto& b : scripted.browses) {
        EXPECT_EQ(b.caption, "Select Path");
        // By the second browse the record box already reads /data/records, yet the start is still
        // the saved folder, because info.filePath changes on OK and not while the user edits.
        EXPECT_EQ(b.text, records.path().string());
    }

    std::vector<std::string> starts;
    // The logo browser is a replaceable callback. It gets the folder of the logo in the box, so
    // /opt/logo.bmp gives /opt.
    d->chooseLogoFile = [&](const std::string& start) -> std::optional<std::string> {
        starts.push_back(start);
        return std::string("/data/new-logo.bmp");
    };
    d->logoBrowseButton()->click();
    EXPECT_EQ(d->logoEdit()->text(), "/data/new-logo.bmp");
    EXPECT_EQ(starts, std::vector<std::string>{"/opt"});
}

TEST_F(AppSetupTest, BrowseWithNoRecordFolderStartsInTheCurrentFolder) {
    ScriptedUserInterface scripted;
    info.filePath.clear();
    fs::current_path(records.path());
    auto d = dialog();
    d->recordBrowseButton()->click();
    ASSERT_EQ(scripted.browses.size(), 1u);
    // Compared with current_path() and not with records.path(), since the two can be spelled
    // differently, as when the temporary folder is reached through a link.
    EXPECT_EQ(scripted.browses[0].text, fs::current_path().string());
}

TEST_F(AppSetupTest, OnlyANewLogoRefreshesTheReportTemplate) {
    const fs::path tmpl = install.path() / "lumoreport.mrt";
    touchFile(tmpl);
    // A full day back, so that a refreshed time is plainly newer whatever the resolution of the
    // file system's clock.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(tmpl, old);

    // The dialog lives for this one statement. Its logo equals settings.appLogo, so the template
    // must keep its old time.
    dialog()->OnOK(); // the same logo again
    EXPECT_EQ(fs::last_write_time(tmpl), old);
    EXPECT_EQ(settings.appLogo, "/opt/logo.bmp");

    auto d = dialog();
    d->logoEdit()->setText("/opt/new.bmp");
    d->OnOK();
    EXPECT_GT(fs::last_write_time(tmpl), old);
    EXPECT_EQ(settings.appLogo, "/opt/new.bmp");
    EXPECT_EQ(store.getString("Settings", "AppLogo"), "/opt/new.bmp");
    // The file still holds the one letter it was made with: a new logo renews the template's time
    // and leaves its content.
    std::ifstream in(tmpl);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "x");
}

TEST_F(AppSetupTest, FolderAndLogoNamesThatAreNotUtf8AreKeptByteForByte) {
    // 0xFC is a u with two dots in Latin-1 but not valid UTF-8. Reading the name back from the
    // text box as UTF-8 could not give these bytes again, so an unedited box has to leave the
    // stored name alone.
    info.filePath = records.file("M\xFCller");
    info.planPath = records.file("x\xE9\xFF\xFE");
    info.logoFile = records.file("logo \xE9.bmp");
    settings.appLogo = info.logoFile;
    // The record folder has to exist because OK makes it the current folder.
    fs::create_directories(info.filePath);
    auto d = dialog();
    d->OnOK();
    EXPECT_EQ(info.filePath, records.file("M\xFCller"));
    EXPECT_EQ(info.planPath, records.file("x\xE9\xFF\xFE"));
    EXPECT_EQ(info.logoFile, records.file("logo \xE9.bmp"));
    EXPECT_EQ(store.getString("Settings", "FilePath"), records.file("M\xFCller"));
    EXPECT_EQ(fs::current_path(), fs::path(records.file("M\xFCller")));

    // A box the user edits takes the new name.
    d = dialog();
    d->recordFolderEdit()->setText(QString::fromStdString(records.path().string()));
    // Just the edited box replaces its name. The plan folder beside it keeps its bytes through a
    // second OK.
    d->OnOK();
    EXPECT_EQ(info.filePath, records.path().string());
    EXPECT_EQ(info.planPath, records.file("x\xE9\xFF\xFE"));
}

// A folder and a record whose names are Latin-1 bytes, not UTF-8 (made from record texts by
// an older program): every place a person reads them shows the same letters, never U+FFFD.
TEST_F(AppSetupTest, NamesThatAreNotUtf8ShowTheSameLettersEverywhere) {
    // The escape \xE8 ends before the s because s is not a hex digit. A name with a letter from a
    // to f there would need its literal split in two.
    const std::string folder = records.file("Proc\xE8s");
    fs::create_directories(folder);
    ASSERT_TRUE(
        test::writeRecord(folder + "/r\xE9seau.tst-lumo", 0x11, 0x24, 0x26, 0x14, 0x37, 0x05));
    // The same letters as UTF-8, which is what toStdString() returns for the text of a widget.
    const std::string shownFolder = records.path().string() + "/Proc\u00E8s";
    const std::string shownFile = "r\u00E9seau.tst-lumo";
    info.filePath = folder;

    auto setup = dialog();
    EXPECT_EQ(setup->recordFolderEdit()->text().toStdString(), shownFolder);

    ZedOpenFileDlg open(store, info);
    open.show();
    EXPECT_EQ(open.folderEdit()->text().toStdString(), shownFolder);
    ASSERT_EQ(open.list()->GetItemCount(), 1);
    EXPECT_EQ(open.list()->topLevelItem(0)->text(0).toStdString(), shownFile);
    // The list shows letters; the file it opens keeps its bytes.
    open.list()->topLevelItem(0)->setSelected(true);
    open.OnOK();
    // ZedOpenFileDlg has its own result(), which gives the name of the chosen file and not Qt's
    // accepted or rejected code.
    EXPECT_EQ(open.result(), "r\xE9seau.tst-lumo");

    EXPECT_EQ(WindowCaption(folder + "/r\xE9seau.tst-lumo", false, ""), shownFile + " \u2013 LUMO");
    EXPECT_EQ(savedStatusText(1, "record", folder), "1 record saved in " + shownFolder);
}

TEST_F(AppSetupTest, AFolderThatDoesNotExistIsCreatedOnRequestOrKeepsSetupOpen) {
    // A name that exists but is not a folder: creating it is no way out, so it gets a message and
    // no question.
    touchFile(records.path() / "a file");
    struct Case {
        const char* what;
        bool planBox;
        std::string folder;
        Answer answer;
        std::string question, message; // empty: none
        bool accepted;
    };
    const std::string gone = records.file("gone"), made = records.file("new/plans");
    const Case cases[] = {
        {"record folder refused", false, gone, Answer::No,
         "The folder " + gone + " does not exist. Create it?", "", false},
        {"plan folder created", true, made, Answer::Yes,
         "The folder " + made + " does not exist. Create it?", "", true},
        {"a file", true, records.file("a file"), Answer::Yes, "",
         records.file("a file") + " is not a folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUserInterface scripted;
        // Queued for the plain file too, where no question comes and the answer stays unused.
        scripted.answers.push_back(c.answer);
        // Set again for each case, so that the last check of a round does not depend on the round
        // before.
        fs::current_path(records.path());
        auto d = dialog();
        (c.planBox ? d->planFolderEdit() : d->recordFolderEdit())
            ->setText(QString::fromStdString(c.folder));
        d->OnOK();
        EXPECT_EQ(d->result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(scripted.questions.empty() ? "" : scripted.questions[0].text, c.question);
        EXPECT_EQ(scripted.messages.empty() ? "" : scripted.messages[0].text, c.message);
        // The cases share one store, and in the third it still holds the plan folder saved by the
        // second. So the value is compared with the folder typed in this case and not with an
        // empty text.
        EXPECT_EQ(store.getString("Settings", c.planBox ? "PlanPath" : "FilePath") == c.folder,
                  c.accepted);
        // One check for three outcomes: the refused folder was not made, the accepted one was, and
        // the file is still no folder.
        EXPECT_EQ(fs::is_directory(c.folder), c.accepted);
        // Saving a plan folder does not move the current folder; it stays with the record folder.
        EXPECT_TRUE(fs::equivalent(fs::current_path(), records.path()));
    }
}

// The menu command on the whole application: the dialog opens on the settings, and OK keeps
// its changes in the settings, the profile and the printer.
class AppSetupCommand : public test::AppFixture {};

TEST_F(AppSetupCommand, TheMenuCommandRunsTheDialogAndKeepsItsChanges) {
    ASSERT_TRUE(startApp());
    EXPECT_TRUE(frame().isCommandEnabled(cmd::AppSetup));
    for (QAction* a : frame().menuActions(cmd::AppSetup))
        EXPECT_TRUE(a->isEnabled());

    int runs = 0;
    // Takes the place of running the dialog modally: the command hands its dialog to this
    // function, and the returned value says whether it was accepted.
    dialogs.answer<CAppSetup>([&](CAppSetup& d) {
        ++runs;
        EXPECT_EQ(d.recordFolderEdit()->text().toStdString(), dir.path().string());
        d.outputCheck(OutputKind::Pdf)->setChecked(true);
        d.portraitRadio()->setChecked(true);
        d.OnOK();
        return d.result() == QDialog::Accepted;
    });
    frame().OnCommand(cmd::AppSetup);
    // The checks inside the function count for nothing if it is never called, so the number of
    // calls is checked as well.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(app->settings.autoExport.has(OutputKind::Pdf));
    EXPECT_EQ(store.getInt("Settings", "AutoExportPdf", 0), 1);
    // The printer turns at once.
    EXPECT_EQ(app->printerSettings().orientation(), 0);
}

// A picture of the dialog in the build tree (screens/) for people to look at.
TEST_F(AppSetupTest, Screenshot) {
    // Ten different taps, so that the picture shows a full list and not one name repeated.
    info.tapOrder = "X1-X2,X1-X3,X1-X4,X1-X5,X2-X3,X2-X4,X2-X5,X3-X4,X3-X5,X4-X5";
    auto d = dialog();
    d->show();
    // Fits the window to its layout before it is measured and grabbed.
    d->adjustSize();
    const QString out = QStringLiteral(LUMO_SCREENS_DIR);
    QDir().mkpath(out);
    const QPixmap shot = d->grab();
    ASSERT_FALSE(shot.isNull());
    // Every tap row is in view without scrolling.
    CSortListCtrl* list = d->tapList();
    // The row's rectangle is in viewport coordinates, so its bottom edge must not lie below the
    // viewport's height.
    EXPECT_GE(list->viewport()->height(), list->visualItemRect(list->topLevelItem(9)).bottom());
    EXPECT_TRUE(shot.save(out + "/app-setup.png"));
    d->hide();
}

} // namespace
} // namespace lumo
