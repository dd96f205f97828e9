// CT Rating on the File Utilities menu: the dialog fills from the user's rating library and
// saves to it, bad fields are refused with their message, and the report gains (or loses)
// its assessment page after the plan page.
#include "app/CtRatingDlg.h"
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/settings/SettingsStore.h"
#include "core/AtomicFile.h"
#include "records/RecordSettings.h"
#include "records/TapNames.h"
#include "report/PageList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

class CtRatingTest : public test::AppFixture {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedData = old;
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        AppFixture::SetUp();
        startApp();
        record = dir.file("feeder4.tst-lumo");
        fs::copy_file(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", record);
        app->OpenDocumentFile(record);
        ASSERT_TRUE(doc().recordsLoaded);
        plainPages = doc().pageList();
    }
    void TearDown() override {
        AppFixture::TearDown();
        if (savedData)
            setenv("XDG_DATA_HOME", savedData->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    COdoDoc& doc() { return app->document(); }

    // Runs CT Rating with the dialog's fields set by `fill`, pressing OK; true when it closed.
    bool rate(const std::function<void(CtRatingDlg&)>& fill) {
        bool closed = false;
        dialogs.answer<CtRatingDlg>([&](CtRatingDlg& dlg) {
            fill(dlg);
            dlg.accept();
            closed = dlg.result() == QDialog::Accepted;
            return closed;
        });
        frame().OnCommand(cmd::CtRating);
        return closed;
    }

    std::optional<std::string> savedData;
    std::string record;
    std::vector<PageEntry> plainPages;
};

TEST_F(CtRatingTest, SavedRatingAddsTheAssessmentPageAndFillsTheDialogNextTime) {
    ASSERT_TRUE(doc().record(0).hasPlan);
    EXPECT_EQ(doc().assessment(), nullptr);
    EXPECT_TRUE(app->commands().isEnabled(cmd::CtRating));

    std::vector<std::string> taps;
    ASSERT_TRUE(rate([&](CtRatingDlg& dlg) {
        taps = dlg.taps();
        EXPECT_TRUE(dlg.classEdit()->text().isEmpty());
        dlg.classEdit()->setText(" C400 ");
        dlg.fullTapBox()->setCurrentIndex(1);
        dlg.rctEdit(0)->setText("0.30");
        EXPECT_TRUE(dlg.rctTempEdit()->text().isEmpty());
        EXPECT_EQ(dlg.conductorBox()->currentText().toStdString(), "Cu");
        dlg.rctTempEdit()->setText("20");
        dlg.conductorBox()->setCurrentText("Al");
    }));
    ASSERT_EQ(taps.size(), 3u);
    EXPECT_TRUE(ui.messages.empty());

    std::vector<PageEntry> rated = plainPages;
    rated.push_back({0, kPageAssessment});
    rated.push_back({0, kPageAccuracy});
    EXPECT_EQ(doc().pageList(), rated);
    ASSERT_NE(doc().assessment(), nullptr);
    EXPECT_EQ(doc().assessment()->ctClass.text, "C400");
    EXPECT_EQ(doc().assessment()->fullTap, taps[0]);

    RatingLibrary library;
    ASSERT_TRUE(library.load());
    const auto kept = library.find("Acme Transformer", "SN 48213-7");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->fullTap, taps[0]);
    EXPECT_EQ(kept->rctOhms.at(taps[0]), 0.30);
    EXPECT_EQ(kept->rctOhms.count(taps[1]), 0u);
    EXPECT_EQ(kept->rctTempC, 20.0);
    EXPECT_EQ(kept->conductor, Conductor::Aluminium);
    ASSERT_NE(doc().accuracy(), nullptr);
    // The Accuracy page reads Rct at 75 deg C: 0.30 x (225 + 75) / (225 + 20) for aluminium.
    ASSERT_TRUE(doc().accuracy()->taps[0].rct);
    EXPECT_NEAR(doc().accuracy()->taps[0].rct->ohms, 0.30 * 300 / 245, 1e-12);

    // Opening the record again finds the rating; the dialog shows what the library keeps.
    app->OpenDocumentFile(record);
    EXPECT_EQ(doc().pageList(), rated);
    dialogs.answer<CtRatingDlg>([&](CtRatingDlg& dlg) {
        EXPECT_EQ(dlg.classEdit()->text().toStdString(), "C400");
        EXPECT_EQ(dlg.fullTapBox()->currentText().toStdString(), taps[0]);
        EXPECT_EQ(dlg.rctEdit(0)->text().toStdString(), "0.3");
        EXPECT_TRUE(dlg.rctEdit(1)->text().isEmpty());
        EXPECT_EQ(dlg.rctTempEdit()->text().toStdString(), "20");
        EXPECT_EQ(dlg.conductorBox()->currentText().toStdString(), "Al");
        return false; // Cancel
    });
    frame().OnCommand(cmd::CtRating);
    EXPECT_EQ(doc().pageList(), rated);

    // An empty class removes the rating and the page with it.
    ASSERT_TRUE(rate([](CtRatingDlg& dlg) { dlg.classEdit()->clear(); }));
    EXPECT_EQ(doc().pageList(), plainPages);
    EXPECT_EQ(doc().assessment(), nullptr);
    ASSERT_TRUE(library.load());
    EXPECT_FALSE(library.find("Acme Transformer", "SN 48213-7"));
}

TEST_F(CtRatingTest, BadFieldsAreRefusedWithTheirMessageAndNothingIsSaved) {
    const std::string tap = tapName(doc().record(0).tests[0].nTapConnection);
    const auto messageOf = [](const std::string& word) {
        CtRating r;
        return setRatingField(r, word);
    };
    const struct {
        const char* ctClass;
        const char* rct;
        std::string message;
        const char* temp = "";
    } cases[] = {
        {"C4x0", "", messageOf("class=C4x0")},
        {"C400", "-1", messageOf("rct." + tap + "=-1")},
        {"C400", "abc", messageOf("rct." + tap + "=abc")},
        {"C400", "0.3", messageOf("rcttemp=-240"), "-240"},
        {"C400", "0.3", messageOf("rcttemp=warm"), "warm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ctClass) + " / " + c.rct);
        ASSERT_FALSE(c.message.empty());
        ui.messages.clear();
        EXPECT_FALSE(rate([&](CtRatingDlg& dlg) {
            dlg.classEdit()->setText(c.ctClass);
            dlg.rctEdit(0)->setText(c.rct);
            dlg.rctTempEdit()->setText(c.temp);
        }));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, "Warning");
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(doc().pageList(), plainPages);
        EXPECT_FALSE(fs::exists(dir.file("data") + "/lumo/ct-ratings.json")) << "nothing written";
    }
}

TEST_F(CtRatingTest, AManufacturerInTheDevicesCodePageIsKeptInUtf8) {
    // A letter of the device's code page, as the record holds it: the library keeps the key as
    // the record's bytes and writes it to its file in UTF-8.
    doc().records[0].manufacturer = "M\xfcller";
    EXPECT_TRUE(rate([](CtRatingDlg& dlg) { dlg.classEdit()->setText("C400"); }));
    EXPECT_TRUE(ui.messages.empty());
    const auto kept = readWholeFile(dir.file("data") + "/lumo/ct-ratings.json");
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find("\"M\xC3\xBCller\""), std::string::npos) << *kept;
}

TEST_F(CtRatingTest, ARecordWithoutSerialNumberGetsTheMessageAndNoDialog) {
    doc().records[0].serialnumber = "   ";
    bool shown = false;
    dialogs.answer<CtRatingDlg>([&](CtRatingDlg&) { return shown = true; });
    frame().OnCommand(cmd::CtRating);
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, std::string(kNoSerialMessage) + "\n\n" + kEnterSerialHint);
}

} // namespace
} // namespace lumo
