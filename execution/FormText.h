#pragma once
// The editors' forms hold what a person types: UTF-8. Records and plans keep their texts as
// code-page bytes (core/TextEncoding.h). A form turns one into the other here, and refuses a
// typed character the code page cannot hold with a message that names the field.

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// A record's or plan's text as a form shows it.
std::string formText(std::string_view recordBytes);

// The message refusing a typed text that holds a character the code page cannot hold:
// "<field> has a character the device cannot store: "<character>"". Nothing when every
// character can be stored.
std::optional<std::string> unstorableText(std::string_view field, std::string_view typed);

// A typed text as the record keeps it; `kept` when it cannot be stored (a form refuses such a
// text with unstorableText before it writes anything).
std::string storedText(std::string_view typed, std::string_view kept);

} // namespace lumo
