// The job report's summary row of a record: trimmed header texts, the taps tested, the worst
// ratio error with its tap, and the verdict where the CT has a rating.

#include "export/JobReportData.h"
#include "records/luTest.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct Ratio {
    int tap;            // tap code, 0 for none
    int numerator;      // nameplate primary amps
    double denominator; // nameplate secondary amps
    double measured;    // 0: not measured
};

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
    EXPECT_EQ(row.worstRatioError, "0.3600 (Test 3)");
    EXPECT_EQ(row.verdict, "no rating");
}

TEST(JobReportRow, WorstRatioErrorIsTheLargestMeasuredOne) {
    const struct {
        const char* why;
        luTest record;
        const char* expected;
    } cases[] = {
        {"below the nameplate counts by its size",
         recordOf({{4, 600, 5, 120.6}, {7, 400, 5, 79.2}}), "1.0000 (X2-X5)"},
        {"a ratio not measured is no error of 100 %",
         recordOf({{4, 600, 5, 120.6}, {7, 400, 5, 0}}), "0.5000 (X1-X5)"},
        {"a test without a nameplate has no error",
         recordOf({{4, 0, 5, 100}, {7, 400, 0, 100}, {9, 300, 5, 60.03}}), "0.0500 (X3-X5)"},
        {"no test with both", recordOf({{4, 0, 5, 100}, {7, 400, 5, 0}}), "N/A"},
        // The record's own report shows "N/A" for an exact ratio: no error, as there.
        {"an exact ratio has no error", recordOf({{4, 600, 5, 120}}), "N/A"},
        {"an exact ratio beside a measured error", recordOf({{4, 600, 5, 120}, {7, 400, 5, 80.04}}),
         "0.0500 (X2-X5)"},
        {"a nameplate of 0/5 has no error", recordOf({{4, 0, 5, 60}, {7, 400, 5, 80.04}}),
         "0.0500 (X2-X5)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jobReportRow(c.record, std::nullopt).worstRatioError, c.expected) << c.why;
}

TEST(JobReportRow, TheVerdictIsTheAssessmentsWhereThereIsOne) {
    const luTest r = recordOf({{4, 600, 5, 120}});
    for (const auto& [verdict, text] :
         {std::pair{Verdict::Ok, "OK"}, std::pair{Verdict::NotOk, "NOT OK"},
          std::pair{Verdict::Incomplete, "INCOMPLETE"}}) {
        Assessment a;
        a.overall = verdict;
        EXPECT_EQ(jobReportRow(r, a).verdict, text);
    }
}

TEST(JobReportCompany, EachCompanyOnceInTheOrderMet) {
    luTest a, b, c, blank;
    a.company = "Northfield Utility  ";
    b.company = "Eastgate Power";
    c.company = "Northfield Utility";
    EXPECT_EQ(jobReportCompany({&a, &blank, &b, &c}), "Northfield Utility, Eastgate Power");
    EXPECT_EQ(jobReportCompany({&blank}), "");
}

} // namespace
} // namespace lumo
