/*
 * Checks the binary plan format at two levels. encode and decode convert between a luTestPlan and
 * a raw image of up to 1024 bytes, while save, saveImage and load put a header around that image
 * in a file. nPlanType decides the image size and the row size, so it has to be set before encode.
 * Most tests compare single bytes at fixed offsets, because a round trip alone would not notice an
 * offset that is wrong in both directions.
 */
#include "core/AtomicFile.h"
#include "records/ByteIO.h"
#include "records/luTestPlan.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumo {
namespace {

// Unsigned bytes are needed for readU32 and for comparing values of 0x80 and above, which a signed
// char would turn negative.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// A filled row whose values fall exactly on the steps of the stored format, so tests can expect
// them back unchanged. The burden fields keep their defaults.
PlanTest phaseARow() {
    PlanTest row;
    row.nNamePlateNum = 1200;
    row.fNamePlateDen = 5.0;
    row.nTapConnection = 1; // "X1-X3"
    row.uTestType = 5;
    row.fVoltageRange = 500;
    row.fCurrentRange = 5.0;
    row.szTestNote = "PHASE A";
    return row;
}

TEST(PlanFile, AConstructedPlanSavesAs1036Bytes) {
    test::TempDir dir;
    luTestPlan plan;
    ASSERT_TRUE(plan.save(dir.file("empty.plan")));
    // The file is a 12-byte header (magic, version, model type) and a 1024-byte image. Offsets
    // below are written as 12 + n, where n is the position within the image.
    const auto bytes = bytesOf(*readWholeFile(dir.file("empty.plan")));
    ASSERT_EQ(bytes.size(), 1036u);
    EXPECT_EQ(readU32(bytes, 0), 0x0BADF00Du);
    EXPECT_EQ(readU32(bytes, 4), 2u);
    EXPECT_EQ(readU32(bytes, 8), 2u);
    EXPECT_EQ(bytes[12 + 0], 0);
    EXPECT_EQ(bytes[12 + 121], 1);
    EXPECT_EQ(bytes[12 + 122], 0);
    EXPECT_EQ(bytes[12 + 123], 50);
    // The six texts are 20 spaces each; everything else is zero.
    for (std::size_t i = 1; i < 121; ++i)
        EXPECT_EQ(bytes[12 + i], ' ') << i;
    for (std::size_t i = 124; i < 1024; ++i)
        ASSERT_EQ(bytes[12 + i], 0) << i;
}

TEST(PlanImage, RowEncodesByteForByte) {
    luTestPlan plan;
    plan.nTests = 1;
    plan.rows[0] = phaseARow();
    std::array<std::uint8_t, 1024> img{};
    plan.encode(img);
    // Numbers are stored low byte first: 1200 is 0x04B0, giving B0 04, and the denominator is held
    // in tenths, 5.0 x 10 = 50 = 0x0032. The tap and the test type take one byte each. The two
    // ranges both end as 50, since 500 is stored in tens and 5.0 in tenths.
    const std::uint8_t head[] = {0xB0, 0x04, 0x32, 0x00, 0x01, 0x05, 0x32, 0x32};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(img[128 + i], head[i]) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[136]), 20),
              "PHASE A" + std::string(13, ' '));
    // A row of this model is 64 bytes, so row 0 covers 128 to 191. The note ends at byte 27 of the
    // row, and without burden data the rest must be zero.
    for (std::size_t i = 156; i < 192; ++i)
        EXPECT_EQ(img[i], 0) << i; // 28..63 of the row
}

TEST(PlanImage, BurdenBytesTravelOnlyWithWindingResistanceAndExcitation) {
    luTestPlan plan;
    plan.nTests = 1;
    PlanTest& row = plan.rows[0];
    row = phaseARow();
    row.bDoBurdenTest = 1;
    row.uTestType = 7;
    row.fBurdenVA = 12.5;
    row.fCosPhi = 0.8;
    row.fSecCurrent = 5.0;
    std::array<std::uint8_t, 1024> img{};
    plan.encode(img);
    // 12.5 x 100 = 1250 = 0x04E2, low byte first; 0.8 x 100 = 80 = 0x50; 5.0 x 10 = 50 = 0x32.
    EXPECT_EQ(img[128 + 28], 0xE2);
    EXPECT_EQ(img[128 + 29], 0x04);
    EXPECT_EQ(img[128 + 30], 0x50);
    EXPECT_EQ(img[128 + 31], 0x32);

    luTestPlan back;
    back.decode(img);
    EXPECT_EQ(back.rows[0].bDoBurdenTest, 1);
    EXPECT_DOUBLE_EQ(back.rows[0].fBurdenVA, 12.5);
    EXPECT_DOUBLE_EQ(back.rows[0].fCosPhi, 0.8);
    EXPECT_DOUBLE_EQ(back.rows[0].fSecCurrent, 5.0);

    // bDoBurdenTest is still 1, but type 5 carries no burden data. The image is reused on purpose:
    // encode must overwrite the four bytes left from type 7 with zeros, and decode must clear the
    // flag that the previous decode set in back.
    row.uTestType = 5;
    plan.encode(img);
    for (std::size_t i = 28; i < 32; ++i)
        EXPECT_EQ(img[128 + i], 0) << i;
    back.decode(img);
    EXPECT_EQ(back.rows[0].bDoBurdenTest, 0);
}

// Fixed-point fields store what was typed: a decimal whose binary product falls just short of
// a whole number (2.01 x 100, 0.29 x 100, 0.57 x 100) no longer loses its last step, and a value
// between steps still truncates.
TEST(PlanImage, FixedPointFieldsStoreTypedDecimalsAndTruncateBetweenSteps) {
    struct Case {
        double den, va, pf, amps;
        int denCount, vaCount, pfCount, ampsCount;
    };
    // The second half of each row is the expected count: tenths for the denominator and the
    // current, hundredths for the other two. In the third row 2.35 x 10 = 23.5 gives 23 and 2.349
    // x 100 = 234.9 gives 234, so rounding to the nearest step would fail.
    const Case cases[] = {
        {2.3, 2.01, 0.29, 0.7, 23, 201, 29, 7},
        {5.0, 12.5, 0.8, 5.0, 50, 1250, 80, 50},
        {2.35, 2.349, 0.855, 1.19, 23, 234, 85, 11},
        {0.1, 0.07, 0.57, 2.3, 1, 7, 57, 23},
    };
    for (const Case& c : cases) {
        luTestPlan plan;
        plan.nTests = 1;
        PlanTest& row = plan.rows[0];
        row = phaseARow();
        row.bDoBurdenTest = 1;
        row.uTestType = 7;
        row.fNamePlateDen = c.den;
        row.fBurdenVA = c.va;
        row.fCosPhi = c.pf;
        row.fSecCurrent = c.amps;
        std::array<std::uint8_t, 1024> img{};
        plan.encode(img);
        // The shift binds tighter than the OR, so this is low byte plus high byte x 256: 0xE2 |
        // 0x04 << 8 = 1250.
        EXPECT_EQ(img[128 + 2] | img[128 + 3] << 8, c.denCount) << c.den;
        EXPECT_EQ(img[128 + 28] | img[128 + 29] << 8, c.vaCount) << c.va;
        EXPECT_EQ(img[128 + 30], c.pfCount) << c.pf;
        EXPECT_EQ(img[128 + 31], c.ampsCount) << c.amps;
    }
}

TEST(PlanImage, SmallModelsUse512BytesAnd32ByteRowsWithoutBytes122And123) {
    luTestPlan plan;
    plan.nPlanType = kModelM400Q5;
    plan.nTests = 2;
    plan.rows[1] = phaseARow();
    plan.nPlanByte123 = 50;
    std::array<std::uint8_t, 1024> img{};
    // The filler shows which bytes encode writes. Byte 511 lies past ten rows (128 + 10 x 32 =
    // 448) and is still cleared, while byte 512 must keep 0xEE.
    img.fill(0xEE);
    plan.encode(img);
    EXPECT_EQ(img[123], 0);
    EXPECT_EQ(img[128 + 32], 0xB0); // row 1 starts 32 bytes after row 0
    EXPECT_EQ(img[511], 0);
    EXPECT_EQ(img[512], 0xEE); // beyond the 512-byte image: untouched
}

TEST(PlanImage, DecodeRoundTripsAndLimitsRowsToTen) {
    luTestPlan plan;
    plan.nTests = 3;
    plan.company = "Company name that is too long";
    plan.nKneeType = 2;
    plan.nPlanByte122 = 7;
    plan.rows[2] = phaseARow();
    std::array<std::uint8_t, 1024> img{};
    plan.encode(img);
    luTestPlan back;
    back.decode(img);
    EXPECT_EQ(back.nTests, 3);
    // Texts are cut at 20 characters, and decode removes the padding from shorter ones, as the
    // note "PHASE A" shows.
    EXPECT_EQ(back.company, "Company name that is");
    EXPECT_EQ(back.nKneeType, 2);
    EXPECT_EQ(back.nPlanByte122, 7);
    EXPECT_EQ(back.rows[2].szTestNote, "PHASE A");
    EXPECT_DOUBLE_EQ(back.rows[2].nNamePlateNum, 1200);
    EXPECT_DOUBLE_EQ(back.rows[2].fVoltageRange, 500);
    EXPECT_DOUBLE_EQ(back.rows[2].fCurrentRange, 5.0);

    // The row count comes from outside the program, so decode has to limit it before using it as
    // an index into rows: 200 becomes 10.
    img[0] = 200;
    back.decode(img);
    EXPECT_EQ(back.nTests, 10);
}

TEST(PlanFile, SaveAndLoadRoundTripEveryField) {
    test::TempDir dir;
    luTestPlan plan;
    plan.nTests = 2;
    plan.station = "Station";
    plan.rows[0] = phaseARow();
    plan.rows[1] = phaseARow();
    plan.rows[1].nTapConnection = 9;
    ASSERT_TRUE(plan.save(dir.file("p.plan")));
    luTestPlan back;
    // Differs from the default of 2, so the check below proves that load took the type from the
    // file.
    back.nPlanType = 0;
    ASSERT_TRUE(back.load(dir.file("p.plan")));
    EXPECT_EQ(back.nPlanType, 2);
    EXPECT_EQ(back.station, "Station");
    EXPECT_EQ(back.rows[1].nTapConnection, 9);
    EXPECT_EQ(back.image, plan.image);
}

TEST(PlanFile, Version1FilesLoadAsModelZero) {
    test::TempDir dir;
    luTestPlan src;
    // encode then uses the small layout with 32-byte rows, which is how a version 1 image has to
    // be read.
    src.nPlanType = 0;
    src.nTests = 2;
    src.rows[1] = phaseARow();
    std::array<std::uint8_t, 1024> img{};
    src.encode(img);
    // A version 1 header has no model word, so the image starts at byte 8 instead of 12.
    std::string file(8, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(file.data());
    // Both words are written before the append below, which may move the string's storage and
    // leave p dangling.
    writeU32(std::span(p, 8), 0, 0x0BADF00D);
    writeU32(std::span(p, 8), 4, 1);
    file.append(reinterpret_cast<const char*>(img.data()), 512);
    ASSERT_TRUE(writeFileAtomic(dir.file("v1.plan"), file));
    luTestPlan plan;
    ASSERT_TRUE(plan.load(dir.file("v1.plan")));
    EXPECT_EQ(plan.nPlanType, 0);
    EXPECT_EQ(plan.rows[1].szTestNote, "PHASE A"); // found at 128 + 32
}

TEST(PlanFile, RefusesOtherFilesAndKeepsThePlan) {
    test::TempDir dir;
    luTestPlan plan;
    plan.company = "Kept";
    // Long enough for a whole plan, so the magic ending in F00F instead of F00D is what causes the
    // refusal.
    std::string record(4096, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(record.data());
    writeU32(std::span(p, 8), 0, 0x0BADF00F);
    ASSERT_TRUE(writeFileAtomic(dir.file("record.plan"), record));
    EXPECT_FALSE(plan.load(dir.file("record.plan")));
    EXPECT_FALSE(plan.load(dir.file("missing.plan")));
    // A plan file cut inside its image.
    luTestPlan full;
    ASSERT_TRUE(full.save(dir.file("full.plan")));
    // The 500 bytes keep a valid header and 488 bytes of image. The same plan goes through all
    // three refusals, so load must check the whole input before it changes a field.
    const std::string cut = readWholeFile(dir.file("full.plan"))->substr(0, 500);
    ASSERT_TRUE(writeFileAtomic(dir.file("cut.plan"), cut));
    EXPECT_FALSE(plan.load(dir.file("cut.plan")));
    EXPECT_EQ(plan.company, "Kept");
}

TEST(PlanFile, SaveImageWritesTheGivenImageUnderTheCurrentType) {
    test::TempDir dir;
    luTestPlan plan;
    plan.nPlanType = 1;
    std::array<std::uint8_t, 1024> img{};
    img[0] = 4;
    // encode leaves this byte zero in a 512-byte image; its survival shows that saveImage copies
    // the given bytes and does not encode the plan again.
    img[511] = 0x5A;
    ASSERT_TRUE(plan.saveImage(dir.file("raw.plan"), img));
    const auto bytes = bytesOf(*readWholeFile(dir.file("raw.plan")));
    ASSERT_EQ(bytes.size(), 12u + 512u);
    EXPECT_EQ(readU32(bytes, 8), 1u);
    EXPECT_EQ(bytes[12], 4);
    EXPECT_EQ(bytes[12 + 511], 0x5A);
}

TEST(PlanFile, AFailedSaveKeepsThePreviousFile) {
    test::TempDir dir;
    luTestPlan plan;
    plan.company = "First";
    ASSERT_TRUE(plan.save(dir.file("p.plan")));
    const auto before = readWholeFile(dir.file("p.plan"));
    // A folder in the way of the target cannot be replaced by a file.
    std::filesystem::create_directory(dir.file("folder.plan"));
    EXPECT_FALSE(plan.save(dir.file("folder.plan")));
    EXPECT_FALSE(plan.save(dir.file("no-such-folder/p.plan")));
    EXPECT_EQ(readWholeFile(dir.file("p.plan")), before);
    // No temporary files are left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // Only p.plan and the folder may remain, so a save that fails has to remove whatever it wrote
    // on the way.
    EXPECT_EQ(entries, 2);
}

} // namespace
} // namespace lumo
