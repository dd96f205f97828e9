#pragma once
// One tap connection's test inside a record: the excitation data points, the graph points,
// the knee points, ratio, phase and nameplate figures, and the planned-test values.

#include <array>
#include <string>

namespace lumo {

inline constexpr int kMaxTests = 20;
inline constexpr int kDataPointSlots = 64;
inline constexpr int kDevicePoints = 32; // points a device block carries per test
inline constexpr int kGraphPointCount = 21;

// Fixed buffer sizes of the record, as character limits (buffer size minus the terminator).
inline constexpr std::size_t kHeaderChars = 39;
inline constexpr std::size_t kCommentChars = 79;
inline constexpr std::size_t kNoteChars = 79;
inline constexpr std::size_t kDateTimeChars = 127;
inline constexpr std::size_t kFileNameChars = 259;
// A header text inside the device block: what a record with a block keeps across a save.
inline constexpr std::size_t kDeviceTextChars = 20;

// Test-type bits.
enum TestTypeBits {
    kTestRatio = 1,
    kTestWindingRes = 2,
    kTestExcitation = 4,
    kTestBurden = 8,
    kTestInsulation = 16
};

struct GraphPoint {
    double gpAmps = 0;
    double gpVolts = 0;
    double gpAux = 0; // third figure of a device graph line; kept, never shown
    bool operator==(const GraphPoint&) const = default;
};

struct TestResult {
    std::array<GraphPoint, kGraphPointCount> graphPoints{};
    double fKneeVtg10 = 0, fKneeCur10 = 0; // IEC 10/50 knee, volts and amps
    double fKneeVtg30 = 0, fKneeCur30 = 0; // IEEE 30 deg knee
    double fKneeVtg45 = 0, fKneeCur45 = 0; // IEEE 45 deg knee
    double fTestRatioCur = 0;              // excitation current of the ratio test, amps
    double fTestRatioVtg = 0;              // excitation voltage of the ratio test, volts
    double fTestRatio = 0;                 // measured turns ratio
    double fTestPhase = 0;                 // degrees in (-180, 180]; above 360 = not measured
    double fWindingRes = 0;                // milliohms
    int nNamePlateNum = 1;                 // primary amps
    double fNamePlateDen = 1.0;            // secondary amps
    int nTapConnection = 0;                // tap code 1..10
    int uTestType = 0;                     // TestTypeBits
    std::array<double, kDataPointSlots> dpAmps{}; // ascending, unused slots 0
    std::array<double, kDataPointSlots> dpVolts{};
    std::string szTestNote;    // at most kNoteChars
    std::string szBurdenTable; // device's burden and phase error tables, CR LF lines
    double fVoltageRange = 0;  // planned excitation voltage limit, volts
    double fCurrentRange = 0;  // planned excitation current limit, amps
    int bDoBurdenTest = 0;
    double fBurdenVA = 0, fCosPhi = 0, fSecCurrent = 0;
    int nKneeType = 0; // from legacy text: 0 IEC 10/50, 1 IEEE 30, 2 IEEE 45
    std::string szTestImageFile;
    bool operator==(const TestResult&) const = default;
};

} // namespace lumo
