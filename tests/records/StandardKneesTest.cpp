#include "records/StandardKnees.h"
#include "records/LogLogCurve.h"
#include "records/PowerSeriesFit.h"
#include "tests/support/ExcitationModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace lumo {
namespace {

using test::ExcitationModel;
using test::Measurement;

StandardKnees kneesOf(const Measurement& m) {
    return standardKnees(m.amps, m.volts);
}

Measurement pointsUpTo(const ExcitationModel& model, int count, double vLow, double vHigh) {
    Measurement m;
    for (int i = 0; i < count; ++i) {
        const double v = vLow * std::pow(vHigh / vLow, static_cast<double>(i) / (count - 1));
        m.amps.push_back(model.amps(v));
        m.volts.push_back(v);
    }
    return m;
}

double percentOff(const std::optional<KneePoint>& found, double expected) {
    return found ? (found->volts / expected - 1) * 100 : std::numeric_limits<double>::infinity();
}

TEST(StandardKnees, MatchTheAnalyticKneesOfSmoothCurves) {
    // Within 3 % at 15 points and within 1 % at 30, for every definition.
    for (const ExcitationModel& model : test::excitationModels()) {
        const test::ModelKnees exact = test::modelKnees(model);
        for (const auto& [count, tolerance] : {std::pair{15, 3.0}, std::pair{30, 1.0}}) {
            const Measurement m = test::measure(model, count);
            const StandardKnees k = kneesOf(m);
            const std::string where = model.name + " at " + std::to_string(count) + " points";
            EXPECT_LE(std::fabs(percentOff(k.ieee45, exact.ieee45)), tolerance) << where;
            EXPECT_LE(std::fabs(percentOff(k.ieee30, exact.ieee30)), tolerance) << where;
            EXPECT_LE(std::fabs(percentOff(k.iec1050, exact.iec1050)), tolerance) << where;
            // Each knee's current is the curve's at its voltage.
            for (const auto& knee : {k.ieee45, k.ieee30, k.iec1050}) {
                if (!knee) continue;
                EXPECT_NEAR(knee->amps / model.amps(knee->volts), 1, 0.03) << where;
            }
        }
    }
}

TEST(StandardKnees, ASteepTangentAndTenPercentMoreVoltageMustLieOnTheCurve) {
    const ExcitationModel model = test::excitationModels()[0]; // knees 70, 81 and 95 V
    const test::ModelKnees exact = test::modelKnees(model);
    const struct {
        const char* what;
        double vLow, vHigh;
        bool ieee45, ieee30, iec1050;
    } cases[] = {
        {"stops below every knee", 10, 0.9 * exact.ieee45, false, false, false},
        {"stops between the 45 and 30 deg knees", 10, 1.1 * exact.ieee45, true, false, false},
        // The IEC knee needs its 10 % more voltage measured.
        {"stops 5 % above the IEC knee", 10, 1.05 * exact.iec1050, true, true, false},
        {"stops 15 % above the IEC knee", 10, 1.15 * exact.iec1050, true, true, true},
        {"starts above every knee", 1.1 * exact.iec1050, 3 * exact.iec1050, false, false, false},
    };
    for (const auto& c : cases) {
        const StandardKnees k = kneesOf(pointsUpTo(model, 30, c.vLow, c.vHigh));
        EXPECT_EQ(k.ieee45.has_value(), c.ieee45) << c.what;
        EXPECT_EQ(k.ieee30.has_value(), c.ieee30) << c.what;
        EXPECT_EQ(k.iec1050.has_value(), c.iec1050) << c.what;
    }
}

TEST(StandardKnees, NoneOnAStraightLineOrTooFewPoints) {
    // V = I^0.8 everywhere: the tangent is never 45 deg and 10 % more voltage takes 13 % more
    // current.
    Measurement line;
    for (int i = 0; i < 20; ++i) {
        line.amps.push_back(0.001 * std::pow(1.5, i));
        line.volts.push_back(std::pow(line.amps.back(), 0.8) * 100);
    }
    const Measurement one{{0.1}, {50}}, none{{0, 0}, {0, 0}};
    for (const Measurement& m : {line, one, none}) {
        const StandardKnees k = kneesOf(m);
        EXPECT_FALSE(k.ieee45 || k.ieee30 || k.iec1050) << m.amps.size() << " points";
    }
}

TEST(StandardKnees, ReadATestsSlotsInOrderOfCurrentSkippingWhatIsNoMeasurement) {
    const Measurement m = test::measure(test::excitationModels()[1], 20);
    const StandardKnees clean = kneesOf(m);
    ASSERT_TRUE(clean.ieee45 && clean.ieee30 && clean.iec1050);

    // Slots out of order, with empty slots, a NaN, an infinity, a negative current and a
    // point given twice between them.
    TestResult t;
    std::size_t slot = 3;
    for (std::size_t i = m.amps.size(); i-- > 0; slot += 2) {
        t.dpAmps[slot] = m.amps[i];
        t.dpVolts[slot] = m.volts[i];
    }
    t.dpAmps[0] = std::nan("");
    t.dpVolts[0] = 50;
    t.dpAmps[1] = 0.5;
    t.dpVolts[1] = std::numeric_limits<double>::infinity();
    t.dpAmps[2] = -0.1;
    t.dpVolts[2] = 40;
    t.dpAmps[slot] = m.amps[5];
    t.dpVolts[slot] = m.volts[5];
    const StandardKnees k = standardKnees(t);
    ASSERT_TRUE(k.ieee45 && k.ieee30 && k.iec1050);
    EXPECT_DOUBLE_EQ(k.ieee45->volts, clean.ieee45->volts);
    EXPECT_DOUBLE_EQ(k.ieee30->amps, clean.ieee30->amps);
    EXPECT_DOUBLE_EQ(k.iec1050->volts, clean.iec1050->volts);
}

TEST(StandardKnees, AVoltageThatSagsInSaturationKeepsTheKnees) {
    // The meter reads one saturated point 0.5 % low, below the one before it.
    const test::ExcitationModel model = test::excitationModels()[0];
    Measurement m = test::measure(model, 30);
    const StandardKnees clean = kneesOf(m);
    m.volts[27] = m.volts[26] * 0.995;
    const StandardKnees k = kneesOf(m);
    ASSERT_TRUE(k.ieee45 && k.ieee30 && k.iec1050);
    EXPECT_NEAR(k.ieee45->volts / clean.ieee45->volts, 1, 0.005);
    EXPECT_NEAR(k.ieee30->volts / clean.ieee30->volts, 1, 0.005);
    EXPECT_NEAR(k.iec1050->volts / clean.iec1050->volts, 1, 0.005);
}

// The sample 600:5 curve (resources/samples/excitation-curve.csv).
Measurement sampleCurve() {
    return {{0.002, 0.004, 0.006, 0.008, 0.010, 0.015, 0.020, 0.030, 0.040, 0.060, 0.080, 0.120,
             0.200, 0.400, 0.800, 1.500, 3.000, 5.000},
            {20, 45, 70, 95, 118, 160, 190, 225, 245, 265, 275, 285, 295, 305, 312, 318, 324, 328}};
}

TEST(StandardKnees, APointAboveTheKneesCannotTakeThemAway) {
    // The knee is where the curve first bends past a definition; a last point that rises steeply
    // again (a noisy reading, a range change) leaves the curve below it unchanged.
    const StandardKnees clean = kneesOf(sampleCurve());
    ASSERT_TRUE(clean.ieee45 && clean.ieee30 && clean.iec1050);
    const struct {
        const char* what;
        double amps, volts;
    } cases[] = {
        {"a steep last point", 8.0, 380.0},
        {"10 % more voltage for 40 % more current at the top", 7.0, 361.0},
        {"a last point at 45 deg", 10.0, 656.0},
    };
    for (const auto& c : cases) {
        Measurement m = sampleCurve();
        m.amps.push_back(c.amps);
        m.volts.push_back(c.volts);
        const StandardKnees k = kneesOf(m);
        ASSERT_TRUE(k.ieee45 && k.ieee30 && k.iec1050) << c.what;
        EXPECT_NEAR(k.ieee45->volts / clean.ieee45->volts, 1, 1e-9) << c.what;
        EXPECT_NEAR(k.ieee30->volts / clean.ieee30->volts, 1, 1e-9) << c.what;
        EXPECT_NEAR(k.iec1050->volts / clean.iec1050->volts, 1, 1e-9) << c.what;
    }
}

TEST(StandardKnees, ATangentKneeNeedsMeasuredPointsThatSteep) {
    // No two neighbours rise at 45 deg (the steepest pair at 0.85): only the tangent estimated
    // at the lowest point is that steep, which no measurement shows.
    const Measurement shallow{{0.01, 0.02, 0.05, 0.1, 0.5, 1}, {100, 180, 250, 280, 300, 305}};
    const StandardKnees k = kneesOf(shallow);
    EXPECT_FALSE(k.ieee45);
    ASSERT_TRUE(k.ieee30 && k.iec1050);
    EXPECT_NEAR(k.ieee30->volts, 179.04, 0.01);

    // Along 45 deg within the points' six digits up to 309 V, then saturating: the rounding
    // dips the tangent under 45 deg here and there, but the knee is where the curve bends.
    Measurement along;
    const auto sixDigits = [](double x) {
        const double scale = std::pow(10, 5 - std::floor(std::log10(x)));
        return std::round(x * scale) / scale;
    };
    double amps = 0.001;
    for (int i = 0; i < 37; ++i, amps *= 1.1) {
        along.amps.push_back(sixDigits(amps));
        along.volts.push_back(sixDigits(10000 * amps));
    }
    for (int i = 0; i < 26; ++i, amps *= 1.1) {
        along.amps.push_back(sixDigits(amps));
        along.volts.push_back(337 + i);
    }
    const StandardKnees bend = kneesOf(along);
    ASSERT_TRUE(bend.ieee45);
    EXPECT_GT(bend.ieee45->volts, 309);
    EXPECT_LT(bend.ieee45->volts, 337);
}

TEST(LogLogCurve, RisesOnlyWhereThePointsRiseAndStaysWithinThem) {
    // A sharp corner, then a flat stretch at 100 V, then a last rise: an unconstrained cubic
    // would overshoot the corner and dip in the flat stretch, making tangents the points
    // do not have.
    const std::vector<double> amps = {0.001, 0.002, 0.004, 0.008, 0.1, 1, 2, 4};
    const std::vector<double> volts = {10, 20, 40, 80, 100, 100, 100, 110};
    const LogLogCurve curve(amps, volts);
    ASSERT_EQ(curve.size(), amps.size());
    for (std::size_t i = 0; i < amps.size(); ++i)
        EXPECT_NEAR(*curve.lnVolts(std::log(amps[i])), std::log(volts[i]), 1e-12);
    double before = -HUGE_VAL;
    for (double x = curve.lowX(); x <= curve.highX(); x += (curve.highX() - curve.lowX()) / 2000) {
        const double y = *curve.lnVolts(x);
        EXPECT_GE(y, before - 1e-12) << "at " << std::exp(x) << " A";
        EXPECT_LE(y, std::log(110) + 1e-12);
        if (x >= std::log(0.1) && x <= std::log(2)) {
            EXPECT_NEAR(y, std::log(100), 1e-12) << "at " << std::exp(x) << " A";
        }
        before = y;
    }
    // Never extended past the points.
    EXPECT_FALSE(curve.lnVolts(std::log(0.0009)));
    EXPECT_FALSE(curve.slope(std::log(4.1)));
    EXPECT_FALSE(curve.lnAmpsAt(std::log(9.9)));
    EXPECT_FALSE(curve.lnAmpsAt(std::log(111)));
    // The current that first reaches 100 V is the 0.1 A point's, not a later one on the flat
    // (the curve arrives there flat, so the crossing is found to a few millionths).
    EXPECT_NEAR(*curve.lnAmpsAt(std::log(100)), std::log(0.1), 1e-4);
    const double x = *curve.lnAmpsAt(std::log(30));
    EXPECT_NEAR(*curve.lnVolts(x), std::log(30), 1e-12);
}

TEST(StandardKnees, OnDeviceCurvesAreOnTheBendTowardsSaturation) {
    // Sixty curves as the device records them: an ankle steeper than 45 deg, 15 % voltage
    // steps from a few volts, 0.1 mA and 0.1 V counts, 0.5 % scatter. A dip of the ankle's
    // slope under a definition, or a step of one count, must not be taken for the knee.
    int seed = 0;
    for (const test::DeviceCurve& curve : test::deviceCurves()) {
        const test::ModelKnees exact = curve.knees();
        const Measurement m = test::deviceMeasure(curve, static_cast<unsigned>(seed++));
        const StandardKnees k = kneesOf(m);
        const std::string where = curve.model.name + ", knee at " + std::to_string(exact.ieee45) +
                                  " V, " + std::to_string(m.amps.size()) + " points";
        EXPECT_LE(std::fabs(percentOff(k.ieee45, exact.ieee45)), 5.0) << where;
        EXPECT_LE(std::fabs(percentOff(k.ieee30, exact.ieee30)), 5.0) << where;
        EXPECT_LE(std::fabs(percentOff(k.iec1050, exact.iec1050)), 5.0) << where;
        for (const auto& knee : {k.ieee45, k.ieee30, k.iec1050})
            if (knee) {
                EXPECT_NEAR(knee->amps / curve.amps(knee->volts), 1, 0.05) << where;
            }
    }
}

TEST(StandardKnees, OnDeviceCurvesOfOtherCoresToo) {
    // Sixty device curves whose saturation is no sum of two or three powers: exponential, a
    // flux limit, one power of 8, rational and arctan B(H), a soft knee below a sharp one.
    // Each knee within 5 % of its model's, except where the points cannot tell it that well:
    // a 45 deg knee on a slope that rises by only about 0.1 per e-fold of voltage there (a flux
    // limit of power 1, a soft knee) at a few milliamps, where a count is 3 % of the current,
    // and an arctan core read up to just below its flux limit.
    const struct {
        const char* family;
        double maxAnkle;
        bool ieee45, ieee30, iec1050;
        double goal;
    } looser[] = {
        {"hard limit q 1", 1.2, true, false, false, 12},
        {"soft knee", 1.1, true, false, false, 20},
        {"soft knee", 1.5, true, true, true, 6},
        {"arctan", 1.5, true, true, true, 6},
    };
    unsigned seed = 0;
    for (const test::DeviceCurve& curve : test::otherDeviceCurves()) {
        const test::ModelKnees exact = curve.knees();
        const Measurement m = test::deviceMeasure(curve, seed++);
        const StandardKnees k = kneesOf(m);
        const double ankle = 1 / curve.model.p;
        double goals[3] = {5, 5, 5};
        for (const auto& l : looser) {
            if (curve.model.name.find(l.family) == std::string::npos || ankle > l.maxAnkle + 1e-9)
                continue;
            const bool which[3] = {l.ieee45, l.ieee30, l.iec1050};
            for (int d = 0; d < 3; ++d)
                if (which[d]) goals[d] = std::max(goals[d], l.goal);
        }
        const std::string where = curve.model.name + " x" + std::to_string(curve.voltScale) + ", " +
                                  std::to_string(m.amps.size()) + " points";
        EXPECT_LE(std::fabs(percentOff(k.ieee45, exact.ieee45)), goals[0]) << where;
        EXPECT_LE(std::fabs(percentOff(k.ieee30, exact.ieee30)), goals[1]) << where;
        EXPECT_LE(std::fabs(percentOff(k.iec1050, exact.iec1050)), goals[2]) << where;
        for (const auto& knee : {k.ieee45, k.ieee30, k.iec1050})
            if (knee) {
                EXPECT_NEAR(knee->amps / curve.amps(knee->volts), 1, 0.05) << where;
            }
    }
}

TEST(PowerSeriesFit, FollowsSaturationOfEveryKindAndRefusesACurveThatFlattensAgain) {
    // Exact points of cores that saturate exponentially, against a flux limit and by a rational
    // B(H): the fit passes within 0.5 % of each and its knees are the models' within 2 %.
    int fitted = 0;
    for (const test::DeviceCurve& c : test::otherDeviceCurves()) {
        const bool family = c.model.name.find("exponential") != std::string::npos ||
                            c.model.name.find("hard limit") != std::string::npos ||
                            c.model.name.find("rational") != std::string::npos;
        if (!family || c.model.p < 0.8 || c.voltScale != 2) continue;
        const test::ModelKnees exact = test::modelKnees(c.model);
        const Measurement m = test::measure(c.model, 30);
        const std::vector<double> tolerance(m.amps.size(), 0.005);
        const std::optional<PowerSeriesFit> fit = fitPowerSeries(m.volts, m.amps, tolerance);
        ASSERT_TRUE(fit) << c.model.name;
        const double low = m.volts.front(), high = m.volts.back();
        EXPECT_NEAR(fit->tangentVolts(1.0, low, high).value_or(0) / exact.ieee45, 1, 0.02)
            << c.model.name;
        EXPECT_NEAR(fit->iecVolts(low, high).value_or(0) / exact.iec1050, 1, 0.02) << c.model.name;
    }
    // Steep, then flatter again (a range change): no sum of positive powers bends that way.
    std::vector<double> volts, amps;
    for (double v = 10; v < 400; v *= 1.15) {
        volts.push_back(v);
        amps.push_back(v < 100 ? 1e-4 * v * v : 1 * std::sqrt(v / 100));
    }
    EXPECT_FALSE(fitPowerSeries(volts, amps, std::vector<double>(volts.size(), 0.005)));
    EXPECT_FALSE(fitPowerSeries({volts.data(), 5}, {amps.data(), 5}, {amps.data(), 5}));
}

TEST(StandardKnees, AnAnkleThatDipsUnder45DegreesIsNoKnee) {
    // A 500:5 tap as the simulator records it: the counts make the ankle's slope fall under
    // 1 at 7 V, while the curve bends at about 100 V (the record's own rule: 95.9 V).
    const Measurement tap{{0.0025, 0.0028, 0.0031, 0.0034, 0.0037, 0.0041, 0.0045, 0.0049,
                           0.0055, 0.0061, 0.0067, 0.0074, 0.008,  0.0089, 0.0097, 0.0107,
                           0.0118, 0.0129, 0.0143, 0.0157, 0.0174, 0.0191, 0.021,  0.0231,
                           0.0252, 0.028,  0.0307, 0.0344, 0.0436, 0.0854, 0.3416, 2.0556},
                          {2.5,  2.9,  3.3,  3.8,  4.3,  5.0,   5.7,   6.6,   7.5,   8.6,  9.9,
                           11.3, 13.0, 14.9, 17.1, 19.6, 22.4,  25.7,  29.4,  33.7,  38.6, 44.3,
                           50.7, 58.1, 66.6, 76.3, 87.4, 100.1, 114.7, 131.4, 150.5, 172.4}};
    const StandardKnees k = kneesOf(tap);
    ASSERT_TRUE(k.ieee45 && k.ieee30 && k.iec1050);
    EXPECT_NEAR(k.ieee45->volts, 96, 6);
    EXPECT_GT(k.ieee30->volts, k.ieee45->volts);
    EXPECT_GT(k.iec1050->volts, k.ieee30->volts);
}

} // namespace
} // namespace lumo
