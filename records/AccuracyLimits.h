#pragma once
// The error limits of an accuracy class at a current, as the accuracy table draws them over
// its rows: ratio error and phase displacement at each percentage of rated current (IEC
// 61869-2 Tables 201-203 for measuring classes, 205 for protective classes; IEEE C57.13's
// metering parallelogram and its 10 % relaying criterion), and the currents a class is
// judged at. Units: percent of rated current, percent errors, minutes of arc.

#include "records/CtRating.h"

#include <optional>
#include <string>
#include <vector>

namespace lumo {

struct PointLimit {
    std::optional<double> ratioPercent; // |ratio error| at most this
    std::optional<double> phaseMinutes; // |phase displacement| at most this
    std::optional<double> composite;    // composite error (~ Ie / Is) at most this, percent
    // IEEE metering: |ratio error| <= a and |phase / 26 - ratio error| <= a (the transformer
    // correction factor's parallelogram for load power factors 0.6 to 1), in percent.
    std::optional<double> ieeeMetering;

    bool any() const { return ratioPercent || phaseMinutes || composite || ieeeMetering; }
    // "±1 %, ±60 min", "composite 5 %", "±0.3 % TCF" ...; empty without a limit.
    std::string text() const;
    // Whether a point with these errors meets the limit (composite is judged apart).
    bool holds(double ratioError, double phaseMinutesValue) const;
};

// The percentages of rated current a tap's accuracy is shown at: 1, 5, 20, 100, 120 and 200,
// with ALF x 100 for a protective class, 2000 (20 x rated) for an IEEE relaying class and 10
// for an IEEE metering class.
std::vector<double> accuracyPercents(const CtClass& cls);

// The class's limit at that percentage; nothing for a current the class sets none at.
PointLimit pointLimit(const CtClass& cls, double percent);

// How far past the rated currents a class keeps an accuracy limit: the overcurrent factor the
// largest burden is worked out at (ALF, or 20) and the error allowed there (composite 5 or 10 %,
// else 10 %).
struct ClassOvercurrent {
    double factor = 20;
    double errorPercent = 10;
};
ClassOvercurrent classOvercurrent(const CtClass& cls);

} // namespace lumo
