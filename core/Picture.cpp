/*
 * Converts between rows of 32-bit pixels, Picture and BMP files. Pixels from memory and from 24-
 * or 32-bit files have their colours numbered by a ColourTable in order of first appearance; a
 * 257th colour drops the indices and the pixels are read again from the top as RGB. An 8-bit file
 * keeps its own palette and order instead. Writing goes by whether the picture has a palette, and
 * with one it tries run-length encoding before plain rows. A Picture starts at its top row while
 * the files written here start at the bottom, so the copying loops turn the row number round.
 */
#include "core/Picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace lumo {
namespace {

// Caps what decodeBmp allocates: a tiny run-length file can claim a huge size, so the file's
// length alone is no limit.
constexpr std::int64_t kMaxPixels = 64 * 1024 * 1024;
constexpr std::uint32_t kRgbBmp = 0, kRle8 = 1, kBitFields = 3;

// Colour to palette index, for up to 256 colours: open addressing in a table four times that.
class ColourTable {
  public:
    ColourTable() { colours_.fill(kEmpty); }
    // The colour's index, a new one when there is room; -1 once there are more than 256.
    int indexOf(std::uint32_t colour, std::vector<std::uint32_t>& palette) {
        // The multiplication wraps at 32 bits and the shift keeps the top ten, so the first slot
        // tried is 0 to 1023.
        std::size_t at = (colour * 2654435761u) >> 22;
        // At most 256 of the 1024 slots are ever filled, so the search always reaches the colour
        // or an empty slot.
        while (colours_[at] != kEmpty) {
            if (colours_[at] == colour) return indices_[at];
            // The mask wraps from slot 1023 to 0 and works only while the table's size is a power
            // of two.
            at = (at + 1) & (colours_.size() - 1);
        }
        // Tested after the search, so a full palette still finds the colours it already has.
        if (palette.size() == 256) return -1;
        indices_[at] = static_cast<std::uint8_t>(palette.size());
        colours_[at] = colour;
        palette.push_back(colour);
        return indices_[at];
    }

  private:
    // Callers must mask the fourth byte off first: a colour equal to this value would be taken for
    // an empty slot.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu; // no colour of 24 bits
    std::array<std::uint32_t, 1024> colours_;
    std::array<std::uint8_t, 1024> indices_{};
};

// Fills picture from pixel(x, y) (0xRRGGBB): indexed while the colours fit, RGB otherwise.
template <class PixelAt> void fill(Picture& picture, PixelAt pixel) {
    // The palette must be empty on entry, because the new table counts from index 0. After too
    // many colours pixel is called again from the first place on, so it must give the same answer
    // each time.
    const auto w = static_cast<std::size_t>(picture.width);
    const auto h = static_cast<std::size_t>(picture.height);
    ColourTable table;
    picture.indices.resize(w * h);
    // No masked colour has this value, so the first pixel always goes to the table; after that
    // only a change of colour does.
    std::uint32_t last = 0xFFFFFFFFu;
    int lastIndex = 0;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t c = pixel(x, y) & 0xFFFFFFu;
            if (c != last) {
                lastIndex = table.indexOf(c, picture.palette);
                if (lastIndex < 0) goto tooManyColours;
                last = c;
            }
            picture.indices[y * w + x] = static_cast<std::uint8_t>(lastIndex);
        }
    return;
tooManyColours:
    // An empty palette is what makes indexed() false, so it has to be cleared for the rgb bytes to
    // be used.
    picture.palette.clear();
    picture.indices.clear();
    picture.indices.shrink_to_fit();
    picture.rgb.resize(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t c = pixel(x, y);
            std::uint8_t* p = &picture.rgb[(y * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(c >> 16);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
        }
}

// How many of the bytes from p (at most max) are the same as p[0]: eight at a time, since the
// rows of a page are mostly long runs of its white.
std::size_t runOfSameBytes(const std::uint8_t* p, std::size_t max) {
    // Repeats the first byte in all eight places: 0x05 becomes 0x0505050505050505. p[0] is read
    // whatever max is, so there must be at least one byte.
    const std::uint64_t all = 0x0101010101010101u * p[0];
    std::size_t n = 0;
    for (; n + 8 <= max; n += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + n, 8);
        // XOR leaves zero bytes where the two agree. In little-endian order the lowest set bit
        // lies in the first byte that differs: differ 0x050000 has 16 trailing zeros, so two more
        // bytes belong to the run.
        if (const std::uint64_t differ = word ^ all; differ != 0)
            return n + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
    while (n < max && p[n] == p[0])
        ++n;
    return n;
}

// How many of the 32-bit pixels from p (at most max) have the colour c (0xRRGGBB), their
// fourth byte aside: two at a time.
std::size_t runOfColour(const unsigned char* p, std::size_t max, std::uint32_t c) {
    // c must have a zero top byte, as the masked pixels do, or no pair would ever match.
    const std::uint64_t mask = 0x00FFFFFF00FFFFFFu, pair = (std::uint64_t{c} << 32) | c;
    std::size_t n = 0;
    for (; n + 2 <= max; n += 2) {
        std::uint64_t two;
        std::memcpy(&two, p + n * 4, 8);
        // One of the two may still match, so this leaves the decision to the single-pixel loop
        // below.
        if ((two & mask) != pair) break;
    }
    // Takes the odd last pixel, or the first of a pair that differed. With max 0 nothing is read,
    // so p may then point past the row's end.
    for (; n < max; ++n) {
        std::uint32_t one;
        std::memcpy(&one, p + n * 4, 4);
        if ((one & 0xFFFFFFu) != c) break;
    }
    return n;
}

// BMP numbers are little-endian; writing them byte by byte gives the same file on any machine.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void set32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // higher ones. The caller must have checked that four bytes exist at this place.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// File header and 40-byte information header; the file size is set once the pixels are in.
std::string bmpHeaders(const Picture& p, int bpp, std::uint32_t compression,
                       std::uint32_t colours) {
    std::string out;
    out += "BM";
    put32(out, 0); // file size
    put32(out, 0); // reserved
    // Where the pixels start: with 2 palette colours 14 + 40 + 8 = 62. The caller must append
    // exactly that palette next.
    put32(out, 14 + 40 + 4 * colours);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(p.width));
    put32(out, static_cast<std::uint32_t>(p.height)); // bottom-up
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bpp));
    put32(out, compression);
    put32(out, 0);    // image size, set with the file size
    put32(out, 2835); // 72 dots an inch
    put32(out, 2835);
    put32(out, colours);
    put32(out, 0);
    return out;
}

void finish(std::string& out, std::size_t pixelsAt) {
    // Offsets 2 and 34 are the two size fields bmpHeaders left at zero, so this must run after the
    // last pixel byte is in.
    set32(out, 2, static_cast<std::uint32_t>(out.size()));
    set32(out, 34, static_cast<std::uint32_t>(out.size() - pixelsAt));
}

// One row in BI_RLE8: runs of two or more as (count, index), stretches of three or more
// different indices as absolute runs, padded to an even length.
void rleRow(std::string& out, const std::uint8_t* row, std::size_t w) {
    std::size_t i = 0;
    while (i < w) {
        // The count is stored in one byte, hence the limit of 255; a longer run simply continues
        // as another pair.
        const std::size_t run = runOfSameBytes(row + i, std::min<std::size_t>(w - i, 255));
        if (run >= 2) {
            out += static_cast<char>(run);
            out += static_cast<char>(row[i]);
            i += run;
            continue;
        }
        std::size_t j = i;
        // The stretch goes on until three equal indices follow, so a mere pair inside it does not
        // break it up. The run at i was shorter than two, so j moves at least once and the outer
        // loop always advances.
        while (j < w && j - i < 255 && !(j + 2 < w && row[j] == row[j + 1] && row[j] == row[j + 2]))
            ++j;
        const std::size_t n = j - i;
        // After a zero byte the values 0, 1 and 2 are escape codes, so an absolute run needs at
        // least three indices. Shorter stretches become runs of one: 5 6 7 7 7 is written as 01
        // 05, 01 06, 03 07.
        if (n >= 3) {
            out += '\0';
            out += static_cast<char>(n);
            out.append(reinterpret_cast<const char*>(row + i), n);
            // The padding byte is not part of the count: 1 2 3 9 9 9 gives 00 03 01 02 03 00, then
            // 03 09.
            if (n % 2 != 0) out += '\0';
        } else {
            for (std::size_t k = i; k < j; ++k) {
                out += '\1';
                out += static_cast<char>(row[k]);
            }
        }
        i = j;
    }
}

} // namespace

std::uint32_t Picture::pixel(int x, int y) const {
    // Widened before multiplying, so the product cannot overflow int. The coordinates are not
    // checked and must lie inside the picture.
    const std::size_t at =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    if (indexed()) return palette[indices[at]];
    const std::uint8_t* p = &rgb[at * 3];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

bool Picture::samePixels(const Picture& other) const {
    if (width != other.width || height != other.height) return false;
    // Compared as colours, since equal pictures may number their palettes differently or one of
    // them may hold RGB.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixel(x, y) != other.pixel(x, y)) return false;
    return true;
}

const Picture* findDrawn(const std::vector<DrawnPicture>& drawn, const std::string& path) {
    // The first entry with the path wins. The result points into drawn and lasts only until that
    // vector changes or goes away.
    for (const DrawnPicture& d : drawn)
        if (d.path == path) return &d.picture;
    return nullptr;
}

Picture pictureFromPixels(const unsigned char* first, std::size_t stride, int width, int height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    // A page is runs of one colour: each run is found and its indices set at once. Past 256
    // colours the general fill below makes the RGB picture.
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    ColourTable table;
    picture.indices.resize(w * h);
    bool fits = true;
    for (std::size_t y = 0; y < h && fits; ++y) {
        const unsigned char* row = first + y * stride;
        std::uint8_t* out = picture.indices.data() + y * w;
        for (std::size_t x = 0; x < w;) {
            std::uint32_t c;
            // Copied out rather than read through a cast pointer, because the bytes need not be
            // aligned for a 32-bit read.
            std::memcpy(&c, row + x * 4, 4);
            c &= 0xFFFFFFu;
            const int index = table.indexOf(c, picture.palette);
            if (index < 0) {
                fits = false;
                break;
            }
            // The pixel at x is already known, so the search starts at the next one and stops at
            // the row's end; runs never cross rows, which may have padding between them.
            const std::size_t run = 1 + runOfColour(row + (x + 1) * 4, w - x - 1, c);
            std::memset(out + x, index, run);
            x += run;
        }
    }
    if (fits) return picture;
    // fill starts with a table of its own, so colours left here would make its indices point at
    // the wrong palette entries.
    picture.palette.clear();
    fill(picture, [&](std::size_t x, std::size_t y) {
        std::uint32_t c;
        std::memcpy(&c, first + y * stride + x * 4, 4);
        return c;
    });
    return picture;
}

std::string encodeBmp(const Picture& p) {
    const auto w = static_cast<std::size_t>(p.width);
    const auto h = static_cast<std::size_t>(p.height);
    if (!p.indexed()) {
        std::string out = bmpHeaders(p, 24, kRgbBmp, 0);
        // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16.
        const std::size_t at = out.size(), stride = (w * 3 + 3) / 4 * 4;
        out.resize(at + stride * h, '\0');
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t* src = &p.rgb[(h - 1 - y) * w * 3];
            char* dst = out.data() + at + y * stride;
            for (std::size_t x = 0; x < w; ++x, src += 3, dst += 3) {
                // The file holds blue, green, red; the picture holds red, green, blue.
                dst[0] = static_cast<char>(src[2]);
                dst[1] = static_cast<char>(src[1]);
                dst[2] = static_cast<char>(src[0]);
            }
        }
        finish(out, at);
        return out;
    }
    const auto colours = static_cast<std::uint32_t>(p.palette.size());
    std::string palette;
    for (const std::uint32_t c : p.palette)
        put32(palette, c & 0xFFFFFFu); // blue, green, red, 0

    std::string rle = bmpHeaders(p, 8, kRle8, colours) + palette;
    const std::size_t rleAt = rle.size();
    const std::size_t plainStride = (w + 3) / 4 * 4, plainSize = plainStride * h;
    // Stops as soon as the encoded rows are no smaller than the plain ones; the unfinished result
    // then fails the test below and is dropped.
    for (std::size_t y = 0; y < h && rle.size() - rleAt < plainSize; ++y) {
        rleRow(rle, &p.indices[(h - 1 - y) * w], w);
        rle += '\0';
        // The zero before it makes this an escape code; the last row gets the end of the bitmap in
        // place of an end of line.
        rle += y + 1 == h ? '\1' : '\0'; // end of line; end of bitmap after the last
    }
    if (rle.size() - rleAt < plainSize) {
        finish(rle, rleAt);
        return rle;
    }
    std::string out = bmpHeaders(p, 8, kRgbBmp, colours) + palette;
    const std::size_t at = out.size();
    // Zero-filled first, so the padding after each row is already there when the indices are
    // copied.
    out.resize(at + plainSize, '\0');
    for (std::size_t y = 0; y < h; ++y)
        std::memcpy(out.data() + at + y * plainStride, &p.indices[(h - 1 - y) * w], w);
    finish(out, at);
    return out;
}

std::optional<Picture> decodeBmp(std::string_view bmp) {
    // 54 bytes are the file header and the shortest information header accepted, so the fixed
    // fields below can be read without further checks.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
    const std::uint32_t offBits = u32(bmp, 10), headerSize = u32(bmp, 14);
    if (headerSize < 40 || 14 + std::size_t{headerSize} > bmp.size()) return std::nullopt;
    const auto width = static_cast<std::int32_t>(u32(bmp, 18));
    const auto rawHeight = static_cast<std::int32_t>(u32(bmp, 22));
    const std::uint16_t planes = u16(bmp, 26), bpp = u16(bmp, 28);
    const std::uint32_t compression = u32(bmp, 30);
    // A negative height means rows from the top. Zero height has no rows, and INT32_MIN has no
    // positive counterpart in 32 bits.
    if (planes != 1 || (bpp != 8 && bpp != 24 && bpp != 32) || width <= 0 || rawHeight == 0 ||
        rawHeight == INT32_MIN)
        return std::nullopt;
    const bool bottomUp = rawHeight > 0;
    if (compression == kBitFields) {
        // Bit fields are fine when they are the plain byte order: blue, green, red.
        const std::size_t masks = 54; // after the 40-byte header, or inside a longer one
        if (bpp != 32 || masks + 12 > bmp.size() || u32(bmp, masks) != 0x00FF0000u ||
            u32(bmp, masks + 4) != 0x0000FF00u || u32(bmp, masks + 8) != 0x000000FFu)
            return std::nullopt;
    } else if (compression == kRle8) {
        // Run-length rows are placed from the bottom up below, so a top-down file of that kind is
        // refused.
        if (bpp != 8 || !bottomUp) return std::nullopt;
    } else if (compression != kRgbBmp) {
        return std::nullopt;
    }
    const std::int64_t height = bottomUp ? rawHeight : -std::int64_t{rawHeight};
    // Multiplied in 64 bits, where two 32-bit sizes cannot overflow. Passing this also means the
    // height fits the int it is stored in.
    if (std::int64_t{width} * height > kMaxPixels) return std::nullopt;
    // Must come before available is computed, or the unsigned subtraction would wrap round.
    if (offBits > bmp.size()) return std::nullopt;

    Picture picture;
    picture.width = width;
    picture.height = static_cast<int>(height);
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const auto* pixels = reinterpret_cast<const unsigned char*>(bmp.data()) + offBits;
    const std::size_t available = bmp.size() - offBits;
    const auto row = [&](std::size_t y) { return bottomUp ? h - 1 - y : y; }; // file row of y

    if (bpp == 8) {
        std::uint32_t colours = u32(bmp, 46);
        // Zero colours in the header stands for the full 256 of an 8-bit picture.
        if (colours == 0) colours = 256;
        const std::size_t paletteAt = 14 + std::size_t{headerSize};
        // The palette must end where the pixels begin or earlier; as offBits is within the file,
        // every entry read below is too.
        if (colours > 256 || paletteAt + 4 * std::size_t{colours} > offBits) return std::nullopt;
        for (std::uint32_t i = 0; i < colours; ++i)
            picture.palette.push_back(u32(bmp, paletteAt + 4 * i) & 0xFFFFFFu);
        picture.indices.assign(w * h, 0);
        if (compression == kRgbBmp) {
            const std::size_t stride = (w + 3) / 4 * 4;
            // Dividing avoids a product of stride and height; it asks whether that many whole rows
            // are present, the last one's padding included.
            if (available / stride < h) return std::nullopt;
            for (std::size_t y = 0; y < h; ++y)
                std::memcpy(&picture.indices[y * w], pixels + row(y) * stride, w);
        } else {
            // Rows from the bottom; pixels a run skips keep index 0.
            std::size_t x = 0, y = 0, at = 0;
            // Refuses any pixel outside the picture, so a bad count or skip fails here instead of
            // writing past the indices.
            const auto put = [&](std::uint8_t v) {
                if (x >= w || y >= h) return false;
                picture.indices[(h - 1 - y) * w + x++] = v;
                return true;
            };
            while (at + 2 <= available) {
                const unsigned char n = pixels[at], v = pixels[at + 1];
                at += 2;
                if (n > 0) {
                    for (int k = 0; k < n; ++k)
                        if (!put(v)) return std::nullopt;
                } else if (v == 0) {
                    // End of line: the rest of the row is left as it is.
                    x = 0;
                    ++y;
                } else if (v == 1) {
                    break;
                } else if (v == 2) {
                    if (at + 2 > available) return std::nullopt;
                    // A skip may lead outside the picture; that is an error only if a pixel is
                    // then put there.
                    x += pixels[at];
                    y += pixels[at + 1];
                    at += 2;
                } else {
                    if (at + v > available) return std::nullopt;
                    for (int k = 0; k < v; ++k)
                        if (!put(pixels[at + static_cast<std::size_t>(k)])) return std::nullopt;
                    // Absolute runs are padded to an even length: 3 indices take 4 bytes, 4 take
                    // 4. If the padding itself is cut off, at passes the end and the loop stops.
                    at += (v + 1u) & ~1u;
                }
            }
        }
        // Picture::pixel looks the palette up without a check, so an index beyond it must be
        // refused here.
        for (const std::uint8_t i : picture.indices)
            if (i >= colours) return std::nullopt;
        return picture;
    }

    const std::size_t bytesPerPixel = bpp / 8u;
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words
    // or 16 bytes.
    const std::size_t stride = (w * bpp + 31) / 32 * 4;
    if (available / stride < h) return std::nullopt;
    // With a palette when the colours fit: that is what a page image holds.
    fill(picture, [&](std::size_t x, std::size_t y) {
        const unsigned char* p = pixels + row(y) * stride + x * bytesPerPixel;
        return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
               p[0];
    });
    return picture;
}

} // namespace lumo
