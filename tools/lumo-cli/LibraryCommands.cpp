// lumo-cli library add|prune|find|history|limits|due: the record library, on this PC (a SQLite
// file) or on a team's PostgreSQL server (--library URL, or LUMO_LIBRARY).

#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "library/CtHistory.h"
#include "library/DueTests.h"
#include "library/LibraryIndexer.h"
#include "library/PlaceState.h"
#include "library/RecordLibrary.h"
#include "library/WaitingRecords.h"
#include "records/DerivedFigures.h"
#include "records/TapNames.h"
#include "tools/lumo-cli/BatchConsole.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/CsvText.h"
#include "tools/lumo-cli/OptionChecks.h"
#include "tools/lumo-cli/TerminalText.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <ostream>

namespace lumo::cli {
namespace {

using ordered_json = nlohmann::ordered_json;

// The options that all the library subcommands share. addCommon binds them to the command line,
// and locationOf turns url and timeoutSeconds into a location.
struct Common {
    std::string url;
    // Dividing the default's count by 1000.0 gives seconds as a double, the unit that --timeout
    // takes; locationOf multiplies by 1000 again.
    double timeoutSeconds = kDefaultStatementTimeout.count() / 1000.0;
    bool json = false;
};

struct AddCommandOptions {
    Common common;
    std::vector<std::string> paths;
    bool verbose = false;
};

// Without missingFolders, a record whose folder is away is kept and counted as offline; with it,
// that record is forgotten like one whose file is gone.
struct PruneOptions {
    Common common;
    bool missingFolders = false;
};

// The filter's text fields are bound straight to the command line options, so runFind passes it on
// to the library as it stands.
struct FindOptions {
    Common common;
    bool csv = false;
    FindFilter filter;
};

struct HistoryOptions {
    Common common;
    bool csv = false;
    std::string manufacturer, serial;
    std::string baseline; // a record file of the CT; empty: the first record
};

// Optional members tell "not given" from a value: runLimits writes only what is set here and
// merely prints the rest.
struct LimitsOptions {
    Common common;
    std::optional<double> volts, ratio;
    std::optional<std::string> interval; // "6y", "18m" or "none"
};

struct DueOptions {
    Common common;
    bool csv = false;
    std::string before; // YYYY-MM-DD; empty: today
    std::string station;
};

// CLI11 keeps references to c and writes into it when the command line is parsed, after this
// function has returned. The caller must therefore pass options that live until the command has
// run. Call this before adding a flag that excludes --json, because that flag is looked up by
// name.
void addCommon(CLI::App& command, Common& c, const char* jsonHelp) {
    command
        .add_option("--library", c.url,
                    "the library: postgresql://user@host[:port]/database for a shared server "
                    "(the password comes from ~/.pgpass); default: LUMO_LIBRARY, else the file "
                    "on this PC")
        ->envname("LUMO_LIBRARY");
    // The range check runs on the text before the callback converts it, so decimalValue sees only
    // a number from a tenth of a second to a day (86400 s). The same holds for a value taken from
    // the environment variable.
    command
        .add_option_function<std::string>(
            "--timeout", [&c](const std::string& s) { c.timeoutSeconds = decimalValue(s); },
            "how long a statement may wait for the library server's answer, in seconds "
            "(default: LUMO_LIBRARY_TIMEOUT, else 30)")
        ->envname("LUMO_LIBRARY_TIMEOUT")
        ->type_name("SECONDS")
        ->option_text("SECONDS")
        ->check(decimalNumber(0.1, 86400));
    command.add_flag("--json", c.json, jsonHelp);
}

// The library the options name; nullopt with the message on err when its URL does not read.
std::optional<LibraryLocation> locationOf(const Common& c, Io& io) {
    const LibraryLocationParse where = parseLibraryUrl(c.url);
    if (!where.location) {
        io.err << "lumo-cli: " << where.error << "\n";
        return std::nullopt;
    }
    LibraryLocation l = *where.location;
    // Rounded rather than cut, so a product that lands just below a whole number does not lose a
    // millisecond: 2.5 s becomes 2500 ms.
    l.statementTimeout = std::chrono::milliseconds(std::llround(c.timeoutSeconds * 1000));
    return l;
}

// The library the options name, opened; nullptr with the message on err and the status in
// status when it cannot be (a URL that does not read is bad input, a library that cannot be
// used a failure).
std::unique_ptr<RecordLibrary> openLibrary(const Common& c, Io& io, ExitStatus& status) {
    // status is written only on failure. Callers start it at Done and return it when the pointer
    // is null, so a new early return here must set it too.
    const auto where = locationOf(c, io);
    if (!where) {
        status = ExitStatus::BadInput;
        return nullptr;
    }
    auto library = std::make_unique<RecordLibrary>(*where);
    if (!library->open()) {
        io.err << "lumo-cli: " << library->error() << "\n";
        status = ExitStatus::Failed;
        return nullptr;
    }
    return library;
}

// The records that wait for a team library (the window saved them while its server was not
// reachable) go first, oldest first; sent, they leave the list. What the library does not
// take now stays on it, and the add that follows says why.
void sendWaiting(RecordLibrary& library, const AddOptions& options, Io& io) {
    // Only a team library has a waiting list; for a library on this PC there is nothing to send.
    if (library.location().engine != LibraryEngine::PostgreSQL) return;
    WaitingRecords waiting(defaultWaitingRecordsFile(), library.location().name());
    const std::vector<WaitingRecord> records = waiting.records();
    if (records.empty()) return;
    // Each goes with what its edits changed while it waited.
    std::vector<std::string> paths;
    // A copy takes the waiting edits, so the add of the user's own paths that follows does not
    // carry them. The copy keeps the aborted callback, and an interrupt therefore stops this send
    // as well.
    AddOptions withChanges = options;
    for (const WaitingRecord& r : records) {
        paths.push_back(r.path);
        if (!r.edit.lines.empty()) withChanges.changes[r.path] = r.edit;
    }
    const AddSummary s = addToLibrary(library, paths, withChanges);
    // Stopped part way, nothing is known to be sent: all stay for the next add.
    if (!s.error.empty() || s.aborted) return;
    // removeSent gets the same list that was read at the start and sent. If the list cannot be
    // updated, that is reported but does not fail the command, since the records themselves have
    // gone through.
    if (!waiting.removeSent(records)) io.err << "lumo-cli: " << waiting.error() << "\n";
    io.err << "lumo-cli: " << paths.size()
           << (paths.size() == 1 ? " record that waited for the team library was sent\n"
                                 : " records that waited for the team library were sent\n");
}

ExitStatus runAdd(const AddCommandOptions& o, Io& io) {
    // Unlike the other subcommands, this one does not open the library itself: a library that
    // cannot be used comes back in the summary's error, together with the number of files not
    // added.
    const auto where = locationOf(o.common, io);
    if (!where) return ExitStatus::BadInput;
    // A path typed wrongly is bad input, told before anything is added; what cannot be read
    // inside the folders named is counted as unreadable instead.
    bool missing = false;
    // The loop goes on after the first wrong path, so one run names all of them. Only not_found
    // counts as missing; a path that exists but cannot be examined, for lack of permission say,
    // passes on to the add.
    for (const std::string& path : o.paths) {
        std::error_code ec;
        if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) {
            io.err << "lumo-cli: " << fileNameToUtf8(path) << ": no such file or folder\n";
            missing = true;
        }
    }
    if (missing) return ExitStatus::BadInput;
    RecordLibrary library(*where);
    AddOptions options;
    options.settings = io.recordSettings;
    // Ctrl+C, a kill or a closed terminal stops the add between batches; what was committed
    // stays, and the counts say what was done.
    InterruptGuard interrupt;
    options.aborted = [] { return InterruptGuard::interrupted(); };
    // Sent before the user's paths, with the same interrupt callback. Its outcome does not change
    // the exit status, which rests on the summary of the add below.
    sendWaiting(library, options, io);
    const AddSummary s = addToLibrary(library, o.paths, options);
    // Without --verbose the unreadable files appear only as a number in the counts.
    if (o.verbose)
        for (const AddProblem& p : s.problems)
            io.err << "lumo-cli: " << shownText(p.path) << ": " << p.reason << "\n";
    // An error does not end the function: the counts are still printed below, as earlier batches
    // may have been committed.
    if (!s.error.empty()) {
        io.err << "lumo-cli: " << s.error << "\n";
        // Files, not records: those left out were never read, so some may be no records.
        if (s.notAdded)
            io.err << "lumo-cli: " << s.notAdded
                   << (s.notAdded == 1 ? " file was not added\n" : " files were not added\n");
    }
    if (o.common.json) {
        ordered_json j{{"added", s.added},
                       {"updated", s.updated},
                       {"unchanged", s.unchanged},
                       {"unreadable", s.unreadable}};
        // notAdded joins the object only when there was an error; after a plain interruption the
        // number is told on standard error instead.
        if (!s.error.empty()) j["notAdded"] = s.notAdded;
        io.out << jsonText(j);
    } else {
        io.out << "added " << s.added << ", updated " << s.updated << ", unchanged " << s.unchanged
               << ", unreadable " << s.unreadable << "\n";
    }
    // Skipped when there was an error, because the files not added have then been reported
    // already.
    if (s.aborted && s.error.empty())
        io.err << "lumo-cli: interrupted; " << s.notAdded
               << (s.notAdded == 1 ? " file was not added\n" : " files were not added\n");
    // Unreadable files alone do not make the command fail; an error or an interruption does.
    return s.error.empty() && !s.aborted ? ExitStatus::Done : ExitStatus::Failed;
}

ExitStatus runPrune(const PruneOptions& o, Io& io) {
    ExitStatus status = ExitStatus::Done;
    const auto library = openLibrary(o.common, io, status);
    if (!library) return status;
    // A file whose folder is not there is offline (a drive away), not gone: kept unless asked.
    int offline = 0;
    // The callback answers "forget this one?" for a stored path. It also counts the offline
    // records it keeps, so offline stays 0 with --missing-folders, where such records are
    // forgotten and listed with the others.
    const auto forgotten = library->prune([&](const std::string& path) {
        switch (placeState(path)) {
        case PlaceState::Present:
            return false;
        case PlaceState::Gone:
            return true;
        case PlaceState::Offline:
            if (o.missingFolders) return true;
            ++offline;
            return false;
        }
        // Reached only by a state the switch does not name; the record is then kept, as forgetting
        // is the choice that loses something.
        return false;
    });
    if (!forgotten) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    if (o.common.json) {
        // Made as an array explicitly: a default ordered_json is null, so with nothing forgotten
        // the output would hold null instead of an empty list.
        ordered_json files = ordered_json::array();
        for (const std::string& path : *forgotten)
            files.push_back(path);
        io.out << jsonText(
            ordered_json{{"forgotten", forgotten->size()}, {"files", files}, {"offline", offline}});
        return ExitStatus::Done;
    }
    for (const std::string& path : *forgotten)
        io.out << "forgot " << shownText(path) << "\n";
    io.out << "forgotten " << forgotten->size() << "\n";
    if (offline)
        io.out << "kept " << offline
               << " offline: " << (offline == 1 ? "its folder is" : "their folders are")
               << " not there (a drive away?); --missing-folders forgets them\n";
    return ExitStatus::Done;
}

// A default-constructed ordered_json is null, so a missing text reads as null in the output and
// not as an empty string.
ordered_json textOrNull(const std::string& s) {
    return s.empty() ? ordered_json() : ordered_json(s);
}

// Finding nothing is not a failure: the status is Done with an empty list, a lone CSV header or no
// lines, by the form asked for. In the text form a record without a date shows ten dashes, as wide
// as YYYY-MM-DD, so the columns stay in line.
ExitStatus runFind(const FindOptions& o, Io& io) {
    ExitStatus status = ExitStatus::Done;
    const auto library = openLibrary(o.common, io, status);
    if (!library) return status;
    const auto found = library->find(o.filter);
    if (!found) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    // Only the date becomes null when empty; the other header texts stay strings, so a reader of
    // the JSON can treat them alike.
    if (o.common.json) {
        ordered_json list = ordered_json::array();
        for (const FoundRecord& f : *found)
            list.push_back({{"path", f.path},
                            {"date", textOrNull(f.date)},
                            {"company", f.company},
                            {"station", f.station},
                            {"circuit", f.circuit},
                            {"manufacturer", f.manufacturer},
                            {"model", f.model},
                            {"serialnumber", f.serialnumber},
                            {"numtests", f.numtests}});
        io.out << jsonText(list);
        return ExitStatus::Done;
    }
    if (o.csv) {
        // The column names must stay in the order of the fields written below. The texts go to
        // csvLine as stored, without the shownText that the terminal form applies.
        io.out << csvLine({"path", "date", "company", "station", "circuit", "manufacturer", "model",
                           "serialnumber", "numtests"});
        for (const FoundRecord& f : *found)
            io.out << csvLine({f.path, f.date, f.company, f.station, f.circuit, f.manufacturer,
                               f.model, f.serialnumber, std::to_string(f.numtests)});
        return ExitStatus::Done;
    }
    // One line a record, whatever its texts hold.
    for (const FoundRecord& f : *found)
        io.out << (f.date.empty() ? "----------" : f.date) << "\t" << shownText(f.manufacturer)
               << "\t" << shownText(f.serialnumber) << "\t" << shownText(f.company) << "\t"
               << shownText(f.path) << "\n";
    return ExitStatus::Done;
}

// Only an absent value becomes null; a measured change of 0 is written as 0.
ordered_json numberOrNull(const std::optional<double>& v) {
    return v ? ordered_json(*v) : ordered_json();
}

// A record this PC keeps in a folder that is not there now (a drive away).
bool offlineHere(const FoundRecord& f, const std::string& thisHost) {
    // placeState looks at this PC's file system, which says nothing about a path that another PC
    // added to a team library. The host is therefore compared first, and the folder is not looked
    // at for records from elsewhere.
    return f.host == thisHost && placeState(f.path) == PlaceState::Offline;
}

// Needs at least one record, since the CT's name is read from the baseline entry at the end;
// runHistory returns before this call when there is none.
ordered_json historyJson(const CtHistoryRead& read, const std::string& thisHost) {
    const CtHistory& h = read.history;
    ordered_json records = ordered_json::array();
    for (std::size_t r = 0; r < h.records.size(); ++r) {
        const HistoryEntry& e = h.records[r];
        ordered_json tests = ordered_json::array();
        for (const HistoryTest& t : e.tests) {
            // Stays null for a test that was not compared with another.
            ordered_json change;
            if (t.change) {
                const auto& v = t.change->volts;
                // A voltage change was taken either at the knee current or over a range of
                // currents. Just one of the two fields below is filled then, and both are null
                // when there is no voltage change. A reader can thus tell which kind of percentage
                // it has.
                const bool atKnee = v && v->atKneeCurrent;
                change = {
                    {"against", t.against},
                    {"voltsAtKneeCurrent", atKnee ? ordered_json(v->percent) : ordered_json()},
                    {"voltsOverRange", v && !atKnee ? ordered_json{{"percent", v->percent},
                                                                   {"fromAmps", v->fromAmps},
                                                                   {"toAmps", v->toAmps},
                                                                   {"currents", v->currents}}
                                                    : ordered_json()},
                    {"ratio", numberOrNull(t.change->ratio)},
                    {"nameplate", textOrNull(t.change->nameplateChange)}};
            }
            // Values that do not apply become null instead of a misleading number: a negative line
            // index, which must not reach h.lines, a phase above 360, which stands for no phase,
            // and the volts and amps of a knee that was not found.
            tests.push_back(
                {{"test", t.test.test},
                 {"tap", textOrNull(tapName(t.test.tap))},
                 {"line", t.line >= 0 ? ordered_json(h.lines[static_cast<std::size_t>(t.line)].name)
                                      : ordered_json()},
                 {"matched", textOrNull(matchedByText(t.matchedBy))},
                 {"unmatched", textOrNull(t.unmatched)},
                 {"ratio", t.test.ratio},
                 {"ratioError", t.test.ratioError},
                 {"phase", t.test.phase > 360 ? ordered_json() : ordered_json(t.test.phase)},
                 {"knee", t.knee.found() ? ordered_json{{"method", t.knee.method},
                                                        {"volts", t.knee.volts},
                                                        {"amps", t.knee.amps}}
                                         : ordered_json()},
                 {"change", change},
                 {"flag",
                  t.change ? textOrNull(changeLevelText(t.change->level)) : ordered_json()}});
        }
        records.push_back({{"path", e.found.path},
                           {"date", textOrNull(e.found.date)},
                           {"baseline", r == h.baseline},
                           {"offline", offlineHere(e.found, thisHost)},
                           {"tests", tests}});
    }
    ordered_json same = ordered_json::array();
    for (const SimilarCt& c : read.possiblySame)
        same.push_back({{"manufacturer", c.manufacturer},
                        {"serialnumber", c.serialnumber},
                        {"records", c.records}});
    // The names come from the baseline record as the library holds them, not from what was typed
    // on the command line.
    const FoundRecord& first = h.records[h.baseline].found;
    return {{"manufacturer", first.manufacturer},
            {"serialnumber", first.serialnumber},
            {"limits", {{"volts", h.limits.voltsPercent}, {"ratio", h.limits.ratioPercent}}},
            {"records", records},
            {"possiblySame", same}};
}

std::string percentText(const std::optional<double>& v) {
    return v ? cformat("%+.2f %%", *v) : std::string("n/a");
}

void writeHistory(const CtHistory& history, const std::string& thisHost, std::ostream& out) {
    // %g drops trailing zeros, so limits of 10 and 0.5 print as "10 %" and "0.5 %".
    out << cformat("limits: volts %g %%, ratio %g %% (watch past half a limit)\n",
                   history.limits.voltsPercent, history.limits.ratioPercent);
    for (std::size_t r = 0; r < history.records.size(); ++r) {
        const HistoryEntry& e = history.records[r];
        out << (e.found.date.empty() ? "(no date)" : e.found.date) << "  "
            << shownText(e.found.path) << (r == history.baseline ? "  (baseline)" : "")
            << (offlineHere(e.found, thisHost) ? "  (offline)" : "") << "\n";
        for (const HistoryTest& t : e.tests) {
            // tap is a named string because its c_str() is used in the format call below.
            const std::string tap = tapName(t.test.tap);
            const std::string knee = t.knee.found()
                                         ? cformat("%.1f V %.4f A", t.knee.volts, t.knee.amps)
                                         : std::string("none");
            // The c_str() pointers of the inline calls point into temporaries that live until the
            // end of this whole statement. Moving one of them into a const char* variable before
            // the call would leave it dangling.
            out << cformat("  test %d  %-5s  ratio %.4f  error %s %%  phase %s  knee %s %s",
                           t.test.test, tap.empty() ? "-" : tap.c_str(), t.test.ratio,
                           signedRatioErrorText(t.test.ratioError).c_str(),
                           t.test.phase > 360 ? "n/a" : cformat("%.2f", t.test.phase).c_str(),
                           t.knee.method, knee.c_str());
            // Three cases follow: a comparison, the first test of its tap, or no match with the
            // reason. A test that fits none of them gets no remark on its line.
            if (t.change) {
                // When the nameplate differs, its text takes the place of the ratio change.
                out << "  change: volts " << voltsChangeText(t.change->volts) << ", "
                    << (t.change->nameplateChange.empty() ? "ratio " + percentText(t.change->ratio)
                                                          : t.change->nameplateChange);
                // How the match was made is told only when it rests on the ratio or the position,
                // so the reader knows what the comparison stands on.
                if (t.matchedBy == MatchedBy::Ratio || t.matchedBy == MatchedBy::Position)
                    out << "  (" << matchedByText(t.matchedBy) << ")";
                if (t.change->level == ChangeLevel::Watch) out << "  WATCH";
                if (t.change->investigate()) out << "  INVESTIGATE";
            } else if (t.matchedBy == MatchedBy::First) {
                out << "  first test of its tap";
            } else if (t.matchedBy == MatchedBy::None) {
                out << "  not matched: " << t.unmatched;
            }
            out << "\n";
        }
    }
}

// One line a test, with its record's date and file, as the text form's figures give them.
void writeHistoryCsv(const CtHistory& history, std::ostream& out) {
    // Fourteen columns, in the same order as the fields of each line below; add or move a column
    // in both places.
    out << csvLine({"date", "path", "baseline", "test", "tap", "ratio", "ratioerror", "phase",
                    "kneemethod", "kneevolts", "kneeamps", "voltschange", "ratiochange", "flag"});
    for (std::size_t r = 0; r < history.records.size(); ++r) {
        const HistoryEntry& e = history.records[r];
        for (const HistoryTest& t : e.tests) {
            const bool knee = t.knee.found();
            // Absent values become empty fields here, not the "n/a" of the text form, so a
            // spreadsheet column holds numbers or blanks. voltschange gives the percentage whether
            // it was taken at the knee current or over a range; the JSON form keeps the two apart.
            const auto volts = t.change ? t.change->volts : std::nullopt;
            const auto ratio = t.change ? t.change->ratio : std::nullopt;
            out << csvLine({e.found.date, e.found.path, r == history.baseline ? "yes" : "",
                            std::to_string(t.test.test), tapName(t.test.tap),
                            cformat("%.4f", t.test.ratio), signedRatioErrorText(t.test.ratioError),
                            t.test.phase > 360 ? "" : cformat("%.2f", t.test.phase),
                            knee ? t.knee.method : "", knee ? cformat("%.1f", t.knee.volts) : "",
                            knee ? cformat("%.4f", t.knee.amps) : "",
                            volts ? cformat("%+.2f", volts->percent) : "",
                            ratio ? cformat("%+.2f", *ratio) : "",
                            t.change ? changeLevelText(t.change->level) : ""});
        }
    }
}

// Serial numbers one character apart under the same manufacturer: the engineer merges them by
// correcting the header of the records that were typed wrongly.
void writePossiblySame(const std::vector<SimilarCt>& similar, std::ostream& out) {
    for (const SimilarCt& c : similar)
        out << "possibly the same CT: " << c.manufacturer << " " << c.serialnumber << " ("
            << c.records << (c.records == 1 ? " record)\n" : " records)\n");
}

ExitStatus runHistory(const HistoryOptions& o, Io& io) {
    ExitStatus status = ExitStatus::Done;
    const auto library = openLibrary(o.common, io, status);
    if (!library) return status;
    std::string error;
    // Failures of the read are explained in the local error string, not by library->error() as in
    // the other subcommands.
    const auto read = readCtHistory(*library, o.manufacturer, o.serial, o.baseline, error);
    if (!read) {
        io.err << "lumo-cli: " << error << "\n";
        return ExitStatus::Failed;
    }
    // Must come before the output forms, as the JSON form reads the baseline record. The similar
    // serial numbers are listed here too, since the number asked for may be the one typed wrongly.
    if (read->history.records.empty()) {
        io.err << "lumo-cli: the library holds no record of manufacturer \""
               << shownText(trimmedText(o.manufacturer)) << "\", serial number \""
               << shownText(trimmedText(o.serial)) << "\"\n";
        writePossiblySame(read->possiblySame, io.err);
        return ExitStatus::Failed;
    }
    if (o.common.json) {
        io.out << jsonText(historyJson(*read, library->host()));
    } else if (o.csv) {
        // The CSV form leaves out the similar CTs and the offline mark, so it needs no host and
        // holds nothing but its table.
        writeHistoryCsv(read->history, io.out);
    } else {
        writeHistory(read->history, library->host(), io.out);
        writePossiblySame(read->possiblySame, io.out);
    }
    return ExitStatus::Done;
}

// Sets what was given, then prints what holds now. Any step that fails leaves limits or interval
// empty, and the single check below turns that into the library's error message and Failed. With
// no option given, nothing is written.
ExitStatus runLimits(const LimitsOptions& o, Io& io) {
    ExitStatus status = ExitStatus::Done;
    const auto library = openLibrary(o.common, io, status);
    if (!library) return status;
    auto limits = library->limits();
    // The stored pair is read first and only the given half replaced: with 10 and 0.5 stored,
    // --volts 8 writes 8 and 0.5.
    if (limits && (o.volts || o.ratio)) {
        if (o.volts) limits->voltsPercent = *o.volts;
        if (o.ratio) limits->ratioPercent = *o.ratio;
        // Emptying limits marks the failed write, which also keeps the interval below from being
        // touched.
        if (!library->setLimits(*limits)) limits.reset();
    }
    DueTests due(*library);
    // Two levels of optional with different meanings: the outer one is empty when the interval
    // could not be read or stored, the inner one when the library has no default interval. Merging
    // them would report a library without a default as a failure.
    std::optional<std::optional<TestInterval>> interval;
    if (limits && o.interval) {
        // Checked by the option's validator: anything but an interval is "none".
        std::string unused;
        // "none" does not parse as an interval, so the inner optional is empty and
        // setDefaultInterval clears the default.
        interval = parseTestInterval(*o.interval, unused);
        if (!due.setDefaultInterval(*interval)) interval.reset();
    } else if (limits) {
        interval = due.defaultInterval();
    }
    // Has to precede the output, which dereferences both. Limits and interval go through the same
    // library object, so its error covers either.
    if (!limits || !interval) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    // The first star takes the outer optional, known to be set by now; the second takes the
    // interval itself. With no default the text is empty, which JSON shows as null and the text
    // form leaves out.
    const std::string intervalText = *interval ? testIntervalText(**interval) : std::string();
    if (o.common.json)
        io.out << jsonText({{"volts", limits->voltsPercent},
                            {"ratio", limits->ratioPercent},
                            {"interval", textOrNull(intervalText)}});
    else
        io.out << cformat("volts %g %%, ratio %g %%", limits->voltsPercent, limits->ratioPercent)
               << (intervalText.empty() ? "" : ", test interval " + intervalText) << "\n";
    return ExitStatus::Done;
}

// Besides the CTs due, the object carries the three counts of what was left out, so a program
// reading it can tell an empty list from an incomplete one. intervalFrom says whether the interval
// is the CT's own, from its rating, or the library's default.
ordered_json dueJson(const DueList& list, const std::string& by) {
    ordered_json cts = ordered_json::array();
    for (const DueCt& d : list.due)
        cts.push_back({{"manufacturer", d.last.manufacturer},
                       {"serialnumber", d.last.serialnumber},
                       {"model", d.last.model},
                       {"company", d.last.company},
                       {"station", d.last.station},
                       {"circuit", d.last.circuit},
                       {"lastTest", d.last.date},
                       {"interval", testIntervalText(d.interval)},
                       {"intervalFrom", d.ownInterval ? "rating" : "library"},
                       {"dueOn", d.dueOn},
                       {"verdict", d.verdict},
                       {"path", d.last.path}});
    return {{"by", by},
            {"due", cts},
            {"withoutInterval", list.withoutInterval},
            {"undated", list.undated},
            {"withoutSerial", list.withoutSerial}};
}

// What the list leaves out, once each, for the engineer to mend.
void writeDueNotes(const DueList& list, std::ostream& err) {
    // Number and verb are chosen together: 1 gives "1 CT has", 3 gives "3 CTs have".
    const auto cts = [](int n) { return std::to_string(n) + (n == 1 ? " CT has" : " CTs have"); };
    if (list.withoutInterval > 0)
        err << "lumo-cli: " << cts(list.withoutInterval)
            << " no test interval (none in the rating, no default for the library: set one with "
               "lumo-cli rating set ... interval=6y or lumo-cli library limits --interval 6y), "
               "not listed\n";
    if (list.undated > 0)
        err << "lumo-cli: " << cts(list.undated) << " no record with a test date, not listed\n";
    if (list.withoutSerial > 0)
        err << "lumo-cli: " << list.withoutSerial
            << (list.withoutSerial == 1 ? " record has" : " records have")
            << " no serial number, so no CT, not listed\n";
}

ExitStatus runDue(const DueOptions& o, Io& io) {
    ExitStatus status = ExitStatus::Done;
    const auto library = openLibrary(o.common, io, status);
    if (!library) return status;
    DueQuery query;
    // --before is checked by its validator.
    query.by = o.before.empty() ? localToday() : *parseIsoDate(o.before);
    query.station = o.station;
    // DueTests works on the library it is given, so a failure is explained by library->error().
    const auto list = DueTests(*library).list(query, io.recordSettings);
    if (!list) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    const std::string by = isoDateText(query.by);
    if (o.common.json) {
        io.out << jsonText(dueJson(*list, by));
    } else if (o.csv) {
        // The names must match the order of the fields below. With nothing due, the output is this
        // header alone.
        io.out << csvLine({"manufacturer", "serialnumber", "model", "company", "station", "circuit",
                           "lasttest", "interval", "intervalfrom", "dueon", "verdict", "path"});
        for (const DueCt& d : list->due)
            io.out << csvLine({d.last.manufacturer, d.last.serialnumber, d.last.model,
                               d.last.company, d.last.station, d.last.circuit, d.last.date,
                               testIntervalText(d.interval), d.ownInterval ? "rating" : "library",
                               d.dueOn, d.verdict, d.last.path});
    } else {
        // One line a CT, whatever its texts hold.
        for (const DueCt& d : list->due)
            io.out << "due " << d.dueOn << "\tlast tested " << d.last.date << " ("
                   << testIntervalText(d.interval) << ")\t" << shownText(d.verdict) << "\t"
                   << shownText(d.last.manufacturer) << "\t" << shownText(d.last.serialnumber)
                   << "\t" << shownText(d.last.station) << "\t" << shownText(d.last.path) << "\n";
        // Said on standard error and only for the text form, which would otherwise print nothing;
        // the other forms show an empty list by themselves.
        if (list->due.empty()) io.err << "lumo-cli: no CT is due for a test by " << by << "\n";
    }
    // Written for every form, and to standard error, so that JSON or CSV on standard output stays
    // parseable.
    writeDueNotes(*list, io.err);
    return ExitStatus::Done;
}

// A calendar date written YYYY-MM-DD.
CLI::Validator isoDateValidator() {
    // By CLI11's convention a validator returns an empty string to accept the value and a message
    // to reject it.
    return CLI::Validator(
        [](std::string& value) -> std::string {
            const std::string bad = value + " is not a date written YYYY-MM-DD";
            // The length is tested first, so the fixed positions read here and in the loop below
            // exist.
            if (value.size() != 10 || value[4] != '-' || value[7] != '-') return bad;
            // The digits are checked one by one because stoi is lenient: it would read "20x4" as
            // 20 and throw on "abcd". After this loop the three conversions below cannot fail.
            for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
                if (value[static_cast<std::size_t>(i)] < '0' ||
                    value[static_cast<std::size_t>(i)] > '9')
                    return bad;
            // The parts are taken at fixed places: "2024-02-29" gives 2024, 2 and 29, which
            // exists, whereas "2023-02-29" has the right shape but no such day. A month of 13 is
            // caught in the same way.
            const std::chrono::year_month_day date{
                std::chrono::year(std::stoi(value.substr(0, 4))),
                std::chrono::month(static_cast<unsigned>(std::stoi(value.substr(5, 2)))),
                std::chrono::day(static_cast<unsigned>(std::stoi(value.substr(8, 2))))};
            // The 30th of February would match no record and hide the typing mistake.
            if (!date.ok()) return bad;
            return {};
        },
        "DATE");
}

// "6y", "18m", or (orNone) "none" to forget the default.
CLI::Validator intervalValidator(bool orNone) {
    return CLI::Validator(
        [orNone](std::string& value) -> std::string {
            // The word is let through unparsed, and runLimits relies on that: it parses the text
            // again and takes the failure as "no default". Without orNone the word is rejected
            // like other text that is no interval.
            if (orNone && value == "none") return {};
            std::string error;
            if (!parseTestInterval(value, error)) return error;
            return {};
        },
        orNone ? "INTERVAL|none" : "INTERVAL");
}

CLI::Validator percentValidator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            const double v = parseLeadingDouble(value);
            std::size_t used = 0;
            parseLeadingDouble(value, &used);
            // The whole text must be used up, so "10%" is rejected: the number ends after 2 of its
            // 3 characters. The test is written !(v > 0) and not v <= 0 so that NaN is refused
            // along with zero and negative values.
            if (used != value.size() || !(v > 0)) return value + " is not a percentage above 0";
            return {};
        },
        "PERCENT");
}

} // namespace

// Each subcommand follows the same steps: options from keep, a command whose callback runs them,
// then the option bindings. CLI11 writes into the options and the callbacks read them after this
// function has returned, so they are held by keep; local variables would be gone by then.
void addLibraryCommands(CommandSet& commands) {
    CommandSet library = commands.group(
        "library", "the record library: every record's figures, searches and a CT's history");

    auto& add = library.keep<AddCommandOptions>();
    CLI::App& addCommand =
        library.add("add",
                    "add record files, and the .tst-lumo and .test files of folders (searched "
                    "recursively); files not changed since they were added are not read again",
                    [&add](Io& io) { return runAdd(add, io); });
    // The help text is passed in because --json prints something different for each subcommand.
    addCommon(addCommand, add.common, "print the counts as a JSON object");
    addCommand.add_flag("--verbose", add.verbose, "name each unreadable file and why");
    addCommand.add_option("PATH", add.paths, "record files and folders")->required();

    auto& prune = library.keep<PruneOptions>();
    CLI::App& pruneCommand = library.add(
        "prune",
        "forget the records of this PC whose files are gone from their folder, naming each; a "
        "file whose folder is not there (a drive away) is kept as offline",
        [&prune](Io& io) { return runPrune(prune, io); });
    addCommon(pruneCommand, prune.common, "print the count and the files as a JSON object");
    pruneCommand.add_flag("--missing-folders", prune.missingFolders,
                          "forget the files whose folder is not there too");

    auto& find = library.keep<FindOptions>();
    CLI::App& findCommand =
        library.add("find", "the records whose header matches every filter given, oldest first",
                    [&find](Io& io) { return runFind(find, io); });
    addCommon(findCommand, find.common, "print the records as a JSON list");
    // excludes finds --json by its name and CLI11 throws when there is no such option, so
    // addCommon has to come first. Exclusion makes the order of the two tests in runFind
    // irrelevant to the user.
    findCommand
        .add_flag("--csv", find.csv,
                  "print the records as CSV (RFC 4180, UTF-8, one header line) for a spreadsheet")
        ->excludes("--json");
    // The table holds pointers to the filter's fields, and *text binds each option to the field
    // itself; holding the strings by value would fill copies that runFind never sees. The entries
    // must share one tuple type, so an option of another type needs its own call.
    for (const auto& [name, text, help] :
         {std::tuple{"--serial", &find.filter.serial, "a part of the serial number, any case"},
          std::tuple{"--manufacturer", &find.filter.manufacturer, "a part of the manufacturer"},
          std::tuple{"--company", &find.filter.company, "a part of the company"},
          std::tuple{"--station", &find.filter.station, "a part of the station"},
          std::tuple{"--circuit", &find.filter.circuit, "a part of the circuit"}})
        findCommand.add_option(name, *text, help)->option_text("TEXT")->check(utf8TextValidator());
    // The validator only checks; the filter receives the date as the text typed.
    findCommand.add_option("--from", find.filter.from, "tested on or after DATE (YYYY-MM-DD)")
        ->check(isoDateValidator());
    findCommand.add_option("--to", find.filter.to, "tested on or before DATE (YYYY-MM-DD)")
        ->check(isoDateValidator());

    auto& history = library.keep<HistoryOptions>();
    CLI::App& historyCommand = library.add(
        "history",
        "a CT's records oldest first, each test set against the baseline's test on its tap",
        [&history](Io& io) { return runHistory(history, io); });
    addCommon(historyCommand, history.common, "print the history as JSON");
    addCtArguments(historyCommand, history.manufacturer, history.serial);
    historyCommand
        .add_flag("--csv", history.csv,
                  "print one line a test as CSV (RFC 4180, UTF-8, one header line)")
        ->excludes("--json");
    // Left empty when not given, which readCtHistory receives as it is. No validator is set here,
    // so a path that does not fit is for that call to answer.
    historyCommand.add_option("--baseline", history.baseline,
                              "the record every test is set against (one of the CT's record "
                              "files); default: the CT's first record");

    auto& limits = library.keep<LimitsOptions>();
    CLI::App& limitsCommand = library.add(
        "limits",
        "the changes past which a test is flagged \"investigate\", kept with the library; "
        "print them, after setting those given",
        [&limits](Io& io) { return runLimits(limits, io); });
    addCommon(limitsCommand, limits.common, "print the limits as a JSON object");
    // Bound to an optional, which stays empty when the option is missing; that is how runLimits
    // knows to leave the stored limit alone. Zero is refused by the validator, so it cannot be
    // used to switch a limit off.
    limitsCommand
        .add_option("--volts", limits.volts,
                    "percent change of the curve's voltage at the first knee current (default 10)")
        ->check(percentValidator());
    limitsCommand
        .add_option("--ratio", limits.ratio, "percent change of the measured ratio (default 0.5)")
        ->check(percentValidator());
    limitsCommand
        .add_option("--interval", limits.interval,
                    "how often a CT whose rating gives no interval is to be tested: months (18m) "
                    "or years (6y); none forgets it")
        ->option_text("INTERVAL")
        ->check(intervalValidator(true));

    auto& due = library.keep<DueOptions>();
    CLI::App& dueCommand = library.add(
        "due",
        "the CTs whose last test is older than their test interval (the rating's, else the "
        "library's), with the last test's date and verdict, soonest due first",
        [&due](Io& io) { return runDue(due, io); });
    addCommon(dueCommand, due.common, "print the CTs due as JSON");
    dueCommand
        .add_flag("--csv", due.csv,
                  "print the CTs due as CSV (RFC 4180, UTF-8, one header line) for a spreadsheet")
        ->excludes("--json");
    // Left empty when not given, and runDue then takes today's local date at the time it runs.
    dueCommand
        .add_option("--before", due.before,
                    "due by DATE (YYYY-MM-DD) instead of today: a CT is due from the day its "
                    "interval runs out")
        ->check(isoDateValidator());
    dueCommand
        .add_option("--station", due.station, "a part of the station of the CT's last record")
        ->option_text("TEXT")
        ->check(utf8TextValidator());
}

} // namespace lumo::cli
