#pragma once
// A verdict on every tap: a record's measurements read against the CT's rating
// (records/CtRating.h). Per test: polarity, ratio, knee per turn, the class check of the
// class's kind and, for a K class, its knee. Each check keeps the numbers it used, so an
// engineer can recompute it by hand, and the record's verdict is OK, NOT OK or INCOMPLETE.
//
// Pure functions of a record and a rating. Units: volts, amps, ohms; errors, tolerances and
// limits of errors in percent.

#include "records/CtRating.h"
#include "records/RctReference.h"
#include "records/StandardKnees.h"
#include "records/TestResult.h"
#include "records/luTest.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The exciting current at an e.m.f., read from a test's excitation curve (the data points
// with both figures above 0, in slot order, voltages ascending): linear in log-log
// coordinates between the two points whose voltages bracket the e.m.f., never extrapolated.
struct CurveReading {
    enum class Kind {
        Value,      // on the curve: amps is Ie(E)
        UpperBound, // E below the lowest point: Ie(E) is at most amps (that point's current)
        AboveCurve, // E above the highest point: no value
        NoCurve     // the test has no excitation points
    };
    Kind kind = Kind::NoCurve;
    double amps = 0;

    bool hasAmps() const { return kind == Kind::Value || kind == Kind::UpperBound; }
};
CurveReading excitingCurrentAt(const TestResult& test, double volts);

enum class CheckResult { Pass, Fail, Inconclusive, NotApplicable };

// value <= limit and value >= limit as every check and its line decide them. Figures come from
// decimal inputs by a few operations, so one whose inputs lie exactly on a limit (a ratio of
// 120.144 against 120 with a tolerance of 0.12 %) can land a few units in the last place on
// either side of it; within a billionth of the limit a figure counts as on it. A genuine
// difference in the inputs' digits is far larger.
bool atMost(double value, double limit);
bool atLeast(double value, double limit);
enum class Verdict { Ok, NotOk, Incomplete };

// "PASS", "FAIL", "INCONCLUSIVE", "N/A".
const char* checkResultText(CheckResult result);
// "OK", "NOT OK", "INCOMPLETE".
const char* verdictText(Verdict verdict);

// Check names as every output writes them.
inline constexpr std::string_view kCheckPolarity = "polarity";
inline constexpr std::string_view kCheckRatio = "ratio";
inline constexpr std::string_view kCheckKneePerTurn = "knee-per-turn";
inline constexpr std::string_view kCheckClass = "class";
inline constexpr std::string_view kCheckKneeClass = "knee-class";       // K classes only
inline constexpr std::string_view kCheckTimeConstant = "time-constant"; // TPZ, full winding only

// One number a check used. No value: the input is not known (Rct) or the curve gave none
// (Ie above the curve). upperBound: the true figure is at most this value; so is Ie(E) when
// E lies below the curve's lowest point, and so is every figure computed from that Ie (and
// the metering error bound, always).
struct CheckFigure {
    std::string name;
    std::optional<double> value;
    bool upperBound = false;
};

// The figures of each check, in this order (units as above; ratios are primary/secondary):
//   polarity       phase (degrees; absent when not measured)
//   ratio          Kmeas, Kn, error (signed), tolerance
//   knee-per-turn  Vk45, recordVk45, K, perTurn (Vk45 / K), median, deviation (signed), tolerance
//   class C, K     v, Ktap, Kfull, Isn, Rct, V (v x Ktap / Kfull), E (V + 20 x Isn x Rct),
//                  Ie (Ie(E)), limit (0.1 x 20 x Isn)
//   knee-class     Vk45, recordVk45, V, limit (0.7 x V)
//   class T        v
//   class 5P, 10P  ALF, VA, Isn, Ktap, Kfull, Zb (VA / Isn^2 x Ktap / Kfull), pf (the rated
//                  burden's power factor: 0.8, or 1.0 below 5 VA), Rct,
//                  E (ALF x Isn x |Rct + Zb (pf + j sin)|, the vector sum), Ie,
//                  composite (Ie / (ALF x Isn)), limit, error, ratioLimit
//   class PX       Ktap, Kfull, Ek (rated Ek x Ktap / Kfull), Vk (IEC 10/50 knee), recordVk,
//                  Ie (Ie(Ek)), IeLimit (rated Ie x Kfull / Ktap), Rct, RctLimit (full
//                  winding only),
//                  error, ratioLimit
//   class TPX, TPY, TPZ  Kssc, Ktd (records/TransientFactor.h), f (Hz), Tp, Ts (seconds), Ktap,
//                  Kfull, Isr, Rct, Rb (the rated Rb x Ktap / Kfull), Eal (Kssc x Ktd x
//                  (Rct + Rb) x Isr), Vk (IEC 10/50 knee), recordVk, error, ratioLimit, Kr,
//                  KrLimit (TPY, TPZ)
//   time-constant  Ts (rated), f, Rct, Rb, Eal, E (0.9 x Eal), Ie (Ie(E)), Lm (E / (2 pi f Ie),
//                  henries), TsMeasured (Lm / (Rct + Rb)), TsLow, TsHigh (rated Ts -/+ 10 %)
//   class metering Isn, Zb, Rct, E (Isn x (Zb + Rct)), Ie, error, bound
//                  (|error| + Ie / Isn x 100), limit
// Vk45 and Vk are the knees by the standards' definitions (records/StandardKnees.h):
// IEEE C57.13's 45 deg tangent and IEC 61869-2's 10/50; recordVk45 and recordVk the
// record's own knees by the device's rules, for comparison only.
// A figure whose input is missing is present without a value.
struct CheckOutcome {
    std::string check; // one of the names above
    CheckResult result = CheckResult::Inconclusive;
    // Why, in a few words: the missing input or the failed condition; for a PASS, what held.
    std::string reason;
    std::vector<CheckFigure> figures;
    // For an INCONCLUSIVE check, how to give what is missing ("run the ratio test on this tap",
    // "name the taps in Edit Test (or `lumo-cli edit FILE tap.1=X1-X5`)"); empty otherwise.
    std::string remedy;

    // The figure of that name; nullptr when the check has none.
    const CheckFigure* figure(std::string_view name) const;
    // Its value; nullopt when absent or without a value.
    std::optional<double> value(std::string_view name) const;
};

struct TapAssessment {
    int test = 0;    // from 1, the record's test number
    std::string tap; // tap name; empty when the test's tap code is not one of the ten
    int primary = 0; // the tap's nameplate ratio, primary and secondary amps
    double secondary = 0;
    std::vector<CheckOutcome> checks;
    // The winding resistance as measured and at 75 deg C (the checks' Rct); unset: not known.
    std::optional<RctAtReference> rct;
};

struct Assessment {
    Verdict overall = Verdict::Incomplete;
    CtClass ctClass; // the rating's class; its text names it in every output
    // The full-winding tap used for the turns scaling and its nameplate ratio; empty and 0
    // when the record has none.
    std::string fullTap;
    int fullPrimary = 0;
    double fullSecondary = 0;
    std::vector<TapAssessment> taps; // one per test, in test order
    // Every INCONCLUSIVE check as "<tap> <check>: <reason>: <remedy>" ("X1-X3 class: Rct not
    // known: give it in the CT's rating ..."), whatever the verdict: what is missing for an
    // INCOMPLETE one, and how to give it.
    std::vector<std::string> missing;
};

// Reads every test of the record against the rating, with the knees by the standards'
// definitions found on each test's curve. The verdict: NOT OK on any FAIL; OK when at least
// one check ran and every check is PASS or N/A; INCOMPLETE otherwise.
Assessment assess(const luTest& record, const CtRating& rating);
// The same with each test's standard knees given: knees[i] belongs to test i + 1; a test
// beyond the list has none.
Assessment assess(const luTest& record, const CtRating& rating,
                  std::span<const StandardKnees> knees);

// One check as a line of text for the assessment page and the command line, numbers in the
// "C" form whatever the locale:
//   "C400 at X1-X3 (300/5, Rct 0.15 ohm): V = 400 x 300/600 = 200 V;
//    E = 200 + 100 x 0.15 = 215 V; Ie(215 V) = 3.4 A <= 10 A: PASS"
//   "Ratio X1-X3: 60.12 against 60.00 (+0.20 %): PASS"
//   "Polarity: in phase: PASS"
// An INCONCLUSIVE or N/A line ends with its reason in brackets.
std::string formatCheckLine(const Assessment& assessment, const TapAssessment& tap,
                            const CheckOutcome& check);

// "Overall Assessment: OK".
std::string formatVerdictLine(const Assessment& assessment);

} // namespace lumo
