#pragma once
// An excitation curve as a smooth, shape-preserving function in log-log coordinates:
// ln V of ln I through every measured point, a monotone piecewise cubic (Hermite) whose
// slopes never make a wiggle the points do not have. The standard knee definitions are read
// off it (records/StandardKnees.h). It is never extended past the lowest or highest current.

#include <optional>
#include <span>
#include <vector>

namespace lumo {

class LogLogCurve {
  public:
    // From measured points (amps, volts), pairs at the same index. Points with a figure that is
    // not a finite number above 0 (the unused slots of a test) are left out; the rest are
    // taken in order of current, and points at one current count as one, at the mean of their
    // ln V. Fewer than two distinct currents leave the curve empty.
    LogLogCurve(std::span<const double> amps, std::span<const double> volts);

    bool empty() const { return x_.size() < 2; }
    std::size_t size() const { return x_.size(); }
    // The measured span in ln I and ln V (the voltage's is its highest point, wherever it lies).
    double lowX() const { return x_.front(); }
    double highX() const { return x_.back(); }
    double lowY() const { return y_.front(); }
    double highY() const { return maxY_.back(); }

    // ln V at ln I = x, and d(ln V)/d(ln I) there (the tangent's slope on log-log axes with
    // equal decades). nullopt outside the measured currents.
    std::optional<double> lnVolts(double x) const;
    std::optional<double> slope(double x) const;

    // The slope's quadratic on segment k (points k and k+1) in t = (x - x_k) / h_k, t in [0, 1]:
    // slope = a t^2 + b t + c.
    struct Quadratic {
        double a, b, c;
    };
    Quadratic segmentSlope(std::size_t k) const;
    double segmentX(std::size_t k, double t) const;
    double segmentY(std::size_t k, double t) const;

    // The least ln I at which the curve reaches ln V = y: the current that first drives the
    // core to that voltage (a curve whose voltage dips on the way keeps its first crossing).
    // nullopt below the lowest point's voltage or above the highest voltage measured.
    std::optional<double> lnAmpsAt(double y) const;

    // The measured points' ln I and ln V in order of current.
    const std::vector<double>& pointsX() const { return x_; }
    const std::vector<double>& pointsY() const { return y_; }

  private:
    std::vector<double> x_, y_, m_; // ln I, ln V, slope at each point
    std::vector<double> maxY_;      // highest ln V up to each point
};

} // namespace lumo
