#include "records/StandardKnees.h"

#include "records/LogLogCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumo {
namespace {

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

// Where the tangent's slope d(ln V)/d(ln I) falls through `slope` on the way from the lowest
// current to where it is clearly below it (1 % under): the knee is where the curve first bends
// past the definition, so a steep or noisy point above it cannot take it away, and a curve that
// runs along the definition (at 45 deg within its digits) keeps its knee where it bends away.
// The curve must be that steep where the points show it, a chord between two neighbours at or
// below the knee: the tangent at the lowest point is an estimate from the points above it, and
// a knee from it alone would stand on no measurement (the curve starts above its knee). None
// where the slope never falls through (the curve stops below its knee or starts above it).
std::optional<KneePoint> tangentKnee(const LogLogCurve& curve, double slope) {
    if (curve.empty()) return std::nullopt;
    const double clearlyBelow = slope * (1 - kDefinitionTolerance);
    const std::vector<double>&xs = curve.pointsX(), &ys = curve.pointsY();
    bool measured = false, steep = false;
    std::optional<KneePoint> fall; // the last fall through `slope`
    for (std::size_t k = 0; k + 1 < curve.size(); ++k) {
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
