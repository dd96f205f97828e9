#include "records/StandardKnees.h"

#include "records/LogLogCurve.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace lumo {
namespace {

// The largest t in [0, 1] with a t^2 + b t + c = 0.
std::optional<double> largestRootInUnit(double a, double b, double c) {
    constexpr double kSlack = 1e-12;
    std::vector<double> roots;
    if (std::fabs(a) <= 1e-12 * (std::fabs(b) + std::fabs(c))) {
        if (b != 0) roots.push_back(-c / b);
    } else {
        const double disc = b * b - 4 * a * c;
        if (disc < 0) return std::nullopt;
        // The stable pair: no difference of nearly equal numbers.
        const double q = -(b + std::copysign(std::sqrt(disc), b)) / 2;
        roots.push_back(q / a);
        if (q != 0) roots.push_back(c / q);
    }
    std::optional<double> best;
    for (const double r : roots)
        if (r >= -kSlack && r <= 1 + kSlack && (!best || r > *best)) best = std::clamp(r, 0.0, 1.0);
    return best;
}

// Where the tangent's slope d(ln V)/d(ln I) is `slope`: walking down from the top, the first
// point whose tangent is that steep. None when the top is already that steep (the curve stops
// below its knee) or no point is (it starts above it).
std::optional<KneePoint> tangentKnee(const LogLogCurve& curve, double slope) {
    if (curve.empty() || !(*curve.slope(curve.highX()) < slope)) return std::nullopt;
    for (std::size_t k = curve.size() - 1; k-- > 0;) {
        const LogLogCurve::Quadratic q = curve.segmentSlope(k);
        // The slope is below `slope` at the segment's top; its largest crossing is the knee.
        if (const auto t = largestRootInUnit(q.a, q.b, q.c - slope))
            return KneePoint{std::exp(curve.segmentY(k, *t)), std::exp(curve.segmentX(k, *t))};
    }
    return std::nullopt;
}

// The highest ln V at which 10 % more voltage needs at most 50 % more current, in a span where
// 10 % more voltage still lies on the curve. h(y) = ln I(1.1 V) - ln I(V) - ln 1.5 is smooth
// between the points' voltages (and those less 10 %), so each such span is scanned from its
// top in a few steps and the first step that meets the definition is narrowed by bisection.
std::optional<KneePoint> iecKnee(const LogLogCurve& curve) {
    if (curve.empty()) return std::nullopt;
    const double tenPercent = std::log(1.1), fiftyPercent = std::log(1.5);
    const double bottom = curve.lowY(), top = curve.highY() - tenPercent;
    if (!(top > bottom)) return std::nullopt;
    // Kept inside the measured voltages, which rounding could otherwise leave by a hair.
    const auto lnAmps = [&](double y) {
        return curve.lnAmpsAt(std::clamp(y, bottom, curve.highY())).value_or(HUGE_VAL);
    };
    const auto h = [&](double y) { return lnAmps(y + tenPercent) - lnAmps(y) - fiftyPercent; };
    // At the top 10 % more voltage must take more than 50 % more current, or the curve stops
    // below its knee.
    if (h(top) <= 0) return std::nullopt;

    std::vector<double> marks = {top, bottom};
    for (const double y : curve.pointsY())
        for (const double m : {y, y - tenPercent})
            if (m > bottom && m < top) marks.push_back(m);
    std::sort(marks.begin(), marks.end(), std::greater<>());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());

    constexpr int kSteps = 4;
    double above = top; // h(above) > 0
    for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
        for (int s = 1; s <= kSteps; ++s) {
            const double y =
                s == kSteps ? marks[i + 1] : marks[i] - (marks[i] - marks[i + 1]) * s / kSteps;
            if (h(y) > 0) {
                above = y;
                continue;
            }
            double lo = y, hi = above; // h(lo) <= 0 < h(hi)
            for (int n = 0; n < 100 && hi - lo > 1e-13; ++n) {
                const double mid = (lo + hi) / 2;
                (h(mid) <= 0 ? lo : hi) = mid;
            }
            return KneePoint{std::exp(lo), std::exp(lnAmps(lo))};
        }
    }
    return std::nullopt;
}

} // namespace

StandardKnees standardKnees(std::span<const double> amps, std::span<const double> volts) {
    const LogLogCurve curve(amps, volts);
    return {tangentKnee(curve, 1.0), tangentKnee(curve, std::tan(std::numbers::pi / 6)),
            iecKnee(curve)};
}

StandardKnees standardKnees(const TestResult& t) {
    return standardKnees(t.dpAmps, t.dpVolts);
}

} // namespace lumo
