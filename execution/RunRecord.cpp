#include "execution/RunRecord.h"

#include "core/CFormat.h"
#include "device/HexText.h"
#include "records/ByteIO.h"

#include <algorithm>

namespace lumo {
namespace {

constexpr std::size_t kNamePlateNumAt = 142;
constexpr std::size_t kNamePlateDenAt = 144;
constexpr std::size_t kKneeTypeAt = 146;

} // namespace

std::uint8_t toBcd(int value) {
    const int v = std::clamp(value, 0, 99);
    return static_cast<std::uint8_t>((v / 10) * 16 + v % 10);
}

int runRowCount(const luTestPlan& plan) {
    return std::clamp(plan.nTests, 0, kMaxPlanTests);
}

void writeRunHeader(std::span<std::uint8_t> block, const luTestPlan& plan,
                    const RunDateTime& when) {
    block[0] = static_cast<std::uint8_t>(runRowCount(plan));
    block[1] = toBcd(when.month);
    block[2] = toBcd(when.day);
    block[3] = toBcd(when.year % 100);
    block[4] = toBcd(when.hour);
    block[5] = toBcd(when.minute);
    block[6] = toBcd(when.second);
    const std::string* texts[] = {&plan.company,      &plan.station,     &plan.circuit,
                                  &plan.manufacturer, &plan.model,       &plan.serialnumber,
                                  &plan.comment,      &plan.operatorname};
    std::size_t at = 8;
    for (const std::string* t : texts) {
        writeDeviceText(block, at, *t);
        at += 20;
    }
}

void storeRunEntry(std::span<std::uint8_t> block, int row, std::string_view dataText,
                   const luTestPlan& plan) {
    std::string hex;
    hex.reserve(dataText.size());
    for (char c : dataText)
        if (c != '\r' && c != '\n' && c != ' ') hex.push_back(c);
    const std::vector<std::uint8_t> bytes = hexDecodePairs(hex);
    const std::span<std::uint8_t> entry = block.subspan(
        kTestEntryBase + kTestEntrySize * static_cast<std::size_t>(row), kTestEntrySize);
    // The entry is 152 bytes long; whatever the device sends beyond it has no place in the
    // block and is dropped rather than spilling into the next row's entry.
    std::copy_n(bytes.begin(), std::min(bytes.size(), kTestEntrySize), entry.begin());

    const PlanTest& r = plan.rows[static_cast<std::size_t>(row)];
    writeU16(entry, kNamePlateNumAt, truncToU16(r.nNamePlateNum));
    writeU16(entry, kNamePlateDenAt, truncScaledToU16(r.fNamePlateDen, 10));
    entry[kKneeTypeAt] = truncToU8(plan.nKneeType);
}

std::string stoppedRunNote(int completedRows, int planRows) {
    return cformat("Stopped after %d of %d rows", completedRows, planRows);
}

void finishRunRecord(luTest& record, const luTestPlan& plan, bool aborted, int completedRows) {
    if (aborted) record.deviceBlock[0] = static_cast<std::uint8_t>(completedRows);
    // A record of a run stopped early says so in its note pad, where the report and every
    // export carry it: its missing taps were never measured.
    if (aborted && completedRows < runRowCount(plan))
        record.testnote = stoppedRunNote(completedRows, runRowCount(plan));
    record.numtests = record.deviceBlock[0];

    // The whole plan is copied, not only its image: the image's row size depends on the
    // plan's model type, and a 512-byte image read as a 1024-byte one would give wrong rows.
    record.plan = plan;
    record.hasPlan = 1;
    record.plan.decode(record.plan.image);

    for (int i = 0; i < kMaxPlanTests; ++i)
        record.tests[static_cast<std::size_t>(i)].szTestNote =
            limitText(plan.rows[static_cast<std::size_t>(i)].szTestNote, kNoteChars);
    record.decode();
}

} // namespace lumo
