/*
 * Measures how far a test has moved from a reference test. compareTests takes the knee current
 * from the reference, reads both curves at that current and turns the two voltages, and the two
 * ratios, into signed percentages. Curves must be sorted by rising current with positive values.
 */
#include "library/CurveChange.h"

#include <cmath>

namespace lumo {

std::optional<double> voltsAtCurrent(const std::vector<CurvePoint>& curve, double amps) {
    // Written as a negation so that NaN is refused too.
    if (curve.empty() || !(amps > 0)) return std::nullopt;
    if (amps < curve.front().amps || amps > curve.back().amps) return std::nullopt;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const CurvePoint& hi = curve[i];
        if (hi.amps == amps) return hi.volts;
        if (hi.amps < amps) continue;
        const CurvePoint& lo = curve[i - 1]; // i > 0: amps >= the first point's current
        // hi is the first point at or above amps, so lo.amps is strictly smaller and the divisor
        // is not 0. Between (0.1 A, 100 V) and (10 A, 400 V), 1 A gives t = 0.5 and 200 V.
        const double t =
            (std::log(amps) - std::log(lo.amps)) / (std::log(hi.amps) - std::log(lo.amps));
        return std::exp(std::log(lo.volts) + t * (std::log(hi.volts) - std::log(lo.volts)));
    }
    return std::nullopt;
}

std::optional<double> percentChange(double value, double reference) {
    if (reference == 0 || value == 0) return std::nullopt;
    return (value / reference - 1.0) * 100.0;
}

TestChange compareTests(const IndexedTest& test, const IndexedTest& first, int firstKneeType,
                        const ChangeLimits& limits) {
    TestChange c;
    const KneeOfMethod knee = kneeOfMethod(first, firstKneeType);
    if (knee.amps > 0) {
        const auto now = voltsAtCurrent(test.curve, knee.amps);
        const auto then = voltsAtCurrent(first.curve, knee.amps);
        if (now && then) c.voltsAtKneeCurrent = percentChange(*now, *then);
    }
    c.ratio = percentChange(test.ratio, first.ratio);
    // The sign does not matter, and a change exactly at its limit is not flagged. A missing figure
    // cannot raise the flag.
    c.investigate =
        (c.voltsAtKneeCurrent && std::fabs(*c.voltsAtKneeCurrent) > limits.voltsPercent) ||
        (c.ratio && std::fabs(*c.ratio) > limits.ratioPercent);
    return c;
}

} // namespace lumo
