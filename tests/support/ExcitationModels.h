#pragma once
// Smooth CT excitation curves in closed form, their knees by the standards' definitions
// computed from the formulas, and measurements of them: the yardstick for the knee finders.
// I(V) in amps of V in volts; each rises steeper than V below its knee (d ln I / d ln V = p < 1)
// and saturates above it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace lumo::test {

struct ExcitationModel {
    enum class Kind {
        PowerSum,    // I = 0.01 ((V/100)^p + (V/100)^q), plus (V/100)^s when s is not 0
        HardLimit,   // I = 0.01 (V/100)^p / (1 - V/s)^q: the flux cannot pass V = s
        Exponential, // I = 0.01 (V/100)^p exp((V/s)^2)
        // Anhysteretic magnetisation B(H) of a core for a sinusoidal flux, the peak current
        // read at the peak flux (V = s at saturation), above an ankle 0.01 (V/100)^p:
        Rational, // B = H / (1 + |H|): I = ankle + 0.01 q (V/s) / (1 - V/s)
        Arctan,   // B = (2/pi) atan(H): I = ankle + 0.01 q tan(pi V / 2 s)
        // A soft knee (a third power) below a sharp one: I = 0.01 (V/100)^p (1 + (V/q)^3)
        // exp((V/s)^2).
        SoftAndSharp,
    };
    std::string name;
    Kind kind;
    double p, q, s;

    double amps(double v) const {
        const double base = 0.01 * std::pow(v / 100, p);
        switch (kind) {
        case Kind::PowerSum:
            return base + 0.01 * std::pow(v / 100, q) + (s != 0 ? 0.01 * std::pow(v / 100, s) : 0);
        case Kind::HardLimit:
            return base / std::pow(1 - v / s, q);
        case Kind::Rational:
            return base + 0.01 * q * (v / s) / (1 - v / s);
        case Kind::Arctan:
            return base + 0.01 * q * std::tan(std::numbers::pi / 2 * v / s);
        case Kind::SoftAndSharp:
            return base * (1 + std::pow(v / q, 3)) * std::exp((v / s) * (v / s));
        case Kind::Exponential:
            break;
        }
        return base * std::exp((v / s) * (v / s));
    }
    // d ln I / d ln V: the inverse of the tangent's slope on log-log axes.
    double logSlope(double v) const {
        switch (kind) {
        case Kind::PowerSum: {
            const double a = std::pow(v / 100, p), b = std::pow(v / 100, q);
            const double c = s != 0 ? std::pow(v / 100, s) : 0;
            return (p * a + q * b + s * c) / (a + b + c);
        }
        case Kind::HardLimit:
            return p + q * (v / s) / (1 - v / s);
        case Kind::Rational: {
            const double a = 0.01 * std::pow(v / 100, p), u = v / s;
            const double b = 0.01 * q * u / (1 - u);
            return (p * a + b / (1 - u)) / (a + b);
        }
        case Kind::Arctan: {
            const double a = 0.01 * std::pow(v / 100, p), x = std::numbers::pi / 2 * v / s;
            const double b = 0.01 * q * std::tan(x);
            return (p * a + b * x / (std::sin(x) * std::cos(x))) / (a + b);
        }
        case Kind::SoftAndSharp: {
            const double c = std::pow(v / q, 3);
            return p + 3 * c / (1 + c) + 2 * (v / s) * (v / s);
        }
        case Kind::Exponential:
            break;
        }
        return p + 2 * (v / s) * (v / s);
    }
    // Highest voltage the formula holds for.
    double top() const {
        const bool limited =
            kind == Kind::HardLimit || kind == Kind::Rational || kind == Kind::Arctan;
        return limited ? s * (1 - 1e-9) : 5000;
    }
};

// The root of a rising f on [lo, hi] by bisection.
template <class F> double risingRoot(F f, double lo, double hi) {
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (f(mid) < 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

struct ModelKnees {
    double ieee45, ieee30, iec1050; // volts
};

// The knees from the formulas: the tangent's slope 1 and tan 30 deg (d ln I / d ln V = 1 and
// 1 / tan 30 deg), and I(1.1 V) = 1.5 I(V).
inline ModelKnees modelKnees(const ExcitationModel& m) {
    const double top = m.top();
    const auto tangent = [&](double slope) {
        return risingRoot([&](double v) { return m.logSlope(v) - 1 / slope; }, 1e-3, top);
    };
    return {
        tangent(1.0), tangent(std::tan(std::numbers::pi / 6)),
        risingRoot([&](double v) { return m.amps(1.1 * v) / m.amps(v) - 1.5; }, 1e-3, top / 1.1)};
}

struct Measurement {
    std::vector<double> amps, volts;
};

// `count` points evenly spaced in ln I, ascending, from the current at half the IEEE 45 deg
// knee voltage to ten times the current at the IEC knee: a test that starts well below the
// knee and ends well into saturation.
inline Measurement measure(const ExcitationModel& m, int count) {
    const ModelKnees k = modelKnees(m);
    const double vLow = k.ieee45 / 2;
    const double iLow = m.amps(vLow), iHigh = 10 * m.amps(k.iec1050);
    const double vHigh = risingRoot([&](double v) { return m.amps(v) - iHigh; }, vLow, m.top());
    Measurement out;
    for (int i = 0; i < count; ++i) {
        const double amps = iLow * std::pow(iHigh / iLow, static_cast<double>(i) / (count - 1));
        out.amps.push_back(amps);
        out.volts.push_back(risingRoot([&](double v) { return m.amps(v) - amps; }, vLow, vHigh));
    }
    return out;
}

// Curves from gradual to sharp knees.
inline std::vector<ExcitationModel> excitationModels() {
    using K = ExcitationModel::Kind;
    return {
        {"power sum p 0.5 q 8", K::PowerSum, 0.5, 8, 0},
        {"power sum p 0.6 q 12", K::PowerSum, 0.6, 12, 0},
        {"power sum p 0.4 q 5", K::PowerSum, 0.4, 5, 0},
        {"power sum p 0.7 q 20", K::PowerSum, 0.7, 20, 0},
        {"power sum p 0.3 q 15", K::PowerSum, 0.3, 15, 0},
        {"hard limit p 0.5 q 1 at 400 V", K::HardLimit, 0.5, 1, 400},
        {"hard limit p 0.6 q 0.5 at 400 V", K::HardLimit, 0.6, 0.5, 400},
        {"hard limit p 0.4 q 2 at 400 V", K::HardLimit, 0.4, 2, 400},
        {"exponential p 0.5 at 300 V", K::Exponential, 0.5, 0, 300},
        {"exponential p 0.7 at 50 V", K::Exponential, 0.7, 0, 50},
    };
}

// A curve as the device records it: the voltage raised from a few volts in steps of about
// 15 %, the current read with up to 0.5 % noise and both stored in whole counts (0.1 mA,
// 0.1 V, cut off as the device's converter does), up to 64 points. `model` sets the shape, with
// its knee moved to `voltScale` times its own voltage and its currents multiplied by
// `ampScale`.
struct DeviceCurve {
    ExcitationModel model;
    double voltScale, ampScale;
    double amps(double v) const { return ampScale * model.amps(v / voltScale); }
    ModelKnees knees() const {
        const ModelKnees k = modelKnees(model);
        return {k.ieee45 * voltScale, k.ieee30 * voltScale, k.iec1050 * voltScale};
    }
};

inline Measurement deviceMeasure(const DeviceCurve& c, unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 1u;
    const auto uniform = [&] { // in [-1, 1)
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 8388608.0 - 1;
    };
    const ModelKnees k = c.knees();
    const double topAmps = 8 * c.amps(k.iec1050);
    Measurement out;
    double v = 2 + 3 * (uniform() + 1) / 2;
    // A core whose flux cannot pass a limit is read up to just below it.
    const double top = c.model.top() * c.voltScale * 0.995;
    for (int i = 0; i < 64; ++i) {
        v = std::min(v, top);
        const double amps = c.amps(v) * (1 + 0.005 * uniform());
        out.amps.push_back(std::floor(amps * 10000) / 10000);
        out.volts.push_back(std::floor(v * 10) / 10);
        if (amps > topAmps || v == top) break;
        v *= 1.15 * (1 + 0.02 * uniform());
    }
    return out;
}

// Sixty device curves: an ankle whose tangent rises at 1.1 to 1.5 (d ln I / d ln V from 0.67
// to 0.91), then saturation of three kinds (one power of 10 or of 20, or two powers, 10 and 25,
// for a core that saturates ever faster), knees from 20 to 600 V and currents at the knee from
// a few milliamps to a few hundred.
inline std::vector<DeviceCurve> deviceCurves() {
    using K = ExcitationModel::Kind;
    std::vector<DeviceCurve> out;
    const double volts[] = {0.3, 1, 2.5, 6};
    const double amps[] = {1, 3, 20};
    int n = 0;
    for (const double ankle : {1.1, 1.2, 1.3, 1.4, 1.5}) {
        const std::string name = "ankle " + std::to_string(ankle).substr(0, 3);
        const ExcitationModel shapes[] = {
            {name + ", powers q 10", K::PowerSum, 1 / ankle, 10, 0},
            {name + ", powers q 20", K::PowerSum, 1 / ankle, 20, 0},
            {name + ", powers q 10 and 25", K::PowerSum, 1 / ankle, 10, 25}};
        for (const ExcitationModel& shape : shapes)
            for (int j = 0; j < 4; ++j, ++n)
                out.push_back({shape, volts[j], amps[(n + n / 4) % 3]});
    }
    return out;
}

// Sixty device curves of other cores, each family's knees from its own formula: saturation
// that is exponential, a hard limit, one power of 8, the anhysteretic B(H) of a rational or an
// arctan law, and a soft knee below a sharp one; ankles from 1.1 to 1.5, each family at two
// knee voltages and currents.
inline std::vector<DeviceCurve> otherDeviceCurves() {
    using K = ExcitationModel::Kind;
    std::vector<DeviceCurve> out;
    const std::pair<double, double> scales[] = {{0.4, 3}, {2, 1}, {5, 20}};
    int n = 0;
    for (const double ankle : {1.1, 1.2, 1.3, 1.4, 1.5}) {
        const std::string name = "ankle " + std::to_string(ankle).substr(0, 3);
        const double p = 1 / ankle;
        const ExcitationModel shapes[] = {
            {name + ", exponential at 300 V", K::Exponential, p, 0, 300},
            {name + ", hard limit q 1 at 300 V", K::HardLimit, p, 1, 300},
            {name + ", one power q 8", K::PowerSum, p, 8, 0},
            {name + ", rational B(H) at 300 V", K::Rational, p, 0.1, 300},
            {name + ", arctan B(H) at 300 V", K::Arctan, p, 0.1, 300},
            {name + ", soft knee at 60 V, sharp at 400 V", K::SoftAndSharp, p, 60, 400}};
        for (const ExcitationModel& shape : shapes)
            for (int j = 0; j < 2; ++j, ++n)
                out.push_back({shape, scales[(n + j) % 3].first, scales[(n + j) % 3].second});
    }
    return out;
}

} // namespace lumo::test
