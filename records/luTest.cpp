#include "records/luTest.h"

#include "core/CFormat.h"
#include "records/ByteIO.h"
#include "records/ExcitationAnalysis.h"
#include "records/TapNames.h"

#include <algorithm>

namespace lumo {
namespace {

// Header field offsets inside the device block, in the order the record lists them.
constexpr std::size_t kCompanyAt = 8, kStationAt = 28, kCircuitAt = 48, kManufacturerAt = 68,
                      kModelAt = 88, kSerialAt = 108, kCommentAt = 128, kOperatorAt = 148;

// Within a test entry.
constexpr std::size_t kRatioCurAt = 132, kRatioVtgAt = 134, kRatioAt = 136, kPhaseAt = 140,
                      kNpNumAt = 142, kNpDenAt = 144, kKneeCodeAt = 146, kRangeCodeAt = 147;

std::size_t entryOffset(int i) {
    return kTestEntryBase + kTestEntrySize * static_cast<std::size_t>(i);
}

// Counts per ampere by the entry's current range code: 10 selects the 5000 range.
double currentDivisor(std::uint8_t rangeCode) {
    return rangeCode == 10 ? 5000.0 : 10000.0;
}

} // namespace

std::string kneeTypeName(int code) {
    switch (code) {
    case 1:
        return "IEEE 30 Deg";
    case 2:
        return "IEEE 45 Deg";
    default:
        return "IEC 10/50";
    }
}

luTest::luTest() : luTest(RecordSettings{}) {}

luTest::luTest(const RecordSettings& settings) {
    reset(settings);
}

void luTest::reset(const RecordSettings& settings) {
    settings_ = settings;
    kneetype = 1;
    numtests = 1;
    frequency = 0;
    isDeviceImageFile = 0;
    isLegacyText = 0;
    hasPlan = 0;
    deviceBlock.fill(0);
    testdatetime.clear();
    company.clear();
    station.clear();
    circuit.clear();
    manufacturer.clear();
    model.clear();
    serialnumber.clear();
    operatorname.clear();
    comment.clear();
    kneetypestr.clear();
    taporder = settings.tapOrder;
    burdenenabled = 0;
    insulationenabled = 0;
    namedTaps.fill(0);
    for (TestResult& t : tests) {
        // nKneeType and szTestImageFile survive a reset; everything else returns to defaults.
        const int kneeFromLegacy = t.nKneeType;
        std::string imageFile = std::move(t.szTestImageFile);
        t = TestResult{};
        t.nKneeType = kneeFromLegacy;
        t.szTestImageFile = std::move(imageFile);
    }
}

void luTest::setKneeType(int code) {
    kneetype = (code == 1 || code == 2) ? code : 3;
    kneetypestr = kneeTypeName(kneetype);
}

void luTest::decode(const RecordSettings& settings) {
    settings_ = settings;
    decode();
}

void luTest::decode() {
    const std::span<const std::uint8_t> b(deviceBlock);
    // The record holds 20 tests whatever the block claims.
    numtests = std::min<int>(b[0], kMaxTests);

    company = readDeviceText(b, kCompanyAt);
    station = readDeviceText(b, kStationAt);
    circuit = readDeviceText(b, kCircuitAt);
    manufacturer = readDeviceText(b, kManufacturerAt);
    model = readDeviceText(b, kModelAt);
    serialnumber = readDeviceText(b, kSerialAt);
    comment = readDeviceText(b, kCommentAt);
    operatorname = readDeviceText(b, kOperatorAt);

    // The date bytes are BCD, so printing them in hexadecimal shows their decimal digits.
    const unsigned month = b[1], day = b[2], year = b[3];
    if (settings_.dateFormat == 1)
        testdatetime = cformat("%02x/%02x/%02x %02x:%02x:%02x", day, month, year, unsigned(b[4]),
                               unsigned(b[5]), unsigned(b[6]));
    else
        testdatetime = cformat("%02x/%02x/%02x %02x:%02x:%02x", month, day, year, unsigned(b[4]),
                               unsigned(b[5]), unsigned(b[6]));

    setKneeType(kneetype);
    for (int i = 0; i < numtests; ++i)
        decodeTestEntry(i);
    for (int i = 0; i < numtests; ++i) {
        if (hasPlan) applyPlanOverlay(i);
        computeKneePoints(tests[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < numtests; ++i)
        computeGraphGrid(tests[static_cast<std::size_t>(i)]);
}

void luTest::decodeTestEntry(int i) {
    const std::span<const std::uint8_t> b(deviceBlock);
    const std::size_t e = entryOffset(i);
    TestResult& t = tests[static_cast<std::size_t>(i)];
    const double divisor = currentDivisor(b[e + kRangeCodeAt]);

    // The device stores its points from the highest down; slot 31 gets the first.
    for (int k = 0; k < kDevicePoints; ++k) {
        const std::size_t at = e + 4 * static_cast<std::size_t>(k);
        const auto slot = static_cast<std::size_t>(kDevicePoints - 1 - k);
        t.dpAmps[slot] = readU16(b, at) / divisor;
        t.dpVolts[slot] = readU16(b, at + 2) / 10.0;
    }
    t.fTestRatioCur = readU16(b, e + kRatioCurAt) / divisor;
    t.fTestRatioVtg = readU16(b, e + kRatioVtgAt) / 10.0;
    t.fTestRatio = readU32(b, e + kRatioAt) / 10000.0;

    // Phase arrives in 0..6553.5 degrees; fold (180, 360] into (-180, 0]. Larger values are
    // the device's "not measured" and stay as they are.
    double phase = readU16(b, e + kPhaseAt) / 10.0;
    if (phase > 180.0 && phase <= 360.0) phase -= 360.0;
    t.fTestPhase = phase;

    t.nNamePlateNum = readU16(b, e + kNpNumAt);
    t.fNamePlateDen = readU16(b, e + kNpDenAt) / 10.0;
    if (i == 0) setKneeType(b[e + kKneeCodeAt]);

    if (hasPlan && i < kMaxPlanTests) {
        const PlanTest& row = plan.rows[static_cast<std::size_t>(i)];
        t.nTapConnection = row.nTapConnection;
        t.fVoltageRange = row.fVoltageRange;
        t.fCurrentRange = row.fCurrentRange;
    } else if (!hasPlan && namedTaps[static_cast<std::size_t>(i)] != 0) {
        t.nTapConnection = namedTaps[static_cast<std::size_t>(i)];
    }
}

void luTest::applyPlanOverlay(int i) {
    // A plan holds 10 rows; tests beyond them have nothing to take from it.
    if (i >= kMaxPlanTests) return;
    const PlanTest& row = plan.rows[static_cast<std::size_t>(i)];
    TestResult& t = tests[static_cast<std::size_t>(i)];
    t.nTapConnection = row.nTapConnection + 1;
    // The note's first 20 characters come from the plan; a longer note keeps its tail.
    std::string note = row.szTestNote.substr(0, 20);
    note.resize(20, ' ');
    if (t.szTestNote.size() > 20) note += t.szTestNote.substr(20);
    t.szTestNote = limitText(note, kNoteChars);
    t.nNamePlateNum = truncToInt(row.nNamePlateNum);
    t.fNamePlateDen = row.fNamePlateDen;
}

void luTest::writeBack() {
    const std::span<std::uint8_t> b(deviceBlock);
    writeDeviceText(b, kCompanyAt, company);
    writeDeviceText(b, kStationAt, station);
    writeDeviceText(b, kCircuitAt, circuit);
    writeDeviceText(b, kManufacturerAt, manufacturer);
    writeDeviceText(b, kModelAt, model);
    writeDeviceText(b, kSerialAt, serialnumber);
    writeDeviceText(b, kCommentAt, comment);
    writeDeviceText(b, kOperatorAt, operatorname);
    const int count = std::clamp(numtests, 0, kMaxTests);
    for (int i = 0; i < count; ++i) {
        const TestResult& t = tests[static_cast<std::size_t>(i)];
        const std::size_t e = entryOffset(i);
        writeU16(b, e + kNpNumAt, static_cast<std::uint16_t>(t.nNamePlateNum & 0xFFFF));
        writeU16(b, e + kNpDenAt, truncScaledToU16(t.fNamePlateDen, 10));
    }
}

void luTest::overrideDataPoint(int test, int pointNumber, double amps, double volts) {
    if (pointNumber == 0) pointNumber = 1;
    if (test < 0 || test >= kMaxTests || pointNumber < 1 || pointNumber > kDevicePoints) return;
    const std::span<std::uint8_t> b(deviceBlock);
    const std::size_t e = entryOffset(test);
    const std::size_t at = e + 4 * static_cast<std::size_t>(kDevicePoints - pointNumber);
    writeU16(b, at, truncScaledToU16(amps, currentDivisor(b[e + kRangeCodeAt])));
    writeU16(b, at + 2, truncScaledToU16(volts, 10));
    // The knee methods only fill knees that are still 0, so the old knees of this curve
    // would survive the decode; clear them so the knees follow the edited point.
    TestResult& t = tests[static_cast<std::size_t>(test)];
    t.fKneeVtg10 = t.fKneeCur10 = t.fKneeVtg30 = t.fKneeCur30 = t.fKneeVtg45 = t.fKneeCur45 = 0;
    decode();
}

int luTest::tapOrderEntry(int n) const {
    return lumo::tapOrderEntry(taporder, n);
}

std::string luTest::nameplateText(int numerator, double denominator) {
    if (numerator == 0) return "N/A";
    return cformat("%d/%.1lf", numerator, denominator);
}

} // namespace lumo
