#pragma once
// A core's excitation curve as powers of the voltage, I = a V^p + b V^q + c V^2q: the ankle's
// gentle rise (p near 1) and saturation's steep one (q well above 1), with the third term for a
// core that saturates ever faster. Fitted to measured points by least squares in relative
// current, it averages the scatter of many points where a curve through each point follows
// every count of jitter; the knees by the standards' definitions are then read off it. A fit is
// only offered where it passes within every point's resolution, so a curve of another shape is
// never forced into this one.

#include <optional>
#include <span>

namespace lumo {

struct PowerSumFit {
    double a, p, b, q, c; // volts in units of `scale`; c may be 0
    double scale;

    double amps(double volts) const;
    // d ln I / d ln V at `volts`; it rises with the voltage.
    double logSlope(double volts) const;
    // The voltage between `low` and `high` where d ln V / d ln I equals `slope` (the tangent's
    // slope on log-log axes), or where 10 % more voltage needs 50 % more current; nullopt
    // where the fit does not reach it there.
    std::optional<double> tangentVolts(double slope, double low, double high) const;
    std::optional<double> iecVolts(double low, double high) const;
};

// The fit to points (volts, amps) whose currents are known to within `tolerance` (relative, per
// point): nullopt when fewer than six points are given, or when the best fit misses any point by
// more than its tolerance.
std::optional<PowerSumFit> fitPowerSum(std::span<const double> volts, std::span<const double> amps,
                                       std::span<const double> tolerance);

} // namespace lumo
