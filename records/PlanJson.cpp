/*
 * Writes a plan's fields as ordered JSON and reads such an object back under strict checks. On the
 * way in the parser runs first, with a path tracker beside it that can name the spot where a
 * number overflows. Header members then go through a table of small readers and each row through a
 * second table; checks between two keys wait until a table has finished. The readers share one
 * error string, and the first failure fills it and ends the read. The result is built in a local
 * plan, so the caller's plan changes only on success.
 */
#include "records/PlanJson.h"

#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "records/TapNames.h"
#include "records/luTestPlan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

namespace {

// The longest text a device field keeps (header texts and notes).
constexpr std::size_t kDeviceTextMax = 20;

// nlohmann's text without its own tag ("[json.exception.parse_error.101] ").
std::string withoutTag(std::string what) {
    // The tag goes only when the text starts with it, so a "] " later in an untagged message cuts
    // nothing. The 2 covers the bracket and the space after it.
    if (const auto end = what.find("] "); what.rfind("[json.", 0) == 0 && end != what.npos)
        what.erase(0, end + 2);
    return what;
}

// Where the parser is ("rows[2].fVoltageRange"), followed through its callback events, so a
// value the parser itself refuses is named by its key.
class JsonPath {
  public:
    // Must see every event in order, since starts and ends have to balance. A value event comes
    // once the parser has accepted the value, so while a number is being refused the path still
    // points at it.
    void follow(json::parse_event_t event, const json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            levels_.push_back({false, {}, 0});
            break;
        case json::parse_event_t::array_start:
            levels_.push_back({true, {}, 0});
            break;
        case json::parse_event_t::key:
            if (!levels_.empty() && parsed.is_string()) levels_.back().key = parsed;
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            // The closed container's own level goes first, so next() then acts on the one around
            // it: closing the object rows[2] moves the index of rows to 3.
            if (!levels_.empty()) levels_.pop_back();
            next();
            break;
        case json::parse_event_t::value:
            next();
            break;
        }
    }

    // Joins the open levels from the outside in: an object at key rows, an array at index 2 and an
    // object at key fVoltageRange give "rows", "[2]" and ".fVoltageRange". Empty before the first
    // key of a top-level object.
    std::string text() const {
        std::string out;
        for (const Level& l : levels_) {
            if (l.array)
                out += "[" + std::to_string(l.index) + "]";
            else if (!l.key.empty())
                out += (out.empty() ? "" : ".") + l.key;
        }
        return out;
    }

  private:
    // One open container. An array uses index, an object uses key; the other member stays at its
    // start value.
    struct Level {
        bool array;
        std::string key;
        std::size_t index;
    };
    // A value ended: an array moves on to its next element.
    void next() {
        // An object needs no step here, because its next key event overwrites the old key.
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
    }
    std::vector<Level> levels_;
};

// Reads the members of one JSON object, each through the reader of its key; stops at the
// first key it cannot take.
class ObjectReader {
  public:
    // Keeps a reference to error, so that string must outlive the reader. The prefix carries its
    // own dot, as in "rows[2].", and is empty for header keys.
    ObjectReader(std::string prefix, std::string& error)
        : prefix_(std::move(prefix)), error_(error) {}

    // Returns false so that a reader can report and give up in one return statement.
    bool fail(const std::string& key, const std::string& what) {
        error_ = prefix_ + key + ": " + what;
        return false;
    }

    // Goes by how the parser stored the number, so 3.0 is refused although its value is whole. out
    // is written only on success.
    bool integer(const json& v, const std::string& key, int lo, int hi, int& out) {
        if (!v.is_number_integer())
            return fail(key, cformat("expected a whole number from %d to %d", lo, hi));
        // A number beyond the signed range arrives unsigned: out of range as well.
        const bool inRange =
            v.is_number_unsigned()
                ? v.get<unsigned long long>() <= static_cast<unsigned long long>(hi)
                : (v.get<long long>() >= lo && v.get<long long>() <= hi);
        if (!inRange)
            return fail(key, cformat("%s is out of range (%d to %d)", v.dump().c_str(), lo, hi));
        out = static_cast<int>(v.get<long long>());
        return true;
    }

    // A number of the device's steps: the device keeps whole multiples of step.
    bool number(const json& v, const std::string& key, double hi, double step, double& out) {
        // Takes whole and fractional spellings alike, so 5 and 5.0 both pass, unlike integer().
        if (!v.is_number()) return fail(key, cformat("expected a number from 0 to %g", hi));
        const double x = v.get<double>();
        if (!(x >= 0 && x <= hi))
            return fail(key, cformat("%s is out of range (0 to %g)", v.dump().c_str(), hi));
        const double steps = x / step;
        // The quotient is compared with a small slack because steps such as 0.1 have no exact
        // double: 0.3 / 0.1 comes out just under 3 and must pass, while 0.25 / 0.1 = 2.5 is
        // refused. The value is kept as given, not rounded to the step.
        if (std::abs(steps - std::round(steps)) > 1e-6)
            return fail(key, cformat("%s is not a multiple of %g", v.dump().c_str(), step));
        out = x;
        return true;
    }

    bool text(const json& v, const std::string& key, std::string& out) {
        if (!v.is_string()) return fail(key, "expected text");
        std::optional<std::string> stored = utf8ToCodePage(v.get_ref<const std::string&>());
        if (!stored) return fail(key, "has a character the device cannot store");
        std::string bytes = std::move(*stored);
        // The length is checked after the conversion, since the device's limit counts code-page
        // bytes and an accented letter takes more than one byte in UTF-8. Twenty bytes pass, 21
        // are refused.
        if (bytes.size() > kDeviceTextMax)
            return fail(key,
                        cformat("longer than the %zu characters the device keeps", kDeviceTextMax));
        out = std::move(bytes);
        return true;
    }

    // Runs the reader of each member; a key without one is refused.
    bool members(const json& object,
                 const std::map<std::string, std::function<bool(const json&)>>& readers) {
        // The object must be checked to be one before this call. A json object iterates in sorted
        // key order, not in the order of the text, so a reader must not count on another key
        // having been read, and of two bad keys the first in that order is reported.
        for (const auto& [key, value] : object.items()) {
            const auto it = readers.find(key);
            if (it == readers.end()) return fail(key, "unknown key");
            if (!it->second(value)) return false;
        }
        return true;
    }

  private:
    std::string prefix_;
    std::string& error_;
};

ordered_json rowJson(const PlanTest& row) {
    ordered_json j;
    j["nNamePlateNum"] = row.nNamePlateNum;
    j["fNamePlateDen"] = row.fNamePlateDen;
    j["nTapConnection"] = row.nTapConnection;
    // nTapConnection counts from 0 and tapName from 1, so connection 0 is named by tapName(1). The
    // tap reader in readRow takes the 1 off again.
    j["tap"] = tapName(row.nTapConnection + 1);
    j["uTestType"] = row.uTestType;
    j["fVoltageRange"] = row.fVoltageRange;
    j["fCurrentRange"] = row.fCurrentRange;
    j["szTestNote"] = codePageToUtf8(row.szTestNote);
    j["bDoBurdenTest"] = row.bDoBurdenTest;
    j["fBurdenVA"] = row.fBurdenVA;
    j["fCosPhi"] = row.fCosPhi;
    j["fSecCurrent"] = row.fSecCurrent;
    return j;
}

// Overwrites just the fields whose keys are present; the others keep what row held on entry. A
// failure can leave row half filled, which is harmless to the caller because planFromJson then
// drops its local plan.
bool readRow(const json& v, int index, PlanTest& row, std::string& error) {
    ObjectReader r(cformat("rows[%d].", index), error);
    if (!v.is_object()) {
        error = cformat("rows[%d]: expected an object", index);
        return false;
    }
    // -1 marks a key that was not given. Both spellings are held here until all members are read,
    // as either may come first or be missing.
    int tapFromName = -1, tapFromCode = -1;
    const bool ok = r.members(
        v,
        {
            {"nNamePlateNum",
             [&](const json& x) {
                 return r.number(x, "nNamePlateNum", 65535, 1, row.nNamePlateNum);
             }},
            {"fNamePlateDen",
             [&](const json& x) {
                 return r.number(x, "fNamePlateDen", 6553.5, 0.1, row.fNamePlateDen);
             }},
            {"nTapConnection",
             [&](const json& x) {
                 return r.integer(x, "nTapConnection", 0, kTapCount - 1, tapFromCode);
             }},
            {"tap",
             [&](const json& x) {
                 for (int code = 1; code <= kTapCount; ++code)
                     if (x.is_string() && x.get_ref<const std::string&>() == tapName(code)) {
                         // The loop runs over codes from 1, the field counts from 0: a match at
                         // code 3 stores 2. A value that is not text matches no code and ends in
                         // the error below.
                         tapFromName = code - 1;
                         return true;
                     }
                 return r.fail("tap", "expected a tap name from X1-X2 to X4-X5");
             }},
            {"uTestType",
             [&](const json& x) { return r.integer(x, "uTestType", 0, 31, row.uTestType); }},
            {"fVoltageRange",
             [&](const json& x) {
                 return r.number(x, "fVoltageRange", 2550, 10, row.fVoltageRange);
             }},
            {"fCurrentRange",
             [&](const json& x) {
                 return r.number(x, "fCurrentRange", 25.5, 0.1, row.fCurrentRange);
             }},
            {"szTestNote", [&](const json& x) { return r.text(x, "szTestNote", row.szTestNote); }},
            {"bDoBurdenTest",
             [&](const json& x) { return r.integer(x, "bDoBurdenTest", 0, 1, row.bDoBurdenTest); }},
            {"fBurdenVA",
             [&](const json& x) { return r.number(x, "fBurdenVA", 500, 0.01, row.fBurdenVA); }},
            {"fCosPhi",
             [&](const json& x) { return r.number(x, "fCosPhi", 1, 0.01, row.fCosPhi); }},
            {"fSecCurrent",
             [&](const json& x) { return r.number(x, "fSecCurrent", 5, 0.1, row.fSecCurrent); }},
        });
    if (!ok) return false;
    // Two spellings of the tap may stand together only if they agree; otherwise one would silently
    // win. After this check the order of the two assignments below makes no difference.
    if (tapFromName >= 0 && tapFromCode >= 0 && tapFromName != tapFromCode)
        return r.fail("tap", cformat("%s does not match nTapConnection %d",
                                     tapName(tapFromName + 1).c_str(), tapFromCode));
    if (tapFromCode >= 0) row.nTapConnection = tapFromCode;
    if (tapFromName >= 0) row.nTapConnection = tapFromName;
    return true;
}

} // namespace

std::string planModelName(int planType) {
    const DeviceModel* m = modelOfType(planType);
    return m ? std::string(m->name) : "unknown";
}

// ordered_json keeps the order of insertion, so the order of these lines is the order of the
// output.
ordered_json planFieldsJson(const luTestPlan& plan) {
    ordered_json j;
    j["nPlanType"] = plan.nPlanType;
    j["nKneeType"] = plan.nKneeType;
    j["nTests"] = plan.nTests;
    j["company"] = codePageToUtf8(plan.company);
    j["station"] = codePageToUtf8(plan.station);
    j["circuit"] = codePageToUtf8(plan.circuit);
    j["manufacturer"] = codePageToUtf8(plan.manufacturer);
    j["model"] = codePageToUtf8(plan.model);
    j["comment"] = codePageToUtf8(plan.comment);
    j["nPlanByte122"] = plan.nPlanByte122;
    j["nPlanByte123"] = plan.nPlanByte123;
    ordered_json rows = ordered_json::array();
    // The clamp keeps the loop inside the table whatever count the plan holds: a negative nTests
    // gives an empty array, and a larger one stops at kMaxPlanTests.
    for (int r = 0; r < std::clamp(plan.nTests, 0, kMaxPlanTests); ++r)
        rows.push_back(rowJson(plan.rows[static_cast<std::size_t>(r)]));
    j["rows"] = std::move(rows);
    return j;
}

bool planFromJson(std::string_view text, luTestPlan& plan, std::string& error) {
    json doc;
    JsonPath path;
    try {
        // The callback is there for its side effect on path; returning true keeps every value in
        // the document.
        doc = json::parse(text, [&path](int, json::parse_event_t event, json& parsed) {
            path.follow(event, parsed);
            return true;
        });
    } catch (const json::out_of_range& e) {
        // A number beyond a double (1e400): the parser stops at the value of the key named.
        error = (path.text().empty() ? std::string("the document") : path.text()) + ": " +
                withoutTag(e.what());
        return false;
    } catch (const json::exception& e) {
        // This handler has to stay after the one for out_of_range, which derives from
        // json::exception and would otherwise end up here without its key.
        error = "not JSON: " + withoutTag(e.what());
        return false;
    }
    // A bare number or an array is valid JSON too, and members() needs an object.
    if (!doc.is_object()) {
        error = "expected a JSON object with the plan's keys";
        return false;
    }

    luTestPlan p;
    ObjectReader r("", error);
    int type = -1, typeFromName = -1, nTests = -1;
    // Points into doc, which must stay alive and unchanged until the rows are read. Null means
    // that the key is missing.
    const json* rows = nullptr;
    const bool ok = r.members(
        doc,
        {
            {"file",
             [&](const json& x) { return x.is_string() || r.fail("file", "expected text"); }},
            {"modelName",
             [&](const json& x) {
                 // Type numbers without a model give a null pointer and are passed over. A value
                 // that is not text never enters the loop and gets the same error as an unknown
                 // name.
                 for (int t = 0; x.is_string() && t <= lastModelType(); ++t)
                     if (const DeviceModel* m = modelOfType(t);
                         m && m->name == x.get_ref<const std::string&>()) {
                         typeFromName = t;
                         return true;
                     }
                 return r.fail("modelName", "expected " + modelTypeNames());
             }},
            {"nPlanType",
             [&](const json& x) { return r.integer(x, "nPlanType", 0, lastModelType(), type); }},
            {"nKneeType",
             [&](const json& x) { return r.integer(x, "nKneeType", 1, 3, p.nKneeType); }},
            {"nTests",
             [&](const json& x) { return r.integer(x, "nTests", 0, kMaxPlanTests, nTests); }},
            {"company", [&](const json& x) { return r.text(x, "company", p.company); }},
            {"station", [&](const json& x) { return r.text(x, "station", p.station); }},
            {"circuit", [&](const json& x) { return r.text(x, "circuit", p.circuit); }},
            {"manufacturer",
             [&](const json& x) { return r.text(x, "manufacturer", p.manufacturer); }},
            {"model", [&](const json& x) { return r.text(x, "model", p.model); }},
            {"comment", [&](const json& x) { return r.text(x, "comment", p.comment); }},
            {"nPlanByte122",
             [&](const json& x) { return r.integer(x, "nPlanByte122", 0, 255, p.nPlanByte122); }},
            {"nPlanByte123",
             [&](const json& x) { return r.integer(x, "nPlanByte123", 0, 255, p.nPlanByte123); }},
            {"rows",
             [&](const json& x) {
                 if (!x.is_array()) return r.fail("rows", "expected an array of rows");
                 // Checked before any row is read, because the row's position indexes the fixed
                 // table p.rows.
                 if (x.size() > static_cast<std::size_t>(kMaxPlanTests))
                     return r.fail("rows", cformat("%zu rows; a plan holds at most %d", x.size(),
                                                   kMaxPlanTests));
                 rows = &x;
                 return true;
             }},
        });
    if (!ok) return false;
    // The same rule as for a row's tap: name and number may both be given if they mean the same
    // type, and either one is enough.
    if (type >= 0 && typeFromName >= 0 && type != typeFromName)
        return r.fail("modelName", cformat("%s does not match nPlanType %d",
                                           planModelName(typeFromName).c_str(), type));
    if (type >= 0) p.nPlanType = type;
    if (typeFromName >= 0) p.nPlanType = typeFromName;

    // Without rows the count is 0, so an nTests of 3 alone is refused, while nTests itself may be
    // left out.
    const int count = rows ? static_cast<int>(rows->size()) : 0;
    if (nTests >= 0 && nTests != count)
        return r.fail("nTests", cformat("%d does not match the %d rows given", nTests, count));
    for (int i = 0; i < count; ++i)
        if (!readRow((*rows)[static_cast<std::size_t>(i)], i, p.rows[static_cast<std::size_t>(i)],
                     error))
            return false;
    p.nTests = count;
    // The one write to the caller's plan, made after every check has passed.
    plan = p;
    return true;
}

} // namespace lumo
