#pragma once
// Reads a written workbook back for tests: unzips it in process (zlib) and parses the first
// worksheet, its shared strings, number formats and picture anchors (libxml2).

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

struct WorkbookCell {
    std::string value; // UTF-8; empty for a cell without a value
    bool hasValue = false;
    bool isString = false; // a shared or inline string, not a number
    std::string numFormat; // "General", "@", or the format code
};

struct WorkbookPicture {
    int row = 0, column = 0;  // top-left cell, from 1
    long long cx = 0, cy = 0; // extent in EMU
    std::string media;        // the bytes of the embedded picture
};

class WorkbookReader {
  public:
    explicit WorkbookReader(const std::string& path);
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // A member of the zip package, e.g. "xl/worksheets/sheet1.xml".
    std::optional<std::string> entry(const std::string& name) const;

    // Cells by (row, column), from 1.
    const std::map<std::pair<int, int>, WorkbookCell>& cells() const { return cells_; }
    // The value of a cell; empty when it has none or does not exist.
    std::string text(int row, int column) const;
    const WorkbookCell* cell(int row, int column) const;
    const std::vector<WorkbookPicture>& pictures() const { return pictures_; }

  private:
    bool unzip(const std::string& bytes);
    bool parse();
    bool ok_ = false;
    std::string error_;
    std::map<std::string, std::string> entries_;
    std::map<std::pair<int, int>, WorkbookCell> cells_;
    std::vector<WorkbookPicture> pictures_;
};

// Pixels as rows of R, G, B bytes, top row first.
struct Rgb8Image {
    int width = 0, height = 0;
    std::string rgb;
    bool operator==(const Rgb8Image&) const = default;
};

// A test pattern that tells rows, columns and channels apart; seed makes pictures differ.
Rgb8Image testPattern(int w, int h, int seed);

// The pattern as an uncompressed BMP: 24 or 32 bits per pixel, bottom-up (as usual) or
// top-down, 32-bit with or without bit fields.
std::string patternBmp(int w, int h, int seed, int bpp = 24, bool topDown = false,
                       bool bitFields = false);

// Shorthand for a 24-bit picture of the pattern.
inline std::string tinyBmp(int w, int h, int seed) {
    return patternBmp(w, h, seed);
}

// Decodes an 8-bit RGB or palette, non-interlaced PNG (every filter type) into RGB; nothing
// for anything else.
std::optional<Rgb8Image> decodePng(const std::string& png);

} // namespace lumo::test
