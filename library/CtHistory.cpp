/*
 * Builds a CT's history by sorting the tests of all its records into lines, each followed from one
 * reference test, and measuring each matched test against that reference. readCtHistory fetches
 * records, limits and similar CTs from the library, picks the baseline and hands over to
 * ctHistory, which works in memory alone. There the baseline's tests are placed first, since
 * matchTest sees just the lines begun so far; the other records follow in their given order. Line
 * numbers are provisional until the final sort by tap.
 */
#include "library/CtHistory.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "core/PathJoin.h"
#include "library/LibraryIndexer.h"
#include "library/RecordVersions.h"
#include "records/TapNames.h"

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

// nameplateText is empty unless both figures are above zero, so the divisions below never meet a
// zero denominator. The tolerance is relative: 600/5 and 120/1 both give 120 and count as the same
// ratio.
bool sameNameplateRatio(const IndexedTest& a, const IndexedTest& b) {
    if (nameplateText(a).empty() || nameplateText(b).empty()) return false;
    const double x = a.nameplateNum / a.nameplateDen, y = b.nameplateNum / b.nameplateDen;
    return std::fabs(x - y) <= 1e-9 * std::max(x, y);
}

// A line while it is being built. reference points into the caller's records, which must stay
// unchanged until ctHistory returns; record is the index of the record holding it.
struct Line {
    int tap;
    std::size_t record;
    const IndexedTest* reference;
    bool ofBaseline;
};

struct Match {
    int line = -1;
    MatchedBy by = MatchedBy::None;
    std::string why; // when nothing matched
};

// The line test t repeats: its tap's; a tapless test (or a tap the lines do not know yet) by
// a nameplate ratio that one line alone has; else the baseline's test in the same place. A
// named tap never joins a line of another named tap.
Match matchTest(const IndexedTest& t, const std::vector<Line>& lines) {
    if (t.tap != 0)
        for (std::size_t l = 0; l < lines.size(); ++l)
            if (lines[l].tap == t.tap) return {static_cast<int>(l), MatchedBy::Tap, {}};
    // Ratio and place may join two tests only if at least one side has no tap. Without this, two
    // different named taps with equal nameplates would merge.
    const auto open = [&](const Line& l) { return t.tap == 0 || l.tap == 0; };
    int byRatio = -1, sameRatio = 0;
    for (std::size_t l = 0; l < lines.size(); ++l)
        if (open(lines[l]) && sameNameplateRatio(t, *lines[l].reference)) {
            byRatio = static_cast<int>(l);
            ++sameRatio;
        }
    // With two or more candidates byRatio holds just the last one seen, so it counts only when the
    // ratio fits a single line; otherwise the place in the record decides.
    if (sameRatio == 1) return {byRatio, MatchedBy::Ratio, {}};
    // Nameplates are not compared here, so the pair may differ in them; compareTests then reports
    // a nameplate change in place of a ratio change.
    for (std::size_t l = 0; l < lines.size(); ++l)
        if (lines[l].ofBaseline && lines[l].reference->test == t.test && open(lines[l]))
            return {static_cast<int>(l), MatchedBy::Position, {}};
    Match none;
    const std::string nameplate = nameplateText(t);
    // For example "no tap name; nameplate 600/5 fits more than one tap; no test 3 of the baseline
    // to take its place": one part for each of the three ways tried, in their order.
    none.why = std::string(t.tap == 0 ? "no tap name" : "its tap is new") + "; " +
               (nameplate.empty() ? std::string("no nameplate")
                : sameRatio > 1   ? "nameplate " + nameplate + " fits more than one tap"
                                  : "nameplate " + nameplate + " fits no tap") +
               cformat("; no test %d of the baseline to take its place", t.test);
    return none;
}

std::string lineName(int tap, const IndexedTest& reference) {
    if (tap != 0) return tapName(tap);
    const std::string nameplate = nameplateText(reference);
    return cformat("test %d", reference.test) + (nameplate.empty() ? "" : " (" + nameplate + ")");
}

} // namespace

const char* matchedByText(MatchedBy by) {
    switch (by) {
    case MatchedBy::Tap:
        return "by tap";
    case MatchedBy::Ratio:
        return "matched by ratio";
    case MatchedBy::Position:
        return "by position";
    case MatchedBy::None:
        return "not matched";
    case MatchedBy::Baseline:
    case MatchedBy::First:
        break;
    }
    return "";
}

// Copies every record first, so that out.records and records share their indexes, then places the
// tests and finally renumbers the lines.
CtHistory ctHistory(const std::vector<HistoryRecord>& records, const ChangeLimits& limits,
                    std::size_t baseline) {
    CtHistory out;
    out.limits = limits;
    // Must come before the baseline is chosen: index 0 would not exist in an empty list.
    if (records.empty()) return out;
    out.baseline = baseline < records.size() ? baseline : 0;
    for (const HistoryRecord& rec : records) {
        HistoryEntry e;
        e.found = rec.found;
        e.kneeType = rec.kneeType;
        for (const IndexedTest& t : rec.tests) {
            HistoryTest h;
            h.test = t;
            // The knee shown with a test follows its own record's method, whereas the comparison
            // in place uses the method of the reference's record.
            h.knee = kneeOfMethod(t, rec.kneeType);
            e.tests.push_back(std::move(h));
        }
        out.records.push_back(std::move(e));
    }

    std::vector<Line> lines;
    // Puts test i of record r on a line, or starts one for it. It changes lines, so the order of
    // calls decides which test becomes a reference.
    const auto place = [&](std::size_t r, std::size_t i) {
        const IndexedTest& t = records[r].tests[i];
        HistoryTest& h = out.records[r].tests[i];
        Match m = matchTest(t, lines);
        // In the baseline only a second test of one tap (a test repeated) joins a line.
        if (r == out.baseline && m.by != MatchedBy::Tap) m = {};
        if (m.line < 0) {
            // A tapless test that fits nothing starts no line, as nothing would identify that line
            // to later tests; it keeps the reason instead. A new named tap goes on to start its
            // own.
            if (r != out.baseline && t.tap == 0) {
                h.unmatched = m.why;
                return;
            }
            lines.push_back({t.tap, r, &t, r == out.baseline});
            h.line = static_cast<int>(lines.size() - 1);
            h.matchedBy = r == out.baseline ? MatchedBy::Baseline : MatchedBy::First;
            return;
        }
        Line& line = lines[static_cast<std::size_t>(m.line)];
        // A line of tapless tests takes the tap of the first named test matched to it.
        if (line.tap == 0) line.tap = t.tap;
        h.line = m.line;
        h.matchedBy = m.by;
        // The reference stays the line's first test and is not moved on to the latest, so a slow
        // drift adds up over the years instead of showing as small steps.
        h.change = compareTests(t, *line.reference, records[line.record].kneeType, limits);
        h.against = records[line.record].found.path;
    };
    // The chosen baseline may be a later record. Placing it first makes its tests the references
    // even for records older than it.
    for (std::size_t i = 0; i < records[out.baseline].tests.size(); ++i)
        place(out.baseline, i);
    for (std::size_t r = 0; r < records.size(); ++r)
        if (r != out.baseline)
            for (std::size_t i = 0; i < records[r].tests.size(); ++i)
                place(r, i);

    // Lines in tap order, those still without a tap last, each kept in the order it began.
    std::vector<std::size_t> order(lines.size());
    for (std::size_t l = 0; l < order.size(); ++l)
        order[l] = l;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // 1000 stands for "no tap" and puts those lines last, which holds as long as tap codes
        // stay below it.
        const int ta = lines[a].tap == 0 ? 1000 : lines[a].tap;
        const int tb = lines[b].tap == 0 ? 1000 : lines[b].tap;
        return ta < tb;
    });
    std::vector<int> renumber(lines.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Line& l = lines[order[k]];
        renumber[order[k]] = static_cast<int>(k);
        out.lines.push_back({l.tap, lineName(l.tap, *l.reference)});
    }
    for (HistoryEntry& e : out.records)
        for (HistoryTest& h : e.tests)
            if (h.line >= 0) h.line = renumber[static_cast<std::size_t>(h.line)];
    return out;
}

std::optional<std::size_t> historyRecordOfFile(const std::vector<HistoryRecord>& records,
                                               const std::string& path) {
    // The path is tried first, so a file still where the library found it matches even if its
    // content has changed since or it can't be read.
    const std::string named = absoluteNormalPath(path);
    for (std::size_t r = 0; r < records.size(); ++r)
        if (records[r].found.path == named) return r;
    const auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    const std::string hash = recordContentHash(*bytes);
    // Where several records have the same content, the first in the list is taken.
    for (std::size_t r = 0; r < records.size(); ++r)
        if (records[r].hash == hash) return r;
    return std::nullopt;
}

namespace {

// What the edits that made each record changed, by its hash; only edited records are listed.
std::optional<std::map<std::string, std::vector<std::string>>>
editNotesOf(RecordLibrary& library, const std::vector<HistoryRecord>& records) {
    std::vector<std::string> hashes;
    hashes.reserve(records.size());
    for (const HistoryRecord& r : records)
        hashes.push_back(r.hash);
    return RecordVersions(library).editNotes(hashes);
}

} // namespace

std::optional<CtHistoryRead> readCtHistory(RecordLibrary& library, const std::string& manufacturer,
                                           const std::string& serial,
                                           const std::string& baselineFile, std::string& error) {
    if (!library.open()) {
        error = library.error();
        return std::nullopt;
    }
    // Each query runs only if the one before succeeded, so the single check of similar covers all
    // three and library.error() is read straight after the call that failed.
    auto records = library.history(manufacturer, serial);
    const auto limits = records ? library.limits() : std::nullopt;
    auto similar = limits ? library.possiblySameCts(manufacturer, serial) : std::nullopt;
    if (!similar) {
        error = library.error();
        return std::nullopt;
    }
    std::size_t baseline = 0;
    if (!baselineFile.empty()) {
        const auto at = historyRecordOfFile(*records, baselineFile);
        if (!at) {
            error = "The baseline " + baselineFile +
                    " is not one of the CT's records in the "
                    "library (add it first, or name one the history lists)";
            return std::nullopt;
        }
        baseline = *at;
    }
    CtHistory history = ctHistory(*records, *limits, baseline);
    auto edits = editNotesOf(library, *records);
    if (!edits) {
        error = library.error();
        return std::nullopt;
    }
    // history holds copies of the tests and paths, not pointers into records, so records can be
    // moved out now that the edit notes have been read.
    return CtHistoryRead{std::move(*records), std::move(history), std::move(*similar),
                         std::move(*edits)};
}

} // namespace lumo
