#include "records/LogLogCurve.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace lumo {
namespace {

// The slope at node i of the polynomial through nodes [lo, hi): a fourth-order estimate over
// five neighbours where there are five, so the tangent is right between sparse points too.
double polynomialSlope(const std::vector<double>& x, const std::vector<double>& y, std::size_t i,
                       std::size_t lo, std::size_t hi) {
    double slope = 0;
    for (std::size_t j = lo; j < hi; ++j) {
        double w = 0; // l_j'(x_i)
        if (j == i) {
            for (std::size_t k = lo; k < hi; ++k)
                if (k != i) w += 1 / (x[i] - x[k]);
        } else {
            w = 1 / (x[j] - x[i]);
            for (std::size_t k = lo; k < hi; ++k)
                if (k != i && k != j) w *= (x[i] - x[k]) / (x[j] - x[k]);
        }
        slope += w * y[j];
    }
    return slope;
}

// Hyman's filter: a slope against the sense of a neighbouring secant (or at a data extremum)
// becomes 0, and none exceeds three times the smaller neighbouring secant. Within those bounds
// every cubic piece is monotone between its end points (Fritsch and Carlson), so the curve
// never rises or falls where the points do not.
double limitSlope(double m, std::optional<double> left, std::optional<double> right) {
    double bound = HUGE_VAL;
    for (const std::optional<double>& d : {left, right}) {
        if (!d) continue;
        if (*d == 0 || *d * m <= 0) return 0;
        bound = std::min(bound, 3 * std::fabs(*d));
    }
    return std::copysign(std::min(std::fabs(m), bound), m);
}

} // namespace

LogLogCurve::LogLogCurve(std::span<const double> amps, std::span<const double> volts) {
    std::vector<std::pair<double, double>> pts;
    const std::size_t n = std::min(amps.size(), volts.size());
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(amps[i]) && std::isfinite(volts[i]) && amps[i] > 0 && volts[i] > 0)
            pts.emplace_back(std::log(amps[i]), std::log(volts[i]));
    std::stable_sort(pts.begin(), pts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pts.size();) {
        std::size_t j = i;
        double sum = 0;
        for (; j < pts.size() && pts[j].first == pts[i].first; ++j)
            sum += pts[j].second;
        x_.push_back(pts[i].first);
        y_.push_back(sum / static_cast<double>(j - i));
        i = j;
    }
    if (x_.size() < 2) {
        x_.clear();
        y_.clear();
        return;
    }

    const std::size_t count = x_.size();
    std::vector<double> secant(count - 1);
    for (std::size_t k = 0; k + 1 < count; ++k)
        secant[k] = (y_[k + 1] - y_[k]) / (x_[k + 1] - x_[k]);
    m_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t width = std::min<std::size_t>(5, count);
        const std::size_t lo = std::min(i >= 2 ? i - 2 : 0, count - width);
        const double m = polynomialSlope(x_, y_, i, lo, lo + width);
        m_[i] = limitSlope(m, i > 0 ? std::optional(secant[i - 1]) : std::nullopt,
                           i + 1 < count ? std::optional(secant[i]) : std::nullopt);
    }
    maxY_.resize(count);
    std::partial_sum(y_.begin(), y_.end(), maxY_.begin(),
                     [](double a, double b) { return std::max(a, b); });
}

LogLogCurve::Quadratic LogLogCurve::segmentSlope(std::size_t k) const {
    const double h = x_[k + 1] - x_[k];
    const double d = (y_[k + 1] - y_[k]) / h;
    const double m0 = m_[k], m1 = m_[k + 1];
    return {3 * (m0 + m1 - 2 * d), 6 * d - 4 * m0 - 2 * m1, m0};
}

double LogLogCurve::segmentX(std::size_t k, double t) const {
    return x_[k] + t * (x_[k + 1] - x_[k]);
}

double LogLogCurve::segmentY(std::size_t k, double t) const {
    const double h = x_[k + 1] - x_[k];
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y_[k] + (t3 - 2 * t2 + t) * h * m_[k] +
           (-2 * t3 + 3 * t2) * y_[k + 1] + (t3 - t2) * h * m_[k + 1];
}

namespace {

// The segment holding x and the position t in it; the top point belongs to the last segment.
std::pair<std::size_t, double> locate(const std::vector<double>& x, double at) {
    auto it = std::upper_bound(x.begin(), x.end(), at);
    std::size_t k = static_cast<std::size_t>(it - x.begin());
    k = std::clamp<std::size_t>(k, 1, x.size() - 1) - 1;
    return {k, (at - x[k]) / (x[k + 1] - x[k])};
}

} // namespace

std::optional<double> LogLogCurve::lnVolts(double x) const {
    if (empty() || !(x >= x_.front() && x <= x_.back())) return std::nullopt;
    const auto [k, t] = locate(x_, x);
    return segmentY(k, t);
}

std::optional<double> LogLogCurve::slope(double x) const {
    if (empty() || !(x >= x_.front() && x <= x_.back())) return std::nullopt;
    const auto [k, t] = locate(x_, x);
    const Quadratic q = segmentSlope(k);
    return (q.a * t + q.b) * t + q.c;
}

std::optional<double> LogLogCurve::lnAmpsAt(double y) const {
    if (empty() || !(y >= y_.front() && y <= maxY_.back())) return std::nullopt;
    // The first point at or above y; the crossing lies on the segment that rises to it, which
    // is monotone (Hyman's bounds), so it has one crossing there. Newton's steps from the
    // chord's guess find it, kept inside a shrinking bracket, bisecting where a step would
    // leave it (a flat end).
    const std::size_t j =
        static_cast<std::size_t>(std::lower_bound(maxY_.begin(), maxY_.end(), y) - maxY_.begin());
    if (j == 0) return x_.front();
    const std::size_t k = j - 1;
    const double h = x_[k + 1] - x_[k];
    const Quadratic q = segmentSlope(k);
    double lo = 0, hi = 1;
    double t = (y - y_[k]) / (y_[k + 1] - y_[k]);
    for (int i = 0; i < 100; ++i) {
        const double f = segmentY(k, t) - y;
        if (f == 0) break;
        (f < 0 ? lo : hi) = t;
        const double dydt = h * ((q.a * t + q.b) * t + q.c);
        double next = dydt > 0 ? t - f / dydt : (lo + hi) / 2;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        const bool settled = std::fabs(next - t) <= 1e-15;
        t = next;
        if (settled) break;
    }
    return segmentX(k, t);
}

} // namespace lumo
