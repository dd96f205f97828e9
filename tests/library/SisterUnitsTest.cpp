// A CT against its sister units: the robust score (median, MAD, z, the history limits), which
// test of which unit is compared, and the comparison read from the library on each engine.

#include "library/SisterUnits.h"
#include "library/LibraryIndexer.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/library/TestLibraries.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(SisterScore, TableOfCases) {
    const struct {
        const char* what;
        std::optional<double> x;
        std::vector<double> sisters;
        double limit;
        bool relative;
        SisterVerdict verdict;
        std::optional<double> z; // nullopt: z must be undefined
        std::optional<double> difference;
    } cases[] = {
        {"8 % low among sisters within 1 %",
         0.92,
         {1.0, 1.004, 0.996, 1.008, 0.993},
         10,
         true,
         SisterVerdict::Outlier,
         -0.08 / (1.4826 * 0.004),
         -8.0},
        {"within 1 % beside the low one",
         1.003,
         {1.0, 1.004, 0.996, 1.008, 0.92},
         10,
         true,
         SisterVerdict::Within,
         0.003 / (1.4826 * 0.004),
         0.3},
        {"far by z though within the limit",
         1.02,
         {1.0, 1.001, 0.999, 1.0, 1.0005},
         10,
         true,
         SisterVerdict::Outlier,
         0.02 / (1.4826 * 0.0005),
         2.0},
        {"MAD 0, within the limit",
         1.05,
         {1.0, 1.0, 1.0, 1.0, 1.2},
         10,
         true,
         SisterVerdict::Within,
         std::nullopt,
         5.0},
        {"MAD 0, past the limit",
         1.2,
         {1.0, 1.0, 1.0, 1.0},
         10,
         true,
         SisterVerdict::Outlier,
         std::nullopt,
         20.0},
        {"MAD 0 and the CT alike",
         1.0,
         {1.0, 1.0, 1.0, 1.0},
         10,
         true,
         SisterVerdict::Within,
         std::nullopt,
         0.0},
        {"ratio error in points past the ratio limit",
         0.9,
         {0.1, 0.1, 0.1, 0.1},
         0.5,
         false,
         SisterVerdict::Outlier,
         std::nullopt,
         0.8},
        {"ratio error in points within it",
         -0.05,
         {0.1, 0.0, 0.2, 0.1},
         0.5,
         false,
         SisterVerdict::Within,
         -0.15 / (1.4826 * 0.05),
         -0.15},
        {"ratio error far by z",
         -0.2,
         {0.1, 0.0, 0.2, 0.1},
         0.5,
         false,
         SisterVerdict::Outlier,
         -0.3 / (1.4826 * 0.05),
         -0.3},
        {"four sisters are enough",
         1.0,
         {1.0, 1.01, 0.99, 1.0},
         10,
         true,
         SisterVerdict::Within,
         0.0,
         0.0},
        {"three are not",
         0.5,
         {1.0, 1.01, 0.99},
         10,
         true,
         SisterVerdict::NotEnough,
         std::nullopt,
         std::nullopt},
        {"none", 0.5, {}, 10, true, SisterVerdict::NotEnough, std::nullopt, std::nullopt},
        {"the CT has no figure",
         std::nullopt,
         {1.0, 1.0, 1.0, 1.0},
         10,
         true,
         SisterVerdict::NoFigure,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SisterScore s = sisterScore(c.x, c.sisters, c.limit, c.relative);
        EXPECT_EQ(s.verdict, c.verdict) << sisterVerdictText(s.verdict);
        EXPECT_EQ(s.sisters, c.sisters.size());
        ASSERT_EQ(s.z.has_value(), c.z.has_value());
        if (c.z) EXPECT_NEAR(*s.z, *c.z, 1e-6);
        ASSERT_EQ(s.difference.has_value(), c.difference.has_value());
        if (c.difference) EXPECT_NEAR(*s.difference, *c.difference, 1e-9);
        // Too few sisters give no median to be read as one.
        EXPECT_EQ(s.median.has_value(), c.x && c.sisters.size() >= kLeastSisterUnits);
    }
}

// A record of one CT as the library gives it: one test on tap X1-X5 with a curve through the
// points given (amps, volts), its knee and ratio error.
HistoryRecord unitRecord(const std::string& serial, const std::string& date, double kneeVolts,
                         std::vector<CurvePoint> curve, int nameplate = 600,
                         double ratioError = 0.1) {
    HistoryRecord r;
    r.found.serialnumber = serial;
    r.found.manufacturer = "Voltran";
    r.found.model = "C400";
    r.found.date = date;
    r.found.path = "/records/" + serial + "-" + date + ".tst-lumo";
    IndexedTest t;
    t.test = 1;
    t.tap = 4; // X1-X5
    t.nameplateNum = nameplate;
    t.nameplateDen = 5;
    t.ratio = nameplate / 5.0 * (1 + ratioError / 100);
    t.ratioError = ratioError;
    t.knee45Volts = kneeVolts;
    t.curve = std::move(curve);
    r.tests.push_back(std::move(t));
    return r;
}

// Which tests take part: each unit's latest dated test of the tap with the CT's nameplate, the
// CT left out of its own reference, and every Ie read at the CT's knee voltage from the measured
// points only.
TEST(SisterUnits, EachUnitsLatestTestOfTheTapAndNameplateAtTheCtsKneeVoltage) {
    const std::vector<CurvePoint> curve{{0.01, 100}, {0.02, 150}, {0.05, 180}, {0.2, 200}};
    const std::vector<HistoryRecord> ct{unitRecord("CT-9", "2020-01-01", 150, curve)};
    std::vector<HistoryRecord> model{
        ct[0],
        unitRecord("CT-1", "2018-01-01", 90, curve),  // older: its 2021 test replaces it
        unitRecord("CT-1", "2021-01-01", 150, curve), // and an undated one does not
        unitRecord("CT-1", "", 10, curve),
        unitRecord("CT-2", "2020-01-01", 150, curve),
        unitRecord("CT-3", "2020-01-01", 150, curve),
        // Its curve stops below 150 V: no Ie there, not a point beyond the last one.
        unitRecord("CT-4", "2020-01-01", 140, {{0.01, 100}, {0.02, 140}}),
        // Another nameplate on the tap: no sister there.
        unitRecord("CT-5", "2020-01-01", 10, curve, 1200),
    };
    const SisterUnits s = compareSisterUnits(ct, model, "ct 9", ChangeLimits{});
    ASSERT_EQ(s.taps.size(), 1u);
    const SisterTap& tap = s.taps[0];
    EXPECT_EQ(tap.name(), "X1-X5");
    EXPECT_EQ(tap.nameplate, "600/5");
    ASSERT_EQ(tap.sisters.size(), 4u);
    EXPECT_EQ(tap.sisters[0].serialnumber, "CT-1");
    EXPECT_EQ(tap.sisters[0].found.date, "2021-01-01");
    EXPECT_EQ(s.units(), 4u);
    // Knee per turn: 150 V over 120 for every sister but CT-4's 140 V.
    const auto& knee = tap.scores[static_cast<std::size_t>(SisterFigure::KneePerTurn)];
    EXPECT_EQ(knee.sisters, 4u);
    EXPECT_NEAR(*knee.value, 1.25, 1e-12);
    EXPECT_NEAR(*knee.median, 1.25, 1e-12);
    EXPECT_EQ(knee.verdict, SisterVerdict::Within);
    // Ie at 150 V is the measured point; CT-4's curve ends there at 140 V.
    EXPECT_NEAR(*tap.ct.figures[static_cast<std::size_t>(SisterFigure::IeAtKnee)], 0.02, 1e-12);
    EXPECT_FALSE(tap.sisters[3].figures[static_cast<std::size_t>(SisterFigure::IeAtKnee)]);
    EXPECT_EQ(tap.scores[static_cast<std::size_t>(SisterFigure::IeAtKnee)].verdict,
              SisterVerdict::NotEnough);
    EXPECT_FALSE(s.outlier());
}

TEST(SisterUnits, IeBetweenPointsIsReadOnTheLogLogLine) {
    const std::vector<CurvePoint> curve{{0.01, 100}, {0.04, 200}};
    // Halfway in log volts is halfway in log amps.
    EXPECT_NEAR(*ampsAtVolts(curve, std::sqrt(100.0 * 200.0)), 0.02, 1e-12);
    EXPECT_FALSE(ampsAtVolts(curve, 99.9));
    EXPECT_FALSE(ampsAtVolts(curve, 200.1));
    EXPECT_FALSE(ampsAtVolts({}, 150));
}

class SisterUnitsLibraryTest : public ::testing::TestWithParam<LibraryEngine> {
  protected:
    void SetUp() override {
        lib_ = std::make_unique<test::TestLibrary>(GetParam());
        if (!lib_->ready()) {
            if (std::getenv("LUMO_TEST_PG_URL")) FAIL() << lib_->skipReason();
            GTEST_SKIP() << lib_->skipReason();
        }
        records_ = lib_->dir().path() / "records";
        fs::create_directories(records_);
    }
    std::string file(const std::string& name) const { return (records_ / name).string(); }

    std::unique_ptr<test::TestLibrary> lib_;
    fs::path records_;
};

// Six units of one model, one with its knee per turn 8 % low and the cores of the others within
// 1 % of each other (the knees measured carry the sweep's 15 % steps and its noise): that one is
// an outlier, the others are not, whichever unit is asked about.
TEST_P(SisterUnitsLibraryTest, OneUnitEightPercentLowIsTheOnlyOutlier) {
    const struct {
        const char* serial;
        double scale;
    } units[] = {{"CT-1", 1.0},   {"CT-2", 0.99}, {"CT-3", 0.995},
                 {"CT-4", 1.005}, {"CT-5", 1.01}, {"CT-6", 0.92}};
    for (const auto& u : units)
        ASSERT_TRUE(test::writeRecord(
            file(std::string(u.serial) + ".tst-lumo"),
            {.serial = u.serial, .taps = {4}, .voltsScale = u.scale, .deviceShaped = true}));
    // The same plate and model typed otherwise are the same unit and model, its later test the
    // one compared; another model is no sister.
    ASSERT_TRUE(test::writeRecord(file("ct-1-again.tst-lumo"), {.manufacturer = "VOLTRAN",
                                                                .serial = "ct 1",
                                                                .year = 0x20,
                                                                .taps = {4},
                                                                .deviceShaped = true}));
    ASSERT_TRUE(test::writeRecord(
        file("other-model.tst-lumo"),
        {.serial = "CT-7", .model = "C800", .taps = {4}, .voltsScale = 0.5, .deviceShaped = true}));
    RecordLibrary library(lib_->location());
    AddOptions options;
    ASSERT_EQ(addToLibrary(library, {records_.string()}, options).added, 8);

    for (const auto& u : units) {
        SCOPED_TRACE(u.serial);
        std::string error;
        const auto s = readSisterUnits(library, "Voltran", u.serial, error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(s->model, "C400");
        ASSERT_EQ(s->taps.size(), 1u);
        const SisterTap& tap = s->taps[0];
        ASSERT_EQ(tap.sisters.size(), 5u);
        const SisterScore& knee = tap.scores[static_cast<std::size_t>(SisterFigure::KneePerTurn)];
        ASSERT_TRUE(knee.difference);
        const bool low = std::string(u.serial) == "CT-6";
        EXPECT_EQ(knee.verdict, low ? SisterVerdict::Outlier : SisterVerdict::Within)
            << "difference " << *knee.difference << " %, z " << knee.z.value_or(0);
        if (std::string(u.serial) == "CT-2") EXPECT_EQ(tap.sisters[0].found.date, "2020-05-14");
        if (low) EXPECT_NEAR(*knee.difference, -8.0, 1.5);
        EXPECT_EQ(s->outlier(), low) << sisterOutlierText(*s);
        // The ratios are alike: a MAD of 0, decided by the ratio limit alone.
        const SisterScore& ratio = tap.scores[static_cast<std::size_t>(SisterFigure::RatioError)];
        EXPECT_EQ(ratio.verdict, SisterVerdict::Within);
        EXPECT_FALSE(ratio.z);
    }
    std::string error;
    const auto low = readSisterUnits(library, "Voltran", "CT-6", error);
    EXPECT_EQ(sisterOutlierText(*low).rfind("X1-X5 knee per turn -", 0), 0u)
        << sisterOutlierText(*low);
    // Four sisters are too few: the unit of another model has none at all.
    const auto alone = readSisterUnits(library, "Voltran", "CT-7", error);
    ASSERT_TRUE(alone && alone->taps.size() == 1u) << error;
    EXPECT_EQ(alone->taps[0].scores[0].verdict, SisterVerdict::NotEnough);
    const auto unknown = readSisterUnits(library, "Voltran", "CT-404", error);
    ASSERT_TRUE(unknown) << error;
    EXPECT_EQ(unknown->ctRecords, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SisterUnitsLibraryTest,
                         ::testing::Values(LibraryEngine::SQLite, LibraryEngine::PostgreSQL),
                         [](const auto& info) {
                             return std::string(test::engineName(info.param));
                         });

} // namespace
} // namespace lumo
