#pragma once
// A CT's history: its records oldest first, each test matched to the test of the baseline
// record it repeats (by tap name; without one by nameplate ratio; only when neither decides by
// its place in the record) and set against it with the change figures and their level. No
// record is left out: a test that matches nothing says why. The baseline is the first record
// (the commissioning test) unless the engineer chooses another. Plain functions of the
// library, so a worker thread may read a history as well as the window.

#include "library/CurveChange.h"
#include "library/RecordLibrary.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// How a test found the line of tests it belongs to.
enum class MatchedBy {
    Baseline, // a test of the baseline record: the line's reference
    First,    // the first test of a tap the baseline does not hold: its line's reference
    Tap,
    Ratio,
    Position,
    None, // matched nothing: see unmatched
};
// "", "", "by tap", "matched by ratio", "by position", "not matched".
const char* matchedByText(MatchedBy by);

// One tap of the CT followed through the years: its reference test and every test matched to it.
struct HistoryLine {
    int tap = 0;      // tap code; 0 while no test of the line carries a tap name
    std::string name; // "X1-X5", else "test 2 (600/5)"
};

struct HistoryTest {
    IndexedTest test;
    KneeOfMethod knee{"", 0, 0}; // the knee of the record's method
    int line = -1;               // index into CtHistory::lines; -1 when not matched
    MatchedBy matchedBy = MatchedBy::None;
    std::optional<TestChange> change; // nullopt for a line's reference and an unmatched test
    std::string against;              // the path of the record compared against
    std::string unmatched;            // why the test matches no line
};

struct HistoryEntry {
    FoundRecord found;
    int kneeType = 3;
    std::vector<HistoryTest> tests;
};

struct CtHistory {
    std::vector<HistoryEntry> records; // oldest first
    std::vector<HistoryLine> lines;    // in tap code order, lines without a tap last
    std::size_t baseline = 0;          // index into records
    ChangeLimits limits;
};

// records oldest first, as RecordLibrary::history gives them; baseline indexes them (past the
// end: the first).
CtHistory ctHistory(const std::vector<HistoryRecord>& records, const ChangeLimits& limits,
                    std::size_t baseline = 0);

// The record of a CT's history that a file is: by the path the library gives, else by its
// content (a copy elsewhere). nullopt when it is none of them.
std::optional<std::size_t> historyRecordOfFile(const std::vector<HistoryRecord>& records,
                                               const std::string& path);

// What the window and lumo-cli show for a CT: its history, and the CTs possibly the same.
struct CtHistoryRead {
    std::vector<HistoryRecord> records; // as the library gave them: for another baseline
    CtHistory history;
    std::vector<SimilarCt> possiblySame;
    // By record hash: what the edits that made each record changed, one line an edit
    // (RecordVersions::editNotes); an unedited record has none.
    std::map<std::string, std::vector<std::string>> editNotes;
};
// Reads the CT's history from the library with the library's limits, against the record
// baselineFile when one is named. nullopt with error (naming the library, or the file that is
// not one of the CT's records) on a failure; a CT without records reads as an empty history.
std::optional<CtHistoryRead> readCtHistory(RecordLibrary& library, const std::string& manufacturer,
                                           const std::string& serial,
                                           const std::string& baselineFile, std::string& error);

} // namespace lumo
