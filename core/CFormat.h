#pragma once
// printf-style formatting and number reading that ignore the user's locale.
// Every text we write (exports, device commands, record files) and every number we read
// from a file or the device goes through here, so a decimal comma never leaks in.

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Switches the calling thread to the "C" locale for its lifetime, so a writer that formats
// many numbers pays for the switch once (see ScopedCLocale users in the exports).
class ScopedCLocale {
  public:
    ScopedCLocale();
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

  private:
    void* previous_;
};

// vsnprintf under the "C" locale; the formats are the system's own printf formats.
std::string cformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The va_list form, for writers with printf-style methods of their own.
std::string vcformat(const char* fmt, va_list args);

// Appends to out; saves the temporary string of cformat in hot loops.
void cformatAppend(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// "%.<precision>f" of a value, as printf writes it in the "C" locale, without printf's cost
// (the exports format thousands of point values). Also right for "%W.Pf" wherever the
// precision alone already makes the text wider than W, as in every format of our exports.
std::string fixedText(double value, int precision);
void appendFixed(std::string& out, double value, int precision);

// Reads a leading decimal number the way the C library's strtod does in the "C" locale:
// leading blanks skipped, reading stops at the first character that does not fit.
// No number gives 0; so do "inf", "nan" and overflowing values, which no
// measurement can be. `consumed` (optional) receives the characters used, 0 when none.
double parseLeadingDouble(std::string_view text, std::size_t* consumed = nullptr);

// Leading integer (optional sign, decimal digits) as atoi reads it; no number gives 0.
// Values beyond the int range saturate instead of overflowing.
int parseLeadingInt(std::string_view text);

// The words of a text as scanf's %s reads them: the runs of characters between blanks (space,
// tab, carriage return, line feed), views into text.
std::vector<std::string_view> blankSeparatedWords(std::string_view text);

} // namespace lumo
