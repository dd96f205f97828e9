#include "ExcitationAnalysis.h"

#include <cmath>

namespace lumo {
namespace {

// The slope ratio of a span from point a up to point b: the relative rise in current over
// the relative rise in voltage. Callers guarantee Ia and Va are nonzero.
//
// Two points with the same voltage have no finite ratio. We settle those spans before any
// division, so no knee is ever interpolated from an infinite or undefined value:
//  - the current rises at a constant voltage: the span is steeper than every threshold
//    (the core is saturated), the walk moves on past it;
//  - the same point twice: the span says nothing about the slope and is stepped over;
//  - the current falls at a constant voltage: not an excitation curve; no knee.
enum class SpanKind { Finite, Vertical, Repeated, Invalid };

struct Span {
    SpanKind kind;
    double u;
};

Span slopeRatio(double Ia, double Va, double Ib, double Vb) {
    if (Vb == Va) {
        if (Ib > Ia) return {SpanKind::Vertical, 0};
        if (Ib == Ia) return {SpanKind::Repeated, 0};
        return {SpanKind::Invalid, 0};
    }
    const double u = ((Ib - Ia) / Ia) / ((Vb - Va) / Va);
    if (!std::isfinite(u)) return {SpanKind::Invalid, 0};
    return {SpanKind::Finite, u};
}

// The walk's memory of the span above the current one: none yet, a finite ratio, or a
// vertical span whose ratio is unbounded.
struct Previous {
    bool set = false;
    bool vertical = false;
    double u = 0;
};

// Fraction of the way from the lower span's reference point towards the upper span at which
// the threshold is crossed. Against a vertical upper span the crossing is at the lower span
// itself (the limit of the interpolation as the upper ratio grows without bound).
double crossingFraction(double threshold, double u, const Previous& prev) {
    if (prev.vertical) return 0.0;
    return (threshold - u) / (prev.u - u);
}

} // namespace

int topPoint(const TestResult& t) {
    for (int j = kDataPointSlots - 1; j >= 0; --j)
        if (t.dpAmps[static_cast<std::size_t>(j)] != 0 &&
            t.dpVolts[static_cast<std::size_t>(j)] != 0)
            return j;
    return -1;
}

std::optional<KneePoint> ieeeKnee(const TestResult& t, double threshold) {
    const int top = topPoint(t);
    if (top < 1) return std::nullopt;
    Previous prev;
    for (int k = top; k >= 1; --k) {
        const double I1 = t.dpAmps[static_cast<std::size_t>(k - 1)];
        const double V1 = t.dpVolts[static_cast<std::size_t>(k - 1)];
        const double I2 = t.dpAmps[static_cast<std::size_t>(k)];
        const double V2 = t.dpVolts[static_cast<std::size_t>(k)];
        if (I1 == 0 || V1 == 0) return std::nullopt;
        const Span s = slopeRatio(I1, V1, I2, V2);
        switch (s.kind) {
        case SpanKind::Invalid:
            return std::nullopt;
        case SpanKind::Repeated:
            continue;
        case SpanKind::Vertical:
            prev = {true, true, 0};
            continue;
        case SpanKind::Finite:
            break;
        }
        if (s.u < threshold) {
            if (!prev.set) return std::nullopt;
            const double f = crossingFraction(threshold, s.u, prev);
            return KneePoint{(V1 + V2) / 2 + f * (V2 - V1), (I1 + I2) / 2 + f * (I2 - I1)};
        }
        if (s.u == threshold) return KneePoint{(V1 + V2) / 2, (I1 + I2) / 2};
        prev = {true, false, s.u};
    }
    return std::nullopt;
}

std::optional<KneePoint> iecKnee(const TestResult& t) {
    const int top = topPoint(t);
    if (top < 2) return std::nullopt;
    Previous prev;
    for (int k = top; k >= 2; --k) {
        const double I0 = t.dpAmps[static_cast<std::size_t>(k - 2)];
        const double V0 = t.dpVolts[static_cast<std::size_t>(k - 2)];
        const double I1 = t.dpAmps[static_cast<std::size_t>(k - 1)];
        const double V1 = t.dpVolts[static_cast<std::size_t>(k - 1)];
        const double I2 = t.dpAmps[static_cast<std::size_t>(k)];
        const double V2 = t.dpVolts[static_cast<std::size_t>(k)];
        if (I0 == 0 || V0 == 0) return std::nullopt;
        // The IEC span covers two segments: a 10 % voltage rise against a 50 % current rise.
        const Span s = slopeRatio(I0, V0, I2, V2);
        switch (s.kind) {
        case SpanKind::Invalid:
            return std::nullopt;
        case SpanKind::Repeated:
            continue;
        case SpanKind::Vertical:
            prev = {true, true, 0};
            continue;
        case SpanKind::Finite:
            break;
        }
        if (s.u < kIec1050Threshold) {
            if (!prev.set) return std::nullopt;
            const double f = crossingFraction(kIec1050Threshold, s.u, prev);
            return KneePoint{V0 + (V1 - V0) * f, I0 + (I1 - I0) * f};
        }
        if (s.u == kIec1050Threshold) return KneePoint{V0, I0};
        prev = {true, false, s.u};
    }
    return std::nullopt;
}

void computeKneePoints(TestResult& t) {
    if (t.fKneeVtg30 == 0 && t.fKneeCur30 == 0) {
        if (const auto k = ieeeKnee(t, kIeee30Threshold)) {
            t.fKneeVtg30 = k->volts;
            t.fKneeCur30 = k->amps;
        }
    }
    if (t.fKneeVtg45 == 0 && t.fKneeCur45 == 0) {
        if (const auto k = ieeeKnee(t, kIeee45Threshold)) {
            t.fKneeVtg45 = k->volts;
            t.fKneeCur45 = k->amps;
        }
    }
    if (t.fKneeVtg10 == 0 && t.fKneeCur10 == 0) {
        if (const auto k = iecKnee(t)) {
            t.fKneeVtg10 = k->volts;
            t.fKneeCur10 = k->amps;
        }
    }
}

int computeGraphGrid(TestResult& t) {
    int n = 0;
    for (const double g : kGridCurrents) {
        int j = -1;
        for (int s = 0; s < kDevicePoints; ++s) {
            if (t.dpAmps[static_cast<std::size_t>(s)] >= g) {
                j = s;
                break;
            }
        }
        if (j < 0) continue;
        GraphPoint& gp = t.graphPoints[static_cast<std::size_t>(n)];
        const double Ij = t.dpAmps[static_cast<std::size_t>(j)];
        const double Vj = t.dpVolts[static_cast<std::size_t>(j)];
        if (Ij == g) {
            gp.gpAmps = Ij;
            gp.gpVolts = Vj;
        } else {
            // j is the first slot at or above g, so the slot below lies under g and the
            // divisor below is positive.
            const double I1 = j > 0 ? t.dpAmps[static_cast<std::size_t>(j - 1)] : 0.0;
            const double V1 = j > 0 ? t.dpVolts[static_cast<std::size_t>(j - 1)] : 0.0;
            gp.gpAmps = g;
            gp.gpVolts = V1 + (g - I1) / (Ij - I1) * (Vj - V1);
        }
        ++n;
    }
    return n;
}

} // namespace lumo
