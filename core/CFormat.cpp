/*
 * Prints and reads numbers under one shared "C" locale object, whatever locale the process has
 * set. The printf-style functions all end in vappend, which switches the calling thread for the
 * length of one call; the two number readers pass the locale to strtod_l and strtoll_l and switch
 * nothing. appendFixed builds common values by integer arithmetic and hands the rest to
 * std::to_chars, then to cformatAppend.
 */
#include "core/CFormat.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace lumo {
namespace {

// Created on first use and never freed, so it stays valid for scopes that are still open at
// program exit.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the "C" locale for the lifetime of the object.
class CLocaleScope {
  public:
    // uselocale affects the calling thread only and returns the locale it replaces; a scope must
    // therefore end on the thread that opened it, and nested scopes unwind innermost first.
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_;
};

// Formats into the stack buffer first and a second time, straight into out, only when the text is
// longer. No argument may point into out, since the resize can move its characters. A formatting
// error leaves out as it was.
void vappend(std::string& out, const char* fmt, va_list args) {
    CLocaleScope scope;
    char small[256];
    va_list copy;
    // A va_list can be walked only once; the copy keeps args fresh for the second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    // n leaves out the terminator, so 255 characters still fit and 256 take the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t start = out.size();
    // One byte more than the text, for the terminator vsnprintf writes; the last resize drops it
    // again.
    out.resize(start + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<std::size_t>(n) + 1, fmt, args);
    out.resize(start + static_cast<std::size_t>(n));
}

} // namespace

ScopedCLocale::ScopedCLocale() : previous_(uselocale(cLocale())) {}
ScopedCLocale::~ScopedCLocale() {
    uselocale(static_cast<locale_t>(previous_));
}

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

void appendFixed(std::string& out, double value, int precision) {
    // Fast path for everyday figures: scale, round, print the integer. Values whose scaled
    // form lies near a rounding tie (or that are too large) take the exact conversion, so
    // the text always equals what printf writes.
    static constexpr double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (precision >= 0 && precision <= 6 && std::fabs(value) < 1e12) {
        const double scaled = std::fabs(value) * kPow10[precision];
        const double frac = scaled - std::floor(scaled);
        // The margin grows with scaled and exceeds 0.5 from about 5e8, so larger values never get
        // in here and the cast to long long cannot overflow. 2.345 at precision 2 scales to about
        // 234.5, a near tie, and goes to the exact conversion.
        if (std::fabs(frac - 0.5) > 1e-6 * (1 + scaled) * 1e-3 + 1e-9) {
            // 12.346 at precision 2 scales to 1234.6 and gives 1235; written backwards from the
            // buffer's end, that becomes "12.35".
            auto units = static_cast<long long>(std::floor(scaled) + (frac > 0.5 ? 1 : 0));
            char buf[48];
            char* end = buf + sizeof buf;
            char* p = end;
            for (int i = 0; i < precision; ++i) {
                *--p = static_cast<char>('0' + units % 10);
                units /= 10;
            }
            if (precision > 0) *--p = '.';
            // Runs at least once, so 0.05 gets its zero before the point.
            do {
                *--p = static_cast<char>('0' + units % 10);
                units /= 10;
            } while (units > 0);
            // printf keeps the sign of a negative value that rounds to zero ("-0.00").
            if (std::signbit(value)) *--p = '-';
            out.append(p, end);
            return;
        }
    }
    char buf[400];
    // The longest double has 309 digits before the point; only a large precision can overrun the
    // buffer, and then printf does the work.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    if (r.ec == std::errc{})
        out.append(buf, r.ptr);
    else
        cformatAppend(out, "%.*f", precision, value);
}

std::string fixedText(double value, int precision) {
    std::string out;
    appendFixed(out, value, precision);
    return out;
}

double parseLeadingDouble(std::string_view text, std::size_t* consumed) {
    // strtod needs a terminated string; numbers are short, so a bounded copy will do.
    std::string copy(text.substr(0, 4096));
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    // Counts skipped leading blanks too: " 12,5" gives 12 with 3 used.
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
    // strtoll_l itself stops at the long long limits, so a number of any length ends up here or in
    // the next test.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::vector<std::string_view> blankSeparatedWords(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (true) {
        const auto start = text.find_first_not_of(kBlanks, at);
        if (start == std::string_view::npos) break;
        const auto end = text.find_first_of(kBlanks, start);
        // With no blank after the word, npos as the length takes the rest of the text.
        out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        at = end;
    }
    return out;
}

} // namespace lumo
