#include "records/TransientFactor.h"

#include "core/CFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace lumo {
namespace {

// Tp and Ts this close count as equal, where K takes its limit ωt e^(−t/T).
constexpr double kEqualTimeConstants = 1e-9;

bool equalTimes(double tp, double ts) {
    return std::fabs(tp - ts) <= kEqualTimeConstants * std::max(tp, ts);
}

std::string ms(double seconds) {
    return cformat("%.3g ms", seconds * 1000);
}

// Where f is largest on [0, end], and its value there: f rises to one peak and falls, or is
// largest at an end, so a grid finds the neighbourhood and a golden-section search the peak.
template <class F> std::pair<double, double> largestOn(F f, double end) {
    constexpr int kSteps = 400;
    std::pair<double, double> best =
        f(end) >= f(0.0) ? std::pair(end, f(end)) : std::pair(0.0, f(0.0));
    int at = -1;
    for (int i = 1; i < kSteps; ++i) {
        const double t = end * i / kSteps, v = f(t);
        if (v > best.second) {
            best = {t, v};
            at = i;
        }
    }
    if (at < 0) return best;
    double lo = end * (at - 1) / kSteps, hi = end * (at + 1) / kSteps;
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 100; ++i) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (f(a) < f(b))
            lo = a;
        else
            hi = b;
    }
    const double t = (lo + hi) / 2;
    return f(t) > best.second ? std::pair(t, f(t)) : best;
}

} // namespace

double transientDcFactor(double omega, double tp, std::optional<double> ts, double t) {
    if (!ts) return omega * tp * (1 - std::exp(-t / tp));
    if (equalTimes(tp, *ts)) return omega * t * std::exp(-t / tp);
    return omega * tp * *ts / (tp - *ts) * (std::exp(-t / tp) - std::exp(-t / *ts));
}

std::optional<double> transientPeakTime(double tp, std::optional<double> ts) {
    if (!ts) return std::nullopt;
    if (equalTimes(tp, *ts)) return tp;
    return tp * *ts / (tp - *ts) * std::log(tp / *ts);
}

TransientDimensioning transientDimensioning(const TransientRating& r, double frequency) {
    TransientDimensioning d;
    if (r.ktd) {
        d.ktd = *r.ktd;
        d.given = true;
        d.formula = "given";
        return d;
    }
    if (!r.tp) {
        d.problem = "Tp not given";
        return d;
    }
    if (r.letter != TransientLetter::X && !r.ts) {
        d.problem = "Ts not given";
        return d;
    }
    const double omega = 2 * std::numbers::pi * frequency;
    const double tp = *r.tp;
    const std::optional<double> ts = r.ts;
    const auto ktf = [&](double t) { return transientDcFactor(omega, tp, ts, t) + 1; };
    const std::optional<double> tmax = transientPeakTime(tp, ts);
    // One energisation kept accurate for `al`: the envelope at al, or at its peak before that.
    const auto oneFault = [&](double al, const char* name, std::string& where) {
        if (tmax && *tmax < al) {
            where = "tmax = " + ms(*tmax);
            return ktf(*tmax);
        }
        where = std::string(name) + " = " + ms(al);
        return ktf(al);
    };

    if (r.letter == TransientLetter::Z) {
        d.ktd = ktf(*tmax);
        d.formula = "a.c. component, Ktf(tmax = " + ms(*tmax) + ")";
        return d;
    }
    const DutyCycle& c = r.duty;
    std::string where;
    switch (c.kind) {
    case DutyCycle::Kind::None:
        d.problem = "no duty cycle given";
        return d;
    case DutyCycle::Kind::CO:
        d.ktd = oneFault(c.t1al, "t'al", where);
        d.formula = "C-O, Ktf(" + where + ")";
        return d;
    case DutyCycle::Kind::COCO:
        break;
    }
    // The flux left by the first fault decays with Ts through the dead time and the second
    // fault (not at all without a gap).
    const double left = ktf(c.t1);
    const auto decay = [&](double t) { return ts ? std::exp(-(c.tfr + t) / *ts) : 1.0; };
    const auto [at, second] = largestOn([&](double t) { return left * decay(t) + ktf(t); }, c.t2al);
    const double first = oneFault(c.t1al, "t'al", where);
    d.ktd = std::max(first, second);
    d.formula = first > second ? "C-O-C-O, the first fault: Ktf(" + where + ")"
                               : std::string("C-O-C-O, Ktf(t')") +
                                     (ts ? " e^(-(tfr + t)/Ts)" : "") + " + Ktf(t), t = " + ms(at);
    return d;
}

double transientLimitingEmf(double kssc, double ktd, double rctOhms, double rbOhms, double isr) {
    return kssc * ktd * (rctOhms + rbOhms) * isr;
}

} // namespace lumo
