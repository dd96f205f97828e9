/*
 * Converts texts between the forms' UTF-8 and the records' code-page bytes, and words the refusal
 * when that cannot be done.
 */
#include "execution/FormText.h"

#include "core/TextEncoding.h"

namespace lumo {

std::string formText(std::string_view recordBytes) {
    return codePageToUtf8(recordBytes);
}

std::optional<std::string> unstorableText(std::string_view field, std::string_view typed) {
    // The search answers with the offending character itself, so an empty string means none.
    const std::string character = firstUnstorableCharacter(typed);
    if (character.empty()) return std::nullopt;
    return std::string(field) + " has a character the device cannot store: \"" + character + "\"";
}

std::string storedText(std::string_view typed, std::string_view kept) {
    return utf8ToCodePage(typed).value_or(std::string(kept));
}

} // namespace lumo
