#pragma once
// A plan's fields as JSON: written by "plan show --json" and "info --json", read back by
// "plan make", so the keys are the same both ways. Plan texts are code-page bytes; in JSON they
// are their characters (core/TextEncoding.h).

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace lumo {
class luTestPlan;
}

namespace lumo {

// "M400", "M400 Q5", "M400X"; "unknown" for another type.
std::string planModelName(int planType);

// The plan's header fields and its rows, in the order "plan show" prints them.
nlohmann::ordered_json planFieldsJson(const luTestPlan& plan);

// A plan from a JSON object with the keys planFieldsJson writes (and "file" and "modelName",
// which "plan show" adds). A row may name its tap with "tap" instead of "nTapConnection";
// nTests follows the rows; a missing key keeps the new-plan default. False, with error
// naming the key ("rows[2].fCosPhi: 1.5 is out of range (0 to 1)"), for anything else: text
// that is not JSON, unknown keys, values of the wrong kind, out of range or between the
// device's steps, texts longer than the device keeps, more than ten rows.
bool planFromJson(std::string_view text, luTestPlan& plan, std::string& error);

} // namespace lumo
