#pragma once
// A CT's secondary burden as an impedance: its magnitude in ohms and its power factor
// (lagging), read from the forms an engineer writes ("15VA@0.8", "15VA", "B-1.8", "0.5",
// "0.5@0.9"), and the e.m.f. a secondary current drives through the winding and the burden.
// Units: ohms, amps, volts, volt-amperes.

#include <complex>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// IEC 61869-2: a rated burden is at power factor 0.8 lagging, or resistive below 5 VA.
inline constexpr double kRatedBurdenPowerFactor = 0.8;
inline constexpr double kResistiveBelowVa = 5.0;
double ratedBurdenPowerFactor(double va);

// A burden as written: ohms, or volt-amperes at the rated secondary current.
struct BurdenRequest {
    enum class Unit { Ohms, VoltAmperes };
    Unit unit = Unit::Ohms;
    double value = 0; // ohms or VA
    double pf = 1.0;  // cos phi, 0..1, lagging
    std::string text; // the name every output shows: "15 VA at pf 0.8", "B-1.8"
};

// Reads a burden text: "15VA@0.8" (pf from 0 to 1; "15VA" takes the rated pf above), an IEEE
// standard burden ("B-0.1" "B-0.2" "B-0.5" "B-0.9" "B-1.8" at pf 0.9, "B-1" "B-2" "B-4" "B-8" at
// pf 0.5, "E-0.04" "E-0.2" resistive; the hyphen may be left out), or ohms ("0.5", resistive;
// "0.5@0.9"). Empty with `error` naming what was expected otherwise.
std::optional<BurdenRequest> parseBurden(std::string_view text, std::string& error);

// The IEEE standard burden of that name ("B-4", "B4"); nullopt when it is none of the table's.
std::optional<BurdenRequest> ieeeStandardBurden(std::string_view name);

// A burden's impedance: magnitude and power factor.
struct BurdenImpedance {
    double ohms = 0;
    double pf = 1.0;
    std::string text; // what it is: "2.000 Ω at pf 0.50 (B-2)"

    std::complex<double> z() const;
};

// The impedance of a request at the rated secondary current `isn` (VA / Isn^2 for VA).
BurdenImpedance burdenImpedance(const BurdenRequest& request, double isn);

// The secondary e.m.f. that `amps` drives through the winding's resistance and the burden:
// amps x |Rct + Zb|, the vector sum (IEC 61869-2's secondary limiting e.m.f.).
double vectorEmf(double amps, double rctOhms, double burdenOhms, double pf);

} // namespace lumo
