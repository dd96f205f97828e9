/*
 * Measures how far a test has moved from its baseline, in excitation voltage and in ratio, and
 * grades the result against limits. compareTests leads: voltsChange reads both curves at the
 * baseline's knee current and falls back on medianVoltsChange over the shared range, and levelOf
 * grades each figure. A figure that can't be had stays nullopt and raises no level. Curves must be
 * in rising order of current, with currents and voltages above zero for the logarithms.
 */
#include "library/CurveChange.h"

#include "core/CFormat.h"

#include <algorithm>
#include <cmath>

namespace lumo {

// Interpolates on log-log scales and never extrapolates. Between 0.01 A, 100 V and 1 A, 400 V, a
// current of 0.1 A lies halfway (t = 0.5) and gives 200 V, where a straight line would give about
// 127 V.
std::optional<double> voltsAtCurrent(const std::vector<CurvePoint>& curve, double amps) {
    if (curve.empty() || !(amps > 0)) return std::nullopt;
    if (amps < curve.front().amps || amps > curve.back().amps) return std::nullopt;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const CurvePoint& hi = curve[i];
        if (hi.amps == amps) return hi.volts;
        if (hi.amps < amps) continue;
        const CurvePoint& lo = curve[i - 1]; // i > 0: amps >= the first point's current
        const double t =
            (std::log(amps) - std::log(lo.amps)) / (std::log(hi.amps) - std::log(lo.amps));
        return std::exp(std::log(lo.volts) + t * (std::log(hi.volts) - std::log(lo.volts)));
    }
    return std::nullopt;
}

// Voltage need not rise along the curve, so each segment is tried in turn and the crossing at the
// lowest current wins.
std::optional<double> ampsAtVolts(const std::vector<CurvePoint>& curve, double volts) {
    if (!(volts > 0)) return std::nullopt;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const CurvePoint& hi = curve[i];
        if (hi.volts == volts) return hi.amps;
        if (i == 0) continue;
        const CurvePoint& lo = curve[i - 1];
        // The bounds are strict: measured points were answered above, and a flat segment is
        // skipped, which would otherwise divide by zero.
        if (!(std::min(lo.volts, hi.volts) < volts && volts < std::max(lo.volts, hi.volts)))
            continue;
        const double t =
            (std::log(volts) - std::log(lo.volts)) / (std::log(hi.volts) - std::log(lo.volts));
        return std::exp(std::log(lo.amps) + t * (std::log(hi.amps) - std::log(lo.amps)));
    }
    return std::nullopt;
}

std::optional<double> percentChange(double value, double reference) {
    // Zero on either side means there is no figure, not a change of -100 %.
    if (reference == 0 || value == 0) return std::nullopt;
    return (value / reference - 1.0) * 100.0;
}

const char* changeLevelText(ChangeLevel level) {
    switch (level) {
    case ChangeLevel::Watch:
        return "watch";
    case ChangeLevel::Investigate:
        return "investigate";
    case ChangeLevel::None:
        break;
    }
    return "";
}

std::optional<VoltsChange> medianVoltsChange(const std::vector<CurvePoint>& curve,
                                             const std::vector<CurvePoint>& baseline) {
    if (curve.empty() || baseline.empty()) return std::nullopt;
    const double from = std::max(curve.front().amps, baseline.front().amps);
    const double to = std::min(curve.back().amps, baseline.back().amps);
    // Curves that share no range, or touch at a single current, give no result.
    if (!(from < to)) return std::nullopt;
    // Every current either curve measured inside the shared range: a sweep with few points
    // weighs no less than one with many.
    std::vector<double> currents;
    for (const auto* c : {&curve, &baseline})
        for (const CurvePoint& p : *c)
            if (p.amps >= from && p.amps <= to) currents.push_back(p.amps);
    std::sort(currents.begin(), currents.end());
    // unique drops neighbours only, hence the sort before it. A current measured in both sweeps
    // counts once.
    currents.erase(std::unique(currents.begin(), currents.end()), currents.end());
    std::vector<double> changes;
    for (const double amps : currents) {
        const auto now = voltsAtCurrent(curve, amps);
        const auto then = voltsAtCurrent(baseline, amps);
        if (now && then) changes.push_back((*now / *then - 1.0) * 100.0);
    }
    if (changes.empty()) return std::nullopt;
    std::sort(changes.begin(), changes.end());
    const std::size_t n = changes.size();
    // Changes of -6, -5, -4 and +1 give -4.5: one stray point hardly moves the median.
    const double median = n % 2 ? changes[n / 2] : (changes[n / 2 - 1] + changes[n / 2]) / 2;
    return VoltsChange{median, false, from, to, static_cast<int>(n)};
}

std::optional<VoltsChange> voltsChange(const IndexedTest& test, const IndexedTest& baseline,
                                       int baselineKneeType) {
    // Both curves are read at the baseline's knee current: 400 V then and 380 V now make -5 %.
    const KneeOfMethod knee = kneeOfMethod(baseline, baselineKneeType);
    if (knee.amps > 0) {
        const auto now = voltsAtCurrent(test.curve, knee.amps);
        const auto then = voltsAtCurrent(baseline.curve, knee.amps);
        if (now && then)
            if (const auto p = percentChange(*now, *then))
                return VoltsChange{*p, true, knee.amps, knee.amps, 1};
    }
    // No knee to read at (the sweep stopped below it, or this one stopped short of it): a
    // sunken curve shows at every current both sweeps reached.
    return medianVoltsChange(test.curve, baseline.curve);
}

std::string voltsChangeText(const std::optional<VoltsChange>& c) {
    if (!c) return "n/a";
    if (c->atKneeCurrent) return cformat("%+.2f %% at %.4f A", c->percent, c->fromAmps);
    return cformat("%+.2f %% over %.4f-%.4f A (median of %d currents)", c->percent, c->fromAmps,
                   c->toAmps, c->currents);
}

std::string nameplateText(const IndexedTest& test) {
    // An empty text is how callers learn that there is no usable nameplate.
    if (test.nameplateNum <= 0 || !(test.nameplateDen > 0)) return {};
    return cformat("%d/%g", test.nameplateNum, test.nameplateDen);
}

namespace {

ChangeLevel levelOf(const std::optional<double>& percent, double limit) {
    if (!percent) return ChangeLevel::None;
    const double size = std::fabs(*percent);
    // Both limits are exclusive and the sign is ignored. With a limit of 5, a change of -5 is
    // Watch, 5.1 is Investigate and 2.5 is still None.
    if (size > limit) return ChangeLevel::Investigate;
    if (size > limit / 2) return ChangeLevel::Watch;
    return ChangeLevel::None;
}

} // namespace

TestChange compareTests(const IndexedTest& test, const IndexedTest& baseline, int baselineKneeType,
                        const ChangeLimits& limits) {
    TestChange c;
    c.volts = voltsChange(test, baseline, baselineKneeType);
    const std::string now = nameplateText(test), then = nameplateText(baseline);
    // Another nameplate explains another ratio: 600/5 to 1200/5 would read as +100 %, so ratio
    // stays empty and the voltage alone sets the level. If either nameplate is missing, the ratios
    // are still compared.
    if (!now.empty() && !then.empty() && now != then)
        c.nameplateChange = "nameplate " + then + " \u2192 " + now;
    else
        c.ratio = percentChange(test.ratio, baseline.ratio);
    // The worse of the two levels wins, which needs ChangeLevel's values declared in rising order
    // of severity.
    c.level = std::max(
        levelOf(c.volts ? std::optional(c.volts->percent) : std::nullopt, limits.voltsPercent),
        levelOf(c.ratio, limits.ratioPercent));
    return c;
}

} // namespace lumo
