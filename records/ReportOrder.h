#pragma once
// The order in which a record's tests appear in the XML report and the report workbook:
// the record's tap order decides, then the tests it does not place. Whatever the order, a
// test keeps its own number and its colour: the ones the window's summary gives it.

#include <optional>
#include <string>
#include <vector>

namespace lumo {

class luTest;

// Test indexes in report order. Position i = 1..10 takes the i-th name of taporder (past the
// end the last name repeats) and lists the first test, in stored order, on that tap. A test
// is listed once, however often its tap comes round. When no test matches, every test is
// listed in stored order.
std::vector<int> reportOrder(const luTest& record);

// The rows of the window's summary table, each a test index, at most ten: a record with a
// plan (not read from legacy text) lists its tests in report order, any other in stored order.
// Row r has the summary's colour r, and so its curve.
inline constexpr int kSummaryRows = 10;
std::vector<int> summaryRows(const luTest& record);

// The summary row (from 0) that shows test `index` (from 0), whose colour every page and export
// gives the test; nullopt where the summary does not show it.
std::optional<int> summaryRowOf(const luTest& record, int index);

// "Test 3": how every page and export names the test of index 2, by the record's own number,
// in whatever order it lists it.
std::string testLabel(int index);

} // namespace lumo
