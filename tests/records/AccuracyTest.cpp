// A CT's errors at its currents and burden from the record's curve: hand-worked cases of every
// formula (Rct at 75 deg C, the vector e.m.f., a linear core's errors, the effective ALF and
// the largest burden), a synthetic core whose exciting current and angle are known exactly
// (the range holds the exact errors and is no wider than the loss angle makes it), device-shaped
// curves, and the class limits judging each point.
#include "records/Accuracy.h"
#include "records/AccuracyText.h"
#include "records/Burden.h"
#include "records/RctReference.h"

#include "tests/support/ExcitationModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace lumo {
namespace {

constexpr double kMinutes = 180 / std::numbers::pi * 60;

// A test whose curve is the points given (amps, volts), ascending.
TestResult curveTest(const std::vector<double>& amps, const std::vector<double>& volts) {
    TestResult t;
    for (std::size_t i = 0; i < amps.size(); ++i) {
        t.dpAmps[i] = amps[i];
        t.dpVolts[i] = volts[i];
    }
    return t;
}

// I = a V^k at voltages from `low` in steps of 15 %, and at `high`: log-log interpolation reads
// it exactly.
TestResult powerLawTest(double a, double k, double low, double high) {
    std::vector<double> amps, volts;
    for (double v = low; v < high / 1.05 && amps.size() < 63; v *= 1.15) {
        volts.push_back(v);
        amps.push_back(a * std::pow(v, k));
    }
    volts.push_back(high);
    amps.push_back(a * std::pow(high, k));
    return curveTest(amps, volts);
}

CtRating ratingOf(const char* cls) {
    CtRating r;
    r.ctClass = *parseCtClass(cls).ctClass;
    return r;
}

// A one-test record on tap X1-X5 with that nameplate and measured ratio.
luTest recordOf(const TestResult& curve, int primary, double secondary, double measuredRatio) {
    luTest record;
    record.numtests = 1;
    TestResult& t = record.tests[0];
    t = curve;
    t.nNamePlateNum = primary;
    t.fNamePlateDen = secondary;
    t.fTestRatio = measuredRatio;
    t.nTapConnection = 4; // X1-X5
    return record;
}

TEST(Accuracy, HandWorkedFormulas) {
    CtRating cu = ratingOf("C400");
    cu.rctTempC = 20;
    CtRating al = cu;
    al.conductor = Conductor::Aluminium;
    CtRating at75 = cu;
    at75.rctTempC = 75;
    const CtRating none = ratingOf("C400");
    const struct {
        const char* what;
        double got, want;
    } cases[] = {
        // 0.300 x (234.5 + 75) / (234.5 + 20) and 0.300 x (225 + 75) / (225 + 20).
        {"Rct copper 20 deg C", rctAtReference(0.300, cu).ohms, 0.364833005893910},
        {"Rct aluminium 20 deg C", rctAtReference(0.300, al).ohms, 0.367346938775510},
        {"Rct at 75 deg C already", rctAtReference(0.300, at75).ohms, 0.300},
        {"Rct without a temperature", rctAtReference(0.300, none).ohms, 0.300},
        // 5P20 15VA, Rct 0.30: 100 x |0.30 + 0.48 + j0.36|.
        {"vector e.m.f. at pf 0.8", vectorEmf(100, 0.30, 0.6, 0.8), 85.9069263796581},
        {"vector e.m.f. resistive", vectorEmf(100, 0.30, 0.6, 1.0), 90.0},
        {"vector e.m.f. inductive", vectorEmf(10, 0.0, 3.0, 0.0), 30.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-12) << c.what;

    EXPECT_EQ(rctReferenceText(rctAtReference(0.300, cu)),
              "Rct 0.300 \u03a9 at 20 \u00b0C = 0.365 \u03a9 at 75 \u00b0C");
    EXPECT_EQ(rctReferenceText(rctAtReference(0.300, none)),
              "Rct 0.300 \u03a9 as measured (no winding temperature)");
}

// Ie = 0.01 E; 5 A into 1 ohm: E = 5 V, Ie = 50 mA. All magnetising (pf 0): Ip / N = 5 - j0.05,
// ratio error 5 / 5.00025 - 1, phase atan(0.01) = 34.376 min. All loss (pf 1): Ip / N = 5.05,
// ratio error -0.990 %, no phase. Half way (pf 0.5): -0.501 %, 29.623 min.
TEST(Accuracy, ALinearCoreByHand) {
    const TestResult t = curveTest({0.01, 0.1, 1}, {1, 10, 100});
    const AccuracyPoint range = accuracyAt(t, 5, {1, 0}, 100, 100, std::nullopt);
    EXPECT_DOUBLE_EQ(range.e, 5);
    ASSERT_TRUE(range.ie);
    EXPECT_NEAR(*range.ie, 0.05, 1e-15);
    EXPECT_FALSE(range.ieUpperBound);
    ASSERT_TRUE(range.ratioError && range.phase);
    EXPECT_NEAR(range.ratioError->min, -0.990099009900991, 1e-12);
    EXPECT_NEAR(range.ratioError->max, -0.004999625031255, 1e-12);
    EXPECT_NEAR(range.phase->min, 0, 1e-12);
    EXPECT_NEAR(range.phase->max, 34.3763218610092, 1e-9);
    EXPECT_NEAR(*range.composite, 1.0, 1e-12);

    const AccuracyPoint half = accuracyAt(t, 5, {1, 0}, 100, 100, 0.5);
    EXPECT_NEAR(half.ratioError->min, -0.501206539928845, 1e-12);
    EXPECT_EQ(half.ratioError->min, half.ratioError->max);
    EXPECT_NEAR(half.phase->min, 29.6229089344137, 1e-9);

    // A turns ratio 0.2 % high lowers the secondary current by as much, whatever the core.
    const AccuracyPoint turns = accuracyAt(t, 5, {1, 0}, 100.2, 100, 1.0);
    EXPECT_NEAR(turns.ratioError->min, (100 * 5 / (100.2 * 5.05) - 1) * 100, 1e-12);

    // Below the lowest point Ie is at most that point's current: the range takes 0 to it.
    const AccuracyPoint low = accuracyAt(t, 0.5, {1, 0}, 100, 100, 1.0);
    EXPECT_TRUE(low.ieUpperBound);
    EXPECT_NEAR(low.ratioError->max, 0, 1e-12);
    EXPECT_NEAR(low.ratioError->min, (0.5 / 0.51 - 1) * 100, 1e-12);
    // Above the highest it is not read at all.
    const AccuracyPoint high = accuracyAt(t, 200, {1, 0}, 100, 100, std::nullopt);
    EXPECT_TRUE(high.beyondCurve);
    EXPECT_FALSE(high.ie || high.ratioError || high.phase);
    EXPECT_EQ(accuracyRow(high)[4], "beyond the measured curve");
}

// A core whose exciting current is a V^k at a known exciting pf: at every current and burden
// the range holds the exact errors, its ends are the extremes of the exact errors over the
// exciting pf from 0 to 1 (no wider), and at the core's own pf it is the exact figure.
TEST(Accuracy, RangeHoldsTheExactErrorsOfASyntheticCoreAndNoMore) {
    const double a = 2e-4, k = 1.35, corePf = 0.35;
    const TestResult t = powerLawTest(a, k, 0.5, 400);
    const double n = 120.3, kn = 120, rct = 0.3;
    const auto exact = [&](double is, std::complex<double> z, double pf) {
        const double e = is * std::abs(z);
        const std::complex<double> ie = std::polar(a * std::pow(e, k), std::arg(z) - std::acos(pf));
        const std::complex<double> ip = n * (is + ie);
        return std::pair{(kn * is - std::abs(ip)) / std::abs(ip) * 100, -std::arg(ip) * kMinutes};
    };
    const BurdenImpedance burdens[] = {
        {1.0, 1.0, {}}, {2.0, 0.5, {}}, {0.6, 0.8, {}}, {4, 0.1, {}}};
    int onCurve = 0;
    for (const BurdenImpedance& b : burdens)
        for (const double is : {0.05, 0.25, 1.0, 5.0, 6.0, 10.0, 100.0}) {
            SCOPED_TRACE(::testing::Message()
                         << b.ohms << " ohm at pf " << b.pf << ", " << is << " A");
            const std::complex<double> z = rct + b.z();
            const AccuracyPoint p = accuracyAt(t, is, z, n, kn, std::nullopt);
            const double e = is * std::abs(z);
            ASSERT_EQ(p.beyondCurve, e > 400);
            if (p.beyondCurve || e < 0.5) continue;
            ++onCurve;
            const auto [ratio, phase] = exact(is, z, corePf);
            EXPECT_LE(p.ratioError->min, ratio + 1e-9);
            EXPECT_GE(p.ratioError->max, ratio - 1e-9);
            EXPECT_LE(p.phase->min, phase + 1e-9);
            EXPECT_GE(p.phase->max, phase - 1e-9);
            double lo = 1e9, hi = -1e9, plo = 1e9, phi = -1e9;
            for (int s = 0; s <= 4000; ++s) {
                const auto [r, ph] = exact(is, z, s / 4000.0);
                lo = std::min(lo, r), hi = std::max(hi, r);
                plo = std::min(plo, ph), phi = std::max(phi, ph);
            }
            const double ratioScale = std::max(1e-6, hi - lo),
                         phaseScale = std::max(1e-6, phi - plo);
            EXPECT_NEAR(p.ratioError->min, lo, 1e-6 * ratioScale);
            EXPECT_NEAR(p.ratioError->max, hi, 1e-6 * ratioScale);
            EXPECT_NEAR(p.phase->min, plo, 1e-6 * phaseScale);
            EXPECT_NEAR(p.phase->max, phi, 1e-6 * phaseScale);

            const AccuracyPoint at = accuracyAt(t, is, z, n, kn, corePf);
            EXPECT_NEAR(at.ratioError->min, ratio, 1e-9);
            EXPECT_NEAR(at.phase->min, phase, 1e-7);
        }
    EXPECT_GE(onCurve, 20);
}

// Curves as the device records them (15 % steps, an ankle, 0.1 mA counts, noise): the range
// read from the measured points holds the errors of the core they were measured on, to within
// what the counts and the noise move the exciting current.
TEST(Accuracy, DeviceCurvesHoldTheirCoresErrors) {
    const double corePf = 0.4, n = 240, kn = 240, isn = 5;
    int checked = 0;
    unsigned seed = 7;
    for (const test::DeviceCurve& c : test::deviceCurves()) {
        SCOPED_TRACE(c.model.name);
        const test::Measurement m = test::deviceMeasure(c, seed++);
        const TestResult t = curveTest(m.amps, m.volts);
        const std::complex<double> z = 0.4 + BurdenImpedance{1.0, 0.8, {}}.z();
        for (const double is : {0.2 * isn, isn, 20 * isn}) {
            const AccuracyPoint p = accuracyAt(t, is, z, n, kn, std::nullopt);
            if (p.beyondCurve) continue;
            ASSERT_TRUE(p.ratioError);
            const double e = is * std::abs(z);
            const double ie = c.amps(e);
            const std::complex<double> i1 = is + std::polar(ie, std::arg(z) - std::acos(corePf));
            const double ratio = (kn * is / (n * std::abs(i1)) - 1) * 100;
            const double phase = -std::arg(i1) * kMinutes;
            // The counts (0.1 mA) and 0.5 % noise, and the interpolation across a 15 % step.
            const double slackAmps = 0.03 * ie + 2e-4;
            EXPECT_LE(p.ratioError->min, ratio + slackAmps / is * 100);
            EXPECT_GE(p.ratioError->max, ratio - slackAmps / is * 100);
            EXPECT_LE(p.phase->min, phase + slackAmps / is * kMinutes);
            EXPECT_GE(p.phase->max, phase - slackAmps / is * kMinutes);
            ++checked;
        }
    }
    EXPECT_GE(checked, 100);
}

TEST(Accuracy, EveryClassHasItsCurrentsAndLimits) {
    const struct {
        const char* cls;
        std::vector<double> percents;
        double percent;
        std::string limit;
    } cases[] = {
        {"C400", {1, 5, 20, 100, 120, 200, 2000}, 2000, "\u00b110 %"},
        {"C400", {1, 5, 20, 100, 120, 200, 2000}, 20, ""},
        {"5P20 15VA", {1, 5, 20, 100, 120, 200, 2000}, 100, "\u00b11 %, \u00b160 min"},
        {"5P20 15VA", {1, 5, 20, 100, 120, 200, 2000}, 2000, "composite 5 %"},
        {"10P10 30VA", {1, 5, 20, 100, 120, 200, 1000}, 100, "\u00b13 %"},
        {"0.3B0.5", {1, 5, 10, 20, 100, 120, 200}, 100, "TCF \u00b10.3 %"},
        {"0.3B0.5", {1, 5, 10, 20, 100, 120, 200}, 10, "TCF \u00b10.6 %"},
        {"PX Ek=400 Ie=0.05", {1, 5, 20, 100, 120, 200}, 100, ""},
        {"0.1 5VA", {1, 5, 20, 100, 120, 200}, 5, "\u00b10.4 %, \u00b115 min"},
        {"0.2 5VA", {1, 5, 20, 100, 120, 200}, 20, "\u00b10.35 %, \u00b115 min"},
        {"0.2 5VA", {1, 5, 20, 100, 120, 200}, 1, ""},
        {"0.2S 5VA", {1, 5, 20, 100, 120, 200}, 1, "\u00b10.75 %, \u00b130 min"},
        {"0.5S 5VA", {1, 5, 20, 100, 120, 200}, 120, "\u00b10.5 %, \u00b130 min"},
        {"0.5 5VA", {1, 5, 20, 100, 120, 200}, 100, "\u00b10.5 %, \u00b130 min"},
        {"1 5VA", {1, 5, 20, 100, 120, 200}, 5, "\u00b13 %, \u00b1180 min"},
        {"3 5VA", {1, 5, 20, 50, 100, 120, 200}, 50, "\u00b13 %"},
        {"5 5VA", {1, 5, 20, 50, 100, 120, 200}, 120, "\u00b15 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " at " + std::to_string(c.percent));
        const CtClass cls = *parseCtClass(c.cls).ctClass;
        EXPECT_EQ(accuracyPercents(cls), c.percents);
        EXPECT_EQ(pointLimit(cls, c.percent).text(), c.limit);
    }
    // The metering parallelogram: ratio error and phase / 26 - ratio error within the class.
    const PointLimit tcf = pointLimit(*parseCtClass("0.3B0.5").ctClass, 100);
    EXPECT_TRUE(tcf.holds(-0.3, 0));
    EXPECT_TRUE(tcf.holds(-0.3, 0.0));
    EXPECT_FALSE(tcf.holds(-0.31, 0));
    EXPECT_TRUE(tcf.holds(0, 7.8));
    EXPECT_FALSE(tcf.holds(0, 8.0));
    EXPECT_TRUE(tcf.holds(0.3, 15.6));
}

// A 0.3B0.5 metering CT, 500/5, Rct 0: B-0.5 is 0.5 ohm at pf 0.9, so rated current makes
// E = 2.5 V. A linear core with Ie / Is = 0.25 % meets the class when its exciting current is
// all loss and misses it when it is all magnetising (8.6 min / 26 > 0.3 %): INCONCLUSIVE.
// With 5 % it misses the class at every pf: FAIL.
TEST(Accuracy, APointOutsideItsLimitFailsOneThatStraddlesItIsInconclusive) {
    const struct {
        double c;
        CheckResult at100;
        const char* reason;
    } cases[] = {
        {0.005, CheckResult::Inconclusive, "depends on the core's loss angle"},
        {0.1, CheckResult::Fail, "outside the limit"},
        {0.0005, CheckResult::Pass, "within the limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        const luTest record = recordOf(powerLawTest(c.c, 1, 0.01, 100), 500, 5, 100);
        CtRating rating = ratingOf("0.3B0.5");
        rating.rctOhms["X1-X5"] = 0;
        const AccuracyReport r = computeAccuracy(record, rating, {});
        ASSERT_EQ(r.taps.size(), 1u);
        const TapAccuracy& tap = r.taps[0];
        EXPECT_EQ(tap.burdenSource, BurdenSource::Rated);
        EXPECT_DOUBLE_EQ(tap.burden.ohms, 0.5);
        EXPECT_DOUBLE_EQ(tap.burden.pf, 0.9);
        const AccuracyPoint& p = tap.points[4];
        ASSERT_EQ(p.percent, 100);
        EXPECT_DOUBLE_EQ(p.e, 2.5);
        EXPECT_DOUBLE_EQ(p.ip, 500);
        EXPECT_EQ(p.result, c.at100);
        EXPECT_EQ(p.reason, c.reason);
        EXPECT_EQ(accuracyRow(p)[7], c.at100 == CheckResult::Inconclusive
                                         ? std::string("INCONCLUSIVE (") + c.reason + ")"
                                         : checkResultText(c.at100));
        // No limit at 1 %: nothing to judge.
        EXPECT_EQ(tap.points[0].result, CheckResult::NotApplicable);
    }
}

// 5P20 15VA on 500/5 with Rct 0.30 ohm (no temperature), a linear core up to 10 A at 2000 V.
TEST(Accuracy, WhereItIsInstalled) {
    const luTest record = recordOf(powerLawTest(0.005, 1, 1, 2000), 500, 5, 100);
    CtRating rating = ratingOf("5P20 15VA");
    rating.rctOhms["X1-X5"] = 0.30;

    // At the rated burden the effective ALF is the rated one.
    const AccuracyReport rated = computeAccuracy(record, rating, {});
    ASSERT_EQ(rated.taps.size(), 1u);
    EXPECT_NEAR(*rated.taps[0].effectiveAlf, 20, 1e-12);
    EXPECT_NEAR(rated.taps[0].burden.ohms, 0.6, 1e-12);

    // 5 ohm resistive: ALF' = 20 x |0.30 + 0.48 + j0.36| / 5.30.
    AccuracyOptions o;
    std::string error;
    o.burden = parseBurden("5", error);
    const AccuracyReport at5 = computeAccuracy(record, rating, o);
    const TapAccuracy& tap = at5.taps[0];
    EXPECT_EQ(tap.burdenSource, BurdenSource::Given);
    EXPECT_NEAR(*tap.effectiveAlf, 3.241770806779552, 1e-9);
    // E* where Ie = 5 % of 20 x 5 A = 5 A: 1000 V; Zmax = 1000 / 100 - 0.30 = 9.70 ohm.
    ASSERT_TRUE(tap.eStar && tap.zMax && tap.cClassVolts);
    EXPECT_NEAR(*tap.eStar, 1000, 1e-6);
    EXPECT_NEAR(*tap.zMax, 9.70, 1e-9);
    // Ie = 10 % of 20 x 5 A = 10 A at 2000 V: C-class equivalent 2000 - 100 x 0.30 = 1970 V.
    EXPECT_NEAR(*tap.cClassVolts, 1970, 1e-6);

    // The record's measured burden is the default where the test ran the burden test.
    luTest measured = record;
    measured.tests[0].uTestType |= kTestBurden;
    measured.X400fBurdenZ = 1.2;
    measured.X400fBurdenCosPhi = 0.9;
    const TapAccuracy& m = computeAccuracy(measured, rating, {}).taps[0];
    EXPECT_EQ(m.burdenSource, BurdenSource::Measured);
    EXPECT_DOUBLE_EQ(m.burden.ohms, 1.2);
    EXPECT_DOUBLE_EQ(m.burden.pf, 0.9);

    // A curve that stops short of 10 A gives no C-class equivalent; PX names no burden.
    const luTest shortCurve = recordOf(powerLawTest(0.005, 1, 1, 1500), 500, 5, 100);
    EXPECT_FALSE(computeAccuracy(shortCurve, rating, {}).taps[0].cClassVolts);
    const TapAccuracy& px = computeAccuracy(record, ratingOf("PX Ek=400 Ie=0.05"), {}).taps[0];
    EXPECT_NE(px.problem.find("names no rated burden"), std::string::npos);
    EXPECT_TRUE(px.points.empty());
}

// The device's own table beside the range for its burden, on the linear core by hand (Ie =
// 0.01 E, 25 VA at pf 1 on 5 A is 1 ohm): at 100 % and at 200 % the ratio error lies from
// -0.990 to -0.005 % and the phase from 0 to +34.4 min, so -0.50 % and 30.0 min agree, +0.10 %
// and 40.0 min do not. The tap's own burden of 1 ohm is that burden: its points carry them.
TEST(Accuracy, TheDevicesTableStandsBesideTheRangeForItsBurden) {
    luTest record = recordOf(curveTest({0.01, 0.1, 1}, {1, 10, 100}), 500, 5, 100);
    record.tests[0].szBurdenTable = "#01 VA/COS  100%  200%\r\n"
                                    "#02 25/1.0 -0.50  0.10\r\n"
                                    "PHASE ERROR TABLE\r\n"
                                    "#01 VA/COS  100%  200%\r\n"
                                    "#02 25/1.0  30.0* 40.0\r\n";
    AccuracyOptions o;
    std::string error;
    o.burden = parseBurden("1", error);
    const AccuracyReport r = computeAccuracy(record, ratingOf("C400"), o);
    const TapAccuracy& tap = r.taps.at(0);
    ASSERT_EQ(tap.device.size(), 1u);
    const DeviceBurdenComparison& c = tap.device[0];
    EXPECT_DOUBLE_EQ(c.burden.ohms, 1.0);
    EXPECT_TRUE(c.pfGiven);
    EXPECT_TRUE(c.inUse);
    ASSERT_EQ(c.points.size(), 2u);
    for (const DevicePoint& d : c.points) {
        SCOPED_TRACE(d.percent);
        ASSERT_TRUE(d.computed.ratioError && d.computed.phase);
        EXPECT_NEAR(d.computed.ratioError->min, -0.990099, 1e-6);
        EXPECT_NEAR(d.computed.phase->max, 34.3763, 1e-4);
    }
    EXPECT_FALSE(*c.points[0].ratioOutside);
    EXPECT_FALSE(*c.points[0].phaseOutside);
    EXPECT_TRUE(*c.points[1].ratioOutside);
    EXPECT_TRUE(*c.points[1].phaseOutside);
    EXPECT_EQ(accuracyDeviceRow(c.points[0])[6], "-0.500 / +30.00*");
    EXPECT_EQ(accuracyDeviceRow(c.points[0])[7], "inside");
    EXPECT_EQ(accuracyDeviceRow(c.points[1])[7], "outside: ratio and phase");
    // The tap's table at 100 % and 200 % carries the device's figures; at 120 % there are none.
    for (const AccuracyPoint& p : tap.points) {
        const DevicePoint* d = devicePointFor(tap, p);
        EXPECT_EQ(d != nullptr, p.percent == 100 || p.percent == 200) << p.percent;
    }
    // At the class's rated burden (4 ohms at pf 0.5) the device's 1 ohm is another burden.
    EXPECT_FALSE(computeAccuracy(record, ratingOf("C400"), {}).taps.at(0).device.at(0).inUse);
}

// A tap's heading; a test without a tap name is worded as on the Assessment page, never "?".
TEST(Accuracy, TapHeadings) {
    TapAccuracy tap;
    tap.test = 2;
    tap.primary = 600;
    tap.secondary = 5;
    EXPECT_EQ(accuracyTapHeading(tap), "Test 2: no tap name (600/5)");
    tap.tap = "X1-X5";
    EXPECT_EQ(accuracyTapHeading(tap), "Test 2: X1-X5 (600/5)");
}

TEST(Burden, ReadsEveryFormAndRefusesTheRest) {
    const struct {
        const char* text;
        BurdenRequest::Unit unit;
        double value, pf;
    } cases[] = {
        {"15VA@0.8", BurdenRequest::Unit::VoltAmperes, 15, 0.8},
        {"15 va", BurdenRequest::Unit::VoltAmperes, 15, 0.8},
        {"2.5VA", BurdenRequest::Unit::VoltAmperes, 2.5, 1.0},
        {"B-1.8", BurdenRequest::Unit::Ohms, 1.8, 0.9},
        {"b4", BurdenRequest::Unit::Ohms, 4, 0.5},
        {"E-0.04", BurdenRequest::Unit::Ohms, 0.04, 1.0},
        {"0.5", BurdenRequest::Unit::Ohms, 0.5, 1.0},
        {"0.5@0.9", BurdenRequest::Unit::Ohms, 0.5, 0.9},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto b = parseBurden(c.text, error);
        ASSERT_TRUE(b) << c.text << ": " << error;
        EXPECT_EQ(b->unit, c.unit) << c.text;
        EXPECT_DOUBLE_EQ(b->value, c.value) << c.text;
        EXPECT_DOUBLE_EQ(b->pf, c.pf) << c.text;
    }
    // 15 VA at 5 A is 0.6 ohm; at 1 A, 15 ohm.
    std::string error;
    EXPECT_DOUBLE_EQ(burdenImpedance(*parseBurden("15VA", error), 5).ohms, 0.6);
    EXPECT_DOUBLE_EQ(burdenImpedance(*parseBurden("15VA", error), 1).ohms, 15);

    const struct {
        const char* text;
        const char* says;
    } refused[] = {
        {"B-3", "not an IEEE standard burden; expected"},
        {"15VA@1.5", "the power factor after @ is from 0 to 1"},
        {"lots", "expected a burden in VA"},
        {"-2", "expected a burden in VA"},
        {"", "expected a burden in VA"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(parseBurden(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << " -> " << why;
        EXPECT_EQ(why.rfind(std::string("burden \"") + c.text + "\"", 0), 0u) << why;
    }
}

} // namespace
} // namespace lumo
