// The job report's summary row of a record: trimmed header texts, the taps tested, the worst
// ratio error with its tap, the full tap's knee, the verdict and its reason where the CT has a
// rating; the report's natural order and the cover's texts.

#include "export/JobReportData.h"
#include "core/CFormat.h"
#include "records/luTest.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// One test of a record. Its place in the list matters too: a test without a tap is named by its
// number.
struct Ratio {
    int tap;            // tap code, 0 for none
    int numerator;      // nameplate primary amps
    double denominator; // nameplate secondary amps
    double measured;    // 0: not measured
};

// Fills the tests in list order, so the third entry becomes Test 3. The list must not be longer
// than the record's test array. Header texts and knees keep their defaults, for the tests to set.
luTest recordOf(std::initializer_list<Ratio> tests) {
    luTest r;
    r.numtests = static_cast<int>(tests.size());
    int i = 0;
    for (const Ratio& t : tests) {
        TestResult& test = r.tests[static_cast<std::size_t>(i++)];
        test.nTapConnection = t.tap;
        test.nNamePlateNum = t.numerator;
        test.fNamePlateDen = t.denominator;
        test.fTestRatio = t.measured;
        test.uTestType = 5;
    }
    return r;
}

TEST(JobReportRow, HeaderTextsAreTrimmedAndTapsListedInReportOrder) {
    // Against nameplate ratios of 120, 80 and 60 the errors are +0.12, +0.24 and +0.36 %, so the
    // last test is the worst.
    luTest r = recordOf({{4, 600, 5, 120.144}, {7, 400, 5, 80.192}, {0, 300, 5, 60.216}});
    r.station = "Substation 12       ";
    r.circuit = "  Feeder 4";
    r.manufacturer = "Acme";
    r.serialnumber = "SN 48213-7 ";
    r.testdatetime = "11/24/26 14:37:05";
    const JobReportRow row = jobReportRow(r, std::nullopt);
    EXPECT_EQ(row.station, "Substation 12");
    EXPECT_EQ(row.circuit, "Feeder 4");
    EXPECT_EQ(row.manufacturer, "Acme");
    EXPECT_EQ(row.serialnumber, "SN 48213-7");
    EXPECT_EQ(row.date, "11/24/26 14:37:05");
    EXPECT_EQ(row.taps, "X1-X5, X2-X5, Test 3");
    EXPECT_EQ(row.worstRatioError, "+0.3600 (Test 3)");
    EXPECT_EQ(row.verdict, "no rating");
}

TEST(JobReportRow, WorstRatioErrorIsTheLargestMeasuredOneSigned) {
    const struct {
        const char* why;
        luTest record;
        const char* expected;
    } cases[] = {
        {"below the nameplate counts by its size",
         recordOf({{4, 600, 5, 120.6}, {7, 400, 5, 79.2}}), "-1.0000 (X2-X5)"},
        {"a ratio not measured is no error of 100 %",
         recordOf({{4, 600, 5, 120.6}, {7, 400, 5, 0}}), "+0.5000 (X1-X5)"},
        {"a test without a nameplate has no error",
         recordOf({{4, 0, 5, 100}, {7, 400, 0, 100}, {9, 300, 5, 60.03}}), "+0.0500 (X3-X5)"},
        {"no test with both", recordOf({{4, 0, 5, 100}, {7, 400, 5, 0}}), "N/A"},
        {"an exact ratio is an error of none", recordOf({{4, 600, 5, 120}}), "0.0000 (X1-X5)"},
        {"an exact ratio beside a measured error", recordOf({{4, 600, 5, 120}, {7, 400, 5, 79.96}}),
         "-0.0500 (X2-X5)"},
        {"a nameplate of 0/5 has no error", recordOf({{4, 0, 5, 60}, {7, 400, 5, 80.04}}),
         "+0.0500 (X2-X5)"},
        {"a test without a tap is called by its own number",
         recordOf({{4, 600, 5, 120}, {0, 400, 5, 80.4}}), "+0.5000 (Test 2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jobReportRow(c.record, std::nullopt).worstRatioError, c.expected) << c.why;
}

TEST(JobReportRow, TheVerdictIsTheAssessmentsWhereThereIsOne) {
    const luTest r = recordOf({{4, 600, 5, 120}});
    for (const auto& [verdict, text] :
         {std::pair{Verdict::Ok, "OK"}, std::pair{Verdict::NotOk, "NOT OK"},
          std::pair{Verdict::Incomplete, "INCOMPLETE"}}) {
        // The assessment has no taps or checks: the printed verdict follows from overall alone.
        Assessment a;
        a.overall = verdict;
        EXPECT_EQ(jobReportRow(r, a).verdict, text);
    }
}

TEST(JobReportRow, TheKneeIsTheFullTapsByItsRatioOrTheRating) {
    // The nameplate ratios are 60, 120 and 80, so the full tap sits in the middle, where taking
    // the first or the last test would miss it. The third test gets no knee.
    luTest r = recordOf({{2, 300, 5, 60}, {4, 600, 5, 120}, {7, 400, 5, 80}});
    r.tests[0].fKneeVtg45 = 90.5, r.tests[0].fKneeCur45 = 0.02;
    r.tests[1].fKneeVtg45 = 181.25, r.tests[1].fKneeCur45 = 0.03;
    EXPECT_EQ(jobReportRow(r, std::nullopt).fullTapKnee, "181.25 V (X1-X5)"); // 600/5
    // The assessment's full tap goes before the largest ratio: X1-X3 is used although its 60 is
    // the smallest.
    Assessment a;
    a.fullTap = "X1-X3";
    EXPECT_EQ(jobReportRow(r, a).fullTapKnee, "90.50 V (X1-X3)");
    a.fullTap = "X2-X5"; // a curve without a knee
    EXPECT_EQ(jobReportRow(r, a).fullTapKnee, "none (X2-X5)");
    EXPECT_EQ(jobReportRow(luTest{} /* one test, no curve */, std::nullopt).fullTapKnee,
              "none (Test 1)");
    // No test at all gives N/A, unlike none, which names a tap whose curve has no knee.
    luTest empty;
    empty.numtests = 0;
    EXPECT_EQ(jobReportRow(empty, std::nullopt).fullTapKnee, "N/A");
}

TEST(JobReportRow, TheVerdictsReasonIsItsFirstFailOrWhatIsMissing) {
    const auto check = [](const char* name, CheckResult result, const char* reason) {
        CheckOutcome c;
        c.check = name, c.result = result, c.reason = reason;
        return c;
    };
    // One assessment serves three verdicts. Just overall changes below, which shows whether the
    // reason comes from the failed checks, the missing list or neither.
    Assessment a;
    a.taps = {{1,
               "X1-X5",
               600,
               5,
               {check("polarity", CheckResult::Pass, "in phase"),
                check("class", CheckResult::Inconclusive, "Rct not known")}},
              {2,
               "",
               300,
               5,
               {check("ratio", CheckResult::Fail, "beyond the ratio tolerance"),
                check("class", CheckResult::Fail, "Ie(E) above the limit")}}};
    // The missing list carries what to do as well: the table keeps to the reason.
    a.missing = {"X1-X5 class: Rct not known: give Rct in the CT's rating"};
    a.overall = Verdict::NotOk;
    // The first tap's inconclusive check is passed over, as it did not fail. The first fail is the
    // ratio of test 2, named by number because its tap text is empty; its failed class check is
    // the 1 more.
    EXPECT_EQ(verdictReason(a), "test 2 ratio: beyond the ratio tolerance (and 1 more)");
    a.overall = Verdict::Incomplete;
    EXPECT_EQ(verdictReason(a), "X1-X5 class: Rct not known");
    // overall decides, even though the taps still hold two fails.
    a.overall = Verdict::Ok;
    EXPECT_EQ(verdictReason(a), "every check passed");
    Assessment none; // no tests: what is missing says so
    none.missing = {"the record has no tests"};
    EXPECT_EQ(verdictReason(none), "the record has no tests");
    // Without an assessment there is no reason to give, so the text is empty.
    EXPECT_EQ(jobReportRow(recordOf({{4, 600, 5, 120}}), std::nullopt).verdictReason, "");
}

// Runs of digits compare by value, so 2 comes before 10 and 07 equals 7; letters compare without
// case, and an empty name comes first. Where the first numbers are equal, as in Sub 2, the next
// ones decide.
TEST(JobReportOrder, NumbersInNamesSortAsNumbers) {
    const struct {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"FEEDER 2", "FEEDER 10", -1},
        {"FEEDER 10", "FEEDER 9", 1},
        {"feeder 3", "FEEDER 3", 0},
        {"Bay 07", "Bay 7", 0},
        {"Bay 7a", "Bay 7b", -1},
        {"T2-1", "T10-1", -1},
        {"", "A", -1},
        {"Sub 2 Bay 10", "Sub 2 Bay 9", 1},
    };
    for (const auto& c : cases) {
        const int got = naturalCompare(c.a, c.b);
        // The sign carries the order, so the result is reduced to -1, 0 or 1 before it is
        // compared.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
    auto row = [](const char* station, const char* circuit) {
        JobReportRow r;
        r.station = station, r.circuit = circuit;
        return r;
    };
    const std::vector<JobReportRow> rows = {
        row("Substation 12", "FEEDER 1"), row("Substation 2", "FEEDER 10"),
        row("Substation 2", "FEEDER 2"), row("Substation 2", "FEEDER 10")};
    // The result holds positions in rows, not the rows themselves. Station decides first, then
    // circuit: Substation 2 gives row 2 for FEEDER 2, then 1 and 3 for FEEDER 10, and Substation
    // 12 gives row 0.
    EXPECT_EQ(jobReportOrder(rows), (std::vector<std::size_t>{2, 1, 3, 0})); // alike: as given
}

TEST(JobReportCover, DatesOperatorsStationsAndTestSetFromEveryRecord) {
    auto record = [](std::uint8_t month, std::uint8_t day, std::uint8_t year, const char* who,
                     const char* station) {
        luTest r;
        // Each byte holds its two decimal digits as hex digits: 0x26 is the year 26, and %02x
        // prints it so. A plain 26 would print as 1a.
        r.deviceBlock[1] = month, r.deviceBlock[2] = day, r.deviceBlock[3] = year;
        r.testdatetime = cformat("%02x/%02x/%02x 10:00:00", month, day, year);
        r.operatorname = who, r.station = station;
        return r;
    };
    // Dates by the calendar, not by their text: 12/30/25 is before 01/02/26.
    luTest a = record(0x01, 0x02, 0x26, "J. Ortega", "Substation 12");
    luTest b = record(0x12, 0x30, 0x25, "M. Lindqvist", "Substation 2");
    luTest c = record(0x01, 0x01, 0x26, "J. Ortega ", "Substation 12");
    // The one record with a plan, which is enough to name the test set for the whole cover.
    c.hasPlan = 1, c.plan.nPlanType = 2;
    // The same station and operator typed in capitals: named once, as first met.
    luTest d = record(0x01, 0x01, 0x26, "J. ORTEGA", "SUBSTATION 12");
    const JobCover cover = jobReportCover({&a, &b, &c, &d});
    // Byte 96 is the en dash in Windows-1252. It joins the earliest and the latest date; two equal
    // ends collapse to one date, as the single record below shows.
    EXPECT_EQ(cover.testDates, "12/30/25 \x96 01/02/26");
    EXPECT_EQ(cover.operators, "J. Ortega, M. Lindqvist");
    // Stations come in natural order, 2 before 12, although a record of Substation 12 is met
    // first.
    EXPECT_EQ(cover.stations, "Substation 2, Substation 12");
    EXPECT_EQ(cover.testSet, "M400X");
    EXPECT_EQ(jobReportCover({&a}).testDates, "01/02/26"); // one day
    EXPECT_EQ(jobReportCover({&a}).testSet, "");           // no plan: not known
}

TEST(JobReportCompany, EachCompanyOnceInTheOrderMet) {
    // Names match after trimming and without regard to case, and the first spelling met is kept. A
    // blank company adds neither a name nor a comma. The two names are out of alphabetical order,
    // so a sorted list would fail here.
    luTest a, b, c, blank;
    a.company = "Northfield Utility  ";
    b.company = "Eastgate Power";
    c.company = "NORTHFIELD UTILITY";
    EXPECT_EQ(jobReportCompany({&a, &blank, &b, &c}), "Northfield Utility, Eastgate Power");
    EXPECT_EQ(jobReportCompany({&blank}), "");
}

} // namespace
} // namespace lumo
