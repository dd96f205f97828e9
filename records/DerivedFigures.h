#pragma once
// The figures every report and export derives from one test: nameplate ratio, ratio error,
// polarity class, phase text and winding resistance. One rule each, so the screen, the
// printout and every export agree.

#include "records/TestResult.h"

#include <optional>
#include <string>

namespace lumo {

// N = numerator / denominator; nullopt when the denominator is 0.
std::optional<double> nameplateRatio(const TestResult& t);

// Ratio error |(measured - N) / N x 100| in percent; nullopt where the reports show none: the
// denominator is 0, N is 0, or the error is exactly 0.
std::optional<double> ratioError(const TestResult& t);

// Ratio error text: empty when the denominator is 0; "N/A" when N is 0 or the error is
// exactly 0; else the error in the caller's printf format (e.g. "%4.4lf").
std::string ratioErrorText(const TestResult& t, const char* format);

// The ratio error as LUMO's own pages show it (the assessment, the job report, the record
// library's history and CT History): signed, (measured - N) / N x 100 in percent, so positive
// where the measured ratio is above the nameplate's. nullopt where there is none: no nameplate
// ratio (a denominator or N of 0) or no measured ratio (0 or below). The report pages and the
// exports keep their own rule above (ratioErrorText), unsigned.
std::optional<double> signedRatioError(const TestResult& t);
std::optional<double> signedRatioError(double measured, double nameplate);
// The one way those pages write it: the sign and four decimals, "+0.1200", "-0.0500", and
// "0.0000" for an error that rounds to none.
std::string signedRatioErrorText(double percent);
// What the sign means, for where it stands alone and could be misread: "measured ratio above
// nameplate", "measured ratio below nameplate", or "measured ratio on nameplate".
std::string ratioErrorSense(double percent);

enum class Polarity { InPhase, OutOfPhase, None };

// A = phase, plus 360 when negative. [0, 10) or [350, 360]: in phase; [170, 190]: out of
// phase; anything else (every A above 360 among them): no class.
Polarity polarityClass(double phaseDegrees);

// The polarity in the caller's words for the three cases.
std::string polarityText(double phaseDegrees, const char* inPhase, const char* outOfPhase,
                         const char* none);

// A phase above 360 degrees is the device's "not measured".
bool phaseMeasured(double phaseDegrees);

// "N/A" when not measured, else the phase in the caller's format (e.g. "%3.2lf").
std::string phaseText(double phaseDegrees, const char* format);

// Winding resistance for display: milliohms below 1000, ohms from 1000 up.
struct WindingResistance {
    double value;
    const char* unit; // "ohms" or "mill-ohms"
};
WindingResistance windingResistance(double milliohms);

// Shown only when the test ran the winding resistance test.
inline bool showsWindingResistance(const TestResult& t) {
    return (t.uTestType & kTestWindingRes) != 0;
}

// Resistance V / I of a point; nullopt when the current is 0.
std::optional<double> pointResistance(double amps, double volts);

} // namespace lumo
