/*
 * Checks the order and number of the pages that buildPageList derives from a record's tests,
 * results and plan, each entry pairing a test index with a page kind.
 */
#include "report/PageList.h"
#include "tests/report/ReportFixtures.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Pages = std::vector<PageEntry>;

TEST(PageList, FollowsTheRecordsTestsBurdenTablesResultsAndPlan) {
    luTest plain = test::makeRecord(3);
    luTest mixed = test::makeRecord(2);
    mixed.tests[1].szBurdenTable = "BURDEN TABLE\r\n";
    mixed.tests[1].uTestType = kTestBurden;
    mixed.hasPlan = 1;
    const struct {
        const luTest* record;
        int overlay;
        // A test's own pages stay together, followed by the summary (3) and the plan (7). With an
        // overlay, each test gives only the pair 5 and 6.
        Pages pages;
    } cases[] = {
        {&plain, 0, {{0, 1}, {1, 1}, {2, 1}, {0, 3}}},
        {&mixed, 0, {{0, 1}, {1, 1}, {1, 2}, {1, 4}, {0, 3}, {0, 7}}},
        {&mixed, 2, {{0, 5}, {0, 6}, {1, 5}, {1, 6}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildPageList(*c.record, c.overlay), c.pages);
}

TEST(PageList, GrowsPastFortyPagesForABigRecord) {
    luTest r = test::makeRecord(20);
    for (int i = 0; i < 20; ++i) {
        r.tests[static_cast<std::size_t>(i)].szBurdenTable = "x";
        r.tests[static_cast<std::size_t>(i)].uTestType = kTestInsulation;
    }
    r.hasPlan = 1;
    const Pages pages = buildPageList(r, 0);
    // Three pages for each of 20 tests make 60; the summary is entry 60 and the plan entry 61.
    ASSERT_EQ(pages.size(), 62u);
    EXPECT_EQ(pages[59], (PageEntry{19, 4}));
    EXPECT_EQ(pages[61], (PageEntry{0, 7}));
}

TEST(PageList, ARecordWithNoTestsStillHasItsSummary) {
    luTest r;
    r.numtests = 0;
    EXPECT_EQ(buildPageList(r, 0), (Pages{{0, 3}}));
    r.numtests = 99; // a damaged count never reads past the 20 tests
    // The 21 are the 20 tests and the summary.
    EXPECT_EQ(buildPageList(r, 0).size(), 21u);
}

} // namespace
} // namespace lumo
