// The record library on each engine: adding files and folders, edits, prune, search filters,
// a CT's history with its change figures, damaged and foreign libraries, schema upgrades.

#include "library/RecordLibrary.h"
#include "library/CtHistory.h"
#include "library/LibraryIndexer.h"
#include "library/LibrarySchema.h"
#include "library/PlaceState.h"
#include "library/RecordVersions.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"
#include "tests/support/WithoutFileRights.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::RecordSpec;
using test::writeRecord;

class RecordLibraryTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            // Setting LUMO_TEST_PG_URL says a server is expected, so its absence fails the test
            // and does not skip it. Both macros return, and records_ stays unset.
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
        // Folder adds are given this subfolder, so other files in the temporary folder do not
        // enter the counts.
        records_ = lib_->dir().path() / "records";
        fs::create_directories(records_);
    }

    std::string file(const std::string& name) const { return (records_ / name).string(); }

    // The library is passed in, because some tests add through two of them. Two threads and
    // batches of three let even these small sets pass through parallel reading and more than one
    // commit.
    AddSummary add(RecordLibrary& library, std::vector<std::string> paths) {
        AddOptions options;
        options.threads = 2;
        options.batchSize = 3; // several batches even for a few files
        return addToLibrary(library, paths, options);
    }

    // One statement on the library's database, past RecordLibrary.
    bool rawExec(const std::string& sql) {
        const QString name = QStringLiteral("raw-%1").arg(static_cast<int>(GetParam()));
        bool ok = false;
        {
            const LibraryLocation& l = lib_->location();
            QSqlDatabase db = QSqlDatabase::addDatabase(
                GetParam() == LibraryEngine::SQLite ? "QSQLITE" : "QPSQL", name);
            db.setDatabaseName(QString::fromStdString(
                GetParam() == LibraryEngine::SQLite ? l.sqlitePath : l.database));
            db.setHostName(QString::fromStdString(l.host));
            db.setPort(l.port);
            db.setUserName(QString::fromStdString(l.user));
            ok = db.open() && QSqlQuery(db).exec(QString::fromStdString(sql));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    std::unique_ptr<test::TestLibrary> lib_;
    fs::path records_;
};

// The four counts are in the order added, updated, unchanged, unreadable, and an empty error is
// required as well. The checks are EXPECTs, so one run shows every count that is off.
void expectCounts(const AddSummary& s, int added, int updated, int unchanged, int unreadable) {
    EXPECT_EQ(s.added, added);
    EXPECT_EQ(s.updated, updated);
    EXPECT_EQ(s.unchanged, unchanged);
    EXPECT_EQ(s.unreadable, unreadable);
    EXPECT_EQ(s.error, "");
}

// The folder is searched through its subfolders, and the file ending matches in any case. The
// later steps depend on the earlier ones: each add is compared with what the one before left in
// the library.
TEST_P(RecordLibraryTest, AddsAFolderThenReadsOnlyWhatChanged) {
    fs::create_directories(records_ / "job1" / "deep");
    ASSERT_TRUE(writeRecord(file("job1/a.tst-lumo"), {.serial = "A"}));
    ASSERT_TRUE(writeRecord(file("job1/deep/b.TST-LUMO"), {.serial = "B"}));
    ASSERT_TRUE(writeRecord(file("c.tst-lumo"), {.serial = "C"}));
    // This file has another ending, so it must not appear even among the unreadable ones.
    std::ofstream(file("notes.txt")) << "not a record, and not looked at";
    std::ofstream(file("garbage.tst-lumo")) << "this is no record";
    {
        luTest whole = test::buildRecord({.serial = "T"});
        const std::string bytes = whole.fileBytes();
        // Binary mode keeps the bytes as they are. Only the first 40 are written, so the file
        // starts like a real record and then breaks off.
        std::ofstream(file("truncated.tst-lumo"), std::ios::binary) << bytes.substr(0, 40);
    }

    RecordLibrary library(lib_->location());
    const AddSummary first = add(library, {records_.string()});
    // a, b and c are added; garbage and truncated are the two unreadable files.
    expectCounts(first, 3, 0, 0, 2);
    ASSERT_EQ(first.problems.size(), 2u);
    // Two threads read the files, yet garbage must come before truncated: the order of the
    // problems may not depend on which thread finishes first.
    EXPECT_EQ(first.problems[0].path, file("garbage.tst-lumo"));
    EXPECT_EQ(first.problems[0].reason, "not a record file, or a damaged one");

    // Nothing changed: nothing is read (the bad files are read again: they are not kept).
    expectCounts(add(library, {records_.string()}), 0, 0, 3, 2);

    // An edit (a new serial in the same file) updates the record in place.
    ASSERT_TRUE(writeRecord(file("c.tst-lumo"), {.serial = "C2"}));
    // The time is pushed on by five seconds because the rewrite may fall within the resolution of
    // the file system's clock and would then look like no change.
    fs::last_write_time(file("c.tst-lumo"),
                        fs::last_write_time(file("c.tst-lumo")) + std::chrono::seconds(5));
    expectCounts(add(library, {file("c.tst-lumo")}), 0, 1, 0, 0);
    EXPECT_EQ(library.find({.serial = "C2"})->size(), 1u);
    // recordCount compares the whole serial, so C2 does not count as C, whereas find would match
    // it as a part.
    EXPECT_EQ(library.recordCount("Voltran", "C"), 0);

    // A file touched but not changed stays unchanged.
    fs::last_write_time(file("job1/a.tst-lumo"),
                        fs::last_write_time(file("job1/a.tst-lumo")) + std::chrono::seconds(5));
    // The new time alone must not count as an update: the contents are still those of the stored
    // record.
    expectCounts(add(library, {file("job1/a.tst-lumo")}), 0, 0, 1, 0);
}

// Many files in one batch: copies of one content are one record, a damaged file is named and
// the others kept, edits keep every version with what they changed, a content that comes back
// makes its record the latest again, and each test keeps its whole curve.
TEST_P(RecordLibraryTest, OneBatchOfManyFilesKeepsCopiesEditsAndTheRestBesideADamagedOne) {
    auto addInOneBatch = [&](RecordLibrary& library, std::vector<std::string> paths,
                             std::map<std::string, EditChanges> changes = {}) {
        AddOptions options;
        options.threads = 3;
        options.changes = std::move(changes);
        return addToLibrary(library, paths, options);
    };
    auto later = [&](const std::string& path) {
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    };
    const RecordSpec a{.serial = "A", .taps = {1, 2}, .deviceShaped = true};
    const RecordSpec b{.serial = "B", .taps = {3}};
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(writeRecord(file("n" + std::to_string(i) + ".tst-lumo"),
                                {.serial = "N" + std::to_string(i)}));
    ASSERT_TRUE(writeRecord(file("a.tst-lumo"), a));
    ASSERT_TRUE(writeRecord(file("b.tst-lumo"), b));
    fs::copy_file(file("a.tst-lumo"), file("a-copy1.tst-lumo"));
    fs::copy_file(file("a.tst-lumo"), file("a-copy2.tst-lumo"));
    std::ofstream(file("m-damaged.tst-lumo")) << "this is no record";

    RecordLibrary library(lib_->location());
    const AddSummary first = addInOneBatch(library, {records_.string()});
    expectCounts(first, 32, 0, 2, 1);
    ASSERT_EQ(first.problems.size(), 1u);
    EXPECT_EQ(first.problems[0].path, file("m-damaged.tst-lumo"));
    EXPECT_EQ(library.find({})->size(), 32u);
    const auto history = library.history("Voltran", "A");
    ASSERT_TRUE(history) << library.error();
    ASSERT_EQ(history->size(), 1u);
    const IndexedRecord built = indexRecord(test::buildRecord(a));
    ASSERT_EQ(history->front().tests.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        const auto& kept = history->front().tests[t].curve;
        ASSERT_EQ(kept.size(), built.tests[t].curve.size());
        EXPECT_EQ(kept.back().volts, built.tests[t].curve.back().volts);
        EXPECT_EQ(kept.back().amps, built.tests[t].curve.back().amps);
    }

    // a edited (its copies still hold the first content), b edited with what changed, a new
    // file, the damaged one still damaged.
    ASSERT_TRUE(writeRecord(file("a.tst-lumo"), {.serial = "A2"}));
    ASSERT_TRUE(writeRecord(file("b.tst-lumo"), {.serial = "B2"}));
    ASSERT_TRUE(writeRecord(file("new.tst-lumo"), {.serial = "NEW"}));
    later(file("a.tst-lumo"));
    later(file("b.tst-lumo"));
    expectCounts(addInOneBatch(library, {records_.string()},
                               {{file("b.tst-lumo"),
                                 editChangesOf(file("b.tst-lumo"), {"serial: B \u2192 B2"})}}),
                 1, 2, 32, 1);
    EXPECT_EQ(library.recordCount("Voltran", "A"), 1); // its copies keep it
    EXPECT_EQ(library.recordCount("Voltran", "A2"), 1);
    EXPECT_EQ(library.recordCount("Voltran", "B"), 0); // an earlier version now
    EXPECT_EQ(library.recordCount("Voltran", "B2"), 1);

    // b back to its first content: that record is the latest again.
    ASSERT_TRUE(writeRecord(file("b.tst-lumo"), b));
    later(file("b.tst-lumo"));
    expectCounts(addInOneBatch(library, {records_.string()}), 0, 1, 34, 1);
    EXPECT_EQ(library.recordCount("Voltran", "B"), 1);
    EXPECT_EQ(library.recordCount("Voltran", "B2"), 0);

    RecordVersions versions(library);
    const auto ofB = versions.of(file("b.tst-lumo"));
    ASSERT_TRUE(ofB) << library.error();
    ASSERT_EQ(ofB->size(), 3u);
    EXPECT_EQ((*ofB)[0].hash, (*ofB)[2].hash);
    EXPECT_NE((*ofB)[0].hash, (*ofB)[1].hash);
    EXPECT_EQ((*ofB)[1].changes, std::vector<std::string>{"serial: B \u2192 B2"});
    EXPECT_EQ((*ofB)[2].user, library.user);
    EXPECT_EQ(versions.of(file("a.tst-lumo"))->size(), 2u);
    EXPECT_EQ(versions.of(file("a-copy1.tst-lumo"))->size(), 1u);
}

// A batch the server refuses part way is not kept at all: the batches before it are, the add
// names the server and what it did not add, and the files of that batch go in whole later.
TEST_P(RecordLibraryTest, ABatchTheServerRefusesIsNotKeptAtAll) {
    if (GetParam() == LibraryEngine::SQLite)
        GTEST_SKIP() << "a SQLite file with a trigger of its own is not a library";
    for (const char* serial : {"A1", "A2", "A3", "B1", "B2", "B3"})
        ASSERT_TRUE(writeRecord(file(std::string(serial) + ".tst-lumo"), {.serial = serial}));
    RecordLibrary library(lib_->location());
    ASSERT_TRUE(library.open()) << library.error();
    ASSERT_TRUE(rawExec("CREATE FUNCTION refuse_b2() RETURNS trigger AS $$ BEGIN IF "
                        "NEW.serialnumber = 'B2' THEN RAISE EXCEPTION 'B2 refused'; END IF; "
                        "RETURN NEW; END $$ LANGUAGE plpgsql"));
    ASSERT_TRUE(rawExec("CREATE TRIGGER refuse_b2 BEFORE INSERT ON records FOR EACH ROW EXECUTE "
                        "FUNCTION refuse_b2()"));
    const AddSummary refused = add(library, {records_.string()}); // batches of 3
    EXPECT_EQ(refused.added, 3);
    EXPECT_EQ(refused.notAdded, 3);
    EXPECT_NE(refused.error.find("The record library server"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("B2 refused"), std::string::npos) << refused.error;
    EXPECT_EQ(library.find({})->size(), 3u);
    EXPECT_EQ(library.find({.serial = "B"})->size(), 0u);
    EXPECT_EQ(library.stamps()->size(), 3u);

    ASSERT_TRUE(rawExec("DROP TRIGGER refuse_b2 ON records"));
    expectCounts(add(library, {records_.string()}), 3, 0, 3, 0);
    EXPECT_EQ(library.find({.serial = "B"})->size(), 3u);
}

// A name in another encoding than UTF-8 cannot be kept as the library's text: it is named
// as not added, never stored as a path that leads nowhere.
TEST_P(RecordLibraryTest, AFileNameThatIsNotUtf8IsCountedNotStored) {
    // 0xFC is a u with umlaut in Latin-1 and cannot occur in valid UTF-8. The hex escape ends by
    // itself at the h, which is no hex digit.
    const std::string latin1 = file("Station M\xfchle.tst-lumo");
    ASSERT_TRUE(writeRecord(latin1, {.serial = "M"}));
    RecordLibrary library(lib_->location());
    const AddSummary s = add(library, {records_.string()});
    // The record inside is sound; it is counted as unreadable for its name alone.
    expectCounts(s, 0, 0, 0, 1);
    ASSERT_EQ(s.problems.size(), 1u);
    // The problem gives the path in its original bytes, so it still leads to the file.
    EXPECT_EQ(s.problems[0].path, latin1);
    EXPECT_NE(s.problems[0].reason.find("not UTF-8"), std::string::npos) << s.problems[0].reason;
    EXPECT_EQ(library.recordCount("Voltran", "M"), 0);
}

// A record is known by its contents and not by its path. A second copy counts as unchanged,
// whether it comes in the same add or from another host.
TEST_P(RecordLibraryTest, TheSameRecordAtTwoPlacesIsOneRecord) {
    ASSERT_TRUE(writeRecord(file("a.tst-lumo"), {}));
    fs::copy_file(file("a.tst-lumo"), file("copy.tst-lumo"));
    RecordLibrary library(lib_->location());
    expectCounts(add(library, {file("a.tst-lumo"), file("copy.tst-lumo")}), 1, 0, 1, 0);
    // Another PC adding its own copy of it changes nothing either.
    RecordLibrary otherPc(lib_->location(), "other-pc");
    expectCounts(add(otherPc, {file("a.tst-lumo")}), 0, 0, 1, 0);
    const auto found = library.find({});
    ASSERT_EQ(found->size(), 1u);
    // Both hosts hold a place for this record by now, and the answer depends on which one asks.
    EXPECT_EQ(found->front().host, library.host()); // this PC's place is shown first
}

// A prune forgets a file gone from a folder that is there, never the files of a folder that
// is away (a USB stick unplugged), unless asked to.
TEST_P(RecordLibraryTest, PruneForgetsFilesGoneFromTheirFolderNotThoseOfAFolderAway) {
    fs::create_directories(records_ / "stick" / "job");
    ASSERT_TRUE(writeRecord(file("a.tst-lumo"), {.serial = "A"}));
    ASSERT_TRUE(writeRecord(file("b.tst-lumo"), {.serial = "B"}));
    ASSERT_TRUE(writeRecord(file("stick/job/c.tst-lumo"), {.serial = "C"}));
    RecordLibrary library(lib_->location());
    add(library, {records_.string()});
    fs::remove(file("a.tst-lumo"));
    fs::remove_all(records_ / "stick");
    EXPECT_EQ(placeState(file("b.tst-lumo")), PlaceState::Present);
    EXPECT_EQ(placeState(file("a.tst-lumo")), PlaceState::Gone);
    EXPECT_EQ(placeState(file("stick/job/c.tst-lumo")), PlaceState::Offline);

    auto serials = [&library] {
        std::string out;
        for (const FoundRecord& f : *library.find({}))
            out += f.serialnumber;
        return out;
    };
    auto gone = [](const std::string& p) { return placeState(p) == PlaceState::Gone; };
    EXPECT_EQ(library.prune(gone), std::vector<std::string>{file("a.tst-lumo")});
    EXPECT_EQ(serials(), "BC");
    EXPECT_EQ(library.prune(gone), std::vector<std::string>{});
    auto away = [](const std::string& p) { return placeState(p) != PlaceState::Present; };
    EXPECT_EQ(library.prune(away), std::vector<std::string>{file("stick/job/c.tst-lumo")});
    EXPECT_EQ(serials(), "B");
}

TEST_P(RecordLibraryTest, FindFiltersMatchAnyPartInAnyCaseAndDatesInclusive) {
    ASSERT_TRUE(writeRecord(file("1.tst-lumo"), {.manufacturer = "Voltran",
                                                 .serial = "AB-100",
                                                 .company = "Northfield Utility",
                                                 .month = 0x03,
                                                 .day = 0x01,
                                                 .year = 0x18}));
    ASSERT_TRUE(writeRecord(file("2.tst-lumo"), {.manufacturer = "Ohmline",
                                                 .serial = "AB-200",
                                                 .company = "South_Grid 100%",
                                                 .station = "Hill",
                                                 .month = 0x12,
                                                 .day = 0x31,
                                                 .year = 0x19}));
    ASSERT_TRUE(writeRecord(file("3.tst-lumo"), {.manufacturer = "Voltran",
                                                 .serial = "ZZ-9",
                                                 .circuit = "Bay 7",
                                                 .month = 0x07,
                                                 .day = 0x04,
                                                 .year = 0x21}));
    RecordLibrary library(lib_->location());
    add(library, {records_.string()});

    struct Case {
        const char* what;
        FindFilter filter;
        std::vector<std::string> serials; // oldest first
    };
    const Case cases[] = {
        {"no filter", {}, {"AB-100", "AB-200", "ZZ-9"}},
        {"serial part, other case", {.serial = "ab-"}, {"AB-100", "AB-200"}},
        {"manufacturer", {.manufacturer = "VOLT"}, {"AB-100", "ZZ-9"}},
        {"an underscore is no wildcard", {.company = "o_t"}, {}},
        {"company with a percent", {.company = "0%"}, {"AB-200"}},
        {"station", {.station = "hil"}, {"AB-200"}},
        {"circuit", {.circuit = "bay"}, {"ZZ-9"}},
        {"from, inclusive", {.from = "2019-12-31"}, {"AB-200", "ZZ-9"}},
        {"to, inclusive", {.to = "2019-12-31"}, {"AB-100", "AB-200"}},
        {"from and to", {.from = "2018-03-02", .to = "2021-07-03"}, {"AB-200"}},
        {"filters together", {.serial = "AB", .manufacturer = "ohm"}, {"AB-200"}},
        {"any field", {.any = "BAY"}, {"ZZ-9"}},
        {"any field, several records", {.any = "volt"}, {"AB-100", "ZZ-9"}},
        {"a serial of dashes only names nothing", {.serial = "--"}, {}},
        {"a manufacturer of spaces only names nothing", {.manufacturer = "  "}, {}},
        {"any field of dashes: only the texts that hold them", {.any = "-"}, {}},
    };
    for (const Case& c : cases) {
        const auto found = library.find(c.filter);
        ASSERT_TRUE(found) << library.error();
        std::vector<std::string> serials;
        for (const FoundRecord& f : *found)
            serials.push_back(f.serialnumber);
        EXPECT_EQ(serials, c.serials) << c.what;
    }
    const FoundRecord one = library.find({.serial = "ZZ"})->front();
    EXPECT_EQ(one.path, file("3.tst-lumo"));
    EXPECT_EQ(one.date, "2021-07-04");
    EXPECT_EQ(one.company, "Northfield Utility");
    EXPECT_EQ(one.model, "C400");
    EXPECT_EQ(one.numtests, 1);
}

TEST_P(RecordLibraryTest, HistoryFlagsACurveLoweredByTwentyPercentNotOneWithinOne) {
    // Oldest first whatever the order of adding; two taps, so each tap has its own reference.
    ASSERT_TRUE(writeRecord(file("2021.tst-lumo"),
                            {.year = 0x21, .taps = {5, 2}, .voltsScale = 0.8, .ratio = 120.0}));
    ASSERT_TRUE(writeRecord(file("2017.tst-lumo"), {.year = 0x17, .taps = {5, 2}}));
    ASSERT_TRUE(writeRecord(file("2019.tst-lumo"),
                            {.year = 0x19, .taps = {2, 5}, .voltsScale = 0.992, .ratio = 120.3}));
    ASSERT_TRUE(writeRecord(file("other-ct.tst-lumo"), {.serial = "CT-2", .voltsScale = 0.5}));
    RecordLibrary library(lib_->location());
    add(library, {records_.string()});
    EXPECT_EQ(library.recordCount(" Voltran ", "CT-1001 "), 3);

    const auto records = library.history("Voltran", "CT-1001");
    ASSERT_TRUE(records) << library.error();
    const auto history = ctHistory(*records, ChangeLimits{}).records;
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].found.date, "2017-05-14");
    EXPECT_EQ(history[2].found.date, "2021-05-14");
    for (const HistoryTest& t : history[0].tests)
        EXPECT_FALSE(t.change) << "the first record is the baseline";

    // 2019 lists tap 2 first: each test is set against the baseline on its own tap.
    const HistoryTest& within = history[1].tests[1];
    ASSERT_EQ(within.test.tap, 5);
    ASSERT_TRUE(within.change && within.change->volts);
    EXPECT_NEAR(within.change->volts->percent, -0.8, 0.1);
    EXPECT_NEAR(*within.change->ratio, 0.25, 0.001);
    EXPECT_EQ(within.change->level, ChangeLevel::None);
    EXPECT_EQ(within.against, file("2017.tst-lumo"));

    for (const HistoryTest& lowered : history[2].tests) {
        ASSERT_TRUE(lowered.change && lowered.change->volts);
        EXPECT_NEAR(lowered.change->volts->percent, -20.0, 0.1);
        EXPECT_NEAR(*lowered.change->ratio, 0.0, 1e-9);
        EXPECT_TRUE(lowered.change->investigate());
    }
    // The knee of the record's method (IEEE 30) comes with each test.
    EXPECT_STREQ(history[0].tests[0].knee.method, "IEEE 30");
    EXPECT_GT(history[0].tests[0].knee.amps, 0);

    // The limits are the library's: raised past 20 %, the lowered curve is only to watch.
    ASSERT_TRUE(library.setLimits({.voltsPercent = 25, .ratioPercent = 0.5}));
    RecordLibrary again(lib_->location());
    ASSERT_TRUE(again.open());
    const ChangeLimits kept = *again.limits();
    EXPECT_EQ(kept.voltsPercent, 25);
    EXPECT_EQ(
        ctHistory(*again.history("Voltran", "CT-1001"), kept).records[2].tests[0].change->level,
        ChangeLevel::Watch);
}

// Four years of one CT: one record without tap names, one with the manufacturer in capitals,
// one whose sweep stopped below the knee. Every record is in the history and every test has
// its change; the curve 20 % lower than the kneeless baseline is to investigate.
TEST_P(RecordLibraryTest, FourYearsOfACtEveryTestCompared) {
    const std::vector<int> taps{2, 5};
    ASSERT_TRUE(writeRecord(file("2017.tst-lumo"), {.year = 0x17,
                                                    .taps = taps,
                                                    .points = 25,
                                                    .deviceShaped = true,
                                                    .nameplates = {400, 600},
                                                    .ratios = {80, 120}}));
    ASSERT_TRUE(writeRecord(file("2019.tst-lumo"), {.year = 0x19,
                                                    .taps = {0, 0},
                                                    .deviceShaped = true,
                                                    .nameplates = {400, 600},
                                                    .ratios = {80, 120}}));
    ASSERT_TRUE(writeRecord(file("2021.tst-lumo"), {.manufacturer = "VOLTRAN",
                                                    .year = 0x21,
                                                    .taps = taps,
                                                    .deviceShaped = true,
                                                    .nameplates = {400, 600},
                                                    .ratios = {80, 120}}));
    ASSERT_TRUE(writeRecord(file("2023.tst-lumo"), {.year = 0x23,
                                                    .taps = taps,
                                                    .voltsScale = 0.8,
                                                    .deviceShaped = true,
                                                    .nameplates = {400, 600},
                                                    .ratios = {80, 120}}));
    RecordLibrary library(lib_->location());
    expectCounts(add(library, {records_.string()}), 4, 0, 0, 0);
    std::string error;
    const auto read = readCtHistory(library, "voltran", "CT-1001", "", error);
    ASSERT_TRUE(read) << error;
    const CtHistory& h = read->history;
    ASSERT_EQ(h.records.size(), 4u);
    ASSERT_EQ(h.lines.size(), 2u);
    for (std::size_t r = 1; r < 4; ++r)
        for (const HistoryTest& t : h.records[r].tests) {
            ASSERT_TRUE(t.change && t.change->volts) << h.records[r].found.date;
            EXPECT_FALSE(t.change->volts->atKneeCurrent) << "the baseline has no knee";
        }
    EXPECT_EQ(h.records[1].tests[0].matchedBy, MatchedBy::Ratio);
    for (const HistoryTest& t : h.records[3].tests) {
        EXPECT_NEAR(t.change->volts->percent, -20, 1.5);
        EXPECT_EQ(t.change->level, ChangeLevel::Investigate);
    }
    // Against the 2021 record instead, the same drop is read at the knee.
    const auto against2021 =
        readCtHistory(library, "Voltran", "CT-1001", file("2021.tst-lumo"), error);
    ASSERT_TRUE(against2021) << error;
    EXPECT_EQ(against2021->history.baseline, 2u);
    const HistoryTest& later = against2021->history.records[3].tests[1];
    EXPECT_TRUE(later.change->volts->atKneeCurrent);
    EXPECT_NEAR(later.change->volts->percent, -20, 1.5);
    EXPECT_FALSE(readCtHistory(library, "Voltran", "CT-1001", file("missing.tst-lumo"), error));
    EXPECT_EQ(error, "The baseline " + file("missing.tst-lumo") +
                         " is not one of the CT's records in the library (add it first, or name "
                         "one the history lists)");
}

// One CT whatever the case of its plate, its blanks and dashes; a search finds every capital
// the records can hold (records keep the code page's bytes: "\xC9" is É, "\xDC" Ü).
TEST_P(RecordLibraryTest, OneCtWhateverItsCaseBlanksAndDashes) {
    ASSERT_TRUE(writeRecord(file("2017.tst-lumo"),
                            {.manufacturer = "CT Works", .serial = "SN-0041 04", .year = 0x17}));
    ASSERT_TRUE(writeRecord(file("2021.tst-lumo"),
                            {.manufacturer = "CT WORKS", .serial = "sn004104", .year = 0x21}));
    ASSERT_TRUE(writeRecord(file("2019.tst-lumo"),
                            {.manufacturer = "ct works", .serial = "SN004105", .year = 0x19}));
    ASSERT_TRUE(writeRecord(file("other.tst-lumo"),
                            {.manufacturer = "Ohmline", .serial = "SN004106", .year = 0x19}));
    ASSERT_TRUE(writeRecord(file("em.tst-lumo"), {.manufacturer = "\xC9MILE M\xDCLLER",
                                                  .serial = "EM-1",
                                                  .company = "S\xDC"
                                                             "DNETZ"}));
    RecordLibrary library(lib_->location());
    expectCounts(add(library, {records_.string()}), 5, 0, 0, 0);

    EXPECT_EQ(library.recordCount("ct works", "SN 004104"), 2);
    const auto records = library.history(" Ct-Works ", "sn 0041-04");
    ASSERT_TRUE(records) << library.error();
    ASSERT_EQ(records->size(), 2u);
    // The header keeps the text as typed.
    EXPECT_EQ((*records)[0].found.manufacturer, "CT Works");
    EXPECT_EQ((*records)[0].found.serialnumber, "SN-0041 04");
    EXPECT_EQ((*records)[1].found.manufacturer, "CT WORKS");

    // One character apart under the same manufacturer: possibly the same CT.
    const auto similar = library.possiblySameCts("CT Works", "SN004104");
    ASSERT_TRUE(similar) << library.error();
    ASSERT_EQ(similar->size(), 1u);
    EXPECT_EQ(similar->front().serialnumber, "SN004105");
    EXPECT_EQ(similar->front().manufacturer, "ct works");
    EXPECT_EQ(similar->front().records, 1);

    struct Case {
        FindFilter filter;
        std::vector<std::string> serials; // oldest first
    };
    const Case cases[] = {
        {{.manufacturer = "\u00C9mile"}, {"EM-1"}}, // Émile
        {{.manufacturer = "\u00E9mile"}, {"EM-1"}}, // émile
        {{.manufacturer = "M\u00DCLLER"}, {"EM-1"}},
        {{.manufacturer = "M\u00FCller"}, {"EM-1"}},
        {{.company = "s\u00FCdnetz"}, {"EM-1"}},
        {{.any = "m\u00FCller"}, {"EM-1"}},
        {{.manufacturer = "Mueller"}, {}},
        {{.serial = "0041 04"}, {"SN-0041 04", "sn004104"}},
        {{.serial = "sn00410", .manufacturer = "ct-works"}, {"SN-0041 04", "SN004105", "sn004104"}},
    };
    for (const Case& c : cases) {
        const auto found = library.find(c.filter);
        ASSERT_TRUE(found) << library.error();
        std::vector<std::string> serials;
        for (const FoundRecord& f : *found)
            serials.push_back(f.serialnumber);
        EXPECT_EQ(serials, c.serials) << c.filter.manufacturer << c.filter.serial << c.filter.any;
    }
}

// A library of the version before the CT keys, its records written as that version did: the
// upgrade fills the keys in place, so a CT typed in two cases is one history at once.
TEST_P(RecordLibraryTest, UpgradesAnOlderLibraryKeepingItsRecords) {
    {
        RecordLibrary v2(lib_->location());
        ASSERT_TRUE(v2.open(2)) << v2.error();
    }
    for (const auto& [hash, manufacturer, serial, date] :
         {std::tuple{"h1", "CT Works", "SN-0041 04", "2017-05-14"},
          std::tuple{"h2", "CT WORKS", "sn004104", "2021-05-14"},
          std::tuple{"h3", "\xC3\x89MILE M\xC3\x9CLLER", "EM-1", "2019-05-14"}}) {
        ASSERT_TRUE(rawExec(std::string("INSERT INTO records (hash, company, station, circuit, "
                                        "manufacturer, model, serialnumber, operatorname, "
                                        "comment, testdate, testdatetime, kneetype, numtests) "
                                        "VALUES ('") +
                            hash + "', 'Co', 'St', 'Ci', '" + manufacturer + "', 'M', '" + serial +
                            "', '', '', '" + date + "', '', 1, 0)"));
        ASSERT_TRUE(rawExec(std::string("INSERT INTO locations (host, path, filesize, mtime, "
                                        "record_id) SELECT 'pc', '/r/") +
                            hash + "', 1, 1, id FROM records WHERE hash = '" + hash + "'"));
    }
    // Many more, so a server's rows are filled in more than one statement.
    const std::string numbers = GetParam() == LibraryEngine::PostgreSQL
                                    ? "SELECT n FROM generate_series(1, 1200) AS g (n)"
                                    : "WITH RECURSIVE g (n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                      "FROM g WHERE n < 1200) SELECT n FROM g";
    ASSERT_TRUE(rawExec("INSERT INTO records (hash, company, station, circuit, manufacturer, "
                        "model, serialnumber, operatorname, comment, testdate, testdatetime, "
                        "kneetype, numtests) SELECT 'g' || n, 'Co', 'St', 'Ci', 'Ohm Line', 'M', "
                        "'OL-' || n, '', '', '2015-01-01', '', 1, 0 FROM (" +
                        numbers + ") AS numbers"));
    RecordLibrary current(lib_->location());
    ASSERT_TRUE(current.open()) << current.error();
    EXPECT_EQ(current.find({.manufacturer = "ohmline"})->size(), 1200u);
    EXPECT_EQ(current.recordCount("OHM LINE", "ol 1200"), 1);
    EXPECT_EQ(current.recordCount("ct works", "SN004104"), 2);
    EXPECT_EQ(current.find({.manufacturer = "\u00E9mile"})->size(), 1u);
    EXPECT_EQ(current.find({})->size(), 3u + 1200u);
    ASSERT_TRUE(
        writeRecord(file("a.tst-lumo"), {.manufacturer = "Ct Works", .serial = "SN004104"}));
    expectCounts(add(current, {file("a.tst-lumo")}), 1, 0, 0, 0);
    EXPECT_EQ(current.history("CT WORKS", "SN-004104")->size(), 3u);
}

// The same on a library file kept as the version before wrote it.
TEST(SqliteLibraryTest, UpgradesAStoredOlderLibraryFileInPlace) {
    test::TempDir dir;
    LibraryLocation where;
    where.sqlitePath = dir.file("library.sqlite");
    fs::copy_file(LUMO_LIBRARY_TEST_DATA "/library-v2.sqlite", where.sqlitePath);
    {
        RecordLibrary library(where);
        ASSERT_TRUE(library.open()) << library.error();
        const auto records = library.history("CT works", "SN004104");
        ASSERT_TRUE(records) << library.error();
        ASSERT_EQ(records->size(), 2u);
        EXPECT_EQ((*records)[0].tests.size(), 3u) << "the tests came along";
        EXPECT_EQ(library.find({.manufacturer = "M\u00FCller"})->size(), 1u);
        EXPECT_EQ(library.possiblySameCts("ct works", "sn004104")->size(), 1u);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "stored-v2");
    db.setDatabaseName(QString::fromStdString(where.sqlitePath));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT version FROM lumo_library") && q.next());
        EXPECT_EQ(q.value(0).toInt(), kLibrarySchemaVersion);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("stored-v2");
}

TEST_P(RecordLibraryTest, RefusesALibraryFromANewerProgramOrNotALibrary) {
    {
        RecordLibrary library(lib_->location());
        ASSERT_TRUE(library.open());
    }
    // Another program's tables, or a newer version: refused, left as they are.
    ASSERT_TRUE(rawExec("UPDATE lumo_library SET version = 99"));
    RecordLibrary newer(lib_->location());
    EXPECT_FALSE(newer.open());
    EXPECT_NE(newer.error().find(lib_->location().name()), std::string::npos) << newer.error();
    EXPECT_NE(newer.error().find("made by a newer LUMO (library version 99; this one knows up "
                                 "to 4). It is left as it is"),
              std::string::npos)
        << newer.error();
}

// A SQLite file is the library's alone: one holding another program's tables is refused. A
// team's server database may hold other tables beside the library's (a shared server hosts
// more than LUMO), so there only the library's own table names must be free.
TEST_P(RecordLibraryTest, OtherTablesRefuseAFileButNotAServerDatabase) {
    ASSERT_TRUE(rawExec("CREATE TABLE foo (x INTEGER)"));
    ASSERT_TRUE(writeRecord(file("a.tst-lumo"), {}));
    RecordLibrary library(lib_->location());
    const AddSummary s = add(library, {file("a.tst-lumo")});
    if (GetParam() == LibraryEngine::SQLite) {
        EXPECT_EQ(s.error, "The record library " + lib_->location().sqlitePath +
                               " cannot be used: it holds tables of another program. It is "
                               "left as it is");
        EXPECT_FALSE(rawExec("SELECT version FROM lumo_library")) << "nothing was created";
    } else {
        expectCounts(s, 1, 0, 0, 0);
    }
    EXPECT_TRUE(rawExec("SELECT x FROM foo"));
}

// A table that lacks a column the library asks for (changed by hand, or by a faulty program):
// the message names the column, never a statement Qt SQL made up after the failed prepare.
TEST_P(RecordLibraryTest, AColumnTheTableLacksIsNamed) {
    {
        RecordLibrary library(lib_->location());
        ASSERT_TRUE(library.open()) << library.error();
    }
    ASSERT_TRUE(rawExec("ALTER TABLE records DROP COLUMN comment"));
    ASSERT_TRUE(writeRecord(file("a.tst-lumo"), {}));
    RecordLibrary library(lib_->location());
    const AddSummary s = add(library, {file("a.tst-lumo")});
    EXPECT_NE(s.error.find("cannot be written: "), std::string::npos) << s.error;
    EXPECT_NE(s.error.find("comment"), std::string::npos) << s.error;
    EXPECT_EQ(s.error.find("syntax error"), std::string::npos) << s.error;

    ASSERT_TRUE(rawExec("ALTER TABLE records DROP COLUMN circuit"));
    EXPECT_FALSE(library.find({.circuit = "bay"}));
    EXPECT_NE(library.error().find("circuit"), std::string::npos) << library.error();
    EXPECT_EQ(library.error().find("syntax error"), std::string::npos) << library.error();
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordLibraryTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) {
                             // GoogleTest puts this after the test's name, so it must be unique
                             // for each engine and free of spaces and punctuation.
                             return std::string(test::engineName(info.param));
                         });

// A sub-folder that cannot be listed is named as unreadable, and every other file of the
// tree is still added.
TEST(LibraryFolderWalkTest, AFolderThatCannotBeListedIsNamedAndTheWalkGoesOn) {
    test::TempDir dir;
    const fs::path tree = dir.path() / "records";
    for (const char* folder : {"a", "b-locked", "c", "d"})
        fs::create_directories(tree / folder);
    int serial = 0;
    for (const char* name : {"a/1.tst-lumo", "b-locked/2.tst-lumo", "c/3.tst-lumo", "d/4.TEST",
                             "5.tst-lumo", "6.Tst-Lumo"})
        ASSERT_TRUE(writeRecord((tree / name).string(), {.serial = std::to_string(++serial)}));
    fs::permissions(tree / "b-locked", fs::perms::none);
    LibraryLocation where;
    where.sqlitePath = dir.file("library.sqlite");
    AddSummary s;
    test::runWithoutFileRights([&] {
        RecordLibrary library(where);
        AddOptions options;
        options.threads = 2;
        s = addToLibrary(library, {tree.string()}, options);
    });
    fs::permissions(tree / "b-locked", fs::perms::owner_all);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.added, 5);
    EXPECT_EQ(s.unreadable, 1);
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_EQ(s.problems[0].path, (tree / "b-locked").string());
    EXPECT_EQ(s.problems[0].reason, "Permission denied");
}

// SQLite files: a damaged file or another program's database is refused and left byte for
// byte as it was.
TEST(SqliteLibraryTest, DamagedOrForeignFileIsRefusedAndLeftAlone) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"not a database", [](const std::string& p) { std::ofstream(p) << std::string(4096, 'x'); },
         "file is not a database"},
        {"another program's database",
         [](const std::string& p) {
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                 db.setDatabaseName(QString::fromStdString(p));
                 ASSERT_TRUE(db.open());
                 QSqlQuery(db).exec("CREATE TABLE records (x INTEGER)");
                 db.close();
             }
             QSqlDatabase::removeDatabase("foreign");
         },
         "holds a table \"records\" but no library version: it is not a LUMO record library"},
        {"a database with tables of its own",
         [](const std::string& p) {
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
                 db.setDatabaseName(QString::fromStdString(p));
                 ASSERT_TRUE(db.open());
                 ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE foo (x)"));
                 db.close();
             }
             QSqlDatabase::removeDatabase("foreign");
         },
         "cannot be used: it holds tables of another program. It is left as it is"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.what) + ".sqlite");
        c.make(path);
        const auto before = readWholeFile(path);
        LibraryLocation where;
        where.sqlitePath = path;
        RecordLibrary library(where);
        EXPECT_FALSE(library.open()) << c.what;
        EXPECT_NE(library.error().find("The record library " + path), std::string::npos)
            << library.error();
        EXPECT_NE(library.error().find(c.reason), std::string::npos) << library.error();
        EXPECT_EQ(readWholeFile(path), before) << c.what;
        // Adding to it counts nothing and says why.
        const AddSummary s = addToLibrary(library, {dir.path().string()}, AddOptions{});
        EXPECT_EQ(s.added, 0);
        EXPECT_EQ(s.error, library.error());
    }
    // An empty file becomes a library, as a new one does.
    const std::string empty = dir.file("empty.sqlite");
    std::ofstream{empty};
    LibraryLocation where;
    where.sqlitePath = empty;
    RecordLibrary library(where);
    EXPECT_TRUE(library.open()) << library.error();
}

// A page of the file overwritten (here the settings index, which an add does not touch, so
// nothing else stops the write): the first write of an open checks the file, refuses it as
// damaged and leaves it byte for byte as it was; reading is still tried.
TEST(SqliteLibraryTest, ADamagedPageRefusesEveryWriteAndIsLeftAlone) {
    test::TempDir dir;
    LibraryLocation where;
    where.sqlitePath = dir.file("library.sqlite");
    ASSERT_TRUE(writeRecord(dir.file("a.tst-lumo"), {.serial = "A"}));
    ASSERT_TRUE(writeRecord(dir.file("b.tst-lumo"), {.serial = "B"}));
    qlonglong page = 0, pageSize = 0;
    {
        RecordLibrary library(where);
        ASSERT_EQ(addToLibrary(library, {dir.file("a.tst-lumo")}, AddOptions{}).added, 1);
        ASSERT_TRUE(library.setLimits({.voltsPercent = 12, .ratioPercent = 0.5}));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(QString::fromStdString(where.sqlitePath));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT rootpage FROM sqlite_master WHERE name = "
                           "'sqlite_autoindex_settings_1'") &&
                    q.next());
        page = q.value(0).toLongLong();
        ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
        pageSize = q.value(0).toLongLong();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("inspect");
    ASSERT_GT(page, 1);
    {
        std::fstream f(where.sqlitePath, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp((page - 1) * pageSize);
        const std::string garbage(static_cast<std::size_t>(pageSize), '\x5a');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const auto before = readWholeFile(where.sqlitePath);

    RecordLibrary library(where);
    const AddSummary s = addToLibrary(library, {dir.file("b.tst-lumo")}, AddOptions{});
    EXPECT_EQ(s.added, 0);
    EXPECT_EQ(s.notAdded, 1);
    EXPECT_EQ(library.failure(), RecordLibrary::Failure::Damaged);
    EXPECT_EQ(s.error.rfind("The record library " + where.sqlitePath + " is damaged: ", 0), 0u)
        << s.error;
    EXPECT_NE(s.error.find("It is left as it is: restore it from a backup, or move it aside"),
              std::string::npos)
        << s.error;
    EXPECT_FALSE(library.setLimits({.voltsPercent = 20, .ratioPercent = 1}));
    EXPECT_FALSE(library.prune([](const std::string&) { return true; }));
    EXPECT_TRUE(readWholeFile(where.sqlitePath) == before) << "the damaged file was written";
    EXPECT_EQ(library.find({.serial = "A"})->size(), 1u) << "a search still reads what it can";
}

// SQLite's journal beside the file that is a folder: named as the cause, the library left as
// it is (never "move the library aside").
TEST(SqliteLibraryTest, AJournalThatIsAFolderIsNamed) {
    test::TempDir dir;
    LibraryLocation where;
    where.sqlitePath = dir.file("library.sqlite");
    {
        RecordLibrary library(where);
        ASSERT_TRUE(library.open()) << library.error();
    }
    const auto before = readWholeFile(where.sqlitePath);
    fs::create_directory(where.sqlitePath + "-journal");
    RecordLibrary library(where);
    EXPECT_FALSE(library.open());
    EXPECT_EQ(library.error(), "The record library " + where.sqlitePath +
                                   " cannot be used: its journal " + where.sqlitePath +
                                   "-journal is a folder, not SQLite's file: move it aside (the "
                                   "library is left as it is)");
    EXPECT_TRUE(readWholeFile(where.sqlitePath) == before) << "the library was written";
    fs::remove(where.sqlitePath + "-journal");
    EXPECT_TRUE(library.open()) << library.error();
}

// The library file deleted, or replaced by a copy, while a program holds it open: the next
// write goes to the file now at the library's place, never into the one no one will read.
TEST(SqliteLibraryTest, AFileDeletedOrReplacedWhileOpenIsOpenedAfresh) {
    test::TempDir dir;
    LibraryLocation where;
    where.sqlitePath = dir.file("library.sqlite");
    for (const char* serial : {"A", "B", "C", "D"})
        ASSERT_TRUE(writeRecord(dir.file(std::string(serial) + ".tst-lumo"), {.serial = serial}));
    auto serialsIn = [&where] {
        RecordLibrary reader(where);
        std::string serials;
        if (reader.open())
            for (const FoundRecord& f : *reader.find({}))
                serials += f.serialnumber;
        return serials;
    };
    RecordLibrary library(where);
    ASSERT_EQ(addToLibrary(library, {dir.file("A.tst-lumo")}, AddOptions{}).added, 1);
    fs::copy_file(where.sqlitePath, dir.file("backup.sqlite"));

    fs::remove(where.sqlitePath);
    EXPECT_EQ(addToLibrary(library, {dir.file("B.tst-lumo")}, AddOptions{}).added, 1);
    EXPECT_EQ(serialsIn(), "B");

    ASSERT_EQ(addToLibrary(library, {dir.file("C.tst-lumo")}, AddOptions{}).added, 1);
    fs::rename(dir.file("backup.sqlite"), where.sqlitePath);
    EXPECT_EQ(addToLibrary(library, {dir.file("D.tst-lumo")}, AddOptions{}).added, 1);
    EXPECT_EQ(serialsIn(), "AD");
}

// A file another program holds locked past the busy time-out is in use, not damaged: the
// message says to wait, never to move the library aside, and the library opens once the lock
// is gone.
TEST(SqliteLibraryTest, AFileLockedByAnotherProgramIsInUseNotDamaged) {
    test::TempDir dir;
    LibraryLocation where;
    where.sqlitePath = dir.file("library.sqlite");
    ASSERT_TRUE(writeRecord(dir.file("a.tst-lumo"), {}));
    {
        RecordLibrary library(where);
        ASSERT_TRUE(library.open()) << library.error();
    }
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-program");
        other.setDatabaseName(QString::fromStdString(where.sqlitePath));
        ASSERT_TRUE(other.open());
        QSqlQuery hold(other);
        ASSERT_TRUE(hold.exec("BEGIN EXCLUSIVE"));
        const auto before = readWholeFile(where.sqlitePath);

        RecordLibrary library(where);
        library.busyTimeoutMs = 20; // the lock stays: the wait's length changes nothing
        EXPECT_FALSE(library.open());
        EXPECT_EQ(library.error(), "The record library " + where.sqlitePath +
                                       " is in use by another program: database is locked. Try "
                                       "again when that program is done with it");
        const AddSummary s = addToLibrary(library, {dir.file("a.tst-lumo")}, AddOptions{});
        EXPECT_EQ(s.error, library.error());
        EXPECT_EQ(readWholeFile(where.sqlitePath), before);

        ASSERT_TRUE(hold.exec("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase("other-program");
    RecordLibrary library(where);
    EXPECT_EQ(addToLibrary(library, {dir.file("a.tst-lumo")}, AddOptions{}).added, 1)
        << library.error();
}

} // namespace
} // namespace lumo
