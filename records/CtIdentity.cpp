#include "records/CtIdentity.h"

#include "core/TextEncoding.h"

namespace lumo {
namespace {

bool blankOrDash(char32_t c) {
    switch (c) {
    case U' ':
    case U'\t':
    case U'\u00A0': // no-break space
    case U'-':
    case U'\u00AD': // soft hyphen
    case U'\u2013': // en dash
    case U'\u2014': // em dash
        return true;
    default:
        return false;
    }
}

} // namespace

char32_t foldedCharacter(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // Latin-1's capitals, but for the multiplication sign between them.
    if (c >= U'\u00C0' && c <= U'\u00DE' && c != U'\u00D7') return c + 32;
    switch (c) {
    case U'\u0160': // Š
    case U'\u0152': // Œ
    case U'\u017D': // Ž
        return c + 1;
    case U'\u0178': // Ÿ
        return U'\u00FF';
    default:
        return c;
    }
}

std::string foldedCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char32_t c : textCharacters(utf8))
        appendUtf8(out, foldedCharacter(c));
    return out;
}

std::string ctKey(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char32_t c : textCharacters(utf8))
        if (!blankOrDash(c)) appendUtf8(out, foldedCharacter(c));
    return out;
}

bool keysOneApart(std::string_view a, std::string_view b) {
    std::u32string x = textCharacters(a), y = textCharacters(b);
    if (x.size() > y.size()) std::swap(x, y);
    if (y.size() - x.size() > 1) return false;
    std::size_t front = 0;
    while (front < x.size() && x[front] == y[front])
        ++front;
    if (x.size() == y.size()) {
        // One change: everything after the first difference is equal.
        if (front == x.size()) return false;
        return x.substr(front + 1) == y.substr(front + 1);
    }
    // One character more in y: skipping it at the first difference leaves the rest equal.
    return x.substr(front) == y.substr(front + 1);
}

} // namespace lumo
