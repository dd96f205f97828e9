/*
 * Cuts the text at its breaks in one pass; the views last only as long as the caller's text.
 */
#include "report/TextLines.h"

namespace lumo {

std::vector<std::string_view> splitTextLines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        out.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text after the last break, even when empty: "a\r" gives "a" and "".
    out.push_back(text.substr(start));
    return out;
}

} // namespace lumo
