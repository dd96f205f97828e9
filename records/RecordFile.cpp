// Record files: the binary format (version 7 written, every older version read) and the
// device-image file. Legacy text lives in LegacyTextFile.cpp.

#include "core/AtomicFile.h"
#include "core/PathJoin.h"
#include "records/ByteReader.h"
#include "records/RecordSettings.h"
#include "records/TapNames.h"
#include "records/luTest.h"

#include <algorithm>

namespace lumo {
namespace {

constexpr std::uint32_t kRecordMagic = 0x0BADF00F;
constexpr std::uint32_t kRecordMagicAlt = 0x0BADF00E;
constexpr std::uint32_t kRecordVersion = 7;
constexpr std::size_t kImageFileBlockAt = 256;
constexpr std::size_t kImageFileTextAt = kImageFileBlockAt + kDeviceBlockSize;

enum class Read { Ok, End, Bad };

// A length-prefixed string. A clean end of file before the field is End (the field keeps its
// reset value); a negative length or one that runs past the end of the file is a damaged file.
Read readString(ByteReader& r, std::string& out) {
    if (r.atEnd()) return Read::End;
    std::int32_t n = 0;
    if (!r.i32(n) || n < 0 || static_cast<std::size_t>(n) > r.remaining()) return Read::Bad;
    out.assign(r.take(static_cast<std::size_t>(n)));
    return Read::Ok;
}

Read readInt(ByteReader& r, std::int32_t& out) {
    if (r.atEnd()) return Read::End;
    return r.i32(out) ? Read::Ok : Read::Bad;
}

} // namespace

void luTest::readNamedTaps(std::string_view text) {
    // A name that is not a tap's leaves its test without one.
    std::size_t pos = 0;
    for (int i = 0; i < kMaxTests && pos < text.size(); ++i) {
        const std::size_t cr = std::min(text.find('\r', pos), text.size());
        const std::string_view name = text.substr(pos, cr - pos);
        const int code = tapCode(name);
        namedTaps[static_cast<std::size_t>(i)] = !name.empty() && tapName(code) == name ? code : 0;
        pos = cr + 1;
    }
}

bool luTest::save(const std::string& path) {
    // A legacy text record keeps the name it was read under.
    if (!isLegacyText) filename = limitText(fileNamePart(path), kFileNameChars);
    if (!writeFileAtomic(path, fileBytes())) return false;
    // The record now lives at path: its exports go beside it. (A record made in memory, as a
    // download's, has no path of its own before its first save.)
    filePath = path;
    return true;
}

std::string luTest::fileBytes() {
    return isLegacyText ? legacyBytes() : binaryBytes();
}

std::string luTest::binaryBytes() {
    std::string out;
    out.reserve(kDeviceBlockSize + 10080 + 4096);
    appendU32(out, kRecordMagic);
    appendU32(out, kRecordVersion);
    appendU32(out, static_cast<std::uint32_t>(deviceversion));
    out.append(reinterpret_cast<const char*>(deviceBlock.data()), deviceBlock.size());
    for (const TestResult& t : tests)
        for (const GraphPoint& g : t.graphPoints) {
            appendF64(out, g.gpAmps);
            appendF64(out, g.gpVolts);
            appendF64(out, g.gpAux);
        }
    appendString(out, testnote);
    appendU32(out, static_cast<std::uint32_t>(frequency));
    appendString(out, taporder);
    for (const TestResult& t : tests)
        appendString(out, t.szBurdenTable);
    if (hasPlan) {
        plan.encode(plan.image);
        const std::size_t size = plan.imageSize();
        appendU32(out, static_cast<std::uint32_t>(size));
        out.append(reinterpret_cast<const char*>(plan.image.data()), size);
    } else {
        appendU32(out, 0);
    }
    std::string notes;
    for (int i = 0; i < std::clamp(numtests, 0, kMaxTests); ++i) {
        notes += tests[static_cast<std::size_t>(i)].szTestNote;
        notes += '\r';
    }
    appendString(out, notes);
    // Taps named for the tests of a record without a plan follow, one name a test ended by
    // "\r" like the notes. A record without them ends after the notes as it always did, and
    // a reader that stops there reads the rest of the file the same way.
    const int count = std::clamp(numtests, 0, kMaxTests);
    if (std::any_of(namedTaps.begin(), namedTaps.begin() + count, [](int c) { return c != 0; })) {
        std::string taps;
        for (int i = 0; i < count; ++i) {
            const int code = namedTaps[static_cast<std::size_t>(i)];
            if (code >= 1 && code <= kTapCount) taps += tapName(code);
            taps += '\r';
        }
        appendString(out, taps);
    }
    return out;
}

bool luTest::load(const std::string& path, const RecordSettings& settings) {
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        *this = luTest(settings);
        return false;
    }
    return loadFromBytes(*bytes, path, settings);
}

bool luTest::loadFromBytes(std::string_view bytes, const std::string& path,
                           const RecordSettings& settings) {
    // Every open starts from a new record, not from a reset: a reset keeps the legacy text,
    // the note pad, the device version, the plan and the image names, and one record object
    // opens file after file (the document's, an export's, the Open Test list's).
    *this = luTest(settings);
    filePath = path;
    filename = limitText(fileNamePart(path), kFileNameChars);
    bool ok = false;
    ByteReader head(bytes);
    std::uint32_t magic = 0;
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "LUMO") {
        isDeviceImageFile = 1;
        ok = loadDeviceImage(bytes);
    } else if (head.u32(magic) && (magic == kRecordMagic || magic == kRecordMagicAlt)) {
        ok = loadBinary(bytes);
    } else {
        // Legacy text announces itself on its first line (a read of at most 1023 characters).
        const std::string_view first =
            bytes.substr(0, std::min(bytes.find('\n'), std::size_t{1023}));
        if (first.find("TEST NUMBER:") != std::string_view::npos) {
            isLegacyText = 1;
            loadLegacyText(bytes);
            ok = true;
        }
    }
    if (!ok) {
        // A file we cannot read leaves the record as a new one, never half filled.
        *this = luTest(settings);
        return false;
    }
    if (!isLegacyText) frequency = settings.frequency;
    return true;
}

bool luTest::loadDeviceImage(std::string_view bytes) {
    // The block must be there whole; the text after it may be empty.
    if (bytes.size() < kImageFileTextAt) return false;
    deviceversion = 2;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kImageFileBlockAt,
                kDeviceBlockSize, deviceBlock.begin());
    parseDeviceText(bytes.substr(kImageFileTextAt), true, settings_);
    decode();
    return true;
}

bool luTest::loadBinary(std::string_view bytes) {
    ByteReader r(bytes);
    std::uint32_t magic = 0, version = 0;
    if (!r.u32(magic) || !r.u32(version)) return false;
    std::int32_t devVersion = 1;
    if (version >= 4 && !r.i32(devVersion)) return false;
    std::array<std::uint8_t, kDeviceBlockSize> block{};
    if (!r.bytes(block.data(), block.size())) return false;
    std::array<TestResult, kMaxTests> graphs{};
    for (TestResult& t : graphs)
        for (GraphPoint& g : t.graphPoints)
            if (!r.f64(g.gpAmps) || !r.f64(g.gpVolts) || !r.f64(g.gpAux)) return false;

    // The block and the graph points are whole: this is a record. Later fields may be absent
    // (an older version, or a file that ends early), which leaves them at their reset values;
    // a field cut in the middle marks a damaged file.
    deviceversion = devVersion;
    deviceBlock = block;
    for (int i = 0; i < kMaxTests; ++i)
        tests[static_cast<std::size_t>(i)].graphPoints =
            graphs[static_cast<std::size_t>(i)].graphPoints;
    testnote.clear();

    std::string notes;
    Read st = Read::Ok;
    auto step = [&](Read result) {
        if (st == Read::Ok) st = result;
        return st == Read::Ok;
    };
    if (version >= 2) {
        std::int32_t freq = 0;
        if (step(readString(r, testnote)) && step(readInt(r, freq))) frequency = freq;
    }
    if (version >= 5 && st == Read::Ok) {
        std::string order;
        if (step(readString(r, order))) taporder = order;
    }
    if (version >= 3)
        for (TestResult& t : tests)
            if (!step(readString(r, t.szBurdenTable))) break;
    if (version >= 6 && st == Read::Ok) {
        std::int32_t planLength = 0;
        if (step(readInt(r, planLength)) && planLength != 0) {
            // The embedded plan holds at most 1024 bytes; a longer image is a damaged file.
            if (planLength < 0 || planLength > static_cast<std::int32_t>(kPlanImageMax) ||
                static_cast<std::size_t>(planLength) > r.remaining()) {
                st = Read::Bad;
            } else {
                hasPlan = 1;
                plan.image.fill(0);
                r.bytes(plan.image.data(), static_cast<std::size_t>(planLength));
                // The image length tells the layout: a type whose image has another length
                // becomes the first model whose image has this one (1024 bytes: the large
                // model's 64-byte rows; 512: the small models' 32-byte rows).
                if (plan.imageSize() != static_cast<std::size_t>(planLength))
                    for (const DeviceModel& m : kDeviceModels)
                        if (m.planImageSize == static_cast<std::size_t>(planLength)) {
                            plan.nPlanType = m.type;
                            break;
                        }
                plan.decode(plan.image);
            }
        }
    }
    if (version >= 7 && st == Read::Ok) step(readString(r, notes));
    std::string taps;
    if (version >= 7 && st == Read::Ok) step(readString(r, taps));
    if (st == Read::Bad) return false;
    readNamedTaps(taps);

    decode();
    if (hasPlan)
        for (int i = 0; i < std::min(numtests, kMaxPlanTests); ++i)
            tests[static_cast<std::size_t>(i)].uTestType =
                plan.rows[static_cast<std::size_t>(i)].uTestType;
    if (!notes.empty()) {
        std::size_t pos = 0;
        for (int i = 0; i < numtests; ++i) {
            const std::size_t cr = notes.find('\r', pos);
            std::string_view note;
            if (cr == std::string::npos) {
                note = std::string_view(notes).substr(std::min(pos, notes.size()));
                pos = notes.size();
            } else {
                note = std::string_view(notes).substr(pos, cr - pos);
                pos = cr + 1;
            }
            tests[static_cast<std::size_t>(i)].szTestNote = limitText(note, kNoteChars);
        }
    }
    return true;
}

} // namespace lumo
