// Page images are BMP files of 8 bits a pixel (run-length encoded where that is smaller) or
// 24 bits: each kind must read back pixel for pixel in Qt's reader, in ImageMagick and in
// our own reader, which the workbook uses.

#include "core/AtomicFile.h"
#include "core/Picture.h"
#include "report/GuiApplication.h"
#include "report/PageImages.h"
#include "tests/report/ReportFixtures.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    return readWholeFile(path).value_or(std::string());
}

std::uint32_t u32At(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
           static_cast<unsigned char>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Qt's reading of a BMP, pixel by pixel against the picture.
void expectQtReads(const std::string& bmp, const Picture& picture) {
    QImage img;
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(bmp.data()),
                                 static_cast<int>(bmp.size()), "BMP"));
    ASSERT_EQ(img.size(), QSize(picture.width, picture.height));
    int wrong = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            wrong += (img.pixel(x, y) & 0xFFFFFFu) != picture.pixel(x, y);
    EXPECT_EQ(wrong, 0) << "pixels Qt reads otherwise";
}

// ImageMagick's compare against a PPM of the picture: its count of differing pixels.
void expectImageMagickReads(const std::string& bmpPath, const Picture& picture,
                            const test::TempDir& dir) {
    if (std::system("compare -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's compare is not installed (scripts/deps.sh installs it)";
    const std::string ppm = dir.file("reference.ppm");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const std::uint32_t c = picture.pixel(x, y);
                out.put(static_cast<char>(c >> 16))
                    .put(static_cast<char>(c >> 8))
                    .put(static_cast<char>(c));
            }
    }
    const std::string result = dir.file("compare.txt");
    const std::string command =
        "compare -metric AE '" + bmpPath + "' '" + ppm + "' null: 2>'" + result + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "ImageMagick: " << readAll(result);
    EXPECT_EQ(readAll(result), "0") << "differing pixels as ImageMagick reads the BMP";
}

Picture indexedPicture(int w, int h, int colours, bool noisy) {
    Picture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < colours; ++i)
        p.palette.push_back(static_cast<std::uint32_t>(i * 0x010305 + 0x102030) & 0xFFFFFFu);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.indices.push_back(static_cast<std::uint8_t>(
                noisy ? (x * 7 + y * 13 + (x * y) % 5) % colours : (x / 9 + y / 4) % colours));
    return p;
}

Picture rgbPicture(int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.rgb.push_back(static_cast<std::uint8_t>(x * 3));
            p.rgb.push_back(static_cast<std::uint8_t>(y * 5));
            p.rgb.push_back(static_cast<std::uint8_t>(x ^ y));
        }
    return p;
}

TEST(PageBmp, EveryKindReadsBackPixelForPixel) {
    ensureGuiApplication();
    const struct {
        const char* what;
        Picture picture;
        int bpp;
        std::uint32_t compression;
    } cases[] = {
        {"runs, run-length encoded", indexedPicture(61, 9, 256, false), 8, 1},
        {"one colour", indexedPicture(300, 3, 1, false), 8, 1},
        {"every pixel different, plain 8-bit", indexedPicture(37, 11, 200, true), 8, 0},
        {"more than 256 colours, 24-bit", rgbPicture(45, 7), 24, 0},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bmp = encodeBmp(c.picture);
        EXPECT_EQ(static_cast<unsigned char>(bmp[28]), c.bpp);
        EXPECT_EQ(u32At(bmp, 30), c.compression);
        EXPECT_EQ(u32At(bmp, 2), bmp.size());

        const std::optional<Picture> back = decodeBmp(bmp);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(back->samePixels(c.picture));
        expectQtReads(bmp, c.picture);
        const std::string path = dir.file("picture.bmp");
        std::ofstream(path, std::ios::binary) << bmp;
        expectImageMagickReads(path, c.picture, dir);
    }
}

TEST(PageBmp, PixelsFromThirtyTwoBitRowsTakeAPaletteOnlyWhenTheyFit) {
    // 16 x 17 pixels of 256 grey levels (the last row again the first) in rows of 20; the 4
    // past each row are not the image's.
    std::vector<std::uint32_t> rows(17 * 20, 0xFFABCDEFu);
    for (std::uint32_t y = 0; y < 17; ++y)
        for (std::uint32_t x = 0; x < 16; ++x)
            rows[y * 20 + x] = 0xFF000000u | (y % 16 * 16 + x) * 0x010101u;
    const auto* bytes = reinterpret_cast<const unsigned char*>(rows.data());
    // 256 colours: indexed; 257 colours: RGB.
    const Picture few = pictureFromPixels(bytes, 20 * 4, 16, 17);
    ASSERT_TRUE(few.indexed());
    EXPECT_EQ(few.palette.size(), 256u);
    EXPECT_EQ(few.pixel(3, 2), 35u * 0x010101u);
    rows[16 * 20 + 5] = 0xFF123456u;
    const Picture many = pictureFromPixels(bytes, 20 * 4, 16, 17);
    EXPECT_FALSE(many.indexed());
    EXPECT_EQ(many.pixel(5, 16), 0x123456u);
    EXPECT_EQ(many.pixel(3, 2), 35u * 0x010101u);
}

// Runs of one colour, as a page is made of: a run stops at the end of its row even where the
// bytes past the row hold the same colour, and the fourth byte of a pixel is no part of its
// colour.
TEST(PageBmp, RunsOfOneColourStopAtTheirRowsEnd) {
    constexpr std::uint32_t kWidth = 37, kStride = 40, kRows = 3, white = 0xFFFFFFu;
    std::vector<std::uint32_t> rows(kRows * kStride, 0xFF000000u | white);
    rows[1 * kStride + 20] = 0xFF0000FFu;         // one blue pixel mid-row
    rows[2 * kStride + 36] = 0x00000000u | white; // white with another fourth byte
    rows[2 * kStride + 0] = 0xFF102030u;          // a row that starts with a colour
    const auto* bytes = reinterpret_cast<const unsigned char*>(rows.data());
    const Picture p = pictureFromPixels(bytes, kStride * 4, kWidth, kRows);
    ASSERT_TRUE(p.indexed());
    EXPECT_EQ(p.palette.size(), 3u);
    for (std::uint32_t y = 0; y < kRows; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x)
            EXPECT_EQ(p.pixel(static_cast<int>(x), static_cast<int>(y)),
                      rows[y * kStride + x] & 0xFFFFFFu)
                << x << "," << y;
    EXPECT_EQ(p.indices.size(), std::size_t{kWidth * kRows});
    const std::optional<Picture> back = decodeBmp(encodeBmp(p));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->samePixels(p));
}

TEST(PageBmp, DamagedRunLengthDataIsRefused) {
    std::string good = encodeBmp(indexedPicture(16, 4, 2, false));
    ASSERT_EQ(u32At(good, 30), 1u);
    const std::size_t pixels = u32At(good, 10);
    const auto patched = [&](std::size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = good;
        for (const unsigned char v : bytes)
            b[at++] = static_cast<char>(v);
        return b;
    };
    const struct {
        const char* what;
        std::string bmp;
    } cases[] = {
        {"a run past the row's end", patched(pixels, {200, 0})},
        {"an index past the palette", patched(pixels, {2, 9})},
        {"an absolute run past the data", good.substr(0, pixels) + std::string("\0\x40\1", 3)},
        {"rows past the top", patched(pixels, {0, 2, 0, 10, 1, 0})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeBmp(c.bmp).has_value()) << c.what;
}

// A record's page images: a tenth of the 3 MB a 24-bit page takes, and what was drawn.
TEST(PageBmp, PageImagesAreSmallAndReadBackAsDrawn) {
    ensureGuiApplication();
    test::TempDir dir;
    luTest r = test::makeRecord(3);
    r.filePath = dir.file("R.test");
    std::vector<DrawnPicture> drawn;
    std::string failure;
    ASSERT_TRUE(ExportPageImagesTo(r, pageImageBase(r.filePath), 0, {}, failure, &drawn))
        << failure;
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].path, r.imagefile);
    EXPECT_EQ(drawn[3].path, r.tests[2].szTestImageFile);
    for (const DrawnPicture& image : drawn) {
        SCOPED_TRACE(image.path);
        const std::string bmp = readAll(image.path);
        EXPECT_LT(bmp.size(), 3145782u / 10);
        EXPECT_TRUE(image.picture.indexed());
        EXPECT_EQ(image.picture.width, 1024);
        expectQtReads(bmp, image.picture);
    }
    expectImageMagickReads(drawn[1].path, drawn[1].picture, dir);
}

} // namespace
} // namespace lumo
