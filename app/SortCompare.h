#pragma once
// How the sortable list orders two texts of its sort column: digits-only texts as numbers,
// record dates ("MM/DD/YY hh:mm:ss", any run of blanks between date and time) as moments,
// anything else as text in the user's locale.

#include <QString>

#include <optional>

namespace lumo {

// Negative, zero or positive as a sorts before, with or after b (ascending). eitherUnset:
// one of the two rows has the row value -1, which puts empty texts first.
int CompareSortTexts(const QString& a, const QString& b, bool eitherUnset, int dateFormat);

// Seconds since 2000-01-01 of a record date text; nothing when it is not one. dateFormat 1
// reads the day first.
std::optional<long long> parseRecordDate(const QString& text, int dateFormat);

} // namespace lumo
