#include "tests/device/DeviceTestSupport.h"

#include "core/AtomicFile.h"
#include "execution/CTestDlg.h"
#include "execution/CXferDlg.h"
#include "execution/ProgressThrottle.h"
#include "records/luTest.h"
#include "tests/support/ScriptedDialogs.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <map>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

void ensureWidgetApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "lumo_execution_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

TEST(RecordFileName, PrefixDateAndNumber) {
    struct Case {
        const char* prefix;
        const char* date;
        int number;
        const char* name;
    };
    const Case cases[] = {
        {"SUB1", "04/12/10 14:03:22", 7, "SUB1-041210-007.tst-lumo"},
        {"", "04/12/10 14:03:22", 7, "041210-007.tst-lumo"},
        {"", "", 5, "-005.tst-lumo"},
        {"A", "04/12/10", 1234, "A-041210-1234.tst-lumo"}, // no space: the whole date
        // The device's text is in its code page; the name is UTF-8 like the typed prefix.
        {"Z\xC3\xBCrich", "04/12/10\xB0 x", 2, "Z\xC3\xBCrich-041210\xC2\xB0-002.tst-lumo"},
    };
    for (const Case& c : cases) {
        DirectoryEntry e;
        e.date = c.date;
        e.number = c.number;
        EXPECT_EQ(recordFileName(c.prefix, e), c.name);
    }
}

TEST(ProgressThrottle, ShowsAtMost25ReadingsASecondAndAlwaysTheLastOfAnItem) {
    using namespace std::chrono_literals;
    const ProgressThrottle::Clock::time_point t0{};
    ProgressThrottle throttle;
    const struct {
        std::chrono::milliseconds at;
        bool final;
        bool shown;
    } steps[] = {
        {0ms, false, true}, // the first reading of an item
        {10ms, false, false}, {39ms, false, false},
        {40ms, false, true},                      // 40 ms after the last one shown
        {60ms, false, false}, {61ms, true, true}, // the reading that completes the item
        {70ms, false, false},
    };
    for (const auto& s : steps)
        EXPECT_EQ(throttle.due(t0 + s.at, s.final), s.shown) << s.at.count() << " ms";
    throttle.reset(); // the next item's first reading shows at once
    EXPECT_TRUE(throttle.due(t0 + 71ms, false));
}

TEST(ExpectedRecordTextSize, GrowsWithTheTestsWithinTheRecordsLimits) {
    EXPECT_GT(expectedRecordTextSize(1), 16384u); // the block's hex digits at least
    EXPECT_LT(expectedRecordTextSize(1), expectedRecordTextSize(4));
    EXPECT_EQ(expectedRecordTextSize(0), expectedRecordTextSize(1)); // unknown: one test
    EXPECT_EQ(expectedRecordTextSize(99), expectedRecordTextSize(20));
}

// The simulator holds records 4 and 7; the directory has been read; the current folder is
// restored after each test.
class Download : public SerialSimFixture {
  protected:
    Download() : cwd(fs::current_path()) {
        ensureWidgetApplication();
        engine.AddRecord(4, sim::makeRecord(4, 2));
        engine.AddRecord(7, sim::makeRecord(7, 4));
        EXPECT_TRUE(zed.ReadDirectory(false));
        name4 = recordFileName("SUB1", zed.directory[0]);
        name7 = recordFileName("SUB1", zed.directory[1]);
        EXPECT_EQ(name4, "SUB1-" + std::string(zed.directory[0].date.substr(0, 2)) +
                             zed.directory[0].date.substr(3, 2) +
                             zed.directory[0].date.substr(6, 2) + "-004.tst-lumo");
        folder = (dir.path() / "out").string();
        fs::create_directories(folder);
    }
    ~Download() override { fs::current_path(cwd); }

    // A Device Directory whose transfer runs without the pause between items.
    std::unique_ptr<CTestDlg> directory() {
        auto dlg = std::make_unique<CTestDlg>(zed, dialogs);
        dialogs.answer<CXferDlg>([this](CXferDlg& x) {
            transferStatus = x.statusLabel();
            x.itemPauseMs = 0;
            x.askFileName = [this](const std::string& caption, const std::string& label) {
                prompts.push_back(caption + ": " + label);
                return promptAnswer;
            };
            return x.exec() == QDialog::Accepted;
        });
        return dlg;
    }
    static void selectAll(CTestDlg& dlg) {
        for (int i = 0; i < dlg.list()->topLevelItemCount(); ++i)
            dlg.list()->topLevelItem(i)->setSelected(true);
    }
    std::string out(const std::string& name) const { return (fs::path(folder) / name).string(); }
    decltype(luTest::deviceBlock) savedBlock(const std::string& name) const {
        luTest saved;
        EXPECT_TRUE(saved.load(out(name), RecordSettings{})) << name;
        return saved.deviceBlock;
    }

    fs::path cwd;
    ScriptedDialogs dialogs;
    QLabel* transferStatus = nullptr; // the running transfer's "Record n of N"
    std::string folder;
    Strings prompts;
    std::optional<std::string> promptAnswer;
    std::string name4, name7; // the names the directory's dates give with the prefix SUB1
};

TEST_F(Download, DirectoryListsTheDeviceRecords) {
    auto dlg = directory();
    EXPECT_EQ(dlg->windowTitle(), "Device Directory");
    EXPECT_TRUE(dlg->prefixEdit()->text().isEmpty());
    EXPECT_FALSE(dlg->hasTypeColumn());
    QTreeWidget* list = dlg->list();
    // The simulator's directory lines carry the CT's serial number and model: two more columns.
    ASSERT_EQ(list->columnCount(), 7);
    EXPECT_EQ(list->headerItem()->text(0), "Test");
    EXPECT_EQ(list->headerItem()->text(4), "Circuit");
    EXPECT_EQ(list->headerItem()->text(5), "SN");
    EXPECT_EQ(list->headerItem()->text(6), "Model");
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "0004");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "0007");
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromStdString(zed.directory[1].date));
    EXPECT_EQ(list->topLevelItem(1)->text(2), "NORTH GRID UTILITY");
    EXPECT_EQ(list->topLevelItem(1)->text(4), "FEEDER 7");
    EXPECT_EQ(list->topLevelItem(1)->text(5), "SN004107");
    EXPECT_EQ(list->topLevelItem(1)->text(6), "MR1200-C400");

    // Nothing selected: the dialog says so and stays open; nothing is asked.
    dlg->OnDownload();
    EXPECT_EQ(texts(ui), Strings{"LUMO: Please select test first"});
    EXPECT_TRUE(ui.browses.empty());
    EXPECT_TRUE(dlg->resultFile().empty());

    // The sibling model's records show their test type.
    engine.SetModel(sim::simulatedModel("TK5200"));
    auto typed = directory();
    EXPECT_TRUE(typed->hasTypeColumn());
    ASSERT_EQ(typed->list()->columnCount(), 8);
    EXPECT_EQ(typed->list()->headerItem()->text(1), "Type");
    EXPECT_EQ(typed->list()->headerItem()->text(2), "Date");

    // Directory lines without SN= and MODEL= get no empty columns for them; one entry that
    // carries a serial number is enough for its column.
    for (int i = 0; i < zed.directoryCount; ++i) {
        zed.directory[static_cast<std::size_t>(i)].serialnumber.clear();
        zed.directory[static_cast<std::size_t>(i)].model.clear();
    }
    engine.SetModel(sim::simulatedModel("M400X"));
    EXPECT_EQ(directory()->list()->columnCount(), 5);
    zed.directory[1].serialnumber = "SN 88";
    auto one = directory();
    ASSERT_EQ(one->list()->columnCount(), 6);
    EXPECT_EQ(one->list()->headerItem()->text(5), "SN");
    EXPECT_EQ(one->list()->topLevelItem(0)->text(5), "");
    EXPECT_EQ(one->list()->topLevelItem(1)->text(5), "SN 88");
}

TEST_F(Download, TwoRecordsSavedAsTheDeviceHoldsThem) {
    auto dlg = directory();
    selectAll(*dlg);
    dlg->prefixEdit()->setText("SUB1");
    ui.folders.push_back(folder);
    dlg->OnDownload();

    EXPECT_EQ(dlg->resultFile(), out(name7)); // the last file saved, with its folder
    EXPECT_EQ(fs::current_path(), fs::path(folder));
    EXPECT_EQ(ui.browses, (std::vector<ScriptedUserInterface::Message>{
                              {"Select Folder to store files", cwd.string()}}));
    EXPECT_EQ(savedBlock(name4), sim::makeRecord(4, 2).block);
    EXPECT_EQ(savedBlock(name7), sim::makeRecord(7, 4).block);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Download, ProgressCountsTheRecordsAndFillsTheBarForEach) {
    CXferDlg xfer(zed);
    xfer.itemPauseMs = 0;
    xfer.itemNumbers = {4, 7};
    xfer.itemFileNames = {name4, name7};
    ui.folders.push_back(folder);
    // A line slow enough for the bar to move: about a third of a second a record.
    sim::Faults slow;
    slow.onlyFor = 'R';
    slow.bytesPerSecond = 60000;
    server.SetFaults(slow);
    std::map<std::string, std::vector<int>> shown; // status text: the bar's values in order
    QObject::connect(xfer.progressBar(), &QProgressBar::valueChanged, [&](int value) {
        shown[xfer.statusLabel()->text().toStdString()].push_back(value);
    });
    EXPECT_EQ(xfer.exec(), QDialog::Accepted);

    ASSERT_EQ(shown.size(), 2u);
    bool between = false;
    for (const char* status : {"Record 1 of 2", "Record 2 of 2"}) {
        const std::vector<int>& values = shown[status];
        ASSERT_FALSE(values.empty()) << status;
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << status;
        EXPECT_EQ(values.back(), 100) << status;
        for (int v : values)
            between = between || (v > 0 && v < 100);
    }
    EXPECT_TRUE(between);                         // the bar moved while the records came in
    EXPECT_EQ(shown["Record 2 of 2"].front(), 0); // each record starts from an empty bar
    EXPECT_EQ(xfer.savedCount, 2);
    EXPECT_TRUE(fs::equivalent(xfer.savedFolder, folder));
    EXPECT_FALSE(zed.progress); // the device no longer reports to the closed dialog
    EXPECT_EQ(savedBlock(name7), sim::makeRecord(7, 4).block);
}

TEST_F(Download, DirectorySortsByItsColumnsAndDownloadsInTheShownOrder) {
    auto dlg = directory();
    CSortListCtrl* list = dlg->list();
    std::vector<int> numbers;
    Strings names;
    dialogs.answer<CXferDlg>([&](CXferDlg& x) {
        numbers = x.itemNumbers;
        names = x.itemFileNames;
        return false; // cancelled: the Device Directory stays open
    });
    auto column = [&](int c) {
        Strings out;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            out.push_back(list->topLevelItem(r)->text(c).toStdString());
        return out;
    };
    // A click on a heading sorts by it, a second click the other way.
    emit list->header()->sectionClicked(0);
    EXPECT_EQ(column(0), (Strings{"0004", "0007"}));
    emit list->header()->sectionClicked(0);
    EXPECT_EQ(column(0), (Strings{"0007", "0004"}));
    EXPECT_EQ(column(4), (Strings{"FEEDER 7", "FEEDER 4"}));
    emit list->header()->sectionClicked(4);
    EXPECT_EQ(column(4), (Strings{"FEEDER 4", "FEEDER 7"}));
    emit list->header()->sectionClicked(4);

    // The records follow the rows as they stand, each with its own entry's name.
    selectAll(*dlg);
    dlg->prefixEdit()->setText("SUB1");
    dlg->OnDownload();
    EXPECT_EQ(numbers, (std::vector<int>{7, 4}));
    EXPECT_EQ(names, (Strings{name7, name4}));
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    dlg->OnDownload();
    EXPECT_EQ(numbers, std::vector<int>{4});
    EXPECT_EQ(names, Strings{name4});
}

TEST_F(Download, CancelledFolderBrowserEndsWithNoFile) {
    auto dlg = directory();
    selectAll(*dlg);
    dlg->OnDownload(); // no folder planned: the browser is cancelled
    EXPECT_EQ(dlg->resultFile(), "");
    EXPECT_EQ(ui.browses.size(), 1u);
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Download, AFolderInTheWayIsNoFileToOverwrite) {
    fs::create_directories(out(name4));
    auto dlg = directory();
    selectAll(*dlg);
    dlg->prefixEdit()->setText("SUB1");
    ui.folders.push_back(folder);
    dlg->OnDownload();
    // No question for the folder; its save fails and says so (naming it in the chosen
    // folder), the next record still comes.
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(texts(ui),
              Strings{"LUMO: Unable to save test file " + out(name4) + ": Is a directory"});
    EXPECT_TRUE(fs::is_directory(out(name4)));
    EXPECT_EQ(savedBlock(name7), sim::makeRecord(7, 4).block);
}

TEST_F(Download, OverwriteQuestion) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        std::optional<std::string> promptAnswer;
        int questions;
        bool overwritten4, overwritten7;
        const char* extraFile; // a file saved under a name the user entered
        int result; // the Device Directory's file: 7 record 7's, 1 the entered name, 0 none
    };
    const Case cases[] = {
        // Yes once: the second existing file is overwritten without a question.
        {"yes", {Answer::Yes}, std::nullopt, 1, true, true, nullptr, 7},
        // No, then a name: saved as ABC.test; the next existing file is asked about again.
        {"no-name", {Answer::No, Answer::Cancel}, "ABC", 2, false, false, "ABC.test", 1},
        // No, then the prompt cancelled: that record is skipped, the next one is asked.
        {"no-skip", {Answer::No, Answer::Yes}, std::nullopt, 2, false, true, nullptr, 7},
        // Cancel: nothing is fetched.
        {"cancel", {Answer::Cancel}, std::nullopt, 1, false, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::current_path(cwd);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(writeFileAtomic(out(name4), "older 4"));
        ASSERT_TRUE(writeFileAtomic(out(name7), "older 7"));
        ui.questions.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        ui.folders.push_back(folder);
        prompts.clear();
        promptAnswer = c.promptAnswer;

        auto dlg = directory();
        selectAll(*dlg);
        dlg->prefixEdit()->setText("SUB1");
        // The transfer names the record a question is about.
        Strings statusAtQuestion;
        ui.onQuestion = [&] { statusAtQuestion.push_back(transferStatus->text().toStdString()); };
        dlg->OnDownload();
        ui.onQuestion = nullptr;

        ASSERT_EQ(static_cast<int>(ui.questions.size()), c.questions);
        EXPECT_EQ(ui.questions[0].text, "Overwrite file " + name4);
        EXPECT_EQ(statusAtQuestion[0], "Record 1 of 2");
        if (c.questions > 1) {
            EXPECT_EQ(ui.questions[1].text, "Overwrite file " + name7);
            EXPECT_EQ(statusAtQuestion[1], "Record 2 of 2");
        }
        const bool asked = c.answers.front() == Answer::No;
        EXPECT_EQ(prompts, asked ? Strings{"New Filename: Enter Filename"} : Strings{});
        if (c.overwritten4) {
            EXPECT_EQ(savedBlock(name4), sim::makeRecord(4, 2).block);
        } else {
            EXPECT_EQ(readWholeFile(out(name4)).value_or(""), "older 4");
        }
        if (c.overwritten7) {
            EXPECT_EQ(savedBlock(name7), sim::makeRecord(7, 4).block);
        } else {
            EXPECT_EQ(readWholeFile(out(name7)).value_or(""), "older 7");
        }
        if (c.extraFile) {
            EXPECT_EQ(savedBlock(c.extraFile), sim::makeRecord(4, 2).block);
        }
        const auto files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
        EXPECT_EQ(files, c.extraFile ? 3 : 2);
        const std::string expected = c.result == 7   ? out(name7)
                                     : c.result == 1 ? out(c.extraFile)
                                                     : std::string();
        EXPECT_EQ(dlg->resultFile(), expected);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(Download, AbortLeavesNoFileAndStartsNoFurtherRecord) {
    CXferDlg xfer(zed);
    xfer.itemPauseMs = 0;
    xfer.itemNumbers = {4, 7};
    xfer.itemFileNames = {name4, name7};
    ui.folders.push_back(folder);
    sim::Faults slow;
    slow.onlyFor = 'R';
    slow.bytesPerSecond = 20000;
    server.SetFaults(slow);
    // Abort once the record has started to arrive, however loaded the machine is: the slow
    // link keeps the rest of it on the way.
    ui.onPump = [&] {
        if (!xfer.aborted && xfer.progressBar()->value() > 0) xfer.OnAbort();
    };
    EXPECT_EQ(xfer.exec(), QDialog::Rejected);
    EXPECT_TRUE(xfer.aborted);
    EXPECT_EQ(xfer.lastSavedFile, "");
    // The bar had moved, and stopped short of full with the record cut off.
    EXPECT_GT(xfer.progressBar()->value(), 0);
    EXPECT_LT(xfer.progressBar()->value(), 100);
    EXPECT_EQ(xfer.statusLabel()->text(), "Record 1 of 2");
    EXPECT_EQ(xfer.savedCount, 0);
    EXPECT_EQ(texts(ui), Strings{"LUMO: Error reading data from device"});
    EXPECT_TRUE(fs::is_empty(folder));
    const std::string log = engine.CommandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), 'L'), 1) << log; // record 7 never selected

    // The abort is withdrawn: the next exchange with the device works.
    ui.onPump = nullptr;
    server.SetFaults({});
    std::string line;
    EXPECT_TRUE(zed.GetVersion(line));
}

} // namespace
} // namespace lumo::test
