// The device's own ratio and phase error tables read from the text it sends, in both of the
// layouts it writes: burdens, percentages, estimated figures and the printed resolution.
#include "records/DeviceErrorTable.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The first layout numbers its lines and repeats the percentage heading above the phase table. The
// second does neither, so its phase figures must be matched to the percentages read earlier.
TEST(DeviceErrorTable, ReadsBothLayoutsTheDeviceWrites) {
    const DeviceErrorTable hashed = parseDeviceErrorTable("#01 VA/COS    1%     5%   100%\r\n"
                                                          "#02 2.5/0.8  0.42*  0.21   0.05\r\n"
                                                          "#03 5.0/0.8  0.61*  0.33   0.07\r\n"
                                                          "PHASE ERROR TABLE\r\n"
                                                          "#01 VA/COS    1%     5%   100%\r\n"
                                                          "#02 2.5/0.8  18.2*  9.4    2.2\r\n"
                                                          "#03 5.0/0.8  24.5*  12.8   3.1\r\n");
    EXPECT_EQ(hashed.percents, (std::vector<double>{1, 5, 100}));
    // Four burden lines make two rows: a phase line joins the ratio row of the same burden. The
    // assertion stops the test before rows[1] could be read out of range.
    ASSERT_EQ(hashed.rows.size(), 2u);
    const DeviceErrorRow& r = hashed.rows[1];
    EXPECT_EQ(r.va, 5.0);
    EXPECT_EQ(r.pf, 0.8);
    ASSERT_EQ(r.ratio.size(), 3u);
    ASSERT_EQ(r.phase.size(), 3u);
    // The star marks an estimated figure and is not part of the number.
    EXPECT_EQ(r.ratio[0]->value, 0.61);
    EXPECT_TRUE(r.ratio[0]->estimated);
    EXPECT_FALSE(r.ratio[1]->estimated);
    // Resolution is half a unit of the last printed digit: 0.07 has two decimals, giving 0.005,
    // and 12.8 has one, giving 0.05.
    EXPECT_DOUBLE_EQ(r.ratio[2]->resolution, 0.005);
    EXPECT_EQ(r.phase[1]->value, 12.8);
    EXPECT_DOUBLE_EQ(r.phase[1]->resolution, 0.05);
    EXPECT_EQ(r.phase[2]->value, 3.1);

    const DeviceErrorTable plain = parseDeviceErrorTable("CURRENT RATIO ERROR (%) 1200:5\r\n"
                                                         "BURDEN VA     5%     20%\r\n"
                                                         "   2.5    -0.030  -0.026\r\n"
                                                         "  50.0*   -0.460  -0.247\r\n"
                                                         "PHASE ERROR (MIN)\r\n"
                                                         "   2.5      2.10    1.65\r\n"
                                                         "  50.0*     9.62    7.96\r\n");
    EXPECT_EQ(plain.percents, (std::vector<double>{5, 20}));
    ASSERT_EQ(plain.rows.size(), 2u);
    EXPECT_FALSE(plain.rows[0].pf) << "VA alone: the power factor is not the device's";
    // Here the star follows the burden, which still reads as 50.
    EXPECT_EQ(plain.rows[1].va, 50.0);
    EXPECT_EQ(plain.rows[1].ratio[1]->value, -0.247);
    EXPECT_EQ(plain.rows[1].phase[0]->value, 9.62);
}

TEST(DeviceErrorTable, LeavesOutWhatDoesNotRead) {
    const struct {
        const char* what;
        const char* text;
        std::size_t rows;
    } cases[] = {
        {"nothing", "", 0},
        {"no table", "line one\r\nline two *\r\n", 0},
        {"rows before any heading", "2.5/0.8 0.42 0.21\r\n", 0},
        {"a row short of a figure", "VA/COS 1% 5%\r\n2.5/0.8 0.42\r\n5/0.8 0.5 0.4\r\n", 1},
        {"a power factor above 1", "VA/COS 1% 5%\r\n2.5/1.8 0.42 0.21\r\n", 0},
        {"a burden that is no number", "VA/COS 1% 5%\r\nabc 0.42 0.21\r\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDeviceErrorTable(c.text).rows.size(), c.rows) << c.what;

    // A figure that is no number is missing; the phase table's row of another burden is not
    // taken for this one.
    const DeviceErrorTable t = parseDeviceErrorTable(
        "VA/COS 1% 5%\r\n2.5/0.8 x 0.21\r\nPHASE ERROR TABLE\r\n5.0/0.8 1.0 2.0\r\n");
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_FALSE(t.rows[0].ratio[0]);
    // The unreadable x keeps its column, so 0.21 stays under 5 % and does not slide to 1 %.
    EXPECT_EQ(t.rows[0].ratio[1]->value, 0.21);
    // The phase list still has one empty entry for each percentage, and the 5.0 VA phase line,
    // having no ratio row, adds no row of its own.
    EXPECT_FALSE(t.rows[0].phase[0] || t.rows[0].phase[1]);
}

} // namespace
} // namespace lumo
