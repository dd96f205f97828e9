// Which CTs are due for a test, on each engine: the last record of each CT by its identity,
// its own interval or the library's default, the days around the one it falls due, the
// station filter, the verdict of the last record, and what the list leaves out.

#include "library/DueTests.h"
#include "library/LibraryIndexer.h"
#include "library/RatingStore.h"
#include "records/Assessment.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

class DueTestsTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
    }
    std::string add(RecordLibrary& library, const std::string& name, const test::RecordSpec& s) {
        const std::string path = lib_->dir().file(name);
        EXPECT_TRUE(test::writeRecord(path, s));
        const AddSummary added = addToLibrary(library, {path}, AddOptions{});
        EXPECT_EQ(added.added, 1) << added.error;
        return path;
    }
    std::unique_ptr<test::TestLibrary> lib_;
};

std::chrono::year_month_day day(const char* iso) {
    return *parseIsoDate(iso);
}

std::vector<std::string> serials(const DueList& list) {
    std::vector<std::string> out;
    for (const DueCt& d : list.due)
        out.push_back(d.last.serialnumber);
    return out;
}

TEST_P(DueTestsTest, ListsTheCtsWhoseLastTestIsOlderThanTheirInterval) {
    RecordLibrary library(lib_->location());
    ASSERT_TRUE(library.open()) << library.error();
    // CT-1 tested in 2019 and again on 2021-01-05, the later plate typed otherwise: one CT,
    // its last test the 2021 one. Its rating asks for a test every 6 years.
    add(library, "a2019.tst-lumo", {.serial = "CT-1", .month = 0x05, .day = 0x14, .year = 0x19});
    const test::RecordSpec last{
        .manufacturer = "VOLTRAN", .serial = "ct1", .month = 0x01, .day = 0x05, .year = 0x21};
    const std::string lastPath = add(library, "a2021.tst-lumo", last);
    // CT-2 at another station, tested on 31 January 2024; CT-3 last June; no ratings.
    add(library, "b.tst-lumo",
        {.serial = "CT-2", .station = "Hilltop", .month = 0x01, .day = 0x31, .year = 0x24});
    add(library, "c.tst-lumo", {.serial = "CT-3", .month = 0x06, .day = 0x01, .year = 0x26});
    // No serial number: no CT to list it under.
    add(library, "d.tst-lumo", {.serial = "", .year = 0x10});
    std::string error;
    const CtRating rating = *ratingFromWords({"class=C400", "interval=6y"}, error);
    ASSERT_TRUE(RatingStore(library).set("Voltran", "CT-1", rating, "alice")) << library.error();

    DueTests due(library);
    const auto byDay = [&](const char* iso, const std::string& station = {}) {
        const auto list = due.list({day(iso), station}, RecordSettings{});
        EXPECT_TRUE(list) << library.error();
        return list.value_or(DueList{});
    };
    // Without a default only CT-1 has an interval: the others are counted, once.
    DueList list = byDay("2027-01-04");
    EXPECT_TRUE(list.due.empty());
    EXPECT_EQ(list.withoutInterval, 2);
    EXPECT_EQ(list.withoutSerial, 1);
    list = byDay("2027-01-05");
    ASSERT_EQ(serials(list), std::vector<std::string>{"ct1"});
    const DueCt& ct1 = list.due[0];
    EXPECT_EQ(ct1.last.date, "2021-01-05");
    EXPECT_EQ(ct1.last.path, lastPath);
    EXPECT_EQ(ct1.dueOn, "2027-01-05");
    EXPECT_TRUE(ct1.ownInterval);
    EXPECT_EQ(ct1.verdict, verdictText(assess(test::buildRecord(last), rating).overall));

    // The library's default covers the CTs without one of their own; a month end moves to
    // the shorter month's last day.
    EXPECT_EQ(due.defaultInterval().value(), std::nullopt);
    ASSERT_TRUE(due.setDefaultInterval(TestInterval{13})) << library.error();
    EXPECT_EQ(due.defaultInterval().value(), TestInterval{13});
    EXPECT_TRUE(byDay("2025-02-27").due.empty());
    list = byDay("2025-02-28");
    ASSERT_EQ(serials(list), std::vector<std::string>{"CT-2"});
    EXPECT_EQ(list.due[0].dueOn, "2025-02-28");
    EXPECT_FALSE(list.due[0].ownInterval);
    EXPECT_EQ(list.due[0].verdict, "no rating");
    EXPECT_EQ(list.withoutInterval, 0);
    // Soonest due first.
    EXPECT_EQ(serials(byDay("2027-07-01")), (std::vector<std::string>{"CT-2", "ct1", "CT-3"}));
    EXPECT_EQ(serials(byDay("2027-07-01", "HILL")), std::vector<std::string>{"CT-2"});

    // A file changed since it was added is another record than the one listed: no verdict of
    // its content is given for it.
    ASSERT_TRUE(test::writeRecord(lastPath, {.manufacturer = "VOLTRAN",
                                             .serial = "ct1",
                                             .circuit = "Feeder 9",
                                             .month = 0x01,
                                             .day = 0x05,
                                             .year = 0x21}));
    list = byDay("2027-01-05");
    ASSERT_EQ(serials(list), (std::vector<std::string>{"CT-2", "ct1"}));
    EXPECT_EQ(list.due[1].verdict,
              "not read: the file changed since it was added to the library (add it again)");

    // A last record's file gone from this PC still lists its CT, saying why it has no verdict.
    std::filesystem::remove(lastPath);
    list = byDay("2027-01-05");
    ASSERT_EQ(serials(list), (std::vector<std::string>{"CT-2", "ct1"}));
    EXPECT_EQ(list.due[1].verdict.rfind("not read: ", 0), 0u) << list.due[1].verdict;

    // Another PC's record is not read here, whatever this PC holds at its path.
    RecordLibrary other(lib_->location(), "pc-two");
    ASSERT_TRUE(other.open()) << other.error();
    add(other, "e.tst-lumo", {.serial = "CT-5", .year = 0x20});
    ASSERT_TRUE(RatingStore(library).set("Voltran", "CT-5", rating, "alice"));
    list = byDay("2027-01-05");
    ASSERT_EQ(serials(list), (std::vector<std::string>{"CT-2", "CT-5", "ct1"}));
    EXPECT_EQ(list.due[1].verdict, "not read: its file is kept on pc-two");

    ASSERT_TRUE(due.setDefaultInterval(std::nullopt));
    EXPECT_EQ(due.defaultInterval().value(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Engines, DueTestsTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) { return test::engineName(info.param); });

} // namespace
} // namespace lumo
