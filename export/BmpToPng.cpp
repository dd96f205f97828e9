/*
 * Turns an uncompressed 24- or 32-bit BMP held in memory into a complete PNG, also in memory. The
 * header fields are checked first, so that the pixel loops can index the source without checks of
 * their own. The rows then go top first into one buffer as filtered RGB, are deflated in a single
 * call into a second buffer, and are wrapped with lengths and checksums as three chunks. Both
 * buffers belong to the converter object and are overwritten by the next picture, so one object
 * serves one conversion at a time.
 */
#include "export/BmpToPng.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace lumo {
namespace {

// Also keeps the sizes within zlib's 32-bit counts: three bytes a pixel plus one filter byte a row
// stays below 269 million bytes.
constexpr std::int64_t kMaxPixels = 64 * 1024 * 1024;

// BMP fields are little-endian; building them from single bytes works at unaligned offsets and on
// any host. The caller makes sure that at + 3 is inside b.
std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

void putBe32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers type and data: for IHDR the length
// is 13 and the checksum runs over 17 bytes.
void chunk(std::string& out, const char* type, const unsigned char* data, std::size_t size) {
    putBe32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(size + 4));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::optional<std::string> BmpToPng::convert(std::string_view bmp) {
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
    const std::uint32_t offBits = u32(bmp, 10), headerSize = u32(bmp, 14);
    if (headerSize < 40 || 14 + std::size_t{headerSize} > bmp.size()) return std::nullopt;
    const auto width = static_cast<std::int32_t>(u32(bmp, 18));
    const auto rawHeight = static_cast<std::int32_t>(u32(bmp, 22));
    const std::uint16_t planes = u16(bmp, 26), bpp = u16(bmp, 28);
    const std::uint32_t compression = u32(bmp, 30);
    if (planes != 1 || (bpp != 24 && bpp != 32) || width <= 0 || rawHeight == 0 ||
        rawHeight == INT32_MIN)
        return std::nullopt;
    if (compression == 3) {
        // Bit fields are fine when they are the plain byte order: blue, green, red.
        const std::size_t masks = 54; // after the 40-byte header, or inside a longer one
        if (bpp != 32 || masks + 12 > bmp.size() || u32(bmp, masks) != 0x00FF0000u ||
            u32(bmp, masks + 4) != 0x0000FF00u || u32(bmp, masks + 8) != 0x000000FFu)
            return std::nullopt;
    } else if (compression != 0) {
        return std::nullopt;
    }
    const bool bottomUp = rawHeight > 0;
    const std::int64_t height = bottomUp ? rawHeight : -std::int64_t{rawHeight};
    if (std::int64_t{width} * height > kMaxPixels) return std::nullopt;
    const std::size_t bytesPerPixel = bpp / 8u;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes, and (120 +
    // 31) / 32 * 4 gives 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    // The offset is tested first so that the subtraction cannot wrap, and dividing by the stride
    // avoids a product that could overflow.
    if (offBits > bmp.size() || (bmp.size() - offBits) / stride < static_cast<std::size_t>(height))
        return std::nullopt;

    // Filtered scanlines, each "up" (the difference to the row above): the white rows of a
    // graph become zeros, which run-length deflate takes almost for free. BMP pixels are
    // blue, green, red; PNG wants red first.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char>& raw = rows_;
    raw.resize((rowBytes + 1) * static_cast<std::size_t>(height));
    const auto* pixels = reinterpret_cast<const unsigned char*>(bmp.data()) + offBits;
    const unsigned char* above = nullptr;
    for (std::int64_t y = 0; y < height; ++y) {
        const unsigned char* src =
            pixels + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
        unsigned char* dst = raw.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
        *dst++ = 2; // filter: up
        const std::size_t w = static_cast<std::size_t>(width);
        // PNG counts the row above the first one as zeros, so the differences here are the plain
        // values.
        if (!above) {
            for (std::size_t x = 0; x < w; ++x, src += bytesPerPixel, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        } else if (bytesPerPixel == 3) {
            // Differences wrap modulo 256, as the decoder's sum does: 10 below 250 is stored as
            // 16, and 250 + 16 gives 10 again.
            for (std::size_t x = 0; x < w; ++x, src += 3, dst += 3, above += 3) {
                dst[0] = static_cast<unsigned char>(src[2] - above[2]);
                dst[1] = static_cast<unsigned char>(src[1] - above[1]);
                dst[2] = static_cast<unsigned char>(src[0] - above[0]);
            }
        } else {
            for (std::size_t x = 0; x < w; ++x, src += 4, dst += 3, above += 4) {
                dst[0] = static_cast<unsigned char>(src[2] - above[2]);
                dst[1] = static_cast<unsigned char>(src[1] - above[1]);
                dst[2] = static_cast<unsigned char>(src[0] - above[0]);
            }
        }
        // Points into the source, since dst holds differences; worked out afresh because the loops
        // move src and above along.
        above = pixels + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
    }

    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS, 8, Z_RLE) != Z_OK)
        return std::nullopt;
    std::vector<unsigned char>& packed = packed_;
    // Room for the worst case, so the single deflate call can finish; any result but Z_STREAM_END
    // is a failure.
    packed.resize(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int rc = deflate(&z, Z_FINISH);
    const std::size_t packedSize = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;

    std::string png("\x89PNG\r\n\x1a\n", 8);
    unsigned char ihdr[13];
    const auto be = [](unsigned char* p, std::uint32_t v) {
        p[0] = static_cast<unsigned char>(v >> 24);
        p[1] = static_cast<unsigned char>(v >> 16);
        p[2] = static_cast<unsigned char>(v >> 8);
        p[3] = static_cast<unsigned char>(v);
    };
    be(ihdr, static_cast<std::uint32_t>(width));
    be(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering
    ihdr[12] = 0; // not interlaced
    // The 64 covers the signature (8), three chunk frames of 12 bytes and the 13 of IHDR, 57 in
    // all.
    png.reserve(packedSize + 64);
    chunk(png, "IHDR", ihdr, sizeof ihdr);
    chunk(png, "IDAT", packed.data(), packedSize);
    chunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace lumo
