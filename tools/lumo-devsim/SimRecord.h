#pragma once
// What the simulated device stores for one test record, and the text it sends for it: the
// 8192-byte block in hexadecimal lines, a GRAPH section per test with the device's graph
// points, a BURDEN TABLE section per test, and DONE.

#include "records/luTest.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumo::sim {

struct SimGraphPoint {
    double amps = 0, volts = 0, aux = 0;
};

struct SimRecord {
    std::array<std::uint8_t, kDeviceBlockSize> block{};
    std::vector<std::vector<SimGraphPoint>> graphs; // per test
    std::vector<std::vector<std::string>> burden;   // per test, the table lines
};

// The record text, every line ended by CR LF, the final "DONE" included.
std::string recordText(const SimRecord& r);

// The record directory lines of one record (without "DONE"). testType: the value of a
// "TEST=" line, sent only when not empty.
std::string recordDirectoryLines(int number, const SimRecord& r, const std::string& testType);

// A stored record file's block, graph points and burden tables as the device would hold them.
SimRecord fromRecord(const luTest& record);

// A realistic record of its own: a multi-ratio CT with several taps, each with an excitation
// curve that has a real knee, a ratio near the nameplate and a phase near 0. The same number
// always gives the same record.
SimRecord makeRecord(int number, int taps);

// The 152 bytes of one test entry for a tap of `primary`:5 amps, for the PC-driven test.
// reversed: the CT is wired the other way round, so the phase lies near 180 degrees.
std::array<std::uint8_t, kTestEntrySize> makeTestEntry(int primary, bool excitation, unsigned seed,
                                                       bool reversed = false);

} // namespace lumo::sim
