// BMP pictures are carried into the workbook as PNG: every uncompressed 24- and 32-bit layout
// keeps its pixels, and everything else is left for the workbook to take as it is.

#include "export/BmpToPng.h"
#include "tests/export/WorkbookReader.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(WorkbookPicture, UncompressedBmpLayoutsKeepEveryPixel) {
    const struct {
        int w, h, bpp;
        bool topDown, bitFields;
    } cases[] = {
        {7, 5, 24, false, false}, // odd width: padded rows
        {7, 5, 24, true, false},  {6, 3, 32, false, false},     {6, 3, 32, true, true},
        {1, 1, 24, false, false}, {400, 300, 24, false, false}, // its PNG is made in many pieces of
                                                                // deflate's output
    };
    BmpToPng converter; // one converter for all: its memory must not leak from one to the next
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " bpp " << c.bpp << (c.topDown ? " top-down" : ""));
        const auto png =
            converter.convert(test::patternBmp(c.w, c.h, ++seed, c.bpp, c.topDown, c.bitFields));
        ASSERT_TRUE(png.has_value());
        if (c.w == 400) EXPECT_GT(png->size(), 100000u);
        EXPECT_EQ(test::decodePng(*png), test::testPattern(c.w, c.h, seed));
    }
}

TEST(WorkbookPicture, OtherOrDamagedBmpsAreLeftAlone) {
    const std::string good = test::patternBmp(8, 8, 1);
    const auto patched = [&good](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = good;
        for (const unsigned char v : bytes)
            b[at++] = static_cast<char>(v);
        return b;
    };
    const struct {
        const char* what;
        std::string bmp;
    } cases[] = {
        {"8 bits a pixel without room for its palette", patched(28, {8, 0})},
        {"run-length compressed 24 bits a pixel", patched(30, {1, 0, 0, 0})},
        {"odd bit fields", patched(30, {3, 0, 0, 0})},
        {"no width", patched(18, {0, 0, 0, 0})},
        {"negative width", patched(18, {0xF8, 0xFF, 0xFF, 0xFF})},
        {"no height", patched(22, {0, 0, 0, 0})},
        {"too many pixels", patched(18, {0, 0x40, 0, 0, 0, 0x40, 0, 0})},
        {"pixels past the end", good.substr(0, good.size() - 1)},
        {"pixel offset past the end", patched(10, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"short header", good.substr(0, 40)},
        {"not a BMP",
         "PK\x03\x04 and then some more bytes to pass the size check, and more of them"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(bmpToPng(c.bmp).has_value()) << c.what;
}

} // namespace
} // namespace lumo
