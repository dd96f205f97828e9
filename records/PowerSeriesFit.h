#pragma once
// A core's excitation curve as a sum of powers of the voltage with positive weights,
// I = sum of c_k V^p_k over a fixed ladder of powers, from the ankle's (0.3 to 1.6) to steep
// saturation's (up to 120). Saturation of every usual kind is such a sum (an exponential, a
// flux that cannot pass a limit, one or two powers), and any such sum is a curve whose log-log
// slope d ln I / d ln V only rises with the voltage, as a core's does. Fitted by non-negative
// least squares in relative current, it averages the scatter of all the points without holding
// the curve to one shape. A fit is only offered where it passes within every point's
// resolution.

#include <optional>
#include <span>
#include <vector>

namespace lumo {

struct PowerSeriesFit {
    struct Term {
        double weight, power; // volts in units of `scale`
    };
    std::vector<Term> terms;
    double scale = 1;

    double amps(double volts) const;
    // d ln I / d ln V at `volts`; it rises with the voltage.
    double logSlope(double volts) const;
    // The voltage between `low` and `high` where d ln V / d ln I equals `slope` (the tangent's
    // slope on log-log axes), or where 10 % more voltage needs 50 % more current; nullopt
    // where the fit does not reach it there.
    std::optional<double> tangentVolts(double slope, double low, double high) const;
    std::optional<double> iecVolts(double low, double high) const;
};

// The root of a rising f between lo and hi, or nullopt when it has none there: where a fitted
// curve's log slope, or its rise over 10 % more voltage, reaches a definition.
template <class F> std::optional<double> risingRoot(F f, double lo, double hi) {
    if (!(lo < hi) || f(lo) > 0 || f(hi) < 0) return std::nullopt;
    for (int i = 0; i < 100 && hi - lo > 1e-12 * hi; ++i) {
        const double mid = (lo + hi) / 2;
        (f(mid) < 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// The fit to points (volts, amps) whose currents are known to within `tolerance` (relative, per
// point): nullopt when fewer than six points are given, or when the best fit misses any point by
// more than its tolerance.
std::optional<PowerSeriesFit> fitPowerSeries(std::span<const double> volts,
                                             std::span<const double> amps,
                                             std::span<const double> tolerance);

} // namespace lumo
