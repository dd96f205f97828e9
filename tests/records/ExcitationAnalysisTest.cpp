#include "records/ExcitationAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumo {
namespace {

struct Pt {
    double a, v;
};

// A test with the given points in slots from `first` upwards.
TestResult curve(const std::vector<Pt>& pts, int first = 0) {
    TestResult t;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        t.dpAmps[first + i] = pts[i].a;
        t.dpVolts[first + i] = pts[i].v;
    }
    return t;
}

TEST(IeeeKnee, ThresholdMetExactlyGivesTheSegmentMidpoint) {
    const TestResult t = curve({{0.01, 10}, {0.02, 20}, {0.2, 30}});
    const auto k = ieeeKnee(t, kIeee45Threshold);
    ASSERT_TRUE(k);
    EXPECT_DOUBLE_EQ(k->volts, 15.0);
    EXPECT_DOUBLE_EQ(k->amps, 0.015);
}

TEST(IeeeKnee, InterpolatesBetweenTheSpansAroundTheThreshold) {
    // Spans from the top: u = 18 (above 1.81), then u = 0.5 (below).
    const TestResult t = curve({{0.01, 10}, {0.015, 20}, {0.15, 30}});
    const auto k = ieeeKnee(t, kIeee30Threshold);
    ASSERT_TRUE(k);
    const double f = (1.81 - 0.5) / (18 - 0.5);
    EXPECT_NEAR(k->volts, 15 + f * 10, 1e-12);
    EXPECT_NEAR(k->amps, 0.0125 + f * 0.005, 1e-12);
}

TEST(IeeeKnee, FirstSpanBelowThresholdGivesNoKnee) {
    const TestResult t = curve({{0.01, 10}, {0.011, 20}, {0.012, 30}});
    EXPECT_FALSE(ieeeKnee(t, kIeee30Threshold));
    EXPECT_FALSE(iecKnee(t));
}

TEST(Knees, TopPointPositionDecidesWhichMethodsCanRun) {
    TestResult top0 = curve({{0.5, 100}});
    EXPECT_EQ(topPoint(top0), 0);
    computeKneePoints(top0);
    EXPECT_EQ(top0.fKneeVtg30 + top0.fKneeVtg45 + top0.fKneeVtg10, 0);

    // Top at slot 1: one span, which gives an IEEE knee only by meeting the threshold;
    // never an IEC knee.
    const TestResult top1 = curve({{0.01, 10}, {0.02, 20}});
    ASSERT_TRUE(ieeeKnee(top1, kIeee45Threshold));
    EXPECT_DOUBLE_EQ(ieeeKnee(top1, kIeee45Threshold)->volts, 15);
    EXPECT_FALSE(ieeeKnee(top1, kIeee30Threshold));
    EXPECT_FALSE(iecKnee(top1));

    // Top at slot 2 with a steep top span and a shallow one below: an IEC knee exists.
    const TestResult top2 = curve({{0.01, 10}, {0.011, 15}, {1.0, 16}});
    EXPECT_EQ(topPoint(top2), 2);
    EXPECT_FALSE(iecKnee(top2)); // only one span of two segments: no previous ratio
    const TestResult top3 = curve({{0.01, 10}, {0.011, 15}, {0.0125, 16}, {1.0, 17}});
    ASSERT_TRUE(iecKnee(top3));
}

TEST(Knees, NoPointsMeansNoKnees) {
    TestResult t;
    EXPECT_EQ(topPoint(t), -1);
    computeKneePoints(t);
    EXPECT_EQ(t.fKneeVtg30, 0);
    EXPECT_EQ(t.fKneeCur10, 0);
}

TEST(IecKnee, ThresholdMetExactlyGivesTheLowerPointAndInterpolationOtherwise) {
    // Binary-exact figures. Top span (0.25,12)-(4,17): u = 15 / (5/12) = 36.
    // Exact: (0.125,8)-(0.75,16): u = 5 / 1 = 5.
    const TestResult exact = curve({{0.125, 8}, {0.25, 12}, {0.75, 16}, {4.0, 17}});
    auto k = iecKnee(exact);
    ASSERT_TRUE(k);
    EXPECT_DOUBLE_EQ(k->volts, 8);
    EXPECT_DOUBLE_EQ(k->amps, 0.125);

    // Below: (0.125,8)-(0.625,16): u = 4 / 1 = 4, interpolated against 36.
    const TestResult below = curve({{0.125, 8}, {0.25, 12}, {0.625, 16}, {4.0, 17}});
    k = iecKnee(below);
    ASSERT_TRUE(k);
    const double prev = (3.75 / 0.25) / (5.0 / 12);
    const double f = (5 - 4.0) / (prev - 4.0);
    EXPECT_NEAR(k->volts, 8 + 4 * f, 1e-12);
    EXPECT_NEAR(k->amps, 0.125 + 0.125 * f, 1e-12);
}

TEST(Knees, ComputedOnlyWhileStillZero) {
    TestResult t = curve({{0.01, 10}, {0.02, 20}, {0.2, 30}});
    t.fKneeVtg45 = 99;
    computeKneePoints(t);
    EXPECT_EQ(t.fKneeVtg45, 99); // kept: one of the pair was set
    EXPECT_EQ(t.fKneeCur45, 0);
    EXPECT_GT(t.fKneeVtg30, 0);
}

// Equal voltages: the slope ratio's divisor is 0. Every case must end with finite knees or
// none, never NaN or infinity.
TEST(Knees, EqualVoltagesNeverMakeAnUndefinedKnee) {
    const std::vector<std::vector<Pt>> cases = {
        {{0.01, 10}, {0.02, 20}, {0.2, 20}},             // flat top: vertical span
        {{0.01, 10}, {0.02, 20}, {0.02, 20}, {0.2, 30}}, // a repeated point
        {{0.01, 10}, {0.02, 20}, {0.01, 20}},            // current falls at equal voltage
        {{0.01, 10}, {0.01, 10}, {0.01, 10}},            // all the same point
        {{0.01, 10}, {0.011, 20}, {0.5, 20}, {1.0, 20}}, // several vertical spans
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        TestResult t = curve(cases[c]);
        computeKneePoints(t);
        for (double v :
             {t.fKneeVtg30, t.fKneeCur30, t.fKneeVtg45, t.fKneeCur45, t.fKneeVtg10, t.fKneeCur10})
            EXPECT_TRUE(std::isfinite(v)) << "case " << c;
    }
}

TEST(Knees, AVerticalTopSpanPutsTheKneeAtTheMiddleOfTheSpanBelow) {
    // (0.015,20)-(0.2,20) is vertical; below it (0.01,10)-(0.015,20) has u = 0.5 < 1.81.
    const TestResult t = curve({{0.01, 10}, {0.015, 20}, {0.2, 20}});
    const auto k = ieeeKnee(t, kIeee30Threshold);
    ASSERT_TRUE(k);
    EXPECT_DOUBLE_EQ(k->volts, 15);
    EXPECT_DOUBLE_EQ(k->amps, 0.0125);
}

TEST(Knees, ARepeatedPointIsSteppedOver) {
    const TestResult withRepeat = curve({{0.01, 10}, {0.02, 20}, {0.2, 30}, {0.2, 30}});
    const auto k = ieeeKnee(withRepeat, kIeee45Threshold);
    ASSERT_TRUE(k);
    EXPECT_DOUBLE_EQ(k->volts, 15);
}

TEST(Knees, FallingCurrentAtEqualVoltageGivesNoKnee) {
    const TestResult t = curve({{0.01, 10}, {0.02, 20}, {0.01, 20}});
    EXPECT_FALSE(ieeeKnee(t, kIeee30Threshold));
}

TEST(GraphGrid, InterpolatesFromZeroBelowTheLowestPoint) {
    TestResult t = curve({{0.03, 3}, {1.0, 50}});
    const int n = computeGraphGrid(t);
    EXPECT_EQ(n, 11); // 0.01 .. 1
    EXPECT_DOUBLE_EQ(t.graphPoints[0].gpAmps, 0.01);
    EXPECT_NEAR(t.graphPoints[0].gpVolts, 1.0, 1e-12);
    EXPECT_NEAR(t.graphPoints[1].gpVolts, 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(t.graphPoints[10].gpAmps, 1.0); // exact hit takes the point
    EXPECT_DOUBLE_EQ(t.graphPoints[10].gpVolts, 50.0);
}

TEST(GraphGrid, SkipsGridCurrentsAboveTheCurveAndLeavesTheTail) {
    TestResult t = curve({{0.01, 5}, {0.5, 100}}, 20); // zeros below, slots 20..21
    for (auto& g : t.graphPoints)
        g = {7, 8, 9};
    const int n = computeGraphGrid(t);
    EXPECT_EQ(n, 9); // 0.01 .. 0.5
    EXPECT_DOUBLE_EQ(t.graphPoints[8].gpAmps, 0.5);
    EXPECT_DOUBLE_EQ(t.graphPoints[0].gpVolts, 5);
    for (int i = 9; i < kGraphPointCount; ++i) {
        EXPECT_EQ(t.graphPoints[i].gpAmps, 7) << i;
        EXPECT_EQ(t.graphPoints[i].gpVolts, 8) << i;
    }
    for (const auto& g : t.graphPoints)
        EXPECT_EQ(g.gpAux, 9);
}

TEST(GraphGrid, LooksOnlyAtTheFirst32Slots) {
    TestResult t;
    t.dpAmps[40] = 1;
    t.dpVolts[40] = 10;
    EXPECT_EQ(computeGraphGrid(t), 0);
}

} // namespace
} // namespace lumo
