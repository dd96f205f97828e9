#include "records/StandardKnees.h"

#include "records/LogLogCurve.h"
#include "records/PowerSeriesFit.h"
#include "records/PowerSumFit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

namespace lumo {
namespace {

// What a point's figures can tell apart: whole counts of current and voltage, and the meter's
// relative scatter on the current.
struct Resolution {
    double amps, volts, relative;
};
inline constexpr Resolution kDeviceResolution{1e-4, 0.1, 0.005};
inline constexpr Resolution kExactResolution{0, 0, 0};

// The roots of a t^2 + b t + c in [0, 1], ascending.
std::vector<double> rootsInUnit(double a, double b, double c) {
    constexpr double kSlack = 1e-12;
    std::vector<double> roots;
    if (std::fabs(a) <= 1e-12 * (std::fabs(b) + std::fabs(c))) {
        if (b != 0) roots.push_back(-c / b);
    } else {
        const double disc = b * b - 4 * a * c;
        if (disc < 0) return {};
        // The stable pair: no difference of nearly equal numbers.
        const double q = -(b + std::copysign(std::sqrt(disc), b)) / 2;
        roots.push_back(q / a);
        if (q != 0) roots.push_back(c / q);
    }
    std::vector<double> inUnit;
    for (const double r : roots)
        if (r >= -kSlack && r <= 1 + kSlack) inUnit.push_back(std::clamp(r, 0.0, 1.0));
    std::sort(inUnit.begin(), inUnit.end());
    return inUnit;
}

// The points carry three or four digits, so between neighbours a tenth apart their log-log
// slope is known to about 1 %: a curve within 1 % of a definition cannot be told from it, and a
// knee is where the curve leaves it by more.
constexpr double kDefinitionTolerance = 0.01;

double chordSlope(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t from,
                  std::size_t to) {
    return (ys[to] - ys[from]) / (xs[to] - xs[from]);
}

// The points as a curve that bends one way only could have given them, to their resolution.
// A core's log-log tangent flattens as the current rises, from its ankle (steeper than 45 deg)
// through the knee into saturation; where two neighbouring chords steepen instead by no more
// than the points' counts and noise explain (a count of jitter, the meter's scatter), the
// points between them are moved onto the chord over both. This is pool-adjacent-violators on
// the chords' slopes, each pooling allowed only while every point it moves stays within its
// resolution, so a curve that already bends one way is left as it is, and a bend the
// resolution cannot explain (a real flat stretch, a range change) stays.
std::pair<std::vector<double>, std::vector<double>> withinResolution(const LogLogCurve& raw,
                                                                     const Resolution& r) {
    const std::vector<double>&xs = raw.pointsX(), &ys = raw.pointsY();
    // How far point j may lie from a line of slope s through its neighbourhood, in ln V.
    const auto tolerance = [&](std::size_t j, double s) {
        return std::log1p(r.volts / std::exp(ys[j])) +
               std::fabs(s) * (std::log1p(r.amps / std::exp(xs[j])) + r.relative);
    };
    const auto fits = [&](std::size_t from, std::size_t to) {
        const double s = chordSlope(xs, ys, from, to);
        for (std::size_t j = from + 1; j < to; ++j)
            if (std::fabs(ys[j] - (ys[from] + s * (xs[j] - xs[from]))) > tolerance(j, s))
                return false;
        return true;
    };
    std::vector<std::pair<std::size_t, std::size_t>> blocks; // chords from point to point
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
        blocks.emplace_back(k, k + 1);
        while (blocks.size() >= 2) {
            auto& low = blocks[blocks.size() - 2];
            const auto& high = blocks.back();
            if (!(chordSlope(xs, ys, high.first, high.second) >
                  chordSlope(xs, ys, low.first, low.second)) ||
                !fits(low.first, high.second))
                break;
            low.second = high.second;
            blocks.pop_back();
        }
    }
    std::vector<double> pooled(xs.size());
    for (const auto& [from, to] : blocks) {
        const double s = chordSlope(xs, ys, from, to);
        for (std::size_t j = from; j <= to; ++j)
            pooled[j] = j == from || j == to ? ys[j] : ys[from] + s * (xs[j] - xs[from]);
    }
    std::vector<double> amps(xs.size()), volts(xs.size());
    for (std::size_t j = 0; j < xs.size(); ++j) {
        amps[j] = std::exp(xs[j]);
        volts[j] = std::exp(pooled[j]);
    }
    return {amps, volts};
}

// Where a tangent knee is looked for: from the last chord clearly steeper than the definition
// (by more than the 1 % the digits tell), the ankle's top, so that a dip of the ankle below the
// definition is no knee; the knee is on the bend above it, where the curve falls through the
// definition and stays below it. The top chord alone is no new ankle (a last reading on another
// range). From the lowest point when no chord is clearly steeper.
std::size_t ankleTop(const LogLogCurve& curve, double slope) {
    const std::vector<double>&xs = curve.pointsX(), &ys = curve.pointsY();
    for (std::size_t k = curve.size() >= 3 ? curve.size() - 2 : 0; k-- > 0;)
        if (chordSlope(xs, ys, k, k + 1) >= slope * (1 + kDefinitionTolerance)) return k;
    return 0;
}

// Where the tangent's slope d(ln V)/d(ln I) falls through `slope` on the way from segment
// `from` to where it is clearly below it (1 % under): the knee is where the curve first bends
// past the definition, so a steep or noisy point above it cannot take it away, and a curve that
// runs along the definition (at 45 deg within its digits) keeps its knee where it bends away.
// The curve must be that steep where the points show it, a chord between two neighbours at or
// below the knee: the tangent at the lowest point is an estimate from the points above it, and
// a knee from it alone would stand on no measurement (the curve starts above its knee). None
// where the slope never falls through (the curve stops below its knee or starts above it).
std::optional<KneePoint> tangentKnee(const LogLogCurve& curve, double slope, std::size_t from) {
    if (curve.empty()) return std::nullopt;
    const double clearlyBelow = slope * (1 - kDefinitionTolerance);
    const std::vector<double>&xs = curve.pointsX(), &ys = curve.pointsY();
    bool measured = false, steep = false;
    std::optional<KneePoint> fall; // the last fall through `slope`
    for (std::size_t k = from; k + 1 < curve.size(); ++k) {
        measured = measured || (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]) >= clearlyBelow;
        if (!measured) continue;
        const LogLogCurve::Quadratic q = curve.segmentSlope(k);
        if (fall && q.c < clearlyBelow) return fall;
        steep = q.c >= slope;
        // The crossings of both levels in order along the segment.
        std::vector<std::pair<double, bool>> crossings; // t, whether of `slope` itself
        for (const double t : rootsInUnit(q.a, q.b, q.c - slope))
            crossings.emplace_back(t, true);
        for (const double t : rootsInUnit(q.a, q.b, q.c - clearlyBelow))
            crossings.emplace_back(t, false);
        std::sort(crossings.begin(), crossings.end());
        for (const auto& [t, ofSlope] : crossings) {
            const double change = 2 * q.a * t + q.b;
            if (ofSlope && change > 0) steep = true;
            if (ofSlope && change < 0) {
                steep = false;
                fall = KneePoint{std::exp(curve.segmentY(k, t)), std::exp(curve.segmentX(k, t))};
            }
            if (!ofSlope && change < 0 && fall) return fall;
        }
    }
    return fall && !steep ? fall : std::nullopt;
}

// The ln V at which 10 % more voltage comes to need more than 50 % more current, on the way
// from the lowest voltage to where it clearly does (1 % more in ln I), in a span where 10 % more
// voltage still lies on the curve. h(y) = ln I(1.1 V) - ln I(V) - ln 1.5 is smooth between the
// points' voltages (and those less 10 %), so each such span is scanned upwards in a few steps;
// the last step from h <= 0 to h > 0 before h passes the margin is narrowed by bisection.
// Scanning from the bottom keeps a steep top point from taking the knee away.
std::optional<KneePoint> iecKnee(const LogLogCurve& curve) {
    if (curve.empty()) return std::nullopt;
    const double tenPercent = std::log(1.1), fiftyPercent = std::log(1.5);
    const double clearlyAbove = kDefinitionTolerance * fiftyPercent;
    const double bottom = curve.lowY(), top = curve.highY() - tenPercent;
    if (!(top > bottom)) return std::nullopt;
    // Kept inside the measured voltages, which rounding could otherwise leave by a hair.
    const auto lnAmps = [&](double y) {
        return curve.lnAmpsAt(std::clamp(y, bottom, curve.highY())).value_or(HUGE_VAL);
    };
    const auto h = [&](double y) { return lnAmps(y + tenPercent) - lnAmps(y) - fiftyPercent; };

    std::vector<double> marks = {bottom, top};
    for (const double y : curve.pointsY())
        for (const double m : {y, y - tenPercent})
            if (m > bottom && m < top) marks.push_back(m);
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());

    const auto narrow = [&](double lo, double hi) { // h(lo) <= 0 < h(hi)
        for (int n = 0; n < 100 && hi - lo > 1e-13; ++n) {
            const double mid = (lo + hi) / 2;
            (h(mid) <= 0 ? lo : hi) = mid;
        }
        return KneePoint{std::exp(lo), std::exp(lnAmps(lo))};
    };
    constexpr int kSteps = 4;
    std::optional<double> below;                   // the step before, when h <= 0 there
    std::optional<std::pair<double, double>> rise; // the last step from h <= 0 to h > 0
    for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
        // A span's steps are taken from its upper end, marks[i + 1] - (marks[i + 1] -
        // marks[i]) s / 4, the same points whichever way the span is walked.
        for (int s = i == 0 ? kSteps : kSteps - 1; s >= 0; --s) {
            const double y =
                s == kSteps ? marks[i] : marks[i + 1] - (marks[i + 1] - marks[i]) * s / kSteps;
            const double here = h(y);
            if (here > 0 && below) rise = std::pair(*below, y);
            if (here > clearlyAbove && rise) return narrow(rise->first, rise->second);
            below = here <= 0 ? std::optional(y) : std::nullopt;
        }
    }
    if (rise && !below) return narrow(rise->first, rise->second);
    return std::nullopt;
}

// The figures a device stores are whole counts of 0.1 mA and 0.1 V, read to about 0.5 %: points
// that are all such counts are taken as the device's, with that resolution. Others (a curve
// from a model, or typed with more digits) are taken as exact.
Resolution resolutionOf(std::span<const double> amps, std::span<const double> volts) {
    const auto counts = [](double value, double count) {
        const double n = value / count;
        return std::fabs(n - std::round(n)) <= 1e-6 * std::max(1.0, n);
    };
    const std::size_t n = std::min(amps.size(), volts.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!(std::isfinite(amps[i]) && std::isfinite(volts[i]) && amps[i] > 0 && volts[i] > 0))
            continue;
        if (!counts(amps[i], kDeviceResolution.amps) || !counts(volts[i], kDeviceResolution.volts))
            return kExactResolution;
    }
    return kDeviceResolution;
}

// On a device's points the curve through them still carries the scatter of each point near
// the knee, where the tangent turns fastest and a few tenths of a percent move it by a step.
// Where a sum of powers of the voltage with positive weights (records/PowerSeriesFit.h) passes
// within every point's resolution, from well below the knees to a little above, the knees are
// placed on that fit instead, which averages the scatter of all those points without holding
// the curve to one shape; failing that, on the fit of two or three powers
// (records/PowerSumFit.h). The curve still decides whether there is a knee at all; a fitted
// knee must lie within the measured voltages and within a factor of three of the curve's own
// (on an ankle whose slope the counts make jitter, the curve's tangent knee can land far
// below the bend).
void placeByFit(const LogLogCurve& curve, const Resolution& r, double ieee30, StandardKnees& k) {
    const std::vector<double>&xs = curve.pointsX(), &ys = curve.pointsY();
    const double low = std::exp(curve.lowY()), high = std::exp(curve.highY());
    // The points from `from` to `to` volts, each with its resolution in relative current.
    const auto fitBetween = [&](double from, double to) {
        std::vector<double> volts, amps, tolerance;
        for (std::size_t j = 0; j < xs.size(); ++j) {
            const double v = std::exp(ys[j]), i = std::exp(xs[j]);
            if (v < from || v > to) continue;
            // The voltage's count moves the current by d ln I / d ln V times as much.
            double rise = 0;
            if (j > 0) rise = std::max(rise, 1 / chordSlope(xs, ys, j - 1, j));
            if (j + 1 < xs.size()) rise = std::max(rise, 1 / chordSlope(xs, ys, j, j + 1));
            rise = std::isfinite(rise) ? std::clamp(rise, 0.0, 100.0) : 100.0;
            // The device cuts its counts off, so a stored count stands on average for half a
            // count more.
            volts.push_back(v + r.volts / 2);
            amps.push_back(i + r.amps / 2);
            tolerance.push_back(r.amps / i + r.relative + rise * r.volts / v);
        }
        return std::tuple(volts, amps, tolerance);
    };
    if (!k.ieee45 && !k.ieee30 && !k.iec1050) return;
    const auto [volts, amps, tolerance] =
        fitBetween(0, k.iec1050 ? 1.25 * k.iec1050->volts : HUGE_VAL);
    const auto placeAll = [&](const auto& fit) {
        const auto place = [&](std::optional<KneePoint>& knee, std::optional<double> v) {
            if (!knee || !v || std::fabs(std::log(*v / knee->volts)) > std::log(3.0)) return;
            knee = KneePoint{*v, fit.amps(*v)};
        };
        place(k.ieee45, fit.tangentVolts(1.0, low, high));
        place(k.ieee30, fit.tangentVolts(ieee30, low, high));
        place(k.iec1050, fit.iecVolts(low, high));
    };
    // Where both pass, the one that explains the points better for the figures it takes: its
    // squared misses in units of the points' tolerances, plus two for each figure.
    const auto cost = [&](const auto& fit, std::size_t figures) {
        double sum = 2.0 * static_cast<double>(figures);
        for (std::size_t j = 0; j < volts.size(); ++j) {
            const double miss = (fit.amps(volts[j]) / amps[j] - 1) / tolerance[j];
            sum += miss * miss;
        }
        return sum;
    };
    const std::optional<PowerSeriesFit> series = fitPowerSeries(volts, amps, tolerance);
    const std::optional<PowerSumFit> sum = fitPowerSum(volts, amps, tolerance);
    // A term of the series is a weight and the power it sits at.
    if (series &&
        (!sum || cost(*series, 2 * series->terms.size()) < cost(*sum, sum->c > 0 ? 5 : 4)))
        placeAll(*series);
    else if (sum)
        placeAll(*sum);
}

} // namespace

StandardKnees standardKnees(std::span<const double> amps, std::span<const double> volts) {
    const LogLogCurve raw(amps, volts);
    if (raw.empty()) return {};
    const Resolution resolution = resolutionOf(amps, volts);
    const auto [smoothAmps, smoothVolts] = withinResolution(raw, resolution);
    const LogLogCurve curve(smoothAmps, smoothVolts);
    const double ieee30 = std::tan(std::numbers::pi / 6);
    StandardKnees k{tangentKnee(curve, 1.0, ankleTop(curve, 1.0)),
                    tangentKnee(curve, ieee30, ankleTop(curve, ieee30)), iecKnee(curve)};
    if (resolution.relative > 0) placeByFit(curve, resolution, ieee30, k);
    return k;
}

StandardKnees standardKnees(const TestResult& t) {
    return standardKnees(t.dpAmps, t.dpVolts);
}

} // namespace lumo
