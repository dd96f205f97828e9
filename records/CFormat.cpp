/*
 * Formats and parses numbers in the "C" locale whatever locale is in force, so the decimal
 * separator stays a point. The formatting functions go through vappend, which switches the calling
 * thread's locale and restores it; the parsers hand the locale to the conversion call instead.
 */
#include "CFormat.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace lumo {
namespace {

// Created on first use and not freed, since scopes and parsers share it.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the "C" locale for the lifetime of the object.
class CLocaleScope {
  public:
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_;
};

// Tries a stack buffer first; vsnprintf returns the full length even when the text is cut. A
// 300-character result therefore grows the string by 301 bytes, terminator included, is written in
// place and trimmed to 300. A va_list can be walked only once, hence the copy for the first try. A
// formatting error leaves out unchanged.
void vappend(std::string& out, const char* fmt, va_list args) {
    CLocaleScope scope;
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<std::size_t>(n) + 1, fmt, args);
    out.resize(start + static_cast<std::size_t>(n));
}

} // namespace

// The switch applies to the calling thread only, so nested scopes must end in reverse order on the
// thread that opened them.
ScopedCLocale::ScopedCLocale() : previous_(uselocale(cLocale())) {}
ScopedCLocale::~ScopedCLocale() { uselocale(static_cast<locale_t>(previous_)); }

std::string cformat(const char* fmt, ...) {
    std::string out;
    va_list args;
    va_start(args, fmt);
    vappend(out, fmt, args);
    va_end(args);
    return out;
}

std::string vcformat(const char* fmt, va_list args) {
    std::string out;
    vappend(out, fmt, args);
    return out;
}

void cformatAppend(std::string& out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vappend(out, fmt, args);
    va_end(args);
}

// "12.5 A" gives 12.5 with 4 characters consumed. Text without a number gives 0 with none
// consumed, which tells it from a real zero.
double parseLeadingDouble(std::string_view text, std::size_t* consumed) {
    // strtod needs a terminated string; numbers are short, so a bounded copy will do.
    std::string copy(text.substr(0, 4096));
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    std::size_t used = static_cast<std::size_t>(end - copy.c_str());
    // "inf", "nan" and overflowing exponents are no measurement: treat them as no number.
    if (!std::isfinite(value)) used = 0;
    if (consumed) *consumed = used;
    return used == 0 ? 0.0 : value;
}

int parseLeadingInt(std::string_view text) {
    std::string copy(text.substr(0, 4096));
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll_l(copy.c_str(), &end, 10, cLocale());
    if (end == copy.c_str()) return 0;
    // strtoll itself saturates, so a longer digit string also ends here: "99999999999" gives
    // 2147483647.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

} // namespace lumo
