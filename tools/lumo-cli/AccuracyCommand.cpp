// lumo-cli accuracy: the ratio error and phase displacement of each tap at 1 ... 200 % of
// rated current into a burden, from the record's curve and its CT's rating, with the class's
// limits, the effective ALF, the largest burden and the C-class equivalent; as a table or
// JSON.

#include "core/CFormat.h"
#include "records/Accuracy.h"
#include "records/AccuracyText.h"
#include "records/luTest.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/LibraryUpdate.h"
#include "tools/lumo-cli/RatingLookup.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>

namespace lumo::cli {
namespace {

using ordered_json = nlohmann::ordered_json;

// Works out and prints the accuracy of a record's taps for one command line. addAccuracyCommand
// binds the options and registers runAccuracy, which CommandSet's routine calls after the parse.
// runAccuracy checks the options, loads the record, finds its CT rating, computes one report and
// picks the taps asked for. The report then goes either through accuracyJson and its small helpers
// or through writeText and writeTable, and both only read it. The option pointers must be set
// before runAccuracy, which asks them whether an option was typed.
struct AccuracyOptionsCli {
    std::string file;
    std::string library; // whose CT ratings apply
    int test = 0;        // from 1; 0: every test
    std::string burden;
    std::string excitingPf; // read in the "C" form, whatever the locale
    bool json = false;
    std::string classText;
    const CLI::Option* testOption = nullptr;
    const CLI::Option* burdenOption = nullptr;
    const CLI::Option* pfOption = nullptr;
    const CLI::Option* classOption = nullptr;
};

// A missing value becomes JSON null, so the key stays in place and a reader can tell "not known"
// from 0.
ordered_json number(const std::optional<double>& v) {
    return v ? ordered_json(*v) : ordered_json();
}

// Gives [min, max] as an array, or null without a range; a range of -0.3 to -0.1 is written as
// [-0.3, -0.1].
ordered_json rangeJson(const std::optional<ErrorRange>& r) {
    return r ? ordered_json::array({r->min, r->max}) : ordered_json();
}

ordered_json figureJson(const std::optional<DeviceFigure>& f) {
    return f ? ordered_json(f->value) : ordered_json();
}

// The device's figures at a current with the computed ranges for its burden.
ordered_json devicePointJson(const DevicePoint& d) {
    // One flag covers both figures: it is set as soon as either the ratio or the phase is
    // estimated. value_or puts a default figure in place of a missing one, so neither optional is
    // dereferenced while empty.
    return {{"percent", d.percent},
            {"ratioError", figureJson(d.ratio)},
            {"phase", figureJson(d.phase)},
            {"estimated", d.ratio.value_or(DeviceFigure{}).estimated ||
                              d.phase.value_or(DeviceFigure{}).estimated},
            {"computedRatioError", rangeJson(d.computed.ratioError)},
            {"computedPhase", rangeJson(d.computed.phase)},
            {"outsideRange", d.disagrees()}};
}

// Null when no limit applies at all; otherwise the object has just the limits that are set. A
// reader must therefore expect absent keys here, unlike the nulls used for missing figures
// elsewhere.
ordered_json limitJson(const PointLimit& L) {
    if (!L.any()) return ordered_json();
    ordered_json j = ordered_json::object();
    if (L.ratioPercent) j["ratioError"] = *L.ratioPercent;
    if (L.phaseMinutes) j["phase"] = *L.phaseMinutes;
    if (L.composite) j["composite"] = *L.composite;
    if (L.ieeeMetering) j["tcf"] = *L.ieeeMetering;
    return j;
}

// {"class", "excitingPf", "taps": [{"test", "tap", "Kn", "N", "turnsMeasured", "Isn",
// "rct": {"measured", "tempC", "conductor", "ohms"}, "burden": {"ohms", "pf", "source"},
// "points": [{"percent", "Ip", "Is", "E", "Ie", "IeUpperBound", "ratioError": [min, max],
// "phase": [min, max], "composite", "limit", "result", "reason",
// "device"}], "effectiveAlf", "largestBurden": {"E", "ohms"}, "cClassVolts", "device": [{"va",
// "pf", "pfGiven", "ohms", "inUse", "points": [{"percent", "ratioError", "phase", "estimated",
// "computedRatioError", "computedPhase", "outsideRange"}]}], "problem"}]}; null where the curve
// does not reach or a figure is not known. A point's "device" is the device's table at the point's
// current when one of its burdens is the tap's.
ordered_json accuracyJson(const AccuracyReport& report,
                          const std::vector<const TapAccuracy*>& taps) {
    ordered_json j;
    j["class"] = report.ctClass.text;
    j["excitingPf"] = number(report.excitingPf);
    j["taps"] = ordered_json::array();
    for (const TapAccuracy* tap : taps) {
        // A fresh object for each tap, moved into the array once it is filled. The insertion order
        // of the keys is the order in the output, because ordered_json keeps it.
        ordered_json t;
        t["test"] = tap->test;
        t["tap"] = tap->tap.empty() ? ordered_json() : ordered_json(tap->tap);
        // A tap with a problem ends here with test, tap and problem only. Readers must look for
        // "problem" before they use "points" or any other figure.
        if (!tap->problem.empty()) {
            t["problem"] = tap->problem;
            j["taps"].push_back(std::move(t));
            continue;
        }
        t["Kn"] = tap->kn;
        t["N"] = tap->n;
        t["turnsMeasured"] = tap->turnsMeasured;
        t["Isn"] = tap->isn;
        // "rct" is written in both branches, as null without a resistance, so the key is there for
        // every tap that has no problem.
        if (tap->rct)
            t["rct"] = {{"measured", tap->rct->measured},
                        {"tempC", number(tap->rct->tempC)},
                        {"conductor", conductorText(tap->rct->conductor)},
                        {"ohms", tap->rct->ohms}};
        else
            t["rct"] = nullptr;
        t["burden"] = {{"ohms", tap->burden.ohms},
                       {"pf", tap->burden.pf},
                       {"source", burdenSourceText(tap->burdenSource)}};
        t["points"] = ordered_json::array();
        for (const AccuracyPoint& p : tap->points) {
            ordered_json pj;
            pj["percent"] = p.percent;
            pj["Ip"] = p.ip;
            pj["Is"] = p.is;
            pj["E"] = p.e;
            // Ie is optional, while E and the currents are plain numbers. IeUpperBound is passed
            // on beside it, so the two must be read together.
            pj["Ie"] = number(p.ie);
            pj["IeUpperBound"] = p.ieUpperBound;
            pj["ratioError"] = rangeJson(p.ratioError);
            pj["phase"] = rangeJson(p.phase);
            pj["composite"] = number(p.composite);
            pj["limit"] = limitJson(p.limit);
            pj["result"] = checkResultText(p.result);
            pj["reason"] = p.reason;
            // The key is left out, not set to null, when the device has no matching point. The
            // same points are still listed under the tap's own "device" array below.
            if (const DevicePoint* d = devicePointFor(*tap, p)) pj["device"] = devicePointJson(*d);
            t["points"].push_back(std::move(pj));
        }
        t["effectiveAlf"] = number(tap->effectiveAlf);
        t["largestBurden"] = {{"E", number(tap->eStar)}, {"ohms", number(tap->zMax)}};
        t["cClassVolts"] = number(tap->cClassVolts);
        t["device"] = ordered_json::array();
        for (const DeviceBurdenComparison& c : tap->device) {
            // Each inner pair starts with a string, so the JSON library builds an object from the
            // list and not an array of arrays. "points" starts as an empty array, so it stays an
            // array when the comparison has no points.
            ordered_json cj = {{"va", c.va},           {"pf", c.burden.pf},
                               {"pfGiven", c.pfGiven}, {"ohms", c.burden.ohms},
                               {"inUse", c.inUse},     {"points", ordered_json::array()}};
            for (const DevicePoint& d : c.points)
                cj["points"].push_back(devicePointJson(d));
            t["device"].push_back(std::move(cj));
        }
        j["taps"].push_back(std::move(t));
    }
    return j;
}

// The cells of a table padded to their columns' widths (in characters, not bytes).
void writeTable(const std::vector<AccuracyRow>& rows, std::ostream& out) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx). A degree sign is the two bytes
    // C2 B0 and counts as 1, so columns with such signs still line up.
    const auto width = [](const std::string& s) {
        return static_cast<std::size_t>(
            std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    std::array<std::size_t, kAccuracyColumns> w{};
    // The first pass finds the widest cell of each column over all rows, headings included. The
    // padding below relies on it: the subtraction is unsigned and would wrap if a cell were wider
    // than w[c].
    for (const AccuracyRow& r : rows)
        for (std::size_t c = 0; c < kAccuracyColumns; ++c)
            w[c] = std::max(w[c], width(r[c]));
    for (const AccuracyRow& r : rows) {
        std::string line = "   ";
        for (std::size_t c = 0; c < kAccuracyColumns; ++c) {
            line += r[c];
            // Pads to the column's width plus a gap of two: a 2-character cell in a column 5 wide
            // gets 3 + 2 = 5 spaces. The last column needs no padding.
            if (c + 1 < kAccuracyColumns) line += std::string(w[c] - width(r[c]) + 2, ' ');
        }
        // Empty cells at the end of a row would leave blanks behind; a row of empty cells shrinks
        // to an empty line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << "\n";
    }
}

void writeText(const AccuracyReport& report, const std::vector<const TapAccuracy*>& taps,
               std::ostream& out) {
    out << accuracyClassLine(report) << "\n";
    for (const TapAccuracy* tap : taps) {
        out << "\n" << accuracyTapHeading(*tap) << "\n";
        for (const std::string& line : accuracyTapLines(*tap, report.ctClass))
            out << line << "\n";
        // Without points the table is skipped whole, so no headings stand above nothing.
        if (!tap->points.empty()) {
            std::vector<AccuracyRow> rows = {accuracyHeadings()};
            for (const AccuracyPoint& p : tap->points)
                rows.push_back(accuracyRow(p));
            writeTable(rows, out);
        }
        for (const std::string& line : accuracyTapFootLines(*tap, report.ctClass))
            out << line << "\n";
        for (const DeviceBurdenComparison& c : tap->device) {
            out << accuracyDeviceHeading(c) << "\n";
            std::vector<AccuracyRow> rows = {accuracyDeviceHeadings()};
            for (const DevicePoint& d : c.points)
                rows.push_back(accuracyDeviceRow(d));
            writeTable(rows, out);
        }
        // The note is written once after all of the tap's device tables, not after each.
        if (!tap->device.empty()) out << kDeviceEstimatedNote << "\n";
    }
}

// Options that need no record are checked first, so a bad burden or power factor is refused before
// the file is read. Every failure returns before anything goes to io.out, so JSON output is never
// half written.
ExitStatus runAccuracy(const AccuracyOptionsCli& o, Io& io) {
    AccuracyOptions options;
    // count() tells an option that was typed from one left out. When it was not given,
    // options.burden keeps its default and computeAccuracy chooses the burden.
    if (o.burdenOption->count() > 0) {
        std::string error;
        options.burden = parseBurden(o.burden, error);
        if (!options.burden) {
            io.err << "lumo-cli: " << error << "\n";
            return ExitStatus::BadInput;
        }
    }
    if (o.pfOption->count() > 0) {
        options.excitingPf = parseRatingNumber(o.excitingPf);
        // Both ends are allowed: 0 and 1 pass, 1.2 is refused, and so is text that does not parse.
        if (!options.excitingPf || *options.excitingPf < 0 || *options.excitingPf > 1) {
            io.err << "lumo-cli: --exciting-pf \"" << o.excitingPf
                   << "\": the exciting power factor is a number from 0 to 1\n";
            return ExitStatus::BadInput;
        }
    }

    luTest record;
    if (!loadRecord(o.file, io, record)) return ExitStatus::BadInput;
    // The count comes from the record's data, so it is held to 0 ... kMaxTests before it is
    // compared or printed.
    const int count = std::clamp(record.numtests, 0, kMaxTests);
    // Only the upper end is checked here; the parser has already refused numbers below 1. With 3
    // tests, --test 3 passes and --test 4 ends with BadInput.
    if (o.testOption->count() > 0 && o.test > count) {
        io.err << "lumo-cli: " << o.file << " has " << count << " test" << (count == 1 ? "" : "s")
               << ": there is no test " << o.test << "\n";
        return ExitStatus::BadInput;
    }
    CtRating rating;
    // A null class text means that --class was not typed. The status of a failed lookup is handed
    // on unchanged, so the exit code keeps its cause.
    if (const ExitStatus s =
            ratingForRecord(record, o.file, o.classOption->count() > 0 ? &o.classText : nullptr,
                            o.library, io, rating);
        s != ExitStatus::Done)
        return s;

    const AccuracyReport report = computeAccuracy(record, rating, options);
    // These pointers lead into report.taps, so the report must outlive them and must not change
    // while they are in use.
    std::vector<const TapAccuracy*> taps;
    // Taps are matched by their own test number, not by their place in the report. All tests are
    // computed even when one is asked for.
    for (const TapAccuracy& tap : report.taps)
        if (o.testOption->count() == 0 || tap.test == o.test) taps.push_back(&tap);
    if (o.json)
        io.out << jsonText(accuracyJson(report, taps));
    else
        writeText(report, taps, io.out);
    return ExitStatus::Done;
}

} // namespace

void addAccuracyCommand(CommandSet& commands) {
    // The parser writes into this object and the routine reads it later by reference, so it must
    // outlive this function; keep() holds it for that.
    auto& o = commands.keep<AccuracyOptionsCli>();
    CLI::App& accuracy = commands.add(
        "accuracy",
        "each tap's ratio error and phase displacement at 1 ... 200 % of rated current into a "
        "burden, from its curve and its CT's rating, against the class's limits",
        [&o](Io& io) { return runAccuracy(o, io); });
    // The range check runs during the parse, so a typed 0 is refused and 0 can only mean that no
    // test was chosen.
    o.testOption = accuracy.add_option("--test", o.test, "only this test (from 1)")
                       ->check(CLI::Range(1, kMaxTests))
                       ->type_name("N");
    o.burdenOption = accuracy
                         .add_option("--burden", o.burden,
                                     "the burden: 15VA@0.8 (VA at the rated secondary current; "
                                     "15VA takes pf 0.8, or 1 below "
                                     "5 VA), an IEEE standard burden (B-1.8, B-4, E-0.2), or ohms "
                                     "(0.5, 0.5@0.9); default: "
                                     "the test's measured burden, else the class's rated burden")
                         ->type_name("BURDEN");
    // Bound to a string, not a number, so that runAccuracy does the parsing and can quote the text
    // in its message.
    o.pfOption = accuracy
                     .add_option("--exciting-pf", o.excitingPf,
                                 "the core's exciting power factor (0 all magnetising, 1 all "
                                 "loss) instead of the range over 0 to 1")
                     ->type_name("PF");
    o.classOption = accuracy
                        .add_option("--class", o.classText,
                                    "the CT's class for this run instead of the library's")
                        ->type_name("CLASS");
    accuracy.add_flag("--json", o.json,
                      "write the figures as JSON (ranges as [min, max], null where the curve "
                      "does not reach)");
    addLibraryOption(accuracy, o.library, "the record library whose CT ratings apply");
    addFileArgument(accuracy, "FILE", o.file, "the record file");
}

} // namespace lumo::cli
