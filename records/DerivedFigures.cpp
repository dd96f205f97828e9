/*
 * Turns the raw fields of a test into display figures, as numbers and as text. nameplateRatio
 * feeds both error rules: the unsigned one leaves out a zero error, the signed one keeps it. A
 * figure that has no value is nullopt, so callers must test it before use. The functions keep no
 * state.
 */
#include "records/DerivedFigures.h"

#include "core/CFormat.h"

#include <cmath>

namespace lumo {

std::optional<double> nameplateRatio(const TestResult& t) {
    if (t.fNamePlateDen == 0) return std::nullopt;
    return t.nNamePlateNum / t.fNamePlateDen;
}

std::optional<double> ratioError(const TestResult& t) {
    const auto n = nameplateRatio(t);
    if (!n || *n == 0) return std::nullopt;
    const double e = std::fabs((t.fTestRatio - *n) / *n * 100);
    if (e == 0) return std::nullopt;
    return e;
}

std::string ratioErrorText(const TestResult& t, const char* format) {
    // ratioError gives nullopt for a zero denominator and for a zero N alike, so the denominator
    // is tested here first to tell empty text from "N/A".
    if (!nameplateRatio(t)) return {};
    const auto e = ratioError(t);
    return e ? cformat(format, *e) : "N/A";
}

std::optional<double> signedRatioError(double measured, double nameplate) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(measured > 0) || !(nameplate > 0)) return std::nullopt;
    return (measured - nameplate) / nameplate * 100;
}

std::optional<double> signedRatioError(const TestResult& t) {
    const auto n = nameplateRatio(t);
    return n ? signedRatioError(t.fTestRatio, *n) : std::nullopt;
}

std::string signedRatioErrorText(double percent) {
    const std::string s = cformat("%+.4f", percent);
    // Compared after rounding: 0.00004 prints as "+0.0000" and loses its sign.
    return s == "+0.0000" || s == "-0.0000" ? "0.0000" : s;
}

std::string ratioErrorSense(double percent) {
    // The sign comes from the rounded text, so the words agree with the printed figure.
    const std::string s = signedRatioErrorText(percent);
    if (s.front() == '+') return "measured ratio above nameplate";
    if (s.front() == '-') return "measured ratio below nameplate";
    return "measured ratio on nameplate";
}

Polarity polarityClass(double phaseDegrees) {
    double a = phaseDegrees;
    // One turn is added at most: -5 becomes 355 and is in phase, while -365 becomes -5 and has no
    // class.
    if (a < 0) a += 360;
    if ((a >= 0 && a < 10) || (a >= 350 && a <= 360)) return Polarity::InPhase;
    if (a >= 170 && a <= 190) return Polarity::OutOfPhase;
    return Polarity::None;
}

std::string polarityText(double phaseDegrees, const char* inPhase, const char* outOfPhase,
                         const char* none) {
    switch (polarityClass(phaseDegrees)) {
    case Polarity::InPhase:
        return inPhase;
    case Polarity::OutOfPhase:
        return outOfPhase;
    case Polarity::None:
        break;
    }
    return none;
}

bool phaseMeasured(double phaseDegrees) {
    return !(phaseDegrees > 360);
}

std::string phaseText(double phaseDegrees, const char* format) {
    if (!phaseMeasured(phaseDegrees)) return "N/A";
    return cformat(format, phaseDegrees);
}

WindingResistance windingResistance(double milliohms) {
    if (milliohms >= 1000) return {milliohms / 1000, "ohms"};
    return {milliohms, "mill-ohms"};
}

std::optional<double> pointResistance(double amps, double volts) {
    if (amps == 0) return std::nullopt;
    return volts / amps;
}

} // namespace lumo
