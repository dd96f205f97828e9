#pragma once
// A CT set against its sister units: the other CTs of its manufacturer and model that carry the
// same nameplate on the same tap. A CT tested for the first time has no history to compare
// with; its sisters are then the strongest check. One unit is one CT identity
// (records/CtIdentity.h) with its latest test of the tap: that of its last dated record holding
// the tap, a record without a date only when the unit has no dated one. Per tap, three figures:
//  - knee per turn: the record's IEEE 45 knee voltage (the figure the history keeps) over the
//    nameplate ratio, in volts;
//  - Ie at this CT's knee: each unit's curve read at the CT's own IEEE 45 knee voltage (log-log
//    between the measured points, never extrapolated), in amps;
//  - ratio error: signed, in percent of the nameplate ratio, where the ratio was measured.
// Each figure of the CT is scored against its sister units' figures: z = (x - median) /
// (1.4826 x MAD), median and MAD over the sisters only. The CT stays out of its own reference,
// so an odd CT cannot pull the median towards itself, and the "fewer than 4" counts sisters. A
// figure is an outlier when |z| > 3.5 or its difference from the median passes the library's
// history limit: the volts limit for the knee per turn and for Ie, in percent of the median (at
// the 45 degree knee the log-log curve rises one to one, so a percent of current there is a
// percent of voltage), the ratio limit for the ratio error, in percentage points. A MAD of 0
// (sisters alike) leaves z undefined: the limit alone decides, nothing is divided by it.

#include "library/CurveChange.h"
#include "library/RecordLibrary.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

enum class SisterFigure { KneePerTurn, IeAtKnee, RatioError };
inline constexpr std::size_t kSisterFigures = 3;
// "knee per turn", "Ie at knee", "ratio error".
const char* sisterFigureName(SisterFigure figure);
// "kneePerTurn", "ieAtKnee", "ratioError": the names of the JSON and CSV outputs.
const char* sisterFigureKey(SisterFigure figure);

// The figure as the tables show it: "1.3993" (V), "0.00850" (A), "+0.0000" (%), with its unit
// after it when withUnit; "n/a" for none.
std::string sisterFigureText(SisterFigure figure, const std::optional<double>& value,
                             bool withUnit);

enum class SisterVerdict { Within, Outlier, NotEnough, NoFigure };
// "within", "outlier", "not enough sister units", "no figure" (the CT's own figure is missing).
const char* sisterVerdictText(SisterVerdict verdict);

// The fewest sister units a score is made from.
inline constexpr std::size_t kLeastSisterUnits = 4;
// |z| past this is an outlier.
inline constexpr double kSisterOutlierZ = 3.5;

struct SisterScore {
    std::optional<double> value;       // the CT's figure
    std::optional<double> median, mad; // over the sister units' figures
    std::optional<double> z;           // nullopt when the MAD is 0 or too few sisters
    // The CT's figure less the median: in percent of the median (relative figures), else in
    // the figure's own unit.
    std::optional<double> difference;
    double limit = 0;        // what the difference is held against
    std::size_t sisters = 0; // sister units with the figure
    SisterVerdict verdict = SisterVerdict::NoFigure;
};

// The score of the CT's figure x against its sisters' figures. relative: the difference in
// percent of the median.
SisterScore sisterScore(std::optional<double> x, std::vector<double> sisters, double limit,
                        bool relative);

struct SisterUnit {
    std::string serialnumber; // as its record's header has it
    FoundRecord found;        // the record of its test
    int test = 0;             // the test's number in that record
    std::array<std::optional<double>, kSisterFigures> figures;
};

struct SisterTap {
    int tap = 0;                     // tap code; 0 for tests without one
    std::string nameplate;           // "600/5"
    std::optional<double> kneeVolts; // the CT's IEEE 45 knee, where every Ie is read
    SisterUnit ct;
    std::vector<SisterUnit> sisters; // by serial number's key
    std::array<SisterScore, kSisterFigures> scores;
    bool outlier() const;
    // "X1-X5", "no tap".
    std::string name() const;
};

struct SisterUnits {
    std::string manufacturer, serialnumber, model; // the CT's, as its latest record has them
    int ctRecords = 0;                             // 0: the library does not know the CT
    ChangeLimits limits;
    std::vector<SisterTap> taps; // by tap code, tests without one last
    bool outlier() const;
    // How many CTs other than this one the taps found, all taps together.
    std::size_t units() const;
};

// The CT of serial (its records ctRecords, oldest first: its latest test of each tap is
// compared; a single record to compare that record) against the units of modelRecords (every
// record of its manufacturer and model, oldest first; the CT's own are passed over).
SisterUnits compareSisterUnits(const std::vector<HistoryRecord>& ctRecords,
                               const std::vector<HistoryRecord>& modelRecords,
                               const std::string& serial, const ChangeLimits& limits);

// Each outlying figure in a line, joined by "; ": "X1-X5 knee per turn -8.00 % from the median
// of 5 sister units (z -12.10)". Empty when no figure is an outlier.
std::string sisterOutlierText(const SisterUnits& units);

// Reads the CT's sister units from the library with its limits: the model is that of the CT's
// latest record (a CT whose record names no model has none). onlyRecord: compare that record of the
// CT (its path or content, as historyRecordOfFile finds it) instead of its latest tests; nullopt
// with error when it is none of the CT's. A CT the library does not know gives ctRecords 0 and no
// taps. nullopt with error (naming the library) on a failure.
std::optional<SisterUnits> readSisterUnits(RecordLibrary& library, const std::string& manufacturer,
                                           const std::string& serial, std::string& error,
                                           const std::string& onlyRecord = {});

} // namespace lumo
