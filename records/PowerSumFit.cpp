#include "records/PowerSumFit.h"

#include "records/PowerSeriesFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lumo {
namespace {

struct Trial {
    double a = 0, b = 0, c = 0, cost = HUGE_VAL;
};

// The 2 x 2 or 3 x 3 normal equations by Cramer's rule; false when singular.
template <std::size_t N>
bool solveNormal(const std::array<std::array<double, N>, N>& m, const std::array<double, N>& r,
                 std::array<double, N>& x) {
    const auto det = [](const std::array<std::array<double, N>, N>& a) {
        if constexpr (N == 2) {
            return a[0][0] * a[1][1] - a[0][1] * a[1][0];
        } else {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        }
    };
    const double d = det(m);
    if (!(std::fabs(d) > 0)) return false;
    for (std::size_t k = 0; k < N; ++k) {
        auto mk = m;
        for (std::size_t i = 0; i < N; ++i)
            mk[i][k] = r[i];
        x[k] = det(mk) / d;
    }
    return true;
}

// For fixed powers the fit is linear in a, b and c: weighted least squares in relative current,
// each point weighed by its tolerance. Every term must be positive (a current that rises); the
// third is dropped where it would not be.
Trial solve(const std::vector<double>& lnV, std::span<const double> amps,
            std::span<const double> tolerance, double p, double q) {
    const std::size_t n = lnV.size();
    std::vector<std::array<double, 3>> terms(n);
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> r{};
    for (std::size_t j = 0; j < n; ++j) {
        terms[j] = {std::exp(p * lnV[j]), std::exp(q * lnV[j]), std::exp(2 * q * lnV[j])};
        const double w = 1 / (amps[j] * tolerance[j] * amps[j] * tolerance[j]);
        for (std::size_t i = 0; i < 3; ++i) {
            r[i] += w * terms[j][i] * amps[j];
            for (std::size_t k = 0; k < 3; ++k)
                m[i][k] += w * terms[j][i] * terms[j][k];
        }
    }
    Trial t;
    std::array<double, 3> x{};
    if (!solveNormal<3>(m, r, x) || !(x[2] > 0)) {
        std::array<double, 2> y{};
        if (!solveNormal<2>({{{m[0][0], m[0][1]}, {m[1][0], m[1][1]}}}, {r[0], r[1]}, y)) return t;
        x = {y[0], y[1], 0};
    }
    if (!(x[0] > 0 && x[1] > 0)) return t;
    t = {x[0], x[1], x[2], 0};
    for (std::size_t j = 0; j < n; ++j) {
        const double fitted = x[0] * terms[j][0] + x[1] * terms[j][1] + x[2] * terms[j][2];
        const double miss = (fitted - amps[j]) / (amps[j] * tolerance[j]);
        t.cost += miss * miss;
    }
    return t;
}

} // namespace

double PowerSumFit::amps(double volts) const {
    const double v = volts / scale;
    return a * std::pow(v, p) + b * std::pow(v, q) + c * std::pow(v, 2 * q);
}

double PowerSumFit::logSlope(double volts) const {
    const double v = volts / scale;
    const double ta = a * std::pow(v, p), tb = b * std::pow(v, q), tc = c * std::pow(v, 2 * q);
    return (p * ta + q * tb + 2 * q * tc) / (ta + tb + tc);
}

std::optional<double> PowerSumFit::tangentVolts(double slope, double low, double high) const {
    return risingRoot([&](double v) { return logSlope(v) - 1 / slope; }, low, high);
}

std::optional<double> PowerSumFit::iecVolts(double low, double high) const {
    // ln I(1.1 V) - ln I(V) rises with V, as the log slope does.
    return risingRoot([&](double v) { return std::log(amps(1.1 * v) / amps(v) / 1.5); }, low,
                      high / 1.1);
}

std::optional<PowerSumFit> fitPowerSum(std::span<const double> volts, std::span<const double> amps,
                                       std::span<const double> tolerance) {
    const std::size_t n = std::min({volts.size(), amps.size(), tolerance.size()});
    if (n < 6) return std::nullopt;
    // Volts in units of the highest, so that v^q stays within the doubles for any q.
    const double scale = *std::max_element(volts.begin(), volts.begin() + n);
    std::vector<double> lnV(n);
    for (std::size_t j = 0; j < n; ++j)
        lnV[j] = std::log(volts[j] / scale);
    amps = amps.first(n);
    tolerance = tolerance.first(n);

    // A coarse grid of powers, then finer grids around the best: p from 0.3 to 1.5, q (in ln q)
    // from 2 to 100.
    double bestP = 0, bestLnQ = 0;
    Trial best;
    const auto tryAt = [&](double p, double lnQ) {
        if (p < 0.2 || p > 1.6 || lnQ < std::log(1.5) || lnQ > std::log(150)) return;
        const Trial t = solve(lnV, amps, tolerance, p, std::exp(lnQ));
        if (t.cost < best.cost) {
            best = t;
            bestP = p;
            bestLnQ = lnQ;
        }
    };
    for (double p = 0.3; p <= 1.5 + 1e-9; p += 0.1)
        for (double lnQ = std::log(2); lnQ <= std::log(100) + 1e-9; lnQ += 0.2)
            tryAt(p, lnQ);
    if (!std::isfinite(best.cost)) return std::nullopt;
    double stepP = 0.1, stepQ = 0.2;
    for (int round = 0; round < 8; ++round) {
        stepP /= 2;
        stepQ /= 2;
        const double p0 = bestP, q0 = bestLnQ;
        for (int i = -2; i <= 2; ++i)
            for (int k = -2; k <= 2; ++k)
                tryAt(p0 + i * stepP, q0 + k * stepQ);
    }

    const PowerSumFit fit{best.a, bestP, best.b, std::exp(bestLnQ), best.c, scale};
    for (std::size_t j = 0; j < n; ++j)
        if (std::fabs(fit.amps(volts[j]) / amps[j] - 1) > tolerance[j]) return std::nullopt;
    return fit;
}

} // namespace lumo
