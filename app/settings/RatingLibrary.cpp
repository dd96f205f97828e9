/*
 * Keeps CT ratings in a JSON file and looks them up by manufacturer and serial number. load()
 * checks the whole file before any of it counts, and save() refuses to write unless a load
 * succeeded, so a damaged file is not replaced by an empty list. set() and clear() change only the
 * list in memory; update() wraps lock, load, change and save into one step. Inside, bad content
 * travels as a thrown Damage; callers see false and a message in error_.
 */
#include "app/settings/RatingLibrary.h"

#include "core/AtomicFile.h"
#include "core/DataFolder.h"
#include "core/FileLock.h"
#include "core/TextEncoding.h"
#include "records/CtIdentity.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumo {
namespace {

namespace fs = std::filesystem;
// Written in the order a reader expects: version first, each rating's key before its figures.
using json = nlohmann::ordered_json;

// load() accepts exactly this number, so raising it makes existing files unreadable unless load()
// learns to take both.
constexpr int kLibraryVersion = 1;

// Strips spaces and tabs from both ends; other white space stays. For " A 12" followed by a tab,
// the first kept position is 1 and the last is 4, so 4 characters remain: "A 12". A text of blanks
// gives an empty one.
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// The key as a message names it: the record's code-page bytes, or the file's UTF-8 text as it
// was for a key no record can hold.
std::string keyText(const std::string& manufacturer, const std::string& serial,
                    bool keptAsWritten = false) {
    const auto shown = [&](const std::string& t) { return keptAsWritten ? t : codePageToUtf8(t); };
    return "manufacturer \"" + shown(manufacturer) + "\", serial number \"" + shown(serial) + "\"";
}

// A damaged library: the reason names where in the file it went wrong.
struct Damage {
    // The reason without the file's path, which load() puts around it. With newer set it holds
    // just the version number.
    std::string what;
    bool newer = false; // a later version of the file, not a broken one
};

// The result refers into the parsed document and is valid only while that lives. find() is used
// because [] on a const object has no defined result for a missing name.
const json& member(const json& object, const char* name, const std::string& where) {
    const auto it = object.find(name);
    if (it == object.end()) throw Damage{where + " has no \"" + name + "\""};
    return *it;
}

std::string stringMember(const json& object, const char* name, const std::string& where) {
    const json& v = member(object, name, where);
    if (!v.is_string()) throw Damage{where + ": \"" + name + "\" is not a text"};
    return v.get<std::string>();
}

// A key text: UTF-8 in the file, the record's code-page bytes in memory, so that it matches
// the record's manufacturer and serial number. A key with a character the code page cannot
// hold (typed before keys followed the records' code page) matches no record; it is kept as
// the file has it and written back unchanged, so nothing of the library is lost.
void readKey(const json& object, const std::string& where, RatingLibrary::Entry& entry) {
    const std::string manufacturer = stringMember(object, "manufacturer", where);
    const std::string serial = stringMember(object, "serial", where);
    const auto m = utf8ToCodePage(manufacturer), s = utf8ToCodePage(serial);
    // One text that does not convert keeps both in UTF-8, so an entry never mixes two encodings
    // and one flag is enough to describe it.
    entry.keptAsWritten = !m || !s;
    entry.manufacturer = trimmed(entry.keptAsWritten ? manufacturer : *m);
    entry.serial = trimmed(entry.keptAsWritten ? serial : *s);
}

// An absent field is allowed and gives no value, but a present one must be a number: even null is
// refused as damage. Ranges are left to ratingProblem().
std::optional<double> optionalNumber(const json& object, const char* name,
                                     const std::string& where) {
    const auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (!it->is_number()) throw Damage{where + ": \"" + name + "\" is not a number"};
    return it->get<double>();
}

// True when the text can stand in the JSON file: nlohmann writes UTF-8 only.
bool isJsonText(const std::string& text) {
    // Building the json value does not check the bytes; dump() does, and throws on invalid UTF-8.
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// Reads one rating or throws Damage. Messages count from 1, so index 0 is "rating 1", and once the
// key is known it is added to where, so that later messages also name the CT.
RatingLibrary::Entry readEntry(const json& e, std::size_t index) {
    std::string where = "rating " + std::to_string(index + 1);
    if (!e.is_object()) throw Damage{where + " is not an object"};
    RatingLibrary::Entry entry;
    readKey(e, where, entry);
    // Tested after trimming, so a serial number of blanks is refused too. A blank manufacturer is
    // accepted.
    if (entry.serial.empty()) throw Damage{where + " has a blank serial number"};
    where += " (" + keyText(entry.manufacturer, entry.serial, entry.keptAsWritten) + ")";

    const CtClassParse cls = parseCtClass(stringMember(e, "class", where));
    if (!cls.ctClass) throw Damage{where + ": " + cls.error};
    CtRating& r = entry.rating;
    r.ctClass = *cls.ctClass;
    if (e.contains("fullTap")) r.fullTap = stringMember(e, "fullTap", where);
    r.ratedSecondaryAmps = optionalNumber(e, "isn", where);
    r.ratioTolerancePercent = optionalNumber(e, "ratioTolerance", where);
    r.kneeTolerancePercent = optionalNumber(e, "kneeTolerance", where);
    r.rctTempC = optionalNumber(e, "rctTemp", where);
    if (e.contains("conductor")) {
        const std::string metal = stringMember(e, "conductor", where);
        if (metal != "Cu" && metal != "Al")
            throw Damage{where + ": \"conductor\" is neither \"Cu\" nor \"Al\""};
        // Anything but "Cu" and "Al" has been thrown out above, so what is not "Al" here is
        // copper.
        r.conductor = metal == "Al" ? Conductor::Aluminium : Conductor::Copper;
    }
    if (const auto it = e.find("rct"); it != e.end()) {
        if (!it->is_object()) throw Damage{where + ": \"rct\" is not an object of taps"};
        for (const auto& [tap, ohms] : it->items()) {
            if (!ohms.is_number()) throw Damage{where + ": Rct of " + tap + " is not a number"};
            r.rctOhms[tap] = ohms.get<double>();
        }
    }
    // The same check set() makes, so a file edited by hand cannot bring in a rating that set()
    // would refuse.
    if (const std::string problem = ratingProblem(r); !problem.empty())
        throw Damage{where + ": " + problem};
    return entry;
}

// The counterpart of readEntry(): a field added to one must be added to the other, or it is lost
// at the next save. Values that are not set are left out, and read back as not set.
json writeEntry(const RatingLibrary::Entry& entry) {
    const CtRating& r = entry.rating;
    // A key kept as written is UTF-8 already; converting it a second time would garble it.
    const auto utf8 = [&](const std::string& key) {
        return entry.keptAsWritten ? key : codePageToUtf8(key);
    };
    json e = {{"manufacturer", utf8(entry.manufacturer)},
              {"serial", utf8(entry.serial)},
              {"class", r.ctClass.text}};
    if (!r.fullTap.empty()) e["fullTap"] = r.fullTap;
    if (r.ratedSecondaryAmps) e["isn"] = *r.ratedSecondaryAmps;
    if (!r.rctOhms.empty()) e["rct"] = r.rctOhms;
    if (r.ratioTolerancePercent) e["ratioTolerance"] = *r.ratioTolerancePercent;
    if (r.kneeTolerancePercent) e["kneeTolerance"] = *r.kneeTolerancePercent;
    if (r.rctTempC) e["rctTemp"] = *r.rctTempC;
    // Copper, the usual winding, is what a rating without the field means.
    if (r.conductor != Conductor::Copper) e["conductor"] = conductorText(r.conductor);
    return e;
}

} // namespace

std::string RatingLibrary::defaultPath() {
    return lumoDataFile("ct-ratings.json");
}

RatingLibrary::RatingLibrary(std::string path) : path_(std::move(path)) {}

// Returns false so that a caller can record the message and give up in one statement.
bool RatingLibrary::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

// Keeps the load's reason apart from error_, which later failures overwrite, so that save() can
// still say why the library was not read.
bool RatingLibrary::failLoad(std::string message) {
    loadError_ = message;
    return fail(std::move(message));
}

// The old state is dropped first, so after a failed load the list is empty and save() refuses to
// write.
bool RatingLibrary::load() {
    entries_.clear();
    loaded_ = false;
    loadError_.clear();
    if (path_.empty())
        return failLoad("There is no folder for the CT rating library: neither XDG_DATA_HOME nor "
                        "HOME is set.");
    std::error_code ec;
    // Only a file known to be absent counts as an empty library. When the check itself fails, the
    // code goes on to the read, so an unreachable file is not mistaken for a missing one.
    if (!fs::exists(path_, ec) && !ec) {
        loaded_ = true;
        return true;
    }
    std::string why;
    const auto bytes = readWholeFile(path_, kMaxReadBytes, why);
    if (!bytes) return failLoad("The CT rating library " + path_ + " cannot be read: " + why + ".");

    // Ratings gather in a local list, so one bad entry leaves none of the file's ratings in
    // entries_.
    std::vector<Entry> read;
    try {
        const json doc = json::parse(*bytes);
        if (!doc.is_object()) throw Damage{"it is not a JSON object"};
        const json& version = member(doc, "version", "the file");
        if (!version.is_number_integer()) throw Damage{"\"version\" is not a whole number"};
        // Every other whole number takes the version message, not the damage one: a 2 gives "has
        // version 2".
        if (version.get<long long>() != kLibraryVersion) throw Damage{version.dump(), true};
        const json& ratings = member(doc, "ratings", "the file");
        if (!ratings.is_array()) throw Damage{"\"ratings\" is not a list"};
        for (std::size_t i = 0; i < ratings.size(); ++i) {
            Entry e = readEntry(ratings[i], i);
            // Keys are compared byte for byte. keptAsWritten is part of the comparison because
            // equal bytes in the code page and in UTF-8 can stand for different texts.
            for (const Entry& other : read)
                if (other.manufacturer == e.manufacturer && other.serial == e.serial &&
                    other.keptAsWritten == e.keptAsWritten)
                    throw Damage{"two ratings for " +
                                 keyText(e.manufacturer, e.serial, e.keptAsWritten)};
            read.push_back(std::move(e));
        }
    } catch (const json::exception& e) {
        // nlohmann's text starts with its own tag ("[json.exception.parse_error.101] ").
        std::string what = e.what();
        // rfind() from position 0 tests whether the text starts with the tag. In "[json.x] bad"
        // the "] " is at 7, so 9 characters go and "bad" remains.
        if (const auto tag = what.find("] "); what.rfind("[json.", 0) == 0 && tag != what.npos)
            what.erase(0, tag + 2);
        return failLoad("The CT rating library " + path_ + " is damaged (" + what +
                        "). It is left as it is: mend or remove it before saving ratings.");
    } catch (const Damage& d) {
        if (d.newer)
            return failLoad("The CT rating library " + path_ + " has version " + d.what +
                            ", which this program does not read. It is left as it is.");
        return failLoad("The CT rating library " + path_ + " is damaged (" + d.what +
                        "). It is left as it is: mend or remove it before saving ratings.");
    }
    entries_ = std::move(read);
    loaded_ = true;
    return true;
}

bool RatingLibrary::save() {
    if (!loaded_)
        return fail("Nothing was saved. " +
                    (loadError_.empty() ? "The CT rating library " + path_ +
                                              " was not read first, so it is not written over."
                                        : loadError_));
    // Made an array explicitly: with no entries a plain json value would be written as null, which
    // load() refuses as not a list.
    json ratings = json::array();
    for (const Entry& e : entries_)
        ratings.push_back(writeEntry(e));
    const json doc = {{"version", kLibraryVersion}, {"ratings", ratings}};
    if (!makeFolder()) return false;
    // A text that is not UTF-8 was refused by set(); should one come through, it is replaced
    // rather than ending the program.
    errno = 0;
    // errno was cleared just before, so an error left by some earlier call is not reported as this
    // one's. If it is still 0 after a failure, the general wording is used.
    if (!writeFileAtomic(path_, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n"))
        return fail(cannotWrite(errno != 0 ? systemErrorText(errno) : "the file cannot be made"));
    return true;
}

std::string RatingLibrary::cannotWrite(const std::string& why) const {
    return "The CT rating library " + path_ + " could not be written: " + why + ".";
}

// A folder that already exists is no error. A path without a folder part has an empty parent, and
// nothing is created.
bool RatingLibrary::makeFolder() {
    std::error_code ec;
    const fs::path parent = fs::path(path_).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) return fail(cannotWrite(systemErrorText(ec.value())));
    return true;
}

// The lock spans load to save so that two programs cannot lose each other's work. If both loaded 3
// ratings and each added one, the later save would leave 4 instead of 5.
bool RatingLibrary::update(const std::function<bool(RatingLibrary&)>& change) {
    if (path_.empty()) return load(); // says there is no folder for it
    // Comes before the lock because the lock file lies in the same folder.
    if (!makeFolder()) return false;
    FileLock lock;
    if (!lock.acquire(path_ + ".lock", lockWaitMs))
        return fail("The CT rating library " + path_ + " could not be locked: " + lock.why() +
                    ". Nothing was saved.");
    // The order matters: change runs only on a freshly loaded list, and nothing is written when it
    // returns false, though what it altered in memory stays.
    return load() && change(*this) && save();
}

// Gives the position of the first matching entry, or -1. Both sides go through ctKey(), so
// spellings it treats as equal find the same rating.
std::ptrdiff_t RatingLibrary::indexOf(std::string_view manufacturer,
                                      std::string_view serial) const {
    // By the CT's keys (records/CtIdentity.h), as the record library's history finds it.
    const std::string m = ctKey(codePageToUtf8(manufacturer)), s = ctKey(codePageToUtf8(serial));
    // A blank serial number matches nothing; otherwise CTs without one could share a rating.
    if (trimmed(serial).empty()) return -1;
    // Entries kept as written are passed over: their text is UTF-8, which codePageToUtf8() would
    // misread.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].keptAsWritten && ctKey(codePageToUtf8(entries_[i].serial)) == s &&
            ctKey(codePageToUtf8(entries_[i].manufacturer)) == m)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Hands out a copy, so a caller's changes reach the library only through set().
std::optional<CtRating> RatingLibrary::find(std::string_view manufacturer,
                                            std::string_view serial) const {
    const std::ptrdiff_t i = indexOf(manufacturer, serial);
    if (i < 0) return std::nullopt;
    return entries_[static_cast<std::size_t>(i)].rating;
}

// A missing serial number and an unknown CT get different messages, so the user can tell what to
// do.
RatingLookup RatingLibrary::findFor(const luTest& record) const {
    if (trimmed(record.serialnumber).empty()) return {std::nullopt, kNoSerialMessage};
    if (auto r = find(record.manufacturer, record.serialnumber)) return {std::move(r), {}};
    return {std::nullopt, "No CT rating is kept for " +
                              keyText(trimmed(record.manufacturer), trimmed(record.serialnumber)) +
                              "."};
}

// Every check comes before the list is touched, so a refused rating leaves the kept one as it was.
// The change reaches the file only with save(), or when made inside update().
bool RatingLibrary::set(std::string_view manufacturer, std::string_view serial,
                        const CtRating& rating) {
    if (trimmed(serial).empty()) return fail(kNoSerialMessage);
    if (const std::string problem = ratingProblem(rating); !problem.empty())
        return fail("The CT rating was not kept: " + problem + ".");
    // The key is the record's code-page text, written to the file in UTF-8; the full tap is
    // written as it is.
    if (!isJsonText(rating.fullTap))
        return fail("The CT rating was not kept: the full tap \"" + rating.fullTap +
                    "\" holds a character that is not UTF-8 text.");
    // A known CT has its whole rating replaced but keeps its key as first written. A new one is
    // added with trimmed code-page texts, hence keptAsWritten false.
    if (const std::ptrdiff_t i = indexOf(manufacturer, serial); i >= 0)
        entries_[static_cast<std::size_t>(i)].rating = rating;
    else
        entries_.push_back({trimmed(manufacturer), trimmed(serial), rating, false});
    return true;
}

// Having nothing to remove is a failure, so an update() whose change returns this result does not
// rewrite the file.
bool RatingLibrary::clear(std::string_view manufacturer, std::string_view serial) {
    const std::ptrdiff_t i = indexOf(manufacturer, serial);
    if (i < 0)
        return fail("No CT rating is kept for " + keyText(trimmed(manufacturer), trimmed(serial)) +
                    ".");
    // Moves the later entries down one place, so positions obtained from indexOf() before this no
    // longer hold.
    entries_.erase(entries_.begin() + i);
    return true;
}

} // namespace lumo
