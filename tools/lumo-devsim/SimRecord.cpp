/*
 * Builds the records the simulated device holds and prints them as protocol text. makeRecord
 * writes the header and fills each test entry, then derives the graph points from the bytes just
 * stored and makes up a burden table; fromRecord collects the same parts from a loaded record.
 * recordText and recordDirectoryLines print either kind. One generator runs through a whole
 * record, so an added, removed or moved draw changes the values after it.
 */
#include "tools/lumo-devsim/SimRecord.h"

#include "core/CFormat.h"
#include "device/HexText.h"
#include "records/ByteIO.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace lumo::sim {
namespace {

// A small deterministic generator, so that a record number always gives the same record.
struct Lcg {
    std::uint32_t state;
    double next() { // in [0, 1)
        // The 32-bit overflow is the generator's modulus. The top 24 bits divided by 2^24 stay
        // below 1.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    double around(double spread) { return (next() * 2 - 1) * spread; }
};

// Packs two decimal digits into one byte: 24 becomes 0x24, which %02x prints as 24 again. Hundreds
// are dropped.
std::uint8_t bcd(int v) {
    return static_cast<std::uint8_t>(((v / 10) % 10) * 16 + v % 10);
}

struct Tap {
    int code;    // tap connection code 1..10
    int primary; // nameplate primary amps, secondary 5 A
};
// makeRecord takes taps from the front, so the order matters: a record of two taps has 1200:5 and
// 900:5.
const Tap kTaps[] = {{4, 1200}, {3, 900}, {2, 500}, {1, 200}, {10, 400}, {7, 1100}};

// Magnetising current of a tap at voltage v: a gentle slope below the knee and a steep
// rise above it, the shape of a real core's excitation curve.
double excitationAmps(double v, double kneeVolts) {
    // At the knee x is 1 and the current 0.07 A; at 1.35 times the knee the second term dominates
    // and gives about 2.05 A.
    const double x = v / kneeVolts;
    return 0.04 * std::pow(x, 0.7) + 0.03 * std::pow(x, 14.0);
}

// Fills one entry in place. Without excitation the bytes of the curve points are left as the
// caller had them, and their random draws are skipped, so the ratio and phase differ from those of
// a full entry with the same seed.
void fillEntry(std::span<std::uint8_t> e, int primary, bool excitation, Lcg& rnd,
               bool reversed = false) {
    const double turns = primary / 5.0;
    // A 1200:5 tap has 240 turns and a knee near 300 V, give or take 5 %.
    const double knee = 1.25 * turns * (1 + rnd.around(0.05)); // volts
    if (excitation) {
        // 32 points from 2 % to 135 % of the knee voltage; the device stores the highest first.
        for (int k = 0; k < kDevicePoints; ++k) {
            // Voltages are spaced geometrically: k = 0 gives 1.35 and k = 31 gives 0.02, each step
            // about 13 % lower than the one before.
            const double frac = 0.02 * std::pow(1.35 / 0.02, (kDevicePoints - 1 - k) / 31.0);
            const double v = knee * frac;
            const double a = excitationAmps(v, knee) * (1 + rnd.around(0.01));
            // Current is stored in units of 0.1 mA and voltage in 0.1 V, capped at what 16 bits
            // can hold.
            writeU16(e, 4 * k, truncToU16(std::min(a * 10000, 65535.0)));
            writeU16(e, 4 * k + 2, truncToU16(std::min(v * 10, 65535.0)));
        }
    }
    // The ratio is taken well below the knee: about 90 V for 1200:5, about 15 V for 200:5.
    const double ratioVolts = std::min(100.0, 0.3 * knee);
    writeU16(e, 132, truncToU16(excitationAmps(ratioVolts, knee) * 10000));
    writeU16(e, 134, truncToU16(ratioVolts * 10));
    // The ratio lies 0.07 % to 0.23 % under nameplate. For 240 turns the stored value is near
    // 2396400, which needs the 32-bit field.
    writeU32(e, 136, static_cast<std::uint32_t>(turns * (1 - 0.0015 + rnd.around(0.0008)) * 10000));
    const double phase = rnd.around(0.3) + (reversed ? 180.0 : 0.0); // degrees
    // The field is unsigned, so a negative phase wraps: -0.2 degrees is stored as 3598, in tenths.
    writeU16(e, 140, truncToU16(std::lround((phase < 0 ? phase + 360 : phase) * 10)));
    writeU16(e, 142, static_cast<std::uint16_t>(primary));
    writeU16(e, 144, 50);
    e[146] = 1; // IEEE 30 deg
    e[147] = 0; // 10000 counts per ampere
}

std::vector<SimGraphPoint> graphFor(std::span<const std::uint8_t> e) {
    // The device's own graph points: every third measured point, lowest first.
    std::vector<SimGraphPoint> g;
    // With 32 points, k runs 31, 28, ... 1, which gives 11 graph points and leaves out the highest
    // measured one at k = 0.
    for (int k = kDevicePoints - 1; k >= 0 && g.size() < 11; k -= 3) {
        const double a = readU16(e, 4 * k) / 10000.0;
        const double v = readU16(e, 4 * k + 2) / 10.0;
        // A current stored as 0 would make the v / a below divide by zero.
        if (a <= 0) continue;
        g.push_back({a, v, v / a});
    }
    return g;
}

std::vector<std::string> burdenFor(int primary, Lcg& rnd) {
    std::vector<std::string> t;
    t.push_back(cformat("CURRENT RATIO ERROR (%%) %d:5", primary));
    t.push_back("BURDEN VA     5%     20%    100%    120%");
    const double vas[] = {2.5, 5.0, 12.5, 25.0, 50.0};
    for (double va : vas) {
        std::string line = cformat("%6.1f%s", va, va > 25 ? "*" : " ");
        // Errors grow with burden and shrink with current: at 50 VA the ratio error is about -0.44
        // % at 5 % current and -0.23 % at 100 %.
        for (double pct : {5.0, 20.0, 100.0, 120.0})
            line += cformat(" %7.3f", -(0.02 + va / 250.0) * (1 + 5 / pct) + rnd.around(0.002));
        t.push_back(line);
    }
    t.push_back("PHASE ERROR (MIN)");
    for (double va : vas) {
        std::string line = cformat("%6.1f%s", va, va > 25 ? "*" : " ");
        for (double pct : {5.0, 20.0, 100.0, 120.0})
            line += cformat(" %7.2f", (1.5 + va / 10.0) * (1 + 5 / pct) + rnd.around(0.05));
        t.push_back(line);
    }
    return t;
}

} // namespace

std::string recordText(const SimRecord& r) {
    std::string out;
    const std::string hex = hexEncode(r.block);
    for (std::size_t i = 0; i < hex.size(); i += 64) {
        out.append(hex, i, 64);
        out += "\r\n";
    }
    for (std::size_t t = 0; t < r.graphs.size(); ++t) {
        out += cformat("GRAPH %zu\r\n", t + 1);
        for (const SimGraphPoint& p : r.graphs[t])
            out += cformat("Amps, %.4f Volts, %.1f %.1f\r\n", p.amps, p.volts, p.aux);
    }
    for (std::size_t t = 0; t < r.burden.size(); ++t) {
        out += cformat("BURDEN TABLE %zu\r\n", t + 1);
        for (const std::string& line : r.burden[t])
            if (!line.empty()) out += line + "\r\n";
    }
    out += "DONE\r\n";
    return out;
}

std::string recordDirectoryLines(int number, const SimRecord& r, const std::string& testType) {
    const auto& b = r.block;
    std::string out = cformat("#%d\r\n", number);
    if (!testType.empty()) out += "TEST=" + testType + "\r\n";
    // The date and time bytes are BCD and print as hex digits, while the test count in b[0] is a
    // plain binary number.
    out += cformat("%02x/%02x/%02x %02x:%02x:%02x\r\n", b[1], b[2], b[3], b[4], b[5], b[6]);
    out += cformat("TESTS=%d\r\n", b[0]);
    const std::pair<const char*, std::size_t> fields[] = {
        {"COMPANY", 8}, {"STATION", 28}, {"CIRCUIT", 48},  {"MFR", 68},
        {"MODEL", 88},  {"SN", 108},     {"OPERATOR", 148}};
    for (const auto& [key, at] : fields)
        out += std::string(key) + "=" + readDeviceText(b, at) + "\r\n";
    return out;
}

SimRecord fromRecord(const luTest& record) {
    SimRecord r;
    r.block = record.deviceBlock;
    // The count byte comes from the file, so it is limited before it indexes the tests.
    const int n = std::min<int>(record.deviceBlock[0], kMaxTests);
    for (int t = 0; t < n; ++t) {
        const TestResult& tr = record.tests[static_cast<std::size_t>(t)];
        std::vector<SimGraphPoint> g;
        for (const GraphPoint& p : tr.graphPoints)
            if (p.gpAmps > 0) g.push_back({p.gpAmps, p.gpVolts, p.gpAux});
        r.graphs.push_back(std::move(g));
        std::vector<std::string> lines;
        std::size_t start = 0;
        const std::string& s = tr.szBurdenTable;
        // Splits at line feeds, strips carriage returns and drops empty lines; a last line without
        // a line feed is kept.
        while (start < s.size()) {
            std::size_t end = s.find('\n', start);
            if (end == std::string::npos) end = s.size();
            std::string line = s.substr(start, end - start);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            if (!line.empty()) lines.push_back(line);
            start = end + 1;
        }
        r.burden.push_back(std::move(lines));
    }
    return r;
}

SimRecord makeRecord(int number, int taps) {
    SimRecord r;
    // The multiplier moves neighbouring record numbers far apart in the generator's state, so
    // their values do not resemble each other.
    Lcg rnd{static_cast<std::uint32_t>(number) * 2654435761u + 17u};
    taps = std::clamp(taps, 1, static_cast<int>(std::size(kTaps)));
    auto& b = r.block;
    b[0] = static_cast<std::uint8_t>(taps);
    b[1] = bcd(1 + number % 12);
    // The day stops at 28, so it exists in every month. Record 25 gets month 2, day 26.
    b[2] = bcd(1 + number % 28);
    b[3] = bcd(24);
    b[4] = bcd(8 + number % 9);
    b[5] = bcd((number * 7) % 60);
    b[6] = bcd((number * 13) % 60);
    writeDeviceText(b, 8, "NORTH GRID UTILITY");
    writeDeviceText(b, 28, cformat("SUBSTATION %d", 10 + number % 30));
    writeDeviceText(b, 48, cformat("FEEDER %d", number));
    writeDeviceText(b, 68, "CT WORKS");
    writeDeviceText(b, 88, "MR1200-C400");
    writeDeviceText(b, 108, cformat("SN%06d", 4100 + number));
    writeDeviceText(b, 128, "SIMULATED RECORD");
    writeDeviceText(b, 148, "OPERATOR 1");
    for (int t = 0; t < taps; ++t) {
        const std::size_t at = kTestEntryBase + kTestEntrySize * static_cast<std::size_t>(t);
        // The span is a view into the block: fillEntry writes straight into the record, and
        // graphFor reads the rounded values back, so graph and block agree.
        std::span<std::uint8_t> e(b.data() + at, kTestEntrySize);
        fillEntry(e, kTaps[t].primary, true, rnd);
        r.graphs.push_back(graphFor(e));
        r.burden.push_back(burdenFor(kTaps[t].primary, rnd));
    }
    return r;
}

std::array<std::uint8_t, kTestEntrySize> makeTestEntry(int primary, bool excitation, unsigned seed,
                                                       bool reversed) {
    // Zeroed first, so an entry without excitation has zeros for its curve points.
    std::array<std::uint8_t, kTestEntrySize> e{};
    Lcg rnd{seed * 2654435761u + 5u};
    fillEntry(e, primary, excitation, rnd, reversed);
    return e;
}

} // namespace lumo::sim
