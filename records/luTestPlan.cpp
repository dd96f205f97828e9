/*
 * Converts a plan between its fields and a byte image with fixed offsets, and wraps that image in
 * a short file header. encode and decode mirror each other offset by offset, and both take the row
 * size and the optional bytes 122 and 123 from the model entry of nPlanType, so the type has to be
 * right before either runs. Saving encodes into the member image and then writes the part the
 * model uses. Loading checks the header and the length first, then sets the type, the image and
 * the fields, in that order.
 */
#include "records/luTestPlan.h"

#include "core/AtomicFile.h"
#include "records/ByteIO.h"

#include <algorithm>
#include <cstring>

namespace lumo {
namespace {

// Row r starts at 128 + r * row size. The header fields end at byte 123, and encode leaves bytes
// 124 to 127 zero.
constexpr std::size_t kRowBase = 128;

std::size_t rowSize(int planType) {
    return modelOfTypeOrFirst(planType).planRowSize;
}

// The burden figures travel only when the calculation is asked for and the plan measures
// what it needs: the winding resistance (2) and the excitation curve (4).
bool carriesBurden(const PlanTest& row) {
    // With the flag set, a uTestType of 7 (1 + 2 + 4) passes, while 5 (1 + 4) does not, as bit 2
    // is missing.
    return row.bDoBurdenTest != 0 && (row.uTestType & 2) != 0 && (row.uTestType & 4) != 0;
}

} // namespace

void luTestPlan::encode(std::span<std::uint8_t> out) const {
    const std::size_t size = imageSize();
    // Unused rows and fields skipped below must read as zero, not as leftovers of an earlier
    // encode. Bytes of out past the model's size are not touched.
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size), std::uint8_t{0});
    const int count = std::clamp(nTests, 0, kMaxPlanTests);
    out[0] = static_cast<std::uint8_t>(count);
    writeDeviceText(out, 1, company);
    writeDeviceText(out, 21, station);
    writeDeviceText(out, 41, circuit);
    writeDeviceText(out, 61, manufacturer);
    writeDeviceText(out, 81, model);
    writeDeviceText(out, 101, comment);
    out[121] = static_cast<std::uint8_t>(nKneeType);
    if (modelOfTypeOrFirst(nPlanType).planBytes122And123) {
        out[122] = static_cast<std::uint8_t>(nPlanByte122);
        out[123] = static_cast<std::uint8_t>(nPlanByte123);
    }
    const std::size_t rs = rowSize(nPlanType);
    for (int r = 0; r < count; ++r) {
        const PlanTest& row = rows[static_cast<std::size_t>(r)];
        const std::size_t at = kRowBase + static_cast<std::size_t>(r) * rs;
        writeU16(out, at + 0, truncToU16(row.nNamePlateNum));
        writeU16(out, at + 2, truncScaledToU16(row.fNamePlateDen, 10));
        out[at + 4] = static_cast<std::uint8_t>(row.nTapConnection);
        out[at + 5] = static_cast<std::uint8_t>(row.uTestType);
        // Stored in steps of 10 V: 500 becomes 50, and decode multiplies it back.
        out[at + 6] = truncToU8(row.fVoltageRange / 10);
        out[at + 7] = truncScaledToU8(row.fCurrentRange, 10);
        writeDeviceText(out, at + 8, row.szTestNote);
        // A row without burden figures keeps zeros in bytes 28 to 31, from which decode concludes
        // that no calculation was requested.
        if (carriesBurden(row)) {
            writeU16(out, at + 28, truncScaledToU16(row.fBurdenVA, 100));
            out[at + 30] = truncScaledToU8(row.fCosPhi, 100);
            out[at + 31] = truncScaledToU8(row.fSecCurrent, 10);
        }
    }
}

void luTestPlan::decode(std::span<const std::uint8_t> in) {
    // The plan holds 10 rows; a larger count from the device is limited to them.
    nTests = std::min<int>(in[0], kMaxPlanTests);
    company = readDeviceText(in, 1);
    station = readDeviceText(in, 21);
    circuit = readDeviceText(in, 41);
    manufacturer = readDeviceText(in, 61);
    model = readDeviceText(in, 81);
    comment = readDeviceText(in, 101);
    nKneeType = in[121];
    // On a model without these bytes both members keep the values they had.
    if (modelOfTypeOrFirst(nPlanType).planBytes122And123) {
        nPlanByte122 = in[122];
        nPlanByte123 = in[123];
    }
    const std::size_t rs = rowSize(nPlanType);
    for (int r = 0; r < nTests; ++r) {
        PlanTest& row = rows[static_cast<std::size_t>(r)];
        const std::size_t at = kRowBase + static_cast<std::size_t>(r) * rs;
        row.nNamePlateNum = readU16(in, at + 0);
        row.fNamePlateDen = readU16(in, at + 2) / 10.0;
        row.nTapConnection = in[at + 4];
        row.uTestType = in[at + 5];
        row.fVoltageRange = in[at + 6] * 10.0;
        row.fCurrentRange = in[at + 7] / 10.0;
        row.szTestNote = readDeviceText(in, at + 8);
        row.fBurdenVA = readU16(in, at + 28) / 100.0;
        row.fCosPhi = in[at + 30] / 100.0;
        row.fSecCurrent = in[at + 31] / 10.0;
        // The image has no byte for this flag, so one non-zero figure sets it. A request whose
        // three figures are all zero comes back as 0.
        row.bDoBurdenTest =
            (row.fBurdenVA != 0 || row.fCosPhi != 0 || row.fSecCurrent != 0) ? 1 : 0;
    }
}

// The caller must pass at least imageSize() bytes, since the append takes that many unchecked.
std::string luTestPlan::fileBytes(std::span<const std::uint8_t> img) const {
    std::string out(12, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    std::span<std::uint8_t> head(p, 12);
    writeU32(head, 0, kPlanFileMagic);
    writeU32(head, 4, 2);
    writeU32(head, 8, static_cast<std::uint32_t>(nPlanType));
    out.append(reinterpret_cast<const char*>(img.data()), imageSize());
    return out;
}

bool luTestPlan::loadFromBytes(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::span<const std::uint8_t> b(p, bytes.size());
    if (b.size() < 8 || readU32(b, 0) != kPlanFileMagic) return false;
    const std::uint32_t version = readU32(b, 4);
    std::size_t at = 8;
    // Without version 2 there is no type field: the image starts at byte 8 and is read as
    // kModelM400.
    int type = kModelM400;
    if (version == 2) {
        if (b.size() < 12) return false;
        type = static_cast<int>(readU32(b, 8));
        at = 12;
    }
    const std::size_t size = imageSizeFor(type);
    // A file that ends inside its image is refused rather than read half; the plan stays.
    if (b.size() < at + size) return false;
    // decode takes its row size from nPlanType, so the type is set first. The whole buffer is
    // cleared so that a 512-byte image leaves no tail of a former 1024-byte one.
    nPlanType = type;
    std::fill(image.begin(), image.end(), std::uint8_t{0});
    std::memcpy(image.data(), b.data() + at, size);
    decode(image);
    return true;
}

bool luTestPlan::save(const std::string& path) {
    encode(image);
    return saveImage(path, image);
}

bool luTestPlan::saveImage(const std::string& path, std::span<const std::uint8_t> img) const {
    if (img.size() < imageSize()) return false;
    return writeFileAtomic(path, fileBytes(img));
}

bool luTestPlan::load(const std::string& path) {
    const auto bytes = readWholeFile(path, 1u << 20);
    if (!bytes) return false;
    return loadFromBytes(*bytes);
}

} // namespace lumo
