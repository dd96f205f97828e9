#include "records/ReportOrder.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

luTest withTaps(std::initializer_list<int> taps, const std::string& order) {
    luTest r;
    r.numtests = static_cast<int>(taps.size());
    int i = 0;
    for (int code : taps)
        r.tests[static_cast<std::size_t>(i++)].nTapConnection = code;
    r.taporder = order;
    return r;
}

TEST(ReportOrder, FollowsTheTapOrderThenListsEveryOtherTestInStoredOrder) {
    const std::string all = defaultTapOrder();
    const struct {
        std::initializer_list<int> taps;
        std::string order;
        std::vector<int> expected;
    } cases[] = {
        {{1, 1, 5}, all, {0, 2, 1}}, // the second X1-X2 test follows the ordered ones
        {{10, 1}, all, {1, 0}},      // X1-X2 comes before X4-X5
        {{10, 1}, "X4-X5,X1-X2", {0, 1}},
        {{0, 0, 0}, all, {0, 1, 2}},     // no tap matches: stored order
        {{2, 1, 3}, "X1-X3", {0, 1, 2}}, // taps the order does not name follow
        {{2, 1, 3}, "X1-X2,X1-X4", {1, 2, 0}},
        {{2, 1}, "", {1, 0}}, // an empty order names X1-X2 only
        {{2, 3}, "", {0, 1}},
        {{}, all, {}},
    };
    for (const auto& c : cases) {
        const luTest r = withTaps(c.taps, c.order);
        EXPECT_EQ(reportOrder(r), c.expected) << c.order;
    }
}

} // namespace
} // namespace lumo
