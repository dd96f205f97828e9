#pragma once
// The order in which a record's tests appear in the XML report and the report workbook:
// the record's tap order decides, then the tests it does not place.

#include <vector>

namespace lumo {

class luTest;

// Test indexes in report order. Position i = 1..10 takes the i-th name of taporder (past the
// end the last name repeats) and lists the first test, in stored order, on that tap. A test
// is listed once, however often its tap comes round. When no test matches, every test is
// listed in stored order.
std::vector<int> reportOrder(const luTest& record);

} // namespace lumo
