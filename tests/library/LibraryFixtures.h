#pragma once
// Record files built in code for the library tests and benchmarks: a CT's record with
// chosen header, date, taps, ratio and an excitation curve scaled by a known factor.

#include "core/AtomicFile.h"
#include "records/luTest.h"
#include "tests/support/BlockBuilder.h"

#include <cmath>
#include <string>
#include <vector>

namespace lumo::test {

struct RecordSpec {
    std::string manufacturer = "Voltran";
    std::string serial = "CT-1001";
    std::string company = "Northfield Utility";
    std::string station = "Riverside";
    std::string circuit = "Feeder 4";
    // BCD as the device keeps them: 0x24 is the 24th.
    std::uint8_t month = 0x05, day = 0x14, year = 0x19;
    std::vector<int> taps = {5}; // tap codes 1..10, one test each
    double voltsScale = 1.0;     // the curve's voltages times this
    double ratio = 120.0;        // measured turns ratio
    int kneeCode = 1;            // 1 IEEE 30, 2 IEEE 45, 3 IEC 10/50
    // Measured points, the lowest currents kept: a few stop the curve below its knee.
    int points = 32;
};

// The record those fields describe, decoded.
inline luTest buildRecord(const RecordSpec& s) {
    luTest r;
    BlockBuilder b(r);
    b.tests(static_cast<int>(s.taps.size()))
        .date(s.month, s.day, s.year, 0x10, 0x30, 0x00)
        .text(8, s.company)
        .text(28, s.station)
        .text(48, s.circuit)
        .text(68, s.manufacturer)
        .text(88, "C400")
        .text(108, s.serial);
    for (std::size_t t = 0; t < s.taps.size(); ++t) {
        const int test = static_cast<int>(t);
        for (int k = 0; k < s.points; ++k) {
            const double amps = 0.001 * std::pow(1.3, s.points - 1 - k);
            const double volts = s.voltsScale * (300 * amps / (amps + 0.03) + 5 * amps);
            b.point(test, k, static_cast<std::uint16_t>(std::lround(amps * 10000)),
                    static_cast<std::uint16_t>(std::lround(volts * 10)));
        }
        b.u32(test, 136, static_cast<std::uint32_t>(std::lround(s.ratio * 10000)))
            .u16(test, 140, 1)
            .u16(test, 142, 600)
            .u16(test, 144, 50)
            .byte(test, 146, static_cast<std::uint8_t>(s.kneeCode));
        r.plan.rows[t].nTapConnection = s.taps[t] - 1;
        r.plan.rows[t].nNamePlateNum = 600;
        r.plan.rows[t].fNamePlateDen = 5;
    }
    r.plan.nTests = static_cast<int>(s.taps.size());
    r.hasPlan = 1;
    r.decode();
    return r;
}

// Writes the record to path; the bytes a save writes.
inline bool writeRecord(const std::string& path, const RecordSpec& s) {
    luTest r = buildRecord(s);
    return writeFileAtomic(path, r.fileBytes());
}

} // namespace lumo::test
