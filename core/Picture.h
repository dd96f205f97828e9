#pragma once
// A picture of 8-bit RGB pixels as the page images and the workbook carry it: with a palette
// when it holds 256 colours or fewer, plain RGB otherwise. Windows BMP files are written and
// read here (8-bit palette, run-length encoded where that is smaller, or 24-bit).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct Picture {
    int width = 0, height = 0;
    // 0xRRGGBB; empty for a picture of more colours, whose pixels are in rgb.
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices; // width x height palette indices, top row first
    std::vector<std::uint8_t> rgb;     // width x height x 3 (red, green, blue), top row first

    bool indexed() const { return !palette.empty(); }
    // 0xRRGGBB of one pixel.
    std::uint32_t pixel(int x, int y) const;
    // Same size and the same colour at every pixel, however the colours are stored.
    bool samePixels(const Picture& other) const;
};

// A picture as it was drawn and saved under path, for an export that carries it on (the
// workbook takes the page images so, instead of reading their files back).
struct DrawnPicture {
    std::string path;
    Picture picture;
};

// The picture of path in drawn; nothing when it is not there.
const Picture* findDrawn(const std::vector<DrawnPicture>& drawn, const std::string& path);

// The picture of rows of 32-bit pixels (0x??RRGGBB in native order, the top row first, the
// next row stride bytes on), with a palette when it has 256 colours or fewer.
Picture pictureFromPixels(const unsigned char* first, std::size_t stride, int width, int height);

// The BMP file of a picture: 8 bits a pixel with its palette, run-length encoded (BI_RLE8)
// when that is smaller than the plain rows; 24 bits a pixel for a picture without a palette.
std::string encodeBmp(const Picture& picture);

// The picture of a BMP file: uncompressed 8-, 24- or 32-bit (32-bit with the plain bit
// fields too; the fourth byte is ignored, as spreadsheet programs do) or run-length encoded
// 8-bit, rows bottom-up or top-down. Nothing for any other kind, a damaged file or one larger
// than 64 million pixels.
std::optional<Picture> decodeBmp(std::string_view bmp);

} // namespace lumo
