/*
 * Reads values front to back from a byte view, and appends values in the same layout for writing.
 * A fixed-size read that fails leaves the position and the output as they were. The reader holds a
 * view and no copy, so the buffer must outlive it.
 */
#pragma once
// A cursor over untrusted bytes: every read says whether the bytes were there, so a parser
// can never read past the end of a file.

#include "records/ByteIO.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lumo {

class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : data_(bytes) {}

    // The subtraction cannot wrap, because no read moves pos_ past the end.
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }

    bool u32(std::uint32_t& out) {
        if (remaining() < 4) return false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(data_.data() + pos_);
        out = readU32(std::span<const std::uint8_t>(p, 4), 0);
        pos_ += 4;
        return true;
    }
    bool i32(std::int32_t& out) {
        std::uint32_t u = 0;
        if (!u32(u)) return false;
        out = static_cast<std::int32_t>(u);
        return true;
    }
    // The bits are assembled byte by byte, so the result does not depend on the host's byte order.
    bool f64(double& out) {
        if (remaining() < 8) return false;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(data_[pos_ + i]))
                    << (8 * i);
        std::memcpy(&out, &bits, 8);
        pos_ += 8;
        return true;
    }
    bool bytes(void* out, std::size_t n) {
        if (remaining() < n) return false;
        std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    // A short buffer is no failure here: asking for 10 bytes with 4 left returns those 4, so the
    // caller must compare the size. The result points into the buffer.
    std::string_view take(std::size_t n) {
        const std::string_view v = data_.substr(pos_, n);
        pos_ += v.size();
        return v;
    }

  private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Little-endian appends for the writers.
inline void appendU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void appendF64(std::string& out, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}
// The byte count comes first and no terminator follows: "abc" is stored as 03 00 00 00 61 62 63.
inline void appendString(std::string& out, std::string_view s) {
    appendU32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

} // namespace lumo
