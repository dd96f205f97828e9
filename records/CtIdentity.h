#pragma once
// A CT's identity: its manufacturer and serial number as every lookup compares them (the
// record library's history and searches, the CT ratings, the job report's verdicts). People
// type the same plate in many ways ("CT Works", "CT WORKS", "SN-0041 04", "sn004104"), so the
// key folds the case of every letter the code page holds and drops blanks and dashes; the
// record's header keeps the text as it was typed. Texts are UTF-8; plain C++.

#include <string>
#include <string_view>

namespace lumo {

// The small letter of one of the code page's capitals (A-Z, À-Þ, Š, Œ, Ž, Ÿ); any other
// character as it is.
char32_t foldedCharacter(char32_t c);

// The text with every capital folded: the case rule of every library search.
std::string foldedCase(std::string_view utf8);

// The key of a manufacturer or a serial number: the case folded, and the blanks (space, tab,
// no-break space) and dashes (hyphen, soft hyphen, en and em dash) left out wherever they
// stand. "SN-0041 04" and "sn004104" have one key.
std::string ctKey(std::string_view utf8);

// Whether two keys are one character apart: one character changed, added or left out. Two
// serial numbers so close under one manufacturer are possibly the same CT typed twice.
bool keysOneApart(std::string_view a, std::string_view b);

} // namespace lumo
