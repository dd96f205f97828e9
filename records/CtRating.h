#pragma once
// The nameplate rating of one CT, which no record carries: its accuracy class, the
// full-winding tap, the rated secondary current, the winding resistance per tap and the
// tolerances that are our own choice rather than a standard's. The assessment
// (records/Assessment.h) reads a record against it.
//
// Units throughout: volts, amps, ohms; tolerances in percent.

#include "records/TestInterval.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

enum class CtClassKind {
    C,         // IEEE relaying class, performance calculated: "C400"
    K,         // as C, with a knee-point requirement: "K400"
    T,         // IEEE relaying class, performance by test only: "T200"
    P,         // IEC protective class: "5P20 15VA", "10P10 30VA"
    PX,        // IEC class PX: "PX Ek=400 Ie=0.05 Rct=0.6"
    X,         // IEEE class X: "X Vk=400 Ie=0.05 Rct=0.6", as PX with the 45 deg knee
    Metering,  // IEEE metering class with its standard burden: "0.3B0.5"
    Measuring, // IEC measuring class with its rated burden: "0.2S 15VA", "0.5 10VA", "3 5VA"
    Transient  // IEC transient class TPX, TPY or TPZ: "TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=50ms
               // Rb=5"
};

// IEC 61869-2's classes for transient performance: TPX without an air gap (remanence
// unlimited), TPY with a small one (Kr <= 10 %), TPZ gapped for a short secondary time constant
// and judged on the a.c. component of its error.
enum class TransientLetter { X, Y, Z };

// The fault a transient class is dimensioned for: one energisation (C-O) lasting t', or two
// (C-O-C-O) of t' and t'' apart by the dead time tfr; the CT keeps its accuracy for t'al (t''al)
// of each, the whole energisation when not given. Seconds.
struct DutyCycle {
    enum class Kind { None, CO, COCO };
    Kind kind = Kind::None;
    double t1 = 0;   // t'
    double t1al = 0; // t'al (t' when not given)
    double tfr = 0;  // dead time
    double t2 = 0;   // t''
    double t2al = 0; // t''al (t'' when not given)
};

// The figures a transient class is rated with. Seconds, ohms, hertz.
struct TransientRating {
    TransientLetter letter = TransientLetter::Y;
    double kssc = 0;           // rated symmetrical short-circuit current factor
    std::optional<double> tp;  // primary time constant
    std::optional<double> ts;  // secondary loop time constant (TPY, TPZ; TPX when given)
    DutyCycle duty;            // what Ktd is computed for
    double rb = 0;             // rated resistive burden
    std::optional<double> ktd; // the transient dimensioning factor when the nameplate gives it
    std::optional<double> frequency; // 50 or 60 when the class names it; else the record's
};

// An accuracy class read from its text. Only the fields of its kind are set.
struct CtClass {
    CtClassKind kind = CtClassKind::C;
    std::string text; // as written, trimmed: the name every output shows

    double voltage = 0; // C, K, T: secondary terminal voltage rating at 20 x Isn

    int compositePercent = 0; // P: 5 or 10, the composite error limit at ALF x Isn
    double alf = 0;           // P: accuracy limit factor
    double va = 0;            // P, Measuring: rated burden, volt-amperes

    double ek = 0;                  // PX: rated knee-point e.m.f.; X: rated knee voltage Vk
    double ie = 0;                  // PX, X: highest exciting current at Ek (Vk)
    std::optional<double> ratedRct; // PX, X: rated secondary winding resistance, when given

    // 5PR, 10PR, PXR, TPY, TPZ: low remanence, Kr at most 10 % (TPX limits none); kr the remanence
    // factor in percent when given ("Kr=5"), else not measured.
    bool lowRemanence = false;
    std::optional<double> kr;

    double accuracyPercent = 0; // Metering: 0.15, 0.3, 0.6 or 1.2; Measuring: 0.1 ... 5
    bool extendedRange = false; // Measuring: an S class (0.2S, 0.5S), limits down to 1 %
    std::string burden;         // Metering: the burden's name as written, "B0.5"
    double burdenOhms = 0;      // Metering: the burden's impedance Zb

    TransientRating transient; // Transient: its figures (kr above holds its remanence factor)
};

// Either a class or, when the text is not one, a message that names the text.
struct CtClassParse {
    std::optional<CtClass> ctClass;
    std::string error;
};

// Reads a class text. Letters may be in either case and the text is trimmed; forms:
// "C400" "K400" "T200" (a positive voltage), "5P20 15VA" "10P10 30VA" (5 or 10, a positive
// ALF, a positive VA, "VA" may stand apart; 5PR/10PR low remanence, with "Kr=5" when measured), "PX
// Ek=400 Ie=0.05 [Rct=0.6]" (keys in any order), "X Vk=400 Ie=0.05 [Rct=0.6]" (the same, IEEE's),
// "0.2S 15VA" (IEC measuring class 0.1, 0.2, 0.2S, 0.5, 0.5S, 1, 3 or 5 with its rated burden),
// "0.3B0.5" (class 0.15, 0.15S, 0.3, 0.6 or 1.2; burden B or E with its impedance in ohms, "0.3
// B-0.5" also reads), "TPY Kssc=20 Tp=100ms Ts=500ms C-O t'=50ms Rb=5" (TPX, TPY or TPZ; see
// parseTransientClass in records/TransientClass.h). Anything else is refused.
CtClassParse parseCtClass(std::string_view text);

// Defaults of the thresholds that are our own choice.
inline constexpr double kDefaultRatioTolerancePercent = 1.0;
inline constexpr double kDefaultPxRatioTolerancePercent = 0.25;
inline constexpr double kDefaultKneeTolerancePercent = 10.0;

// The metal of the secondary winding: its resistance rises with temperature by its own
// coefficient (records/RctReference.h).
enum class Conductor { Copper, Aluminium };

struct CtRating {
    CtClass ctClass;
    // Tap name ("X1-X5") of the full winding, to which the class applies; empty: the record's
    // tap with the largest nameplate ratio.
    std::string fullTap;
    // Isn; unset: the secondary of each tap's nameplate ratio.
    std::optional<double> ratedSecondaryAmps;
    // Winding resistance by tap name. A tap not listed takes the record's winding resistance
    // when it was measured; otherwise its Rct is not known.
    std::map<std::string, double> rctOhms;
    // The winding's temperature when its resistance was measured, deg C; unset: not known, and
    // Rct is used as measured. With it every figure uses Rct corrected to 75 deg C.
    std::optional<double> rctTempC;
    Conductor conductor = Conductor::Copper;
    // Unset: the defaults above (the ratio default depends on the class).
    std::optional<double> ratioTolerancePercent;
    std::optional<double> kneeTolerancePercent;
    // How often the CT is to be tested; unset: the record library's default, if it has one.
    std::optional<TestInterval> testInterval;

    // The tolerances in force.
    double ratioTolerance() const;
    double kneeTolerance() const;
};

// Empty when every field is usable; otherwise a message naming the first bad field: a tap
// name that is not one of the ten, an Rct below 0, an Isn or tolerance that is not positive, a
// winding temperature at or below the conductor's -Tk (where its resistance would vanish).
std::string ratingProblem(const CtRating& rating);

// Sets one field from the "key=value" words a user types: class=C400, fulltap=X1-X5,
// isn=5, rct.X1-X5=0.30, ratiotol=1, kneetol=10, rcttemp=20 (deg C), conductor=Cu (or Al),
// interval=6y (or 18m: the test interval). An empty value unsets an optional field (fulltap=,
// isn=, ratiotol=, kneetol=, rct.X1-X5=, rcttemp=, interval=; conductor= is copper). Returns an
// empty string when done, else a message naming the word; the rating is unchanged then.
std::string setRatingField(CtRating& rating, std::string_view keyValue);

// The rating as the key=value words setRatingField reads, one a field that is set, in the
// order rating set takes them: a rating kept as words reads back the same. A field added to
// setRatingField is added here too.
std::vector<std::string> ratingWords(const CtRating& rating);
// A rating read from its words; nullopt with a message naming the word (or a missing class).
std::optional<CtRating> ratingFromWords(const std::vector<std::string>& words, std::string& error);

// The shortest "C" text of a number that reads back to the same number.
std::string ratingNumberText(double v);

// A number written in the "C" form ("0.30", "1e3"), nothing around it but blanks; nullopt
// when the text is anything else or not finite.
std::optional<double> parseRatingNumber(std::string_view text);

// "Cu" or "Al", as rating set and the rating library write the conductor.
const char* conductorText(Conductor conductor);

} // namespace lumo
