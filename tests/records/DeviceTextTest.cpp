/*
 * Checks how the device's text dump is read into a record. The text opens with hex digits for the
 * device block, followed by GRAPH sections with points and BURDEN sections with table lines, and
 * DONE ends it. Sections are handed to tests in order, the first to test 0. A flag limits the
 * reading to the sections, which leaves the block and the fields decoded from it alone.
 */
#include "core/CFormat.h"
#include "records/luTest.h"
#include "tests/support/BlockBuilder.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// 16384 hex digits in lines of 64 for a block whose byte i is i % 251.
std::string hexLines(std::size_t bytes = kDeviceBlockSize) {
    std::string out, line;
    for (std::size_t i = 0; i < bytes; ++i) {
        // The remainder by 251 keeps the pattern out of step with the 32-byte lines, so a line
        // that is dropped or stored twice changes the bytes that follow.
        line += cformat("%02X", static_cast<unsigned>(i % 251));
        if (line.size() == 64) {
            out += line + "\r\n";
            line.clear();
        }
    }
    // A byte count that is not a multiple of 32 leaves a short last line, which still has to be
    // written out.
    if (!line.empty()) out += line + "\r\n";
    return out;
}

TEST(DeviceText, FullTextFillsBlockGraphPointsAndBurdenTables) {
    const std::string text = hexLines() + "GRAPH\r\n"
                                          "Amps, 0.050 Volts, 123.4 2468.0\r\n"
                                          "Amps, 0.100 Volts, 150.0 1500.0\r\n"
                                          "GRAPH\r\n"
                                          "Amps, 0.200 Volts, 10.0 50.0\r\n"
                                          "BURDEN TABLE\r\n"
                                          "line one\r\n"
                                          "\r\n"
                                          "line two *\r\n"
                                          "line three\r\n"
                                          "DONE\r\n"
                                          "after the end\r\n";
    luTest r;
    r.company = "stale";
    r.parseDeviceText(text, false, RecordSettings{});
    for (std::size_t i = 0; i < kDeviceBlockSize; ++i)
        ASSERT_EQ(r.deviceBlock[i], i % 251) << i;
    EXPECT_EQ(r.numtests, 0); // byte 0 is 0
    // Reading the full text also decodes the new block, so the stale company name is replaced by
    // what the bytes at offset 8 hold.
    EXPECT_EQ(r.company, readDeviceText(r.deviceBlock, 8));
    const auto& g0 = r.tests[0].graphPoints;
    EXPECT_DOUBLE_EQ(g0[0].gpAmps, 0.05);
    EXPECT_DOUBLE_EQ(g0[0].gpVolts, 123.4);
    EXPECT_DOUBLE_EQ(g0[0].gpAux, 2468.0);
    EXPECT_DOUBLE_EQ(g0[1].gpVolts, 150.0);
    EXPECT_DOUBLE_EQ(r.tests[1].graphPoints[0].gpAmps, 0.2);
    // The blank line is dropped, the other lines are joined with CR LF, and nothing after DONE is
    // added.
    EXPECT_EQ(r.tests[0].szBurdenTable, "line one\r\nline two *\r\nline three\r\n");
    EXPECT_EQ(r.tests[1].szBurdenTable, "");
}

// The first marker of either kind stays on test 0, and a later one moves on to test 1. A lone
// error table therefore belongs to test 0 as well.
TEST(DeviceText, EitherBurdenMarkerMovesToTheNextTest) {
    for (const char* second : {"BURDEN TABLE 2", "BURDEN ERROR TABLE"}) {
        luTest r;
        r.parseDeviceText(hexLines() + "GRAPH\r\nBURDEN TABLE 1\r\na\r\n" + second +
                              "\r\nb\r\nDONE\r\n",
                          false, RecordSettings{});
        EXPECT_EQ(r.tests[0].szBurdenTable, "a\r\n") << second;
        EXPECT_EQ(r.tests[1].szBurdenTable, "b\r\n") << second;
    }
    luTest onlyError;
    onlyError.parseDeviceText("GRAPH\r\nBURDEN ERROR TABLE\r\nx\r\nDONE\r\n", true,
                              RecordSettings{});
    EXPECT_EQ(onlyError.tests[0].szBurdenTable, "x\r\n");
}

TEST(DeviceText, SectionsOnlyLeavesTheRecordAndBlock) {
    luTest r;
    test::BlockBuilder(r).tests(2).text(8, "Kept");
    r.decode();
    // The block is copied before parsing, so the comparison covers its whole content and not just
    // the fields decoded from it.
    const auto block = r.deviceBlock;
    r.parseDeviceText("GRAPH\nAmps, 1.5 Volts, 9.5\nBURDEN TABLE\nrow\nDONE\n", true,
                      RecordSettings{});
    EXPECT_EQ(r.deviceBlock, block);
    EXPECT_EQ(r.company, "Kept");
    EXPECT_EQ(r.numtests, 2);
    EXPECT_DOUBLE_EQ(r.tests[0].graphPoints[0].gpAmps, 1.5);
    EXPECT_DOUBLE_EQ(r.tests[0].graphPoints[0].gpVolts, 9.5); // aux absent: only two change
    EXPECT_EQ(r.tests[0].szBurdenTable, "row\r\n");
}

// The input exceeds the limits in three ways: three extra bytes of hex, 25 sections for 20 tests,
// and 30 points in a section. The surplus must not spill over the last block byte or the last
// test's entries.
TEST(DeviceText, OversizedAndOddInputStaysWithinTheRecord) {
    std::string text = hexLines() + "ABCDEF\r\n"; // more digits than the block holds
    for (int s = 0; s < 25; ++s) {
        text += "GRAPH\r\n";
        for (int k = 0; k < 30; ++k)
            text += "Amps, 1 Volts, 2 3\r\n";
    }
    for (int s = 0; s < 25; ++s)
        text += "BURDEN TABLE\r\nrow\r\n";
    text += "DONE\r\nGRAPH"; // a final piece without LF is not examined
    luTest r;
    r.parseDeviceText(text, false, RecordSettings{});
    EXPECT_EQ(r.deviceBlock[8191], 8191 % 251);
    EXPECT_DOUBLE_EQ(r.tests[19].graphPoints[20].gpAux, 3);
    EXPECT_EQ(r.tests[19].szBurdenTable, "row\r\n");
}

// Spaces are skipped, then digits are taken in pairs. A pair is read up to its first character
// that is not a hex digit, so "3G" gives 3 and "G3" gives 0, and a single digit left at the end
// counts as a value of its own.
TEST(DeviceText, HexPairsReadAsAHexadecimalReaderDoes) {
    const struct {
        const char* hex;
        std::uint8_t b0, b1;
    } cases[] = {{"0a FF", 0x0A, 0xFF},
                 {"3G41", 0x03, 0x41},
                 {"G341", 0x00, 0x41},
                 {"4", 0x04, 0x00},
                 {"12 3", 0x12, 0x03}};
    for (const auto& c : cases) {
        luTest r;
        r.parseDeviceText(std::string(c.hex) + "\r\nGRAPH\r\nDONE\r\n", false, RecordSettings{});
        EXPECT_EQ(r.deviceBlock[0], c.b0) << c.hex;
        EXPECT_EQ(r.deviceBlock[1], c.b1) << c.hex;
    }
}

// With no GRAPH line, the burden marker has to end the hex part. Otherwise its leading B, a valid
// hex digit, would land in byte 2.
TEST(DeviceText, WithoutGraphTheHexStopsBeforeTheTables) {
    luTest r;
    r.parseDeviceText("0102\r\nBURDEN TABLE\r\nAB\r\nDONE\r\n", false, RecordSettings{});
    EXPECT_EQ(r.deviceBlock[0], 1);
    EXPECT_EQ(r.deviceBlock[1], 2);
    EXPECT_EQ(r.deviceBlock[2], 0); // "BU..." of the marker is not read as hex
    EXPECT_EQ(r.tests[0].szBurdenTable, "AB\r\n");
}

} // namespace
} // namespace lumo
