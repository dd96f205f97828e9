#pragma once
// How accurate a CT is where it is installed: for each tap, the ratio error and phase
// displacement at 1 ... 200 % of rated current (and at the class's overcurrent) into a burden,
// from the record's excitation curve, turns ratio and Rct, read against the class's limits;
// the effective accuracy limit factor at that burden and the largest burden the tap carries.
//
// The model: a secondary current Is (the reference, angle 0) drives E = Is (Rct75 + Zb); the
// exciting current Ie is read from the curve at |E| and stands at an angle to E set by the
// core's exciting power factor (0: all magnetising, lagging E by 90 deg; 1: all loss, in
// phase); the primary is Ip = N (Is + Ie), N the measured turns ratio. Then
//   ratio error  = (Kn |Is| - |Ip|) / |Ip| x 100 %       (Kn the nameplate ratio)
//   phase        = angle(Is) - angle(Ip), in minutes (positive: the secondary leads).
// The record holds magnitudes only, so each figure is the range over the exciting power factor
// from 0 to 1, or one value at a power factor given. Over that range the ratio error is
// extreme at pf 0, at pf 1 or where Ie lines up with Is (pf = the circuit's pf), and the phase
// at pf 0 or 1: the range is exact, not sampled.
//
// Pure functions of a record, a rating and the options. Units: amps, volts, ohms, percent,
// minutes of arc.

#include "records/AccuracyLimits.h"
#include "records/Assessment.h"
#include "records/Burden.h"
#include "records/CtRating.h"
#include "records/DeviceErrorTable.h"
#include "records/RctReference.h"
#include "records/luTest.h"

#include <optional>
#include <string>
#include <vector>

namespace lumo {

struct ErrorRange {
    double min = 0, max = 0;
};

// One secondary current's errors. A figure the curve cannot give (E above its highest point)
// is unset, with `beyondCurve`.
struct AccuracyPoint {
    double percent = 0;        // of rated current
    double ip = 0;             // the nominal primary current, amps: percent x rated primary
    double is = 0;             // the secondary current, amps: percent x Isn
    double e = 0;              // |E|, volts
    std::optional<double> ie;  // |Ie| at |E|, amps
    bool ieUpperBound = false; // E below the curve's lowest point: Ie is at most ie
    bool beyondCurve = false;
    std::optional<ErrorRange> ratioError; // percent
    std::optional<ErrorRange> phase;      // minutes
    std::optional<double> composite;      // |Ie| / |Is| x 100: the composite error
    PointLimit limit;
    // PASS within the limit over the whole range, FAIL outside it over the whole range,
    // INCONCLUSIVE when the range straddles it (or the curve does not reach), N/A without a
    // limit.
    CheckResult result = CheckResult::NotApplicable;
    std::string reason;
};

// The device's own figures at one current beside the range computed for the same burden.
struct DevicePoint {
    double percent = 0;
    std::optional<DeviceFigure> ratio, phase; // percent, minutes
    AccuracyPoint computed;                   // at that current into the device's burden; no limit
    // The device's figure lies outside the computed range by more than its printed resolution;
    // unset where either is missing. Told, never judged: the record does not say how the
    // device works its figures out (nor their sign).
    std::optional<bool> ratioOutside, phaseOutside;
    bool disagrees() const { return ratioOutside.value_or(false) || phaseOutside.value_or(false); }
};

// One burden row of the device's error table, with the errors computed for that burden.
struct DeviceBurdenComparison {
    double va = 0;
    bool pfGiven = false;   // the device named the power factor; else the rated one is taken
    BurdenImpedance burden; // va at the tap's rated secondary current
    bool inUse = false;     // the burden of the tap's own table
    std::vector<DevicePoint> points;
};

enum class BurdenSource { Rated, Given, Measured };
// "rated", "given", "measured".
const char* burdenSourceText(BurdenSource source);

struct TapAccuracy {
    int test = 0;    // from 1
    std::string tap; // tap name; empty when the test's tap code is not one of the ten
    int primary = 0; // nameplate ratio
    double secondary = 0;
    double isn = 0; // rated secondary current, amps
    double kn = 0;  // nameplate ratio
    double n = 0;   // turns ratio: measured, or Kn when not
    bool turnsMeasured = false;
    std::optional<RctAtReference> rct; // unset: not known, figures use 0
    BurdenImpedance burden;
    BurdenSource burdenSource = BurdenSource::Rated;
    std::string burdenName;      // rated: the class's burden ("15 VA", "B-0.5")
    bool burdenForTurns = false; // rated: the full winding's burden scaled to the tap's turns
    std::vector<AccuracyPoint> points;

    // Protective classes: ALF x |Rct75 + Zb,rated| / |Rct75 + Zb|.
    std::optional<double> effectiveAlf;
    // The e.m.f. where Ie reaches the class's error at its overcurrent (classOvercurrent:
    // errorPercent of factor x Isn), and Zmax = E* / (factor x Isn) - Rct75, the largest burden
    // the tap carries and meets its class. Unset when the curve does not reach that current.
    std::optional<double> eStar, zMax;
    // The C-class equivalent: E where Ie = 10 % of 20 x Isn, less 20 x Isn x Rct75.
    std::optional<double> cClassVolts;

    // The device's own error table, each burden beside what the curve gives for it; empty
    // when the record holds none for the test.
    std::vector<DeviceBurdenComparison> device;

    // Why the tap has no points ("no nameplate ratio", "no excitation curve"); empty otherwise.
    std::string problem;
};

// The device's figures at the point's current for the tap's own burden, when its table has them.
const DevicePoint* devicePointFor(const TapAccuracy& tap, const AccuracyPoint& point);

struct AccuracyOptions {
    // The burden for every tap; unset: the test's measured burden when it has one, else the
    // class's rated burden.
    std::optional<BurdenRequest> burden;
    // A single exciting power factor (0..1) instead of the range.
    std::optional<double> excitingPf;
};

struct AccuracyReport {
    CtClass ctClass;
    std::optional<double> excitingPf;
    std::vector<TapAccuracy> taps; // one per test, in test order
    // Why there is nothing to show (a class without a rated burden and none given); empty
    // otherwise.
    std::string problem;
};

// The class's rated burden on the full winding (C, K, T: the standard burden v / (20 Isn) at
// pf 0.5; 5P, 10P: VA at its rated pf; metering: its B burden); nullopt for PX, which has none.
std::optional<BurdenRequest> ratedBurden(const CtClass& cls, double isn);

// The voltage at which the curve reaches `amps`, read in log-log coordinates between the two
// points that bracket it, never extrapolated.
std::optional<double> voltsAtCurrent(const TestResult& test, double amps);

// The errors of one secondary current through `z` (Rct + Zb, ohms) with the exciting current
// read from the test's curve; ratio error and phase at the exciting pf given, or over 0..1.
AccuracyPoint accuracyAt(const TestResult& test, double is, std::complex<double> z, double n,
                         double kn, std::optional<double> excitingPf);

AccuracyReport computeAccuracy(const luTest& record, const CtRating& rating,
                               const AccuracyOptions& options);

// The record read against its CT's rating as the window shows it: the assessment and the
// Accuracy page's figures (the default burden, the exciting pf over its range).
struct RatedReading {
    Assessment assessment;
    AccuracyReport accuracy;
};
RatedReading readAgainstRating(const luTest& record, const CtRating& rating);

} // namespace lumo
