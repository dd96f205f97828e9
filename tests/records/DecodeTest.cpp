/*
 * Checks the path between the raw device block and the decoded fields of a record, in both
 * directions. BlockBuilder writes bytes at fixed offsets, decode turns them into header text,
 * points, ratios, knees and a graph grid, and writeBack and overrideDataPoint carry edits back
 * into the block. The block is the source for decoding, so an edit that was not written to it is
 * lost at the next decode. The last tests cover what reset keeps and what assignment copies.
 */
#include "records/luTest.h"
#include "tests/support/BlockBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using test::BlockBuilder;

// The test framework constructs this fixture anew for each test, so a record starts fresh. Loops
// inside one test do reuse the same record.
class Decode : public ::testing::Test {
  protected:
    luTest record;
};

TEST_F(Decode, DateFollowsTheDateFormatSetting) {
    // The date bytes hold two decimal digits each, one per half byte, so 0x31 prints as 31 and not
    // as 49. They run month, day, year, hour, minute, second.
    BlockBuilder(record).tests(1).date(0x12, 0x31, 0x26, 0x09, 0x05, 0x59);
    RecordSettings us, eu;
    us.dateFormat = 0;
    eu.dateFormat = 1;
    record.decode(us);
    EXPECT_EQ(record.testdatetime, "12/31/26 09:05:59");
    record.decode(eu);
    EXPECT_EQ(record.testdatetime, "31/12/26 09:05:59");
    // A decode after an edit keeps the format the record was decoded with.
    record.decode();
    EXPECT_EQ(record.testdatetime, "31/12/26 09:05:59");
}

// Header fields are 20 bytes wide and start at offset 8. Zero bytes turn into spaces before the
// trailing spaces are dropped, so a field of zeros ends up empty, while the zero inside "A\0B"
// survives as a space.
TEST_F(Decode, HeaderFieldsTurnZeroBytesToSpacesAndDropTrailingSpaces) {
    BlockBuilder(record)
        .tests(0)
        .raw(8, std::string(20, '\0'))
        .raw(28, std::string("ABC") + std::string(17, ' '))
        .raw(48, std::string("A\0B", 3) + std::string(17, '\0'))
        .text(68, "Maker")
        .text(88, "Model X")
        .text(108, "SN-1")
        .raw(128, "Exactly twenty chars")
        .text(148, "Op");
    record.decode();
    EXPECT_EQ(record.numtests, 0); // no tests, but the header still decodes
    EXPECT_EQ(record.company, "");
    EXPECT_EQ(record.station, "ABC");
    EXPECT_EQ(record.circuit, "A B");
    EXPECT_EQ(record.manufacturer, "Maker");
    EXPECT_EQ(record.model, "Model X");
    EXPECT_EQ(record.serialnumber, "SN-1");
    EXPECT_EQ(record.comment, "Exactly twenty chars");
    EXPECT_EQ(record.operatorname, "Op");
}

// Device point k lands in slot 31 - k, so the device's first point is the highest slot. With range
// code 10 a current count is 1/5000 A, giving 5000 / 5000 = 1.0 A; with code 0 the same count
// gives 5000 / 10000 = 0.5 A. Voltage counts are tenths of a volt under both codes.
TEST_F(Decode, PointsLandInReverseSlotsScaledByTheRangeCode) {
    BlockBuilder b(record);
    b.tests(2).point(0, 0, 5000, 1234).point(0, 31, 100, 5).byte(0, 147, 10);
    b.point(1, 0, 5000, 1234).byte(1, 147, 0);
    // These fields have scales of their own: 1000 reads as 100.0 V, 2412000 as a ratio of 241.2
    // and 50 as a denominator of 5.0, while the nameplate numerator 1200 is stored whole.
    b.u16(0, 132, 2500).u16(0, 134, 1000).u32(0, 136, 2412000).u16(0, 142, 1200).u16(0, 144, 50);
    record.decode();
    const TestResult& t0 = record.tests[0];
    EXPECT_DOUBLE_EQ(t0.dpAmps[31], 1.0); // first device point, range code 10
    EXPECT_DOUBLE_EQ(t0.dpVolts[31], 123.4);
    EXPECT_DOUBLE_EQ(t0.dpAmps[0], 0.02);
    EXPECT_DOUBLE_EQ(t0.dpVolts[0], 0.5);
    EXPECT_DOUBLE_EQ(record.tests[1].dpAmps[31], 0.5); // any other code: 10000 a ampere
    EXPECT_DOUBLE_EQ(t0.fTestRatioCur, 0.5);
    EXPECT_DOUBLE_EQ(t0.fTestRatioVtg, 100.0);
    EXPECT_DOUBLE_EQ(t0.fTestRatio, 241.2);
    EXPECT_EQ(t0.nNamePlateNum, 1200);
    EXPECT_DOUBLE_EQ(t0.fNamePlateDen, 5.0);
}

TEST_F(Decode, PhaseFoldsIntoPlusMinus180AndKeepsNotMeasured) {
    const struct {
        std::uint16_t count;
        double phase;
    } cases[] = {{3500, -10.0},   {1800, 180.0}, {1801, -179.9}, {3600, 0.0},
                 {65535, 6553.5}, {3601, 360.1}, {0, 0.0}};
    for (const auto& c : cases) {
        BlockBuilder(record).tests(1).u16(0, 140, c.count);
        record.decode();
        EXPECT_NEAR(record.tests[0].fTestPhase, c.phase, 1e-9) << c.count;
    }
}

// The second test carries code 2 in each case, which shows that it has no say in the record's knee
// type. Codes 1 and 2 select the IEEE types, and the others tried here fall to IEC 10/50.
TEST_F(Decode, KneeTypeComesFromTestZerosCode) {
    const struct {
        std::uint8_t code;
        int type;
        const char* name;
    } cases[] = {{1, 1, "IEEE 30 Deg"},
                 {2, 2, "IEEE 45 Deg"},
                 {0, 3, "IEC 10/50"},
                 {3, 3, "IEC 10/50"},
                 {9, 3, "IEC 10/50"}};
    for (const auto& c : cases) {
        BlockBuilder(record).tests(2).byte(0, 146, c.code).byte(1, 146, 2);
        record.decode();
        EXPECT_EQ(record.kneetype, c.type) << int(c.code);
        EXPECT_EQ(record.kneetypestr, c.name);
    }
}

// The count byte says 200, but the record has room for 20 tests. The point in test 19 proves that
// the last one kept is still decoded: 1000 / 10000 = 0.1 A.
TEST_F(Decode, MoreThanTwentyTestsAreLimitedToTwenty) {
    BlockBuilder(record).tests(200).point(19, 0, 1000, 100);
    record.decode();
    EXPECT_EQ(record.numtests, 20);
    EXPECT_DOUBLE_EQ(record.tests[19].dpAmps[31], 0.1);
}

// With hasPlan set, the plan's row overrides the nameplate figures in the block, here 1 and 1.0.
// The tap number comes out one higher than in the plan, and 1200.9 is cut to 1200, not rounded.
TEST_F(Decode, PlanOverlayGivesTapsNotesNameplatesAndRanges) {
    record.hasPlan = 1;
    PlanTest& row = record.plan.rows[0];
    row.nTapConnection = 5;
    row.szTestNote = "PHASE A";
    row.nNamePlateNum = 1200.9;
    row.fNamePlateDen = 5.0;
    row.fVoltageRange = 300;
    row.fCurrentRange = 2.5;
    // The plan's note replaces the first 20 characters, padded with spaces, so the text from
    // position 20 onwards must stay where it is.
    record.tests[0].szTestNote = std::string(20, 'x') + "TAIL";
    BlockBuilder(record).tests(1).u16(0, 142, 1).u16(0, 144, 10);
    record.decode();
    const TestResult& t = record.tests[0];
    EXPECT_EQ(t.nTapConnection, 6);
    EXPECT_EQ(t.szTestNote, "PHASE A             TAIL"); // 20 from the plan, tail kept
    EXPECT_EQ(t.nNamePlateNum, 1200);
    EXPECT_DOUBLE_EQ(t.fNamePlateDen, 5.0);
    EXPECT_DOUBLE_EQ(t.fVoltageRange, 300);
    EXPECT_DOUBLE_EQ(t.fCurrentRange, 2.5);
}

// The lower span doubles both current and voltage, a slope ratio of 1, which meets the 45 degree
// threshold exactly. The knee is then the middle of that span, (10 + 20) / 2 = 15 V.
TEST_F(Decode, DecodeComputesKneesAndGrid) {
    // Slots 29..31 after decode: (0.01, 10), (0.02, 20), (0.2, 30).
    BlockBuilder(record)
        .tests(1)
        .point(0, 0, 2000, 300)
        .point(0, 1, 200, 200)
        .point(0, 2, 100, 100);
    record.decode();
    EXPECT_DOUBLE_EQ(record.tests[0].fKneeVtg45, 15.0);
    EXPECT_DOUBLE_EQ(record.tests[0].graphPoints[0].gpAmps, 0.01);
}

// Storing loses detail on purpose of the block's layout: text is cut or padded with spaces to 20
// bytes, 70000 keeps its low 16 bits, 4464, and 2.57 becomes 25 tenths. The second decode
// therefore reads 2.5.
TEST(WriteBack, HeaderIsCutToTwentyAndNameplatesStoredTruncated) {
    luTest record;
    BlockBuilder(record).tests(1);
    record.decode();
    record.company = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // 25 characters
    record.operatorname = "Jo";
    record.tests[0].nNamePlateNum = 70000; // only the low 16 bits fit
    record.tests[0].fNamePlateDen = 2.57;
    record.tests[0].dpAmps[0] = 99; // not written back
    record.writeBack();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record.deviceBlock[8]), 20),
              "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record.deviceBlock[148]), 20),
              "Jo" + std::string(18, ' '));
    EXPECT_EQ(readU16(record.deviceBlock, BlockBuilder::entry(0) + 142), 70000 & 0xFFFF);
    EXPECT_EQ(readU16(record.deviceBlock, BlockBuilder::entry(0) + 144), 25);
    record.decode();
    EXPECT_EQ(record.company, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_DOUBLE_EQ(record.tests[0].fNamePlateDen, 2.5);
    EXPECT_DOUBLE_EQ(record.tests[0].dpAmps[0], 0);
}

// Points are numbered from 1 here, and point 1 is slot 0, the last of the device's 32 positions.
// Its bytes sit at 31 x 4 = 124 for the current and 126 for the voltage, stored as 2.0 x 10000 and
// 100.0 x 10 counts.
TEST(OverrideDataPoint, StoresCountsAtThePointsPositionAndDecodes) {
    luTest record;
    BlockBuilder(record).tests(1).byte(0, 147, 0);
    record.decode();
    record.overrideDataPoint(0, 1, 2.0, 100.0);
    EXPECT_EQ(readU16(record.deviceBlock, BlockBuilder::entry(0) + 124), 20000);
    EXPECT_EQ(readU16(record.deviceBlock, BlockBuilder::entry(0) + 126), 1000);
    EXPECT_DOUBLE_EQ(record.tests[0].dpAmps[0], 2.0);
    EXPECT_DOUBLE_EQ(record.tests[0].dpVolts[0], 100.0);
    record.overrideDataPoint(0, 0, 0.5, 10.0); // point 0 counts as 1
    EXPECT_DOUBLE_EQ(record.tests[0].dpAmps[0], 0.5);
    // 0.0029 x 10000 is 28.999999999999996 in binary: the point keeps the 29 counts typed.
    record.overrideDataPoint(0, 1, 0.0029, 100.0);
    EXPECT_EQ(readU16(record.deviceBlock, BlockBuilder::entry(0) + 124), 29);
    // This puts a known value back in slot 0, so a stray write by either ignored call below would
    // show in the final check.
    record.overrideDataPoint(0, 1, 0.5, 10.0);
    record.overrideDataPoint(0, 33, 1.0, 1.0); // beyond the device's points: ignored
    record.overrideDataPoint(25, 1, 1.0, 1.0); // beyond the record's tests: ignored
    EXPECT_DOUBLE_EQ(record.tests[0].dpAmps[0], 0.5);
}

TEST(OverrideDataPoint, KneesFollowTheEditedCurve) {
    luTest record;
    BlockBuilder(record)
        .tests(1)
        .point(0, 0, 2000, 300)
        .point(0, 1, 200, 200)
        .point(0, 2, 100, 100);
    record.decode();
    ASSERT_DOUBLE_EQ(record.tests[0].fKneeVtg45, 15.0);
    // Point 30 is slot 29, the lowest: move it from (0.01 A, 10 V) to (0.01 A, 8 V). The
    // lower span's ratio becomes 2/3, so the knee moves 1/52 of that span above its middle.
    record.overrideDataPoint(0, 30, 0.01, 8.0);
    // The knee lies (1 - 2/3) / (18 - 2/3) = 1/52 of the way up from the middle of the 8 V to 20 V
    // span, where 18 is the ratio of the span above.
    EXPECT_NEAR(record.tests[0].fKneeVtg45, 14.0 + 12.0 / 52, 1e-9);
}

// Decoded values return to their defaults, which are not zero throughout: the nameplate numerator
// and the number of tests go back to 1. The device version, path, note, knee type and image file
// survive, and the tap order is taken from the settings passed in.
TEST(Reset, ClearsDecodedFieldsAndKeepsWhatTheRecordCarries) {
    RecordSettings settings;
    settings.tapOrder = "X2-X3,X1-X2";
    luTest record;
    record.deviceversion = 2;
    record.filePath = "/tmp/a.test";
    record.testnote = "pad";
    record.tests[3].nKneeType = 2;
    record.tests[3].szTestImageFile = "img.bmp";
    record.tests[3].fKneeVtg30 = 5;
    record.tests[3].nNamePlateNum = 400;
    record.company = "C";
    record.numtests = 7;
    record.reset(settings);
    EXPECT_EQ(record.deviceversion, 2);
    EXPECT_EQ(record.filePath, "/tmp/a.test");
    EXPECT_EQ(record.testnote, "pad");
    EXPECT_EQ(record.tests[3].nKneeType, 2);
    EXPECT_EQ(record.tests[3].szTestImageFile, "img.bmp");
    EXPECT_EQ(record.tests[3].fKneeVtg30, 0);
    EXPECT_EQ(record.tests[3].nNamePlateNum, 1);
    EXPECT_EQ(record.company, "");
    EXPECT_EQ(record.numtests, 1);
    EXPECT_EQ(record.taporder, "X2-X3,X1-X2");
    EXPECT_EQ(record.tapOrderEntry(1), 5);
}

// The values sit deep in the nested arrays, such as test 19, point slot 63 and plan row 9, so a
// copy that stopped short would be noticed.
TEST(Copy, CarriesEveryFieldAndThePlan) {
    luTest a;
    a.company = "Co";
    a.tests[19].szBurdenTable = "T\r\n";
    a.tests[2].dpVolts[63] = 7;
    a.hasPlan = 1;
    a.plan.rows[9].szTestNote = "N";
    a.X400fMeggerOhms = 1234;
    a.legacyText = "TEST NUMBER: 1\n";
    a.imagefile = "x.bmp";
    luTest b;
    b = a;
    EXPECT_EQ(b.company, "Co");
    EXPECT_EQ(b.tests[19].szBurdenTable, "T\r\n");
    EXPECT_EQ(b.tests[2].dpVolts[63], 7);
    EXPECT_EQ(b.plan.rows[9].szTestNote, "N");
    EXPECT_EQ(b.X400fMeggerOhms, 1234);
    EXPECT_EQ(b.legacyText, a.legacyText);
    EXPECT_EQ(b.imagefile, "x.bmp");
}

} // namespace
} // namespace lumo
