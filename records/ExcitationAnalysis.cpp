#include "records/ExcitationAnalysis.h"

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

namespace {

// The walk shared by the three methods: from the top point down, the slope ratio of a span
// of `width` segments (1 for the IEEE methods, 2 for IEC 10/50) is compared with the
// threshold. The knee is base + f x step: for IEEE, the middle of the span and the span
// itself; for IEC, the span's lower point and its first segment.
std::optional<KneePoint> walkKnee(const TestResult& t, double threshold, int width) {
    const int top = topPoint(t);
    if (top < width) return std::nullopt;
    Previous prev;
    for (int k = top; k >= width; --k) {
        const auto lo = static_cast<std::size_t>(k - width);
        const auto hi = static_cast<std::size_t>(k);
        const double Ilo = t.dpAmps[lo], Vlo = t.dpVolts[lo];
        const double Ihi = t.dpAmps[hi], Vhi = t.dpVolts[hi];
        if (Ilo == 0 || Vlo == 0) return std::nullopt;
        const Span s = slopeRatio(Ilo, Vlo, Ihi, Vhi);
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
        KneePoint base, step;
        if (width == 1) {
            base = {(Vlo + Vhi) / 2, (Ilo + Ihi) / 2};
            step = {Vhi - Vlo, Ihi - Ilo};
        } else {
            base = {Vlo, Ilo};
            step = {t.dpVolts[lo + 1] - Vlo, t.dpAmps[lo + 1] - Ilo};
        }
        if (s.u < threshold) {
            if (!prev.set) return std::nullopt;
            const double f = crossingFraction(threshold, s.u, prev);
            return KneePoint{base.volts + f * step.volts, base.amps + f * step.amps};
        }
        if (s.u == threshold) return base;
        prev = {true, false, s.u};
    }
    return std::nullopt;
}

} // namespace

std::optional<KneePoint> ieeeKnee(const TestResult& t, double threshold) {
    return walkKnee(t, threshold, 1);
}

// The IEC span covers two segments: a 10 % voltage rise against a 50 % current rise.
std::optional<KneePoint> iecKnee(const TestResult& t) {
    return walkKnee(t, kIec1050Threshold, 2);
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
