/*
 * Maps tap codes to names and back through one table whose position is the code minus 1, and picks
 * a code out of a comma-separated order text by handing the piece it finds to the name lookup.
 */
#include "records/TapNames.h"

#include <array>

namespace lumo {
namespace {
constexpr std::array<std::string_view, kTapCount> kTapNames = {
    "X1-X2", "X1-X3", "X1-X4", "X1-X5", "X2-X3", "X2-X4", "X2-X5", "X3-X4", "X3-X5", "X4-X5"};
}

std::string tapName(int code) {
    if (code < 1 || code > kTapCount) return {};
    return std::string(kTapNames[static_cast<std::size_t>(code - 1)]);
}

int tapCode(std::string_view name) {
    for (int i = 0; i < kTapCount; ++i)
        if (kTapNames[static_cast<std::size_t>(i)] == name) return i + 1;
    return 1;
}

std::string defaultTapOrder() {
    std::string out;
    for (int i = 0; i < kTapCount; ++i) {
        if (i) out += ',';
        out += kTapNames[static_cast<std::size_t>(i)];
    }
    return out;
}

// With "X1-X2,X3-X4" and n = 3, the second pass finds no comma and sets start to 12, past the size
// of 11, so the third stops and "X3-X4" gives 8. After a trailing comma start equals the size, so
// the empty entry still counts.
int tapOrderEntry(std::string_view taporder, int n) {
    if (n < 1) return tapCode({});
    std::string_view piece;
    std::size_t start = 0;
    for (int i = 1; i <= n; ++i) {
        if (start > taporder.size()) break; // list exhausted: keep the last piece
        const std::size_t comma = taporder.find(',', start);
        if (comma == std::string_view::npos) {
            piece = taporder.substr(start);
            start = taporder.size() + 1;
        } else {
            piece = taporder.substr(start, comma - start);
            start = comma + 1;
        }
    }
    return tapCode(piece);
}

} // namespace lumo
