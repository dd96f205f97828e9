#pragma once
// Record files built in code for the library tests and benchmarks: a CT's record with
// chosen header, date, taps, ratio and an excitation curve scaled by a known factor.

#include "core/AtomicFile.h"
#include "records/luTest.h"
#include "tests/support/BlockBuilder.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace lumo::test {

struct RecordSpec {
    std::string manufacturer = "Voltran";
    std::string serial = "CT-1001";
    std::string company = "Northfield Utility";
    std::string station = "Riverside";
    std::string circuit = "Feeder 4";
    std::string model = "C400";
    // BCD as the device keeps them: 0x24 is the 24th.
    std::uint8_t month = 0x05, day = 0x14, year = 0x19;
    std::vector<int> taps = {5}; // tap codes 1..10, one test each
    double voltsScale = 1.0;     // the curve's voltages times this
    double ratio = 120.0;        // measured turns ratio
    int kneeCode = 1;            // 1 IEEE 30, 2 IEEE 45, 3 IEC 10/50
    // Measured points, the lowest currents kept: a few stop the curve below its knee.
    int points = 32;
    // Curves as the device records them: the voltage raised in steps of 15 % from 5 V, an
    // ankle below the knee, currents in 0.1 mA counts with a little noise. Otherwise a smooth
    // curve at chosen currents (the arithmetic's own yardstick).
    bool deviceShaped = false;
    std::vector<int> nameplates{}; // primary amps of each test's nameplate (of 5 A); default 600
    std::vector<double> ratios{};  // each test's measured ratio; default `ratio`
};

// The excitation current at volts of a CT whose knee lies near kneeVolts: the ankle
// (I ~ V^0.6, so the log-log curve rises steeper than 1) below it, saturation above.
inline double deviceCurveAmps(double volts, double kneeVolts) {
    const double v = volts / kneeVolts;
    return 0.01 * (std::pow(v, 0.6) + std::pow(v, 12));
}

// The device's points of a sweep, highest first as it sends them: volts and 0.1 mA counts,
// the current read with up to 1 % of noise (the same for the same seed).
inline std::vector<std::pair<double, double>> deviceSweep(double kneeVolts, unsigned seed) {
    std::vector<std::pair<double, double>> points; // amps, volts
    unsigned state = seed * 2654435761u + 1;
    for (double volts = 5; points.size() < 32; volts *= 1.15) {
        state = state * 1103515245u + 12345u;
        const double noise = ((state >> 8) % 2001) / 1000.0 - 1.0; // -1 .. 1
        const double amps = deviceCurveAmps(volts, kneeVolts) * (1 + 0.01 * noise);
        if (amps > 6.5) break; // past the counts' range
        points.emplace_back(std::round(amps * 10000) / 10000, std::round(volts * 10) / 10);
    }
    return {points.rbegin(), points.rend()};
}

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
        .text(88, s.model)
        .text(108, s.serial);
    for (std::size_t t = 0; t < s.taps.size(); ++t) {
        const int test = static_cast<int>(t);
        const int nameplate = t < s.nameplates.size() ? s.nameplates[t] : 600;
        const double ratio = t < s.ratios.size() ? s.ratios[t] : s.ratio;
        if (s.deviceShaped) {
            // The lowest `points` of the sweep: fewer stop it below the knee.
            auto sweep = deviceSweep(250 * s.voltsScale, s.year * 16u + static_cast<unsigned>(t));
            const std::size_t keep = std::min(sweep.size(), static_cast<std::size_t>(s.points));
            sweep.erase(sweep.begin(), sweep.end() - static_cast<std::ptrdiff_t>(keep));
            for (std::size_t k = 0; k < sweep.size(); ++k)
                b.point(test, static_cast<int>(k),
                        static_cast<std::uint16_t>(std::lround(sweep[k].first * 10000)),
                        static_cast<std::uint16_t>(std::lround(sweep[k].second * 10)));
        } else {
            for (int k = 0; k < s.points; ++k) {
                const double amps = 0.001 * std::pow(1.3, s.points - 1 - k);
                const double volts = s.voltsScale * (300 * amps / (amps + 0.03) + 5 * amps);
                b.point(test, k, static_cast<std::uint16_t>(std::lround(amps * 10000)),
                        static_cast<std::uint16_t>(std::lround(volts * 10)));
            }
        }
        b.u32(test, 136, static_cast<std::uint32_t>(std::lround(ratio * 10000)))
            .u16(test, 140, 1)
            .u16(test, 142, static_cast<std::uint16_t>(nameplate))
            .u16(test, 144, 50)
            .byte(test, 146, static_cast<std::uint8_t>(s.kneeCode));
        r.plan.rows[t].nTapConnection = s.taps[t] - 1;
        r.plan.rows[t].nNamePlateNum = nameplate;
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
