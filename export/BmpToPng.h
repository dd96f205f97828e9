#pragma once
// Page images are uncompressed BMP files of 1024 x 1024 pixels. A workbook carries them far
// smaller and is made much faster when they travel as PNG, encoded here with a filter and a
// deflate strategy that suit large white areas with thin lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Converts one picture after another with the same working memory: a megapixel image needs
// several megabytes of it, and fresh memory for each picture costs more than the encoding.
class BmpToPng {
  public:
    // PNG (8-bit RGB) of an uncompressed 24- or 32-bit BMP; a 32-bit image's fourth byte is
    // ignored, as spreadsheet programs do. Nothing for any other kind of BMP, a damaged one
    // or one larger than 64 million pixels: the caller then takes the BMP as it is.
    std::optional<std::string> convert(std::string_view bmp);

  private:
    std::vector<unsigned char> rows_, packed_;
};

inline std::optional<std::string> bmpToPng(std::string_view bmp) {
    return BmpToPng().convert(bmp);
}

} // namespace lumo
