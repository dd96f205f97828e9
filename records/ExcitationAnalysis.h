#pragma once
// Knee points of an excitation curve by the IEEE 30 deg, IEEE 45 deg and IEC 10/50 methods,
// and the curve resampled at the 16 grid currents of the report graph.

#include "records/TestResult.h"

#include <array>
#include <optional>

namespace lumo {

inline constexpr double kIeee30Threshold = 1.81;
inline constexpr double kIeee45Threshold = 1.0;
inline constexpr double kIec1050Threshold = 5.0;
inline constexpr std::array<double, 16> kGridCurrents = {
    0.01, 0.02, 0.04, 0.05, 0.08, 0.1, 0.2, 0.4, 0.5, 0.8, 1, 2, 4, 5, 8, 10};

struct KneePoint {
    double volts = 0;
    double amps = 0;
};

// The record keeps 0 V and 0 A for a knee its curve does not reach: none, not a knee at 0.
// What a person reads says "none" there; the exports keep the record's numbers.
inline bool kneeFound(double volts, double amps) {
    return volts != 0 || amps != 0;
}

// Highest slot (63 down to 0) whose current and voltage are both nonzero; -1 when none.
int topPoint(const TestResult& t);

// One method's walk from the top point down. nullopt when the curve has no knee for it.
std::optional<KneePoint> ieeeKnee(const TestResult& t, double threshold);
std::optional<KneePoint> iecKnee(const TestResult& t);

// Fills the knee points of a test that are still 0 (both volts and amps).
void computeKneePoints(TestResult& t);

// Rewrites the leading graph points with the grid; returns how many were written. Later
// graph points and every gpAux keep their values.
int computeGraphGrid(TestResult& t);

} // namespace lumo
