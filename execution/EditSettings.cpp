// The command-line editor's "key=value" settings, applied to the Edit Test form (see
// applyEditSetting in EditModel.h). Every value is checked before anything changes, so a
// refused setting leaves the form and the record as they were.

#include "execution/EditModel.h"

#include "core/CFormat.h"
#include "execution/FormText.h"
#include "records/TapNames.h"

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

// Largest values the device block and the plan image can hold.
constexpr double kMaxPrimary = 65535;     // u16 primary amps
constexpr double kMaxSecondary = 6553.5;  // u16 tenths of an amp
constexpr int kMaxVoltage = 2550;         // one byte of 10 V steps in the plan image
constexpr double kMaxPointVolts = 6553.5; // u16 tenths of a volt
constexpr int kMaxPointCount = 65535;     // u16 current count

// A plain decimal number and nothing else: digits with an optional decimal point. Signs,
// exponents, strtod's hexadecimal and "inf", and blanks are refused; no value here is
// negative.
std::optional<double> exactNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
    // The character filter lets a text such as 1.2.3 through, so the parse must also use up the
    // whole text before its value counts.
    std::size_t used = 0;
    const double v = parseLeadingDouble(s, &used);
    if (used != s.size()) return std::nullopt;
    return v;
}

// At most nine digits keeps the result, 999999999 at the largest, inside a 32-bit int. Leading
// zeros count towards the nine, and an empty text gives nothing.
std::optional<int> exactWholeNumber(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return parseLeadingInt(s);
}

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Points into the form itself, so the caller writes through the result; nullptr means the key is
// no header text and the other settings are tried.
std::string* headerField(EditForm& form, std::string_view key) {
    if (key == "company") return &form.company;
    if (key == "station") return &form.station;
    if (key == "circuit") return &form.circuit;
    if (key == "manufacturer") return &form.manufacturer;
    if (key == "model") return &form.model;
    if (key == "serialnumber") return &form.serialnumber;
    if (key == "operatorname") return &form.operatorname;
    if (key == "comment") return &form.comment;
    return nullptr;
}

std::optional<std::string> setTapOrder(const luTest& record, EditForm& form,
                                       std::string_view value) {
    // A legacy text record saves back its own text, which has no tap order.
    if (!form.tapOrderEnabled || record.isLegacyText)
        return std::string("taporder: a record read from a legacy text file keeps its tap order");
    std::string_view rest = value;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // A name is accepted only if its code turns back into the same text, which refuses other
        // spellings of a known tap as well as unknown names.
        if (tapName(tapCode(piece)) != piece)
            return "taporder: " + quoted(piece) + " is not a tap name (X1-X2 ... X4-X5)";
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // With fewer than ten names the last one fills the remaining entries: X1-X2,X4-X5 gives X1-X2
    // once and X4-X5 nine times.
    form.tapOrder = splitTapOrder(value);
    return std::nullopt;
}

std::optional<std::string> setNameplate(EditFormRow& row, std::string_view key,
                                        std::string_view value) {
    // The cut is at the first slash, so 600/5 gives 600 and 5, while 600/5/1 leaves 5/1 as the
    // secondary, which is refused as no number.
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos)
        return std::string(key) + ": " + quoted(value) +
               " is not a nameplate ratio PRIMARY/SECONDARY such as 600/5";
    const std::string_view primaryText = value.substr(0, slash);
    const std::string_view secondaryText = value.substr(slash + 1);
    // The false asks for the strict reading: an empty side, as in 600/, is refused here although
    // the form's boxes accept it as 0.
    if (auto problem = nameplateProblem(primaryText, secondaryText, false))
        return std::string(key) + ": " + *problem;
    row.primary = std::string(primaryText);
    row.secondary = std::string(secondaryText);
    return std::nullopt;
}

std::optional<std::string> setTap(const luTest& record, EditFormRow& row, std::string_view key,
                                  std::string_view value) {
    if (!row.tapEditable)
        return std::string(key) + (record.isLegacyText
                                       ? ": a record read from a legacy text file keeps no tap"
                                       : ": the record's test plan names the taps");
    if (value.empty()) {
        row.tap = 0;
        return std::nullopt;
    }
    const int code = tapCode(value);
    if (tapName(code) != value)
        return std::string(key) + ": " + quoted(value) + " is not a tap name (X1-X2 ... X4-X5)";
    row.tap = code;
    return std::nullopt;
}

std::optional<std::string> setVoltage(EditFormRow& row, std::string_view key,
                                      std::string_view value) {
    const auto volts = exactWholeNumber(value);
    if (!volts || *volts > kMaxVoltage)
        return std::string(key) + ": " + quoted(value) +
               " is not a whole number of volts from 0 to 2550";
    // Formatting the parsed number drops leading zeros, so 0200 selects an existing 200 instead of
    // adding a second entry. A voltage the list lacks is added at its end and selected.
    row.voltage.selectOrAdd(cformat("%d", *volts));
    return std::nullopt;
}

// Unlike the other settings, this one changes the record at once and not the form. test counts
// from 0, whereas the point counts from 1 and is passed on that way.
std::optional<std::string> overridePoint(luTest& record, int test, std::string_view key,
                                         std::string_view value) {
    // The override rewrites the device block and decodes it; a legacy text record has no
    // block, and its decode would empty the record.
    if (record.isLegacyText)
        return std::string(key) + ": a record read from a legacy text file has no device data "
                                  "to override";
    const std::size_t c1 = value.find(':');
    // Without a first colon c2 is npos as well, so one check refuses a text with no colon or just
    // one; the search after c2 refuses a third. In 5:0.25:120 the colons are at 1 and 6, which
    // cuts out 5, 0.25 and 120.
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : value.find(':', c1 + 1);
    if (c2 == std::string_view::npos || value.find(':', c2 + 1) != std::string_view::npos)
        return std::string(key) + ": " + quoted(value) +
               " is not POINT:AMPS:VOLTS such as 5:0.25:120";
    const std::string_view pointText = value.substr(0, c1);
    const std::string_view ampsText = value.substr(c1 + 1, c2 - c1 - 1);
    const std::string_view voltsText = value.substr(c2 + 1);

    const auto point = exactWholeNumber(pointText);
    if (!point || *point < 1 || *point > kDevicePoints)
        return std::string(key) + ": point " + quoted(pointText) + " is not a number from 1 to 32";
    // The block keeps the current as a count of the test's current range.
    const std::size_t entry =
        kTestEntryBase + kTestEntrySize * static_cast<std::size_t>(test) + 147;
    // The byte at offset 147 of the test's entry sets the scale: 10 means 5000 counts per amp, any
    // other value 10000. The largest count then stands for 65535 / 5000 = 13.107 A or 65535 /
    // 10000 = 6.5535 A.
    const double countsPerAmp = record.deviceBlock[entry] == 10 ? 5000.0 : 10000.0;
    const double maxAmps = kMaxPointCount / countsPerAmp;
    const auto amps = exactNumber(ampsText);
    // The limit applies to the truncated count, not to maxAmps: at 5000 counts per amp 13.1071 A
    // gives 65535.5, cut to 65535 and accepted, while 13.108 A gives 65540 and is refused.
    if (!amps || *amps < 0 || std::trunc(*amps * countsPerAmp) > kMaxPointCount)
        return std::string(key) + ": current " + quoted(ampsText) + " is not a number from 0 to " +
               cformat("%g", maxAmps) + " A";
    const auto volts = exactNumber(voltsText);
    if (!volts || *volts < 0 || *volts > kMaxPointVolts)
        return std::string(key) + ": voltage " + quoted(voltsText) +
               " is not a number from 0 to 6553.5 V";
    record.overrideDataPoint(test, *point, *amps, *volts);
    return std::nullopt;
}

} // namespace

// Blanks are dropped only when emptyAllowed is true; otherwise the text must be a bare number, so
// a 600 with a blank before it fails. The primary is checked first and only the first problem is
// reported, quoted as typed.
std::optional<std::string> nameplateProblem(std::string_view primary, std::string_view secondary,
                                            bool emptyAllowed) {
    const auto trimmed = [](std::string_view t) {
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        return t;
    };
    const auto value = [&](std::string_view text) -> std::optional<double> {
        const std::string_view t = emptyAllowed ? trimmed(text) : text;
        if (t.empty() && emptyAllowed) return 0.0;
        return exactNumber(t);
    };
    const auto p = value(primary);
    if (!p || *p < 0 || *p > kMaxPrimary)
        return "primary " + quoted(primary) + " is not a number from 0 to 65535";
    const auto q = value(secondary);
    if (!q || *q < 0 || *q > kMaxSecondary)
        return "secondary " + quoted(secondary) + " is not a number from 0 to 6553.5";
    return std::nullopt;
}

std::optional<std::string> applyEditSetting(luTest& record, EditForm& form,
                                            std::string_view setting) {
    // The cut is at the first equals sign, so a value may hold more of them: comment=a=b sets the
    // text a=b.
    const std::size_t eq = setting.find('=');
    if (eq == std::string_view::npos) return "unknown setting " + quoted(setting);
    const std::string_view key = setting.substr(0, eq);
    const std::string_view value = setting.substr(eq + 1);

    if (std::string* field = headerField(form, key)) {
        // This must come before the length check: for a text that cannot be stored, storedText
        // returns the empty fallback passed to it, which would pass the limit.
        if (auto refused = unstorableText(key, value)) return refused;
        // Refused rather than cut: the file would keep only the first part. The limit counts
        // the record's bytes, one a character.
        const std::size_t limit = key == "comment" ? form.commentLimit : form.headerLimit;
        if (storedText(value, {}).size() > limit)
            return std::string(key) + ": " + quoted(value) + " is longer than the " +
                   std::to_string(limit) + " characters the record keeps";
        *field = std::string(value);
        return std::nullopt;
    }
    if (key == "kneetype") {
        if (value != "1" && value != "2" && value != "3")
            return "kneetype: " + quoted(value) + " is not 1, 2 or 3";
        form.kneeMarker = value[0] - '1';
        return std::nullopt;
    }
    if (key == "frequency") {
        if (value != "60" && value != "50")
            return "frequency: " + quoted(value) + " is not 60 or 50";
        form.frequencyIndex = value == "50" ? 1 : 0;
        return std::nullopt;
    }
    if (key == "taporder") return setTapOrder(record, form, value);

    // The per-test settings: NAME.N with N counting tests from 1.
    const std::size_t dot = key.find('.');
    // Without a dot substr returns the whole key, so a bare "voltage" would match a known name;
    // the npos check is what refuses it.
    const std::string_view name = key.substr(0, dot);
    if (dot == std::string_view::npos || (name != "testnote" && name != "nameplate" &&
                                          name != "voltage" && name != "override" && name != "tap"))
        return "unknown setting " + quoted(setting);
    const std::string_view numberText = key.substr(dot + 1);
    const auto number = exactWholeNumber(numberText);
    if (!number) return std::string(key) + ": " + quoted(numberText) + " is not a test number";
    // The form shows at most ten tests; the override works on any test of the record.
    const int limit =
        name == "override" ? std::clamp(record.numtests, 0, kMaxTests) : form.rowCount();
    // For override the count is clamped, so a numtests above kMaxTests cannot admit a test index
    // past that bound. With no tests, a range of 1 to 0 would make no sense, hence the separate
    // message.
    if (*number < 1 || *number > limit) {
        if (limit == 0) return std::string(key) + ": the record has no tests";
        return std::string(key) + ": test " + std::string(numberText) + " is out of range (1 to " +
               std::to_string(limit) + ")";
    }
    const int test = *number - 1;
    // This must return before the row is taken: an override may name a test beyond the ten form
    // rows, and indexing rows with it would run past the array. For the other settings rowCount()
    // has already bounded the index.
    if (name == "override") return overridePoint(record, test, key, value);
    EditFormRow& row = form.rows[static_cast<std::size_t>(test)];
    if (name == "nameplate") return setNameplate(row, key, value);
    if (name == "voltage") return setVoltage(row, key, value);
    if (name == "tap") {
        auto refused = setTap(record, row, key, value);
        // The repeat rule depends on whether the row has a tap, so it runs again after each
        // accepted change, including one that empties the tap.
        if (!refused) form.applyRepeatRule();
        return refused;
    }
    // Only testnote reaches this point: the name check admits five names and the other four have
    // returned.
    if (auto refused = unstorableText(key, value)) return refused;
    row.note = std::string(value);
    return std::nullopt;
}

} // namespace lumo
