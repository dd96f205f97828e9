#pragma once
// The one text rule: record and plan texts are bytes in the device's single-byte code page,
// Windows-1252, from the device to the record file and back. They become UTF-8 only where
// they leave the program's bytes (screen and print, JSON, XML, workbook, PDF, file names) and
// UTF-8 becomes code-page bytes only where a person types a text (the editors, lumo-cli).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The code page leaves five bytes unassigned: 0x81, 0x8D, 0x8F, 0x90 and 0x9D. Each stands for
// the control character of its own number (U+0081 ...) both ways, so every byte sequence reads
// as text and a text read from a record goes back to the same bytes.
std::string codePageToUtf8(std::string_view bytes);

// The code-page bytes of a UTF-8 text; nothing when the text is not UTF-8 or holds a
// character the code page cannot hold.
std::optional<std::string> utf8ToCodePage(std::string_view utf8);

// The first character of a UTF-8 text that the code page cannot hold (its UTF-8 bytes, or one
// byte that is not UTF-8); empty when the whole text can be stored.
std::string firstUnstorableCharacter(std::string_view utf8);

// A file name as the system gives it (bytes) shown as text: a UTF-8 name as it is, any other
// name byte by byte through the code page (a name made from a record text where names are kept
// in it). utf8ToCodePage turns such a text back into the name's bytes.
std::string fileNameToUtf8(std::string_view name);

// A file name written among a record's texts, in their code page: a UTF-8 name converted, '?'
// for each character the code page cannot hold; any other name (made from a record text where
// names are kept in the code page) as its bytes.
std::string fileNameToCodePage(std::string_view name);

// Whether a text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view text);

// The character a code-page byte stands for.
char32_t codePageCharacter(unsigned char byte);

// The characters of a text: UTF-8 read as such, a byte that is not UTF-8 as the code page's
// character, as fileNameToUtf8 shows it.
std::u32string textCharacters(std::string_view text);

// A character's UTF-8 bytes, appended.
void appendUtf8(std::string& out, char32_t c);

} // namespace lumo
