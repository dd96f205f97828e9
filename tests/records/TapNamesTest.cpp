/*
 * Checks the tap name and code mapping both ways, the lookup of one entry in a comma-separated tap
 * order, the default order and the nameplate ratio text.
 */
#include "records/TapNames.h"
#include "records/luTest.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(TapNames, CodeAndNameMapBothWaysForAllTenTaps) {
    for (int code = 1; code <= 10; ++code)
        EXPECT_EQ(tapCode(tapName(code)), code);
    EXPECT_EQ(tapName(1), "X1-X2");
    EXPECT_EQ(tapName(10), "X4-X5");
    // The four pairs starting with X1 take codes 1 to 4, so X2-X3 is 5 and X2-X4 is 6.
    EXPECT_EQ(tapCode("X2-X4"), 6);
}

TEST(TapNames, UnknownNamesGiveCodeOneAndUnknownCodesTheEmptyName) {
    for (const char* name : {"x2-x4", "X2-X4 ", "", "X9-X9"})
        EXPECT_EQ(tapCode(name), 1) << name;
    for (int code : {0, 11, -1})
        EXPECT_EQ(tapName(code), "") << code;
}

TEST(TapNames, TapOrderEntryRepeatsTheLastPieceAndRejectsPositionsBelowOne) {
    const std::string order = "X4-X5,X1-X2";
    EXPECT_EQ(tapOrderEntry(order, 1), 10);
    EXPECT_EQ(tapOrderEntry(order, 2), 1);
    EXPECT_EQ(tapOrderEntry(order, 3), 1);
    EXPECT_EQ(tapOrderEntry("X1-X2,X2-X4", 7), 6); // last piece again, not the first
    // Position 0 gives code 1, not the first piece, which would be 10.
    EXPECT_EQ(tapOrderEntry(order, 0), 1);
    EXPECT_EQ(tapOrderEntry("X3-X4,,X2-X3", 2), 1); // an empty piece is unknown
    EXPECT_EQ(tapOrderEntry("X3-X4,,X2-X3", 3), 5);
}

TEST(TapNames, DefaultOrderListsTheTenNamesInCodeOrder) {
    EXPECT_EQ(defaultTapOrder(), "X1-X2,X1-X3,X1-X4,X1-X5,X2-X3,X2-X4,X2-X5,X3-X4,X3-X5,X4-X5");
}

TEST(Nameplate, TextShowsRatioOrNotAvailable) {
    EXPECT_EQ(luTest::nameplateText(1200, 5.0), "1200/5.0");
    EXPECT_EQ(luTest::nameplateText(0, 5.0), "N/A");
    // As a double, 2.55 lies just below 2.55, so one decimal gives 2.5, not 2.6.
    EXPECT_EQ(luTest::nameplateText(600, 2.55), "600/2.5");
}

} // namespace
} // namespace lumo
