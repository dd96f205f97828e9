#pragma once
// A workbook carries its pictures far smaller, and is made much faster, as PNG: a page image
// is encoded straight from the picture drawn, or from its BMP file, with a filter and a
// deflate strategy that suit large white areas with thin lines.

#include "core/Picture.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// PNG of a picture: 8-bit indexed with its palette when it has one, 8-bit RGB otherwise.
std::string encodePng(const Picture& picture);

// Converts BMP files to PNG, one after another.
class BmpToPng {
  public:
    // PNG of a BMP that decodeBmp reads (uncompressed 8-, 24- or 32-bit, run-length encoded
    // 8-bit), with a palette when it has 256 colours or fewer. Nothing for any other kind of
    // BMP, a damaged one or one larger than 64 million pixels: the caller then takes the BMP
    // as it is.
    std::optional<std::string> convert(std::string_view bmp);
};

inline std::optional<std::string> bmpToPng(std::string_view bmp) {
    return BmpToPng().convert(bmp);
}

} // namespace lumo
