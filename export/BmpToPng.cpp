#include "export/BmpToPng.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace lumo {
namespace {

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

std::string encodePng(const Picture& picture) {
    // Filtered scanlines, each "up" (the difference to the row above): the white rows of a
    // graph become zeros, which run-length deflate takes almost for free. The rows go to
    // deflate one at a time and its output is taken in small pieces: a page image needs no
    // buffer of its size, whose allocation and first touch cost more than the filtering (and
    // stall the other threads of a batch on the process's memory map).
    const std::size_t channels = picture.indexed() ? 1 : 3;
    const auto w = static_cast<std::size_t>(picture.width);
    const auto h = static_cast<std::size_t>(picture.height);
    const std::size_t rowBytes = w * channels;
    const std::uint8_t* pixels = picture.indexed() ? picture.indices.data() : picture.rgb.data();

    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS, 8, Z_RLE) != Z_OK) return {};
    std::string packed;
    std::vector<unsigned char> row(rowBytes + 1);
    unsigned char out[16384];
    int rc = Z_OK;
    for (std::size_t y = 0; y <= h && rc == Z_OK; ++y) {
        const bool last = y == h;
        if (!last) {
            const std::uint8_t* src = pixels + y * rowBytes;
            row[0] = 2; // filter: up
            if (y == 0) {
                std::memcpy(row.data() + 1, src, rowBytes);
            } else {
                const std::uint8_t* above = src - rowBytes;
                for (std::size_t x = 0; x < rowBytes; ++x)
                    row[x + 1] = static_cast<unsigned char>(src[x] - above[x]);
            }
            z.next_in = row.data();
            z.avail_in = static_cast<uInt>(row.size());
        }
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
        } while (rc == Z_OK && (z.avail_out == 0 || (last && rc != Z_STREAM_END)));
        if (rc == Z_BUF_ERROR && !last) rc = Z_OK; // no progress possible: the next row goes in
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return {};
    const std::size_t packedSize = packed.size();

    std::string png("\x89PNG\r\n\x1a\n", 8);
    unsigned char ihdr[13];
    const auto be = [](unsigned char* p, std::uint32_t v) {
        p[0] = static_cast<unsigned char>(v >> 24);
        p[1] = static_cast<unsigned char>(v >> 16);
        p[2] = static_cast<unsigned char>(v >> 8);
        p[3] = static_cast<unsigned char>(v);
    };
    be(ihdr, static_cast<std::uint32_t>(w));
    be(ihdr + 4, static_cast<std::uint32_t>(h));
    ihdr[8] = 8;                         // bits per channel or index
    ihdr[9] = picture.indexed() ? 3 : 2; // palette or RGB
    ihdr[10] = 0;                        // deflate
    ihdr[11] = 0;                        // adaptive filtering
    ihdr[12] = 0;                        // not interlaced
    png.reserve(packedSize + 64 + 3 * picture.palette.size());
    chunk(png, "IHDR", ihdr, sizeof ihdr);
    if (picture.indexed()) {
        std::vector<unsigned char> plte;
        for (const std::uint32_t c : picture.palette) {
            plte.push_back(static_cast<unsigned char>(c >> 16));
            plte.push_back(static_cast<unsigned char>(c >> 8));
            plte.push_back(static_cast<unsigned char>(c));
        }
        chunk(png, "PLTE", plte.data(), plte.size());
    }
    chunk(png, "IDAT", reinterpret_cast<const unsigned char*>(packed.data()), packedSize);
    chunk(png, "IEND", nullptr, 0);
    return png;
}

std::optional<std::string> BmpToPng::convert(std::string_view bmp) {
    const std::optional<Picture> picture = decodeBmp(bmp);
    if (!picture) return std::nullopt;
    std::string png = encodePng(*picture);
    if (png.empty()) return std::nullopt;
    return png;
}

} // namespace lumo
