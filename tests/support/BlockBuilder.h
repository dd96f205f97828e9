#pragma once
// Builds device blocks byte by byte for tests, by the block layout of the device.

#include "records/ByteIO.h"
#include "records/luTest.h"

#include <cstring>
#include <string_view>

namespace lumo::test {

class BlockBuilder {
  public:
    explicit BlockBuilder(luTest& record) : b_(record.deviceBlock) {}

    BlockBuilder& tests(int n) {
        b_[0] = static_cast<std::uint8_t>(n);
        return *this;
    }
    // BCD bytes as the device stores them: 0x12 is "12".
    BlockBuilder& date(std::uint8_t month, std::uint8_t day, std::uint8_t year, std::uint8_t hour,
                       std::uint8_t minute, std::uint8_t second) {
        b_[1] = month;
        b_[2] = day;
        b_[3] = year;
        b_[4] = hour;
        b_[5] = minute;
        b_[6] = second;
        return *this;
    }
    // Raw bytes into a 20-byte field (no padding added).
    BlockBuilder& raw(std::size_t at, std::string_view bytes) {
        std::memcpy(b_.data() + at, bytes.data(), bytes.size());
        return *this;
    }
    BlockBuilder& text(std::size_t at, std::string_view s) {
        writeDeviceText(b_, at, s);
        return *this;
    }
    static std::size_t entry(int test) {
        return kTestEntryBase + kTestEntrySize * static_cast<std::size_t>(test);
    }
    // Device point k (0 = the first the device sends, its highest).
    BlockBuilder& point(int test, int k, std::uint16_t current, std::uint16_t voltage) {
        writeU16(b_, entry(test) + 4 * static_cast<std::size_t>(k), current);
        writeU16(b_, entry(test) + 4 * static_cast<std::size_t>(k) + 2, voltage);
        return *this;
    }
    BlockBuilder& u16(int test, std::size_t offset, std::uint16_t v) {
        writeU16(b_, entry(test) + offset, v);
        return *this;
    }
    BlockBuilder& u32(int test, std::size_t offset, std::uint32_t v) {
        writeU32(b_, entry(test) + offset, v);
        return *this;
    }
    BlockBuilder& byte(int test, std::size_t offset, std::uint8_t v) {
        b_[entry(test) + offset] = v;
        return *this;
    }

  private:
    std::span<std::uint8_t> b_;
};

} // namespace lumo::test
