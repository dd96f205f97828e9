#pragma once
// The line breaks of canvas text: CR LF, CR or LF each start a new line. The painter canvas,
// the recording canvas and the page fit all break texts by this one rule.

#include <string_view>
#include <vector>

namespace lumo {

// The lines of text (views into it); an empty text is one empty line.
std::vector<std::string_view> splitTextLines(std::string_view text);

} // namespace lumo
