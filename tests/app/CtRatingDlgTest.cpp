// CT Rating on the File Utilities menu: the dialog fills from the record library's rating (who
// set it and when) and keeps what OK gives there, through the library's thread; bad fields are
// refused with their message; the report gains (or loses) its assessment page after the plan
// page. lumo-cli reads and writes the same ratings, on either engine.
#include "app/CtRatingDlg.h"
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/RatingLibrary.h"
#include "app/settings/SettingsStore.h"
#include "core/AtomicFile.h"
#include "core/LoginName.h"
#include "library/IndexedRecord.h"
#include "records/RecordSettings.h"
#include "records/TapNames.h"
#include "records/TestInterval.h"
#include "report/PageList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/AppFixture.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMaker = "Acme Transformer";
constexpr const char* kSerial = "SN 48213-7";

class CtRatingTest : public test::AppFixture, public ::testing::WithParamInterface<LibraryEngine> {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (!lib.ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib.skipReason();
            GTEST_SKIP() << lib.skipReason();
        }
        record = dir.file("feeder4.tst-lumo");
        fs::copy_file(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", record);
    }
    // The window on the test's library, with the sample record shown and its rating answered.
    void start() {
        store.writeString("Settings", "LibraryUrl", lib.url());
        ASSERT_TRUE(startApp());
        // Counts the library's answers about the shown CT's rating.
        doc().ratingAnswered = [this, shown = doc().ratingAnswered] {
            ++answers;
            shown();
        };
        ASSERT_TRUE(open());
        plainPages = doc().pageList();
    }
    // Opens the record and waits for the library's answer about its rating.
    bool open() {
        const int before = answers;
        app->OpenDocumentFile(record);
        return answeredAfter(before) && doc().recordsLoaded;
    }
    bool answeredAfter(int before) {
        return test::waitUntil([&] { return answers > before; }) && settled();
    }
    // The library's thread has done what it was given and its answers reached the window.
    bool settled() {
        return test::waitUntil([&] {
            if (!app->library().feeder().waitIdle(0ms)) return false;
            QCoreApplication::processEvents();
            return app->library().feeder().waitIdle(0ms);
        });
    }
    std::string status() { return frame().messagePane()->text().toStdString(); }

    COdoDoc& doc() { return app->document(); }

    // Runs CT Rating with the dialog's fields set by `fill`, pressing OK; true when it closed.
    bool rate(const std::function<void(CtRatingDlg&)>& fill) {
        bool shown = false, closed = false, changes = false;
        dialogs.answer<CtRatingDlg>([&](CtRatingDlg& dlg) {
            shown = true;
            fill(dlg);
            dlg.accept();
            closed = dlg.result() == QDialog::Accepted;
            changes = closed && dlg.changes();
            return closed;
        });
        const int before = answers;
        frame().OnCommand(cmd::CtRating);
        EXPECT_TRUE(test::waitUntil([&] { return shown; }));
        // A change is kept, then the rating asked for again.
        if (changes) EXPECT_TRUE(answeredAfter(before));
        return closed;
    }
    // lumo-cli on the same library.
    cli::CliRun cli(cli::Args args) {
        if (!lib.url().empty()) {
            args.push_back("--library");
            args.push_back(lib.url());
        }
        return cli::run(args);
    }

    test::EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
    test::TestLibrary lib{GetParam()};
    std::string record;
    std::vector<PageEntry> plainPages;
    int answers = 0;
};

TEST_P(CtRatingTest, SetInTheWindowIsWhatLumoCliShowsAndTheDialogShowsWhoSetIt) {
    start();
    ASSERT_TRUE(doc().record(0).hasPlan);
    EXPECT_EQ(doc().assessment(), nullptr);
    EXPECT_TRUE(app->commands().isEnabled(cmd::CtRating));

    std::vector<std::string> taps;
    std::string noneYet;
    ASSERT_TRUE(rate([&](CtRatingDlg& dlg) {
        taps = dlg.taps();
        noneYet = dlg.changeLabel()->text().toStdString();
        EXPECT_TRUE(dlg.classEdit()->text().isEmpty());
        dlg.classEdit()->setText(" C400 ");
        dlg.fullTapBox()->setCurrentIndex(1);
        dlg.rctEdit(0)->setText("0.30");
        EXPECT_TRUE(dlg.rctTempEdit()->text().isEmpty());
        EXPECT_EQ(dlg.conductorBox()->currentText().toStdString(), "Cu");
        dlg.rctTempEdit()->setText("20");
        dlg.conductorBox()->setCurrentText("Al");
        EXPECT_TRUE(dlg.intervalEdit()->text().isEmpty());
        dlg.intervalEdit()->setText("18m");
    }));
    ASSERT_EQ(taps.size(), 3u);
    EXPECT_EQ(noneYet, "The record library keeps no rating for this CT yet.");
    EXPECT_TRUE(ui.messages.empty());

    std::vector<PageEntry> rated = plainPages;
    rated.push_back({0, kPageAssessment});
    rated.push_back({0, kPageAccuracy});
    EXPECT_EQ(doc().pageList(), rated);
    ASSERT_NE(doc().assessment(), nullptr);
    EXPECT_EQ(doc().assessment()->ctClass.text, "C400");
    EXPECT_EQ(doc().assessment()->fullTap, taps[0]);
    ASSERT_NE(doc().accuracy(), nullptr);
    // The Accuracy page reads Rct at 75 deg C: 0.30 x (225 + 75) / (225 + 20) for aluminium.
    ASSERT_TRUE(doc().accuracy()->taps[0].rct);
    EXPECT_NEAR(doc().accuracy()->taps[0].rct->ohms, 0.30 * 300 / 245, 1e-12);

    // lumo-cli sees the rating the window set, by whom; the PC's ratings file is not used.
    cli::CliRun shown = cli({"rating", "show", kMaker, kSerial});
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.out.find("class=C400\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("fulltap=" + taps[0] + "\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("rct." + taps[0] + "=0.3\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("rct." + taps[1]), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("conductor=Al"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("interval=18m\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.err.find(" by " + loginName() + "\n"), std::string::npos) << shown.err;
    ASSERT_TRUE(doc().keptRating());
    EXPECT_EQ(doc().keptRating()->changedBy, loginName());
    EXPECT_FALSE(fs::exists(dir.file("data") + "/lumo/ct-ratings.json"));

    // Opening the record again finds the rating; the dialog shows what the library keeps and
    // when and by whom it was set, as lumo-cli says it.
    ASSERT_TRUE(open());
    EXPECT_EQ(doc().pageList(), rated);
    std::string change;
    dialogs.answer<CtRatingDlg>([&](CtRatingDlg& dlg) {
        change = dlg.changeLabel()->text().toStdString();
        EXPECT_EQ(dlg.classEdit()->text().toStdString(), "C400");
        EXPECT_EQ(dlg.fullTapBox()->currentText().toStdString(), taps[0]);
        EXPECT_EQ(dlg.rctEdit(0)->text().toStdString(), "0.3");
        EXPECT_TRUE(dlg.rctEdit(1)->text().isEmpty());
        EXPECT_EQ(dlg.rctTempEdit()->text().toStdString(), "20");
        EXPECT_EQ(dlg.conductorBox()->currentText().toStdString(), "Al");
        EXPECT_EQ(dlg.intervalEdit()->text().toStdString(), "18m");
        return false; // Cancel
    });
    frame().OnCommand(cmd::CtRating);
    ASSERT_TRUE(test::waitUntil([&] { return !change.empty(); }));
    EXPECT_EQ(change, "Rating " + ratingChangeText(*doc().keptRating()) + " (record library)");
    EXPECT_NE(shown.err.find(ratingChangeText(*doc().keptRating())), std::string::npos);
    EXPECT_EQ(doc().pageList(), rated);

    // An empty class removes the rating and the page with it, for lumo-cli too.
    ASSERT_TRUE(rate([](CtRatingDlg& dlg) { dlg.classEdit()->clear(); }));
    EXPECT_EQ(doc().pageList(), plainPages);
    EXPECT_EQ(doc().assessment(), nullptr);
    EXPECT_EQ(cli({"rating", "show", kMaker, kSerial}).code, 1);
}

TEST_P(CtRatingTest, SetWithLumoCliIsWhatTheWindowAssessesAndNeverAStaleOne) {
    start();
    ASSERT_EQ(cli({"rating", "set", kMaker, kSerial, "class=C400"}).code, 0);
    ASSERT_TRUE(open());
    ASSERT_NE(doc().assessment(), nullptr);
    EXPECT_EQ(doc().assessment()->ctClass.text, "C400");
    EXPECT_EQ(doc().pageList().back().kind, kPageAccuracy);

    // Changed by lumo-cli while shown: the record opened again shows no verdict until the
    // library's answer is in, and then the new class.
    ASSERT_EQ(cli({"rating", "set", kMaker, kSerial, "class=C800"}).code, 0);
    const int before = answers;
    app->OpenDocumentFile(record);
    EXPECT_EQ(doc().assessment(), nullptr);
    EXPECT_EQ(doc().ratingMessage(), kReadingRatingMessage);
    ASSERT_TRUE(answeredAfter(before));
    ASSERT_NE(doc().assessment(), nullptr);
    EXPECT_EQ(doc().assessment()->ctClass.text, "C800");

    ASSERT_EQ(cli({"rating", "clear", kMaker, kSerial}).code, 0);
    ASSERT_TRUE(open());
    EXPECT_EQ(doc().assessment(), nullptr);
    EXPECT_NE(doc().ratingMessage().find("No CT rating is kept"), std::string::npos);
}

// A transient class typed in the dialog is kept as written, read back by lumo-cli, and judged
// with its figures; one that does not read is refused naming what it misses.
TEST_P(CtRatingTest, ATransientClassIsKeptAndJudgedAndABadOneRefused) {
    start();
    const char* tpy = "TPY Kssc=3 Tp=60ms Ts=300ms C-O t'=40ms Rb=2";
    ASSERT_TRUE(rate([&](CtRatingDlg& dlg) { dlg.classEdit()->setText(tpy); }));
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_NE(doc().assessment(), nullptr);
    EXPECT_EQ(doc().assessment()->ctClass.kind, CtClassKind::Transient);
    bool judged = false;
    for (const CheckOutcome& c : doc().assessment()->taps.at(0).checks)
        if (c.check == kCheckClass) judged = c.value("Ktd") && c.value("Eal");
    EXPECT_TRUE(judged);
    const cli::CliRun shown = cli({"rating", "show", kMaker, kSerial});
    EXPECT_NE(shown.out.find(std::string("class=") + tpy + "\n"), std::string::npos) << shown.out;

    const char* noTs = "TPY Kssc=3 Tp=60ms C-O t'=40ms Rb=2";
    EXPECT_FALSE(rate([&](CtRatingDlg& dlg) { dlg.classEdit()->setText(noTs); }));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, std::string("CT class \"") + noTs +
                                       "\": Ts= (the secondary loop time constant, as Ts=500ms) "
                                       "is missing, or give Ktd=.");
    EXPECT_EQ(doc().assessment()->ctClass.text, tpy) << "the kept rating stands";
}

// Open Test's "Due for test" lists the CT whose test interval has run out, with its due date
// and the verdict the window gives its record; a longer interval takes it off the list.
TEST_P(CtRatingTest, OpenTestListsTheCtsDueForATest) {
    start();
    ASSERT_EQ(cli({"rating", "set", kMaker, kSerial, "class=C400", "interval=1m"}).code, 0);
    ASSERT_TRUE(open());
    ASSERT_NE(doc().assessment(), nullptr);
    const std::string verdict = verdictText(doc().assessment()->overall);
    const auto tested = parseIsoDate(isoTestDate(doc().record(0)));
    ASSERT_TRUE(tested);
    ASSERT_LE(std::chrono::sys_days(addMonths(*tested, 1)), std::chrono::sys_days(localToday()))
        << "the sample is a month old or more";

    struct Seen {
        std::vector<std::string> listed;
        std::vector<std::string> row;
        std::string note;
        bool dueListInFolder = true;
    };
    const auto openTest = [&](bool choose) {
        Seen seen;
        dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg& dlg) {
            dlg.show();
            seen.dueListInFolder = !dlg.dueList()->isHidden();
            EXPECT_EQ(dlg.scopeBox()->itemText(2), "Due for test");
            dlg.scopeBox()->setCurrentIndex(2);
            EXPECT_TRUE(test::waitUntil([&] { return !dlg.searching(); }));
            seen.listed = dlg.listedNames();
            seen.note = dlg.noteLabel()->text().toStdString();
            EXPECT_TRUE(dlg.list()->isHidden());
            if (dlg.dueList()->topLevelItemCount() > 0)
                for (int c = 0; c < dlg.dueList()->columnCount(); ++c)
                    seen.row.push_back(dlg.dueList()->topLevelItem(0)->text(c).toStdString());
            if (!choose || seen.listed.empty()) return false;
            dlg.dueList()->topLevelItem(0)->setSelected(true);
            dlg.OnOK();
            return true;
        });
        frame().OnCommand(cmd::RecallTest);
        return seen;
    };
    Seen seen = openTest(true);
    EXPECT_EQ(seen.listed, std::vector<std::string>{record});
    ASSERT_EQ(seen.row.size(), 9u);
    EXPECT_EQ(seen.row[1], isoDateText(addMonths(*tested, 1)));
    EXPECT_EQ(seen.row[2], isoDateText(*tested));
    EXPECT_EQ(seen.row[3], verdict);
    EXPECT_EQ(seen.note, "1 CT is due for a test by today.");
    EXPECT_FALSE(seen.dueListInFolder);
    EXPECT_TRUE(ui.messages.empty());

    ASSERT_EQ(cli({"rating", "set", kMaker, kSerial, "interval=10y"}).code, 0);
    seen = openTest(false);
    EXPECT_TRUE(seen.listed.empty());
    EXPECT_EQ(seen.note, "No CT is due for a test by today.");
}

// The automatic export and the Export command write the assessment of the library's rating.
TEST_P(CtRatingTest, TheExportsAssessAgainstTheLibrarysRating) {
    store.writeInt("Settings", "AutoExportXml", 1);
    ASSERT_EQ(cli({"rating", "set", kMaker, kSerial, "class=C400"}).code, 0);
    start();
    const std::string xml = dir.file("Xml/feeder4.xml");
    auto xmlText = [&] { return readWholeFile(xml).value_or(""); };
    EXPECT_NE(xmlText().find("C400"), std::string::npos) << xmlText();

    ASSERT_EQ(cli({"rating", "set", kMaker, kSerial, "class=C800"}).code, 0);
    ASSERT_TRUE(open());
    ASSERT_TRUE(doc().ratingKnown());
    frame().OnCommand(cmd::Export);
    EXPECT_NE(xmlText().find("C800"), std::string::npos) << xmlText();
    EXPECT_EQ(xmlText().find("C400"), std::string::npos);
}

// A PC that only used the window keeps its ratings: its file goes into the library once and
// stays where it was; a rating cleared afterwards is not brought back from it.
TEST_P(CtRatingTest, ThisPcsRatingsFileIsTakenInOnceAndLeftInPlace) {
    const std::string file = dir.file("data") + "/lumo/ct-ratings.json";
    {
        RatingLibrary old(file);
        ASSERT_TRUE(old.load());
        CtRating rating;
        ASSERT_EQ(setRatingField(rating, "class=C200"), "");
        ASSERT_TRUE(old.set(kMaker, kSerial, rating));
        ASSERT_TRUE(old.save());
    }
    const auto before = readWholeFile(file);
    start();
    ASSERT_NE(doc().assessment(), nullptr);
    EXPECT_EQ(doc().assessment()->ctClass.text, "C200");
    EXPECT_EQ(readWholeFile(file), before);
    EXPECT_EQ(cli({"rating", "show", kMaker, kSerial}).out, "class=C200\n");

    ASSERT_TRUE(rate([](CtRatingDlg& dlg) { dlg.classEdit()->clear(); }));
    EXPECT_EQ(doc().assessment(), nullptr);
    app.reset();
    start();
    EXPECT_EQ(doc().assessment(), nullptr) << "taken in once only";
    EXPECT_EQ(readWholeFile(file), before);
}

TEST_P(CtRatingTest, BadFieldsAreRefusedWithTheirMessageAndNothingIsSaved) {
    start();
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
        const char* interval = "";
    } cases[] = {
        {"C4x0", "", messageOf("class=C4x0")},
        {"C400", "-1", messageOf("rct." + tap + "=-1")},
        {"C400", "abc", messageOf("rct." + tap + "=abc")},
        {"C400", "0.3", messageOf("rcttemp=-240"), "-240"},
        {"C400", "0.3", messageOf("rcttemp=warm"), "warm"},
        {"C400", "0.3", messageOf("interval=6 years"), "", "6 years"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ctClass) + " / " + c.rct);
        ASSERT_FALSE(c.message.empty());
        ui.messages.clear();
        EXPECT_FALSE(rate([&](CtRatingDlg& dlg) {
            dlg.classEdit()->setText(c.ctClass);
            dlg.rctEdit(0)->setText(c.rct);
            dlg.rctTempEdit()->setText(c.temp);
            dlg.intervalEdit()->setText(c.interval);
        }));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, "Warning");
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(doc().pageList(), plainPages);
        EXPECT_EQ(cli({"rating", "show", kMaker, kSerial}).code, 1) << "nothing kept";
    }
}

TEST_P(CtRatingTest, AManufacturerInTheDevicesCodePageIsKeptInUtf8) {
    // A letter of the device's code page, as the record holds it: the library keeps it in
    // UTF-8, as lumo-cli is given it.
    start();
    doc().records[0].manufacturer = "M\xfcller";
    EXPECT_TRUE(rate([](CtRatingDlg& dlg) { dlg.classEdit()->setText("C400"); }));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(cli({"rating", "show", "M\xC3\xBCller", kSerial}).out, "class=C400\n");
}

// Quick clicks: one while the library is asked, and one while the dialog is open, open no
// second dialog; once it closed, CT Rating opens it again.
TEST_P(CtRatingTest, ClicksWhileTheDialogIsAskedForOrOpenOpenNoSecondOne) {
    start();
    int shown = 0;
    dialogs.answer<CtRatingDlg>([&](CtRatingDlg&) {
        if (++shown == 1) {
            frame().OnCommand(cmd::CtRating);
            EXPECT_TRUE(settled());
        }
        return false;
    });
    frame().OnCommand(cmd::CtRating);
    frame().OnCommand(cmd::CtRating);
    ASSERT_TRUE(test::waitUntil([&] { return shown > 0; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown, 1);
    frame().OnCommand(cmd::CtRating);
    ASSERT_TRUE(test::waitUntil([&] { return shown == 2; }));
}

TEST_P(CtRatingTest, ARecordWithoutSerialNumberGetsTheMessageAndNoDialog) {
    start();
    doc().records[0].serialnumber = "   ";
    bool shown = false;
    dialogs.answer<CtRatingDlg>([&](CtRatingDlg&) { return shown = true; });
    frame().OnCommand(cmd::CtRating);
    EXPECT_FALSE(shown);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, std::string(kNoSerialMessage) + "\n\n" + kEnterSerialHint);
}

// A library that cannot be reached is said so, in the dialog's place and in the status bar:
// no rating from anywhere else, and no verdict.
class CtRatingUnreachableTest : public test::AppFixture {
  protected:
    test::EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
};

TEST_F(CtRatingUnreachableTest, ALibraryThatCannotBeReachedIsNamedAndNoOtherRatingIsUsed) {
    // A rating this PC's file keeps must not stand in for the library's.
    RatingLibrary old(dir.file("data") + "/lumo/ct-ratings.json");
    ASSERT_TRUE(old.load());
    CtRating rating;
    ASSERT_EQ(setRatingField(rating, "class=C200"), "");
    ASSERT_TRUE(old.set(kMaker, kSerial, rating));
    ASSERT_TRUE(old.save());
    // Nothing listens on port 1.
    store.writeString("Settings", "LibraryUrl", "postgresql://lumo@127.0.0.1:1/ratings");
    ASSERT_TRUE(startApp());
    const std::string record = dir.file("feeder4.tst-lumo");
    fs::copy_file(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", record);
    app->OpenDocumentFile(record);
    COdoDoc& doc = app->document();
    ASSERT_TRUE(test::waitUntil([&] { return !doc.ratingPending(); }));
    EXPECT_TRUE(doc.ratingFailed());
    EXPECT_EQ(doc.assessment(), nullptr);
    EXPECT_NE(doc.ratingMessage().find("The CT rating cannot be read from the record library"),
              std::string::npos)
        << doc.ratingMessage();
    const auto status = [&] { return frame().messagePane()->text().toStdString(); };
    EXPECT_EQ(status(), doc.ratingMessage());

    bool shown = false;
    dialogs.answer<CtRatingDlg>([&](CtRatingDlg&) { return shown = true; });
    frame().OnCommand(cmd::CtRating);
    ASSERT_TRUE(test::waitUntil([&] { return !ui.messages.empty(); }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(ui.messages[0].caption, "Warning");
    EXPECT_NE(ui.messages[0].text.find("The CT rating cannot be read from the record library"),
              std::string::npos)
        << ui.messages[0].text;
    EXPECT_EQ(status(), ui.messages[0].text);
}

INSTANTIATE_TEST_SUITE_P(Engines, CtRatingTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace lumo
