// lumo-cli rating set|show|clear: the user's CT rating library; lumo-cli assess: a record read
// against its CT's rating (kept in the library, or a class given for one run), as the
// assessment page shows it or as JSON. The exit status carries the verdict.

#include "app/settings/LibraryRatings.h"
#include "app/settings/RatingLibrary.h"
#include "core/CFormat.h"
#include "core/LoginName.h"
#include "core/TextEncoding.h"
#include "records/Assessment.h"
#include "records/CtRating.h"
#include "records/luTest.h"
#include "report/AssessmentPage.h"
#include "tools/lumo-cli/CommandSet.h"
#include "tools/lumo-cli/LibraryUpdate.h"
#include "tools/lumo-cli/RatingLookup.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <ostream>
#include <tuple>

namespace lumo::cli {
namespace {

using ordered_json = nlohmann::ordered_json;

struct CtOptions {
    std::string url; // the record library, which keeps the ratings
    std::string manufacturer, serial;
    std::vector<std::string> settings;
};

struct AssessOptions {
    std::string url;
    std::string file;
    bool json = false;
    std::string classText; // --class: overrides the library's class for this run
    const CLI::Option* classOption = nullptr;
};

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

std::string ctName(const CtOptions& o) {
    return "manufacturer \"" + trimmed(o.manufacturer) + "\", serial number \"" +
           trimmed(o.serial) + "\"";
}

// The record library url names, opened, with this PC's ratings file taken in the first time;
// nullptr with its message on err and the status in status.
std::unique_ptr<RecordLibrary> openRatings(const std::string& url, Io& io, ExitStatus& status) {
    const LibraryLocationParse where = parseLibraryUrl(url);
    if (!where.location) {
        io.err << "lumo-cli: " << where.error << "\n";
        status = ExitStatus::BadInput;
        return nullptr;
    }
    auto library = std::make_unique<RecordLibrary>(*where.location);
    if (!library->open()) {
        io.err << "lumo-cli: " << library->error() << "\n";
        status = ExitStatus::Failed;
        return nullptr;
    }
    // A file that cannot be taken in is named; the library's ratings still serve.
    if (const std::string why = importRatingsFile(*library, RatingLibrary::defaultPath());
        !why.empty())
        io.err << "lumo-cli: " << why << "\n";
    return library;
}

void writeChange(const KeptRating& kept, Io& io) {
    io.err << "lumo-cli: the rating of "
           << "manufacturer \"" << kept.manufacturer << "\", serial number \"" << kept.serial
           << "\" was " << ratingChangeText(kept) << "\n";
}

// The rating as the key=value words rating set takes, one a line.
void writeRating(const CtRating& r, std::ostream& out) {
    for (const std::string& word : ratingWords(r))
        out << word << "\n";
}

bool blankSerial(const CtOptions& o, Io& io) {
    if (!trimmed(o.serial).empty()) return false;
    io.err << "lumo-cli: the serial number is blank: a CT rating is kept by manufacturer and "
              "serial number\n";
    return true;
}

// The CT's key as the library keeps it (UTF-8, trimmed); false, with a message, for a blank
// serial number or a character no record can hold (no record could find its rating).
bool recordKey(const CtOptions& o, Io& io, std::string& manufacturer, std::string& serial) {
    if (blankSerial(o, io)) return false;
    for (const auto& [text, what, out] :
         {std::tuple{&o.manufacturer, "manufacturer", &manufacturer},
          std::tuple{&o.serial, "serial number", &serial}}) {
        if (!isUtf8(*text)) {
            // Shown by the file-name rule: the terminal gets text, not the bytes given.
            io.err << "lumo-cli: the " << what << " \"" << fileNameToUtf8(*text)
                   << "\" is not UTF-8 text\n";
            return false;
        }
        if (!utf8ToCodePage(*text)) {
            io.err << "lumo-cli: the " << what << " \"" << *text
                   << "\" has a character the device cannot store: \""
                   << firstUnstorableCharacter(*text) << "\"\n";
            return false;
        }
        *out = trimmed(*text);
    }
    return true;
}

ExitStatus runSet(const CtOptions& o, Io& io) {
    std::string manufacturer, serial;
    if (!recordKey(o, io, manufacturer, serial)) return ExitStatus::BadInput;
    ExitStatus status = ExitStatus::Done;
    const auto library = openRatings(o.url, io, status);
    if (!library) return status;
    RatingStore store(*library);
    const auto kept = store.find(manufacturer, serial);
    if (!kept) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    // Settings not given keep what the library holds; a new CT needs its class. Every setting
    // is checked before anything is written.
    CtRating rating = *kept ? (*kept)->rating : CtRating{};
    for (const std::string& word : o.settings) {
        if (const std::string problem = setRatingField(rating, word); !problem.empty()) {
            io.err << "lumo-cli: " << problem << "\n";
            return ExitStatus::BadInput;
        }
    }
    if (rating.ctClass.text.empty()) {
        io.err << "lumo-cli: no CT rating is kept for " << ctName(o)
               << ": a new one needs its class (class=C400)\n";
        return ExitStatus::BadInput;
    }
    if (!store.set(manufacturer, serial, rating, loginName())) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    writeRating(rating, io.out);
    return ExitStatus::Done;
}

ExitStatus runShow(const CtOptions& o, Io& io) {
    std::string manufacturer, serial;
    if (!recordKey(o, io, manufacturer, serial)) return ExitStatus::BadInput;
    ExitStatus status = ExitStatus::Done;
    const auto library = openRatings(o.url, io, status);
    if (!library) return status;
    const auto kept = RatingStore(*library).find(manufacturer, serial);
    if (!kept) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    if (!*kept) {
        io.err << "lumo-cli: no CT rating is kept for " << ctName(o) << "\n";
        return ExitStatus::Failed;
    }
    writeRating((*kept)->rating, io.out);
    writeChange(**kept, io);
    return ExitStatus::Done;
}

ExitStatus runClear(const CtOptions& o, Io& io) {
    std::string manufacturer, serial;
    if (!recordKey(o, io, manufacturer, serial)) return ExitStatus::BadInput;
    ExitStatus status = ExitStatus::Done;
    const auto library = openRatings(o.url, io, status);
    if (!library) return status;
    const auto cleared = RatingStore(*library).clear(manufacturer, serial);
    if (!cleared) {
        io.err << "lumo-cli: " << library->error() << "\n";
        return ExitStatus::Failed;
    }
    if (!*cleared) {
        io.err << "lumo-cli: No CT rating is kept for " << ctName(o) << ".\n";
        return ExitStatus::Failed;
    }
    return ExitStatus::Done;
}

// {"overall", "class", "taps": [{"test", "tap", "checks": [{"check", "result", "reason",
// the check's figures...}]}]}. A figure without a value is null; the names of the figures
// known only as an upper bound are listed in the check's "upperBounds"; an open check says
// how to give what it misses in "remedy".
ordered_json assessmentJson(const Assessment& a) {
    ordered_json j;
    j["overall"] = verdictText(a.overall);
    j["class"] = a.ctClass.text;
    j["taps"] = ordered_json::array();
    for (const TapAssessment& tap : a.taps) {
        ordered_json t;
        t["test"] = tap.test;
        t["tap"] = tap.tap.empty() ? ordered_json() : ordered_json(tap.tap);
        t["checks"] = ordered_json::array();
        for (const CheckOutcome& c : tap.checks) {
            ordered_json cj;
            cj["check"] = c.check;
            cj["result"] = checkResultText(c.result);
            cj["reason"] = c.reason;
            if (!c.remedy.empty()) cj["remedy"] = c.remedy;
            ordered_json bounds = ordered_json::array();
            for (const CheckFigure& f : c.figures) {
                cj[f.name] = f.value ? ordered_json(*f.value) : ordered_json();
                if (f.upperBound && f.value) bounds.push_back(f.name);
            }
            if (!bounds.empty()) cj["upperBounds"] = std::move(bounds);
            t["checks"].push_back(std::move(cj));
        }
        j["taps"].push_back(std::move(t));
    }
    return j;
}

// The assessment page's lines, the verdict and, when it is not OK, what is missing.
void writeText(const Assessment& a, std::ostream& out) {
    for (const AssessmentPageLine& line : assessmentPageLines(a))
        out << line.text << "\n";
    out << "\n" << formatVerdictLine(a) << "\n";
    if (a.overall == Verdict::Incomplete && !a.missing.empty()) {
        out << "Missing:\n";
        for (const std::string& m : a.missing)
            out << "  " << m << "\n";
    }
}

ExitStatus runAssess(const AssessOptions& o, Io& io) {
    luTest record;
    if (!loadRecord(o.file, io, record)) return ExitStatus::BadInput;
    CtRating rating;
    if (const ExitStatus s = ratingForRecord(
            record, o.file, o.classOption->count() > 0 ? &o.classText : nullptr, o.url, io, rating);
        s != ExitStatus::Done)
        return s;

    const Assessment a = assess(record, rating);
    if (o.json)
        io.out << jsonText(assessmentJson(a));
    else
        writeText(a, io.out);
    switch (a.overall) {
    case Verdict::Ok:
        return ExitStatus::Done;
    case Verdict::NotOk:
        return ExitStatus::AssessmentNotOk;
    case Verdict::Incomplete:
        break;
    }
    return ExitStatus::AssessmentIncomplete;
}

// Declares a command that names one CT: MANUFACTURER SERIAL.
CLI::App& addCtCommand(CommandSet& group, const std::string& name, const std::string& description,
                       CtOptions& o, ExitStatus (*run)(const CtOptions&, Io&)) {
    CLI::App& command = group.add(name, description, [&o, run](Io& io) { return run(o, io); });
    addLibraryOption(command, o.url, "the record library that keeps the CT ratings");
    command
        .add_option("MANUFACTURER", o.manufacturer,
                    "the CT's manufacturer as the record header carries it (may be \"\")")
        ->required();
    command
        .add_option("SERIAL", o.serial, "the CT's serial number as the record header carries it")
        ->required();
    return command;
}

} // namespace

ExitStatus ratingForRecord(const luTest& record, const std::string& file,
                           const std::string* classText, const std::string& url, Io& io,
                           CtRating& rating) {
    ExitStatus status = ExitStatus::Done;
    if (classText) {
        const CtClassParse cls = parseCtClass(*classText);
        if (!cls.ctClass) {
            io.err << "lumo-cli: " << cls.error << "\n";
            return ExitStatus::BadInput;
        }
        // The library's other settings of this CT (full tap, Rct, tolerances) still apply; a
        // library that cannot be used is named, and the class alone is used.
        if (const auto library = openRatings(url, io, status)) {
            const RatingLookup found = libraryRatingFor(*library, record);
            if (found.rating) rating = *found.rating;
        } else {
            io.err << "lumo-cli: The class " << cls.ctClass->text << " is used alone.\n";
        }
        rating.ctClass = *cls.ctClass;
        return ExitStatus::Done;
    }
    const auto library = openRatings(url, io, status);
    if (!library) return status;
    const RatingLookup found = libraryRatingFor(*library, record);
    if (!found.rating) {
        io.err << "lumo-cli: " << file << ": " << found.message
               << " Keep one with lumo-cli rating set, or give the class with --class.\n";
        return ExitStatus::BadInput;
    }
    rating = *found.rating;
    return ExitStatus::Done;
}

void addRatingCommands(CommandSet& commands) {
    CommandSet rating = commands.group(
        "rating", "the CT ratings the record library keeps, by manufacturer and serial number");
    auto& set = rating.keep<CtOptions>();
    addCtCommand(rating, "set", "keep a CT's rating, and print it", set, runSet)
        .add_option("SETTING", set.settings,
                    "class=C400 (also K400, T200, \"5P20 15VA\", \"PX Ek=400 Ie=0.05 Rct=0.6\", "
                    "\"X Vk=400 Ie=0.05\", "
                    "0.3B0.5), fulltap=X1-X5, isn=5, rct.X1-X5=0.30 (ohms), rcttemp=20 (the "
                    "winding's temperature when Rct was measured, deg C: Rct is then used at "
                    "75 deg C), conductor=Cu or Al, ratiotol=1 and kneetol=10 (percent), "
                    "interval=6y or 18m (how often the CT is to be tested); an empty "
                    "value unsets one, a setting not given keeps "
                    "its value")
        ->required();
    addCtCommand(rating, "show", "a CT's rating as the settings rating set takes",
                 rating.keep<CtOptions>(), runShow);
    addCtCommand(rating, "clear", "forget a CT's rating", rating.keep<CtOptions>(), runClear);
}

void addAssessCommand(CommandSet& commands) {
    auto& o = commands.keep<AssessOptions>();
    CLI::App& assess =
        commands.add("assess",
                     "a record read against its CT's rating: every check with its numbers and "
                     "the verdict (exit 0 OK, 5 NOT OK, 6 INCOMPLETE)",
                     [&o](Io& io) { return runAssess(o, io); });
    assess.add_flag("--json", o.json,
                    "write the assessment as JSON (a number not known is null; \"upperBounds\" "
                    "names the figures known only as an upper bound)");
    o.classOption =
        assess.add_option("--class", o.classText,
                          "the CT's class for this run instead of the library's; quote a class of "
                          "several words (\"5P20 15VA\")");
    addLibraryOption(assess, o.url, "the record library whose CT ratings apply");
    addFileArgument(assess, "FILE", o.file, "the record file");
}

} // namespace lumo::cli
