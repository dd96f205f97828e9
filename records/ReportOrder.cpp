#include "records/ReportOrder.h"

#include "records/TapNames.h"
#include "records/luTest.h"

#include <algorithm>
#include <string>

namespace lumo {

std::vector<int> reportOrder(const luTest& record) {
    const int count = std::clamp(record.numtests, 0, kMaxTests);
    std::vector<int> order;
    for (int position = 1; position <= kTapCount; ++position) {
        const int code = tapOrderEntry(record.taporder, position);
        for (int i = 0; i < count; ++i) {
            if (record.tests[static_cast<std::size_t>(i)].nTapConnection != code) continue;
            // A short tap order repeats its last name; the test it found is already listed.
            if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
            break;
        }
    }
    // A test whose tap the order does not name, or a second test on a tap, still belongs to
    // the report: it follows the ordered ones in stored order (and with nothing ordered,
    // every test is listed that way).
    for (int i = 0; i < count; ++i)
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    return order;
}

std::vector<int> summaryRows(const luTest& record) {
    std::vector<int> rows;
    if (record.isLegacyText == 0 && record.hasPlan != 0) {
        rows = reportOrder(record);
    } else {
        for (int i = 0; i < std::clamp(record.numtests, 0, kMaxTests); ++i)
            rows.push_back(i);
    }
    if (rows.size() > static_cast<std::size_t>(kSummaryRows)) rows.resize(kSummaryRows);
    return rows;
}

std::optional<int> summaryRowOf(const luTest& record, int index) {
    const std::vector<int> rows = summaryRows(record);
    const auto it = std::find(rows.begin(), rows.end(), index);
    if (it == rows.end()) return std::nullopt;
    return static_cast<int>(it - rows.begin());
}

std::string testLabel(int index) {
    return "Test " + std::to_string(index + 1);
}

} // namespace lumo
