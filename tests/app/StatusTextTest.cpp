// The status bar's page pane for every page kind: the planned sample with an assessment (test
// pages, error tables, summary, plan, assessment) and the same record overlaid.
#include "app/StatusText.h"
#include "records/Assessment.h"
#include "records/luTest.h"
#include "report/ReportSource.h"

#include <gtest/gtest.h>

#include <string>

namespace lumo::test {
namespace {

TEST(PagePane, NamesEveryPageKind) {
    luTest record;
    ASSERT_TRUE(record.load(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo", false));
    const RecordReport rated(record, Assessment{});
    const RecordReport overlay(record, record);
    struct Case {
        const ReportSource& source;
        int page;
        const char* text;
    };
    const Case cases[] = {
        {rated, 0, "Page 1 of 9 · Test 1 · X1-X5"},
        {rated, 1, "Page 2 of 9 · Test 1 · X1-X5 · Error tables"},
        {rated, 2, "Page 3 of 9 · Test 2 · X2-X5"},
        {rated, 6, "Page 7 of 9 · Summary"},
        {rated, 7, "Page 8 of 9 · Test plan"},
        {rated, 8, "Page 9 of 9 · Assessment"},
        {rated, 40, "Page 9 of 9 · Assessment"}, // beyond the last page: the last
        {overlay, 0, "Page 1 of 6 · Test 1 · X1-X5 · Overlay graph"},
        {overlay, 1, "Page 2 of 6 · Test 1 · X1-X5 · Overlay data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pageStatusText(c.source, c.page), c.text);
    }
}

} // namespace
} // namespace lumo::test
