#pragma once
// The secondary winding's resistance at the reference temperature of 75 deg C, from the value
// measured at the winding's temperature: R75 = Rm x (Tk + 75) / (Tk + Tm), Tk the conductor's
// inferred zero-resistance temperature (234.5 deg C for copper, 225 deg C for aluminium).
// Without a temperature the measured value is used as it is, and every line says so.

#include "records/CtRating.h"

#include <optional>
#include <string>

namespace lumo {

inline constexpr double kRctReferenceC = 75.0;
inline constexpr double kCopperTk = 234.5;
inline constexpr double kAluminiumTk = 225.0;

double conductorTk(Conductor conductor);

struct RctAtReference {
    double measured = 0;         // ohms, as measured or given
    std::optional<double> tempC; // the winding's temperature then; unset: not known
    Conductor conductor = Conductor::Copper;
    double ohms = 0; // the value every figure uses: at 75 deg C, or as measured

    bool corrected() const { return tempC.has_value(); }
};

// The measured resistance corrected by the rating's winding temperature and conductor.
RctAtReference rctAtReference(double measuredOhms, const CtRating& rating);

// "Rct 0.300 Ω at 20 °C = 0.365 Ω at 75 °C", or "Rct 0.300 Ω as measured (no winding
// temperature)"; UTF-8, numbers in the "C" form.
std::string rctReferenceText(const RctAtReference& rct);

} // namespace lumo
