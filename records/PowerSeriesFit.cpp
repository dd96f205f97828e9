/*
 * Fits a measured curve with current as a sum of powers of voltage whose weights are never
 * negative, and finds knee voltages on the result. The fit scales the points by their tolerances,
 * solves for the weights over a fixed ladder of powers, and is given up if a single point misses
 * its tolerance. Non-negative weights are what the knee searches rest on: with them the log slope
 * of the current cannot fall as voltage rises, so each search looks for one crossing.
 */
#include "records/PowerSeriesFit.h"

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

// The ladder of powers: the ankle's finely, saturation's in steps of 12 %.
std::vector<double> ladder() {
    std::vector<double> powers;
    // The 1e-9 lets 1.6 itself in, although repeated adding of 0.05 may land a hair above it.
    for (double p = 0.3; p < 1.6 + 1e-9; p += 0.05)
        powers.push_back(p);
    for (double q = 1.8; q < 120; q *= 1.12)
        powers.push_back(q);
    return powers;
}

// Least squares of the columns `set` of a (rows x columns, column-major) against b by
// Householder QR: the coefficients in the order of `set`.
std::vector<double> leastSquares(const std::vector<std::vector<double>>& columns,
                                 const std::vector<std::size_t>& set,
                                 const std::vector<double>& b) {
    const std::size_t n = b.size(), k = set.size();
    std::vector<std::vector<double>> r(k);
    // Works on copies, since the reflections overwrite the columns and the caller solves again
    // with other sets.
    for (std::size_t j = 0; j < k; ++j)
        r[j] = columns[set[j]];
    std::vector<double> y = b;
    for (std::size_t j = 0; j < k; ++j) {
        double norm = 0;
        for (std::size_t i = j; i < n; ++i)
            norm += r[j][i] * r[j][i];
        norm = std::sqrt(norm);
        if (!(norm > 0)) continue;
        // Taking the sign opposite to the pivot keeps v[0] from cancelling. The column (3, 4) has
        // norm 5 and alpha -5, so v = (8, 4) and vv = 80; reflecting gives dot 40, f = 1 and the
        // column (-5, 0).
        const double alpha = r[j][j] > 0 ? -norm : norm;
        // Has to be a copy, because r[j] is itself among the columns reflected below.
        std::vector<double> v(r[j].begin() + static_cast<std::ptrdiff_t>(j), r[j].end());
        v[0] -= alpha;
        double vv = 0;
        for (const double x : v)
            vv += x * x;
        if (!(vv > 0)) continue;
        const auto reflect = [&](std::vector<double>& col) {
            double dot = 0;
            for (std::size_t i = j; i < n; ++i)
                dot += v[i - j] * col[i];
            const double f = 2 * dot / vv;
            for (std::size_t i = j; i < n; ++i)
                col[i] -= f * v[i - j];
        };
        for (std::size_t c = j; c < k; ++c)
            reflect(r[c]);
        reflect(y);
    }
    std::vector<double> x(k, 0);
    for (std::size_t j = k; j-- > 0;) {
        double s = y[j];
        for (std::size_t c = j + 1; c < k; ++c)
            s -= r[c][j] * x[c];
        // A pivot near 0 means a column that the earlier ones already make up; its coefficient
        // becomes 0 instead of a huge quotient. The fixed limit suits columns of unit length.
        x[j] = std::fabs(r[j][j]) > 1e-13 ? s / r[j][j] : 0;
    }
    return x;
}

// Non-negative least squares (the active-set method): min |A x - b| with x >= 0.
std::vector<double> nonNegative(const std::vector<std::vector<double>>& columns,
                                const std::vector<double>& b) {
    const std::size_t n = b.size(), m = columns.size();
    std::vector<double> x(m, 0);
    std::vector<bool> passive(m, false);
    // Built anew from b on each call, so rounding errors do not pile up over the rounds.
    const auto residual = [&] {
        std::vector<double> res = b;
        for (std::size_t c = 0; c < m; ++c)
            if (x[c] != 0)
                for (std::size_t i = 0; i < n; ++i)
                    res[i] -= columns[c][i] * x[c];
        return res;
    };
    // The caps on both loops ensure an end even if rounding makes columns enter and leave in turn.
    for (int outer = 0; outer < 3 * static_cast<int>(m); ++outer) {
        const std::vector<double> res = residual();
        std::size_t enter = m;
        double most = 1e-12;
        for (std::size_t c = 0; c < m; ++c) {
            if (passive[c]) continue;
            double g = 0;
            for (std::size_t i = 0; i < n; ++i)
                g += columns[c][i] * res[i];
            if (g > most) {
                most = g;
                enter = c;
            }
        }
        // No column outside the set would lower the error by a positive weight, so x is the
        // solution.
        if (enter == m) break;
        passive[enter] = true;
        for (int inner = 0; inner < 3 * static_cast<int>(m); ++inner) {
            std::vector<std::size_t> set;
            for (std::size_t c = 0; c < m; ++c)
                if (passive[c]) set.push_back(c);
            const std::vector<double> z = leastSquares(columns, set, b);
            double step = 1;
            // Finds the largest part of the way from x to z that takes no weight below 0: from 2
            // towards -1 it is 2 / 3, which lands on 0.
            for (std::size_t j = 0; j < set.size(); ++j)
                if (z[j] <= 0) step = std::min(step, x[set[j]] / (x[set[j]] - z[j]));
            for (std::size_t j = 0; j < set.size(); ++j)
                x[set[j]] += step * (z[j] - x[set[j]]);
            if (step >= 1) break;
            for (const std::size_t c : set)
                if (x[c] <= 1e-15) {
                    // Set to exactly 0, so that a remainder from rounding does not become a term
                    // of the fit.
                    x[c] = 0;
                    passive[c] = false;
                }
        }
    }
    return x;
}

} // namespace

double PowerSeriesFit::amps(double volts) const {
    const double v = volts / scale;
    double sum = 0;
    for (const Term& t : terms)
        sum += t.weight * std::pow(v, t.power);
    return sum;
}

// d(ln I)/d(ln V): the mean of the powers, weighted by each term's share of the current. Equal
// shares of powers 1 and 9 give 5. Needs volts above 0, as the sum is 0 there.
double PowerSeriesFit::logSlope(double volts) const {
    const double v = volts / scale;
    double sum = 0, weighted = 0;
    for (const Term& t : terms) {
        const double term = t.weight * std::pow(v, t.power);
        sum += term;
        weighted += t.power * term;
    }
    return weighted / sum;
}

std::optional<double> PowerSeriesFit::tangentVolts(double slope, double low, double high) const {
    // slope is that of ln V over ln I, the inverse of logSlope: a slope of 0.5 is met where
    // logSlope is 2.
    return risingRoot([&](double v) { return logSlope(v) - 1 / slope; }, low, high);
}

std::optional<double> PowerSeriesFit::iecVolts(double low, double high) const {
    // ln I(1.1 V) - ln I(V) is the log slope's integral over the step, so it rises with V too.
    return risingRoot([&](double v) { return std::log(amps(1.1 * v) / amps(v) / 1.5); }, low,
                      high / 1.1);
}

std::optional<PowerSeriesFit> fitPowerSeries(std::span<const double> volts,
                                             std::span<const double> amps,
                                             std::span<const double> tolerance) {
    const std::size_t n = std::min({volts.size(), amps.size(), tolerance.size()});
    if (n < 6) return std::nullopt;
    // Volts in units of the highest, so that every power stays within the doubles.
    const double scale = *std::max_element(volts.begin(), volts.begin() + n);
    const std::vector<double> powers = ladder();
    // Each point's row in units of its tolerance in current; each column scaled to unit
    // length so that the weights found are comparable.
    std::vector<std::vector<double>> columns(powers.size(), std::vector<double>(n));
    std::vector<double> norms(powers.size()), b(n);
    // The target is a ratio of modelled to measured current of 1, divided by the tolerance. With a
    // tolerance of 0.02, 10.1 A for a measured 10 A counts as an error of 0.5.
    for (std::size_t j = 0; j < n; ++j)
        b[j] = 1 / tolerance[j];
    for (std::size_t c = 0; c < powers.size(); ++c) {
        double norm = 0;
        for (std::size_t j = 0; j < n; ++j) {
            columns[c][j] = std::pow(volts[j] / scale, powers[c]) / (amps[j] * tolerance[j]);
            norm += columns[c][j] * columns[c][j];
        }
        norms[c] = std::sqrt(norm);
        if (!(norms[c] > 0)) return std::nullopt;
        for (double& x : columns[c])
            x /= norms[c];
    }
    const std::vector<double> x = nonNegative(columns, b);
    PowerSeriesFit fit;
    fit.scale = scale;
    // Dividing by the norm undoes the column's scaling. At the highest voltage every power of v is
    // 1, so the weights are amps and add up to the current there.
    for (std::size_t c = 0; c < powers.size(); ++c)
        if (x[c] > 0) fit.terms.push_back({x[c] / norms[c], powers[c]});
    if (fit.terms.empty()) return std::nullopt;
    // Least squares can trade one bad point for many good ones, so each is checked by itself. The
    // negated comparison also refuses a NaN.
    for (std::size_t j = 0; j < n; ++j)
        if (!(std::fabs(fit.amps(volts[j]) / amps[j] - 1) <= tolerance[j])) return std::nullopt;
    return fit;
}

} // namespace lumo
