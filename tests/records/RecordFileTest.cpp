/*
 * Checks the binary record file from both sides: fileBytes and save write it, loadFromBytes and
 * load read it. A file holds a header, the 8192-byte device block and the graph points at fixed
 * offsets, then fields whose positions depend on the lengths before them. Several tests start from
 * the bytes of sampleRecord and then cut or patch them, so a change to that record or to the
 * layout moves their offsets too. Reading also takes a RecordSettings, which supplies the
 * frequency, the date order and a tap order for files without one.
 */
#include "core/AtomicFile.h"
#include "records/ByteReader.h"
#include "records/luTest.h"
#include "tests/support/BlockBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace lumo {
namespace {

using test::BlockBuilder;

// A decoded two-test record with notes, burden text and an embedded plan.
luTest sampleRecord() {
    // The block and the plan are filled before decode, because decode takes the company and the
    // points from the block and the test types from the plan rows. The notes, tap order, burden
    // text and extra graph point are set afterwards, directly on the decoded record.
    luTest r;
    BlockBuilder(r)
        .tests(2)
        .date(0x01, 0x02, 0x03, 0x04, 0x05, 0x06)
        .text(8, "Company")
        .point(0, 0, 2000, 300)
        .point(0, 1, 200, 200)
        .point(0, 2, 100, 100)
        .u16(1, 142, 400);
    r.hasPlan = 1;
    r.plan.nTests = 2;
    r.plan.rows[0].uTestType = 5;
    r.plan.rows[1].uTestType = 7;
    r.plan.rows[1].szTestNote = "SECOND";
    r.decode();
    r.testnote = "Pad\r\nline two";
    r.taporder = "X1-X3,X1-X2";
    r.tests[0].szBurdenTable = "#01 VA/COS\r\n";
    r.tests[1].szTestNote = "Note two";
    // Test 5 lies beyond the two tests in use; it shows that the graph points of unused tests are
    // stored as well.
    r.tests[5].graphPoints[20] = {1, 2, 3};
    return r;
}

// Views the string's bytes without copying them, so the string must outlive the call.
std::uint32_t u32At(const std::string& s, std::size_t at) {
    return readU32(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), at);
}

TEST(RecordFile, Version7LayoutAsWritten) {
    luTest r = sampleRecord();
    r.deviceversion = 2;
    r.frequency = 1;
    const std::string b = r.fileBytes();
    EXPECT_EQ(u32At(b, 0), 0x0BADF00Fu);
    EXPECT_EQ(u32At(b, 4), 7u);
    EXPECT_EQ(u32At(b, 8), 2u);
    EXPECT_EQ(b.substr(12, 8192),
              std::string(reinterpret_cast<const char*>(r.deviceBlock.data()), 8192));
    // Graph points of all 20 tests, then the note pad at 18284.
    double aux = 0;
    // Each graph point is three doubles, 24 bytes, and each test has 21 of them. Point 20 of test
    // 5 is number 5 x 21 + 20 = 125, and 16 skips its first two doubles to reach gpAux. The points
    // end at 8204 + 20 x 21 x 24 = 18284. memcpy is used because the offset need not be aligned
    // for a double.
    std::memcpy(&aux, b.data() + 8204 + (5 * 21 + 20) * 24 + 16, 8);
    EXPECT_EQ(aux, 3.0);
    EXPECT_EQ(u32At(b, 18284), 13u);
    EXPECT_EQ(b.substr(18288, 13), "Pad\r\nline two");
    // From here each position depends on the fields before it, so at moves forward by a 4-byte
    // length plus the text.
    std::size_t at = 18288 + 13;
    EXPECT_EQ(u32At(b, at), 1u); // frequency
    EXPECT_EQ(u32At(b, at + 4), 11u);
    EXPECT_EQ(b.substr(at + 8, 11), "X1-X3,X1-X2");
    at += 8 + 11;
    EXPECT_EQ(u32At(b, at), 12u); // test 0's burden text
    // Skips test 0's length and its 12 characters, then 19 lengths of zero: all 20 tests have a
    // burden field, even when it is empty.
    at += 4 + 12 + 19 * 4;
    EXPECT_EQ(u32At(b, at), 1024u); // plan of model type 2
    at += 4 + 1024;
    // Notes are written for the tests in use only, two here, each closed by a carriage return. The
    // comparison runs to the end of the string, so nothing may follow them.
    const std::string expectedNotes = r.tests[0].szTestNote + "\r" + "Note two" + "\r";
    EXPECT_EQ(u32At(b, at), expectedNotes.size());
    EXPECT_EQ(b.substr(at + 4), expectedNotes);
}

TEST(RecordFile, SaveAndLoadGiveTheSameRecordWithTheFrequencySetting) {
    test::TempDir dir;
    luTest r = sampleRecord();
    r.frequency = 0;
    ASSERT_TRUE(r.save(dir.file("a.tst-lumo")));
    EXPECT_EQ(r.filename, "a.tst-lumo");
    // The opposite of the frequency saved in the file, so the two sources can be told apart after
    // loading.
    RecordSettings fifty;
    fifty.frequency = 1;
    luTest back;
    ASSERT_TRUE(back.load(dir.file("a.tst-lumo"), fifty));
    EXPECT_EQ(back.deviceBlock, r.deviceBlock);
    for (int i = 0; i < kMaxTests; ++i) {
        for (int k = 0; k < kGraphPointCount; ++k) {
            EXPECT_EQ(back.tests[i].graphPoints[k].gpAmps, r.tests[i].graphPoints[k].gpAmps);
            EXPECT_EQ(back.tests[i].graphPoints[k].gpAux, r.tests[i].graphPoints[k].gpAux);
        }
        EXPECT_EQ(back.tests[i].szBurdenTable, r.tests[i].szBurdenTable);
    }
    EXPECT_EQ(back.testnote, r.testnote);
    EXPECT_EQ(back.taporder, r.taporder);
    EXPECT_EQ(back.tests[1].szTestNote, "Note two");
    EXPECT_EQ(back.company, "Company");
    EXPECT_EQ(back.hasPlan, 1);
    EXPECT_EQ(back.plan.rows[1].szTestNote, "SECOND");
    EXPECT_EQ(back.tests[0].uTestType, 5); // from the plan rows
    EXPECT_EQ(back.tests[1].uTestType, 7);
    EXPECT_EQ(back.tests[0].fKneeVtg45, 15.0);
    EXPECT_EQ(back.frequency, 1); // the setting, not the file
    EXPECT_EQ(back.filePath, dir.file("a.tst-lumo"));
    back.frequency = r.frequency; // the one field that comes from the settings
    const std::string again = back.fileBytes(), first = r.fileBytes();
    // Has to stop the test on unequal sizes: mismatch walks the length of again and would read
    // past the end of a shorter first.
    ASSERT_EQ(again.size(), first.size());
    const auto diff = std::mismatch(again.begin(), again.end(), first.begin());
    // Compares the position of the first difference with the size, so a failure prints the offset
    // to look at instead of two whole files.
    EXPECT_EQ(diff.first - again.begin(), static_cast<std::ptrdiff_t>(again.size()));
}

TEST(RecordFile, Version1FileTakesDefaultsForTheMissingFields) {
    RecordSettings settings;
    settings.tapOrder = "X4-X5";
    luTest src = sampleRecord();
    // The cut uses version 7 offsets, so it comes before the erase below, which moves everything
    // after byte 8 forward by four. What remains ends right after the graph points.
    std::string b = src.fileBytes().substr(0, 8204 + 10080);
    b[4] = 1; // version 1: no device version word either
    b.erase(8, 4);
    luTest r;
    // Preset to another value, so the 1 expected below must come from the load.
    r.deviceversion = 2;
    ASSERT_TRUE(r.loadFromBytes(b, "old.test", settings));
    EXPECT_EQ(r.deviceversion, 1);
    EXPECT_EQ(r.testnote, "");
    EXPECT_EQ(r.taporder, "X4-X5");
    EXPECT_EQ(r.hasPlan, 0);
    EXPECT_EQ(r.tests[0].szBurdenTable, "");
    EXPECT_EQ(r.company, "Company");
    EXPECT_EQ(r.numtests, 2);
}

TEST(RecordFile, NotesSplitAtCarriageReturnsAndTheOldMagicIsRead) {
    luTest src;
    BlockBuilder(src).tests(3);
    src.decode();
    std::string b = src.fileBytes();
    const std::size_t notesAt = b.size() - 4 - 3; // three empty notes and their CRs
    b.resize(notesAt);
    // Puts back a length and a text in which the second note is empty: two returns in a row must
    // give an empty note and not be skipped, or "C" would land in tests[1].
    appendString(b, "A\r\rC\r");
    b[0] = 0x0E; // 0x0BADF00E
    luTest r;
    ASSERT_TRUE(r.loadFromBytes(b, "n.test", RecordSettings{}));
    EXPECT_EQ(r.tests[0].szTestNote, "A");
    EXPECT_EQ(r.tests[1].szTestNote, "");
    EXPECT_EQ(r.tests[2].szTestNote, "C");
}

TEST(RecordFile, DamagedFilesFailAndLeaveTheRecordReset) {
    const std::string good = sampleRecord().fileBytes();
    const std::size_t noteLenAt = 18284;
    // Returns a changed copy, so the cases stay independent and good remains intact.
    auto withU32 = [&](std::size_t at, std::uint32_t v) {
        std::string b = good;
        std::span<std::uint8_t> s(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
        writeU32(s, at, v);
        return b;
    };
    // Locate the plan length: it precedes the 1024-byte image and the notes field.
    const std::size_t notesField = 4 + sampleRecord().tests[0].szTestNote.size() + 1 + 8 + 1;
    const std::size_t planAt = good.size() - notesField - 1024 - 4;
    ASSERT_EQ(u32At(good, planAt), 1024u);
    // Lengths are signed: 0xFFFFFFF0 reads as -16. 0x7FFFFFF0 is positive, but adding the offset
    // 18288 would overflow a 32-bit int, so a length has to be compared with the bytes left. A
    // plan length of 5000 exceeds the 1024-byte image it would fill.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"unknown magic", std::string(9000, 'x')},
        {"cut inside the block", good.substr(0, 5000)},
        {"cut inside the graph points", good.substr(0, 9000)},
        {"negative note length", withU32(noteLenAt, 0xFFFFFFF0u)},
        {"note longer than the file", withU32(noteLenAt, 0x7FFFFFF0u)},
        {"cut inside a field", good.substr(0, noteLenAt + 2)},
        {"plan image above 1024 bytes", withU32(planAt, 5000)},
        {"negative plan length", withU32(planAt, 0xFFFFFFFFu)},
    };
    for (const auto& c : cases) {
        luTest r;
        EXPECT_FALSE(r.loadFromBytes(c.bytes, "bad.test", RecordSettings{})) << c.name;
        // These are the values of a fresh record. In the later cases the block is intact and names
        // a company, so a failure must also discard what was read before the damage.
        EXPECT_EQ(r.numtests, 1) << c.name;
        EXPECT_EQ(r.company, "") << c.name;
        EXPECT_EQ(r.hasPlan, 0) << c.name;
        EXPECT_EQ(r.deviceBlock, luTest().deviceBlock) << c.name;
    }
}

TEST(RecordFile, AFileEndingBetweenFieldsKeepsWhatItHas) {
    const std::string good = sampleRecord().fileBytes();
    luTest r;
    // The cut at 18284 falls exactly between two fields and counts as a short but valid file; two
    // bytes more would leave half a length word and be refused.
    ASSERT_TRUE(r.loadFromBytes(good.substr(0, 8204 + 10080), "short.test", RecordSettings{}));
    EXPECT_EQ(r.company, "Company");
    EXPECT_EQ(r.testnote, "");
    EXPECT_EQ(r.hasPlan, 0);
}

TEST(RecordFile, DeviceImageFilesReadTheBlockAndTheirSections) {
    RecordSettings fifty;
    fifty.frequency = 1;
    luTest src = sampleRecord();
    // The header is 4 + 252 = 256 bytes, so the block ends at 256 + 8192 = 8448 and the text
    // sections follow it.
    std::string b = "LUMO" + std::string(252, '\0');
    b.append(reinterpret_cast<const char*>(src.deviceBlock.data()), 8192);
    b += "GRAPH\r\n";
    // One line for each of a test's 21 graph points. The 0.5 is not what the recomputed grid
    // starts with, so the checks below can tell the two apart.
    for (int k = 0; k < 21; ++k)
        b += "Amps, 0.5 Volts, 10.0 20.0\r\n";
    b += "BURDEN TABLE\r\nrow one\r\nDONE\r\n";
    luTest r;
    ASSERT_TRUE(r.loadFromBytes(b, "image.tst-lumo", fifty));
    EXPECT_EQ(r.isDeviceImageFile, 1);
    EXPECT_EQ(r.deviceversion, 2);
    EXPECT_EQ(r.company, "Company");
    EXPECT_EQ(r.frequency, 1);
    // The heading and the closing DONE line are not part of the text, but the row keeps its line
    // end.
    EXPECT_EQ(r.tests[0].szBurdenTable, "row one\r\n");
    EXPECT_EQ(r.tests[0].graphPoints[20].gpAux, 20.0);        // beyond the recomputed grid
    EXPECT_DOUBLE_EQ(r.tests[0].graphPoints[0].gpAmps, 0.01); // grid over the device's points
    luTest shortImage;
    // 8000 bytes end inside the block, so the image is refused.
    EXPECT_FALSE(shortImage.loadFromBytes(b.substr(0, 8000), "image.tst-lumo", RecordSettings{}));
}

// Two threads loading at once, each with its own settings, each get their own record: the
// date order, the frequency and the tap order of a file that stores none.
TEST(RecordFile, TwoThreadsLoadingAtOnceEachKeepTheirOwnSettings) {
    std::string b = sampleRecord().fileBytes().substr(0, 8204 + 10080);
    b[4] = 1; // version 1: no tap order in the file
    b.erase(8, 4);
    RecordSettings us;
    us.tapOrder = "X1-X2,X1-X3";
    RecordSettings eu;
    eu.dateFormat = 1;
    eu.frequency = 1;
    eu.tapOrder = "X4-X5";
    constexpr int kLoads = 200;
    // Both threads wait here until the other has arrived, so their loads overlap instead of
    // running one after the other.
    std::latch start(2);
    auto run = [&](const RecordSettings& settings, std::vector<std::string>& seen) {
        start.arrive_and_wait();
        for (int i = 0; i < kLoads; ++i) {
            luTest r;
            const bool ok = r.loadFromBytes(b, "old.test", settings);
            // A failed load leaves its own text in the list, so it shows up as a difference once
            // the threads have ended.
            seen.push_back(ok ? r.testdatetime + "|" + std::to_string(r.frequency) + "|" +
                                    r.taporder
                              : "not read");
        }
    };
    std::vector<std::string> first, second;
    // std::thread copies its arguments, so ref and cref are needed for the results to reach these
    // vectors. Each thread writes to its own vector, and both are joined before the vectors are
    // read.
    std::thread a(run, std::cref(us), std::ref(first));
    std::thread e(run, std::cref(eu), std::ref(second));
    a.join();
    e.join();
    EXPECT_EQ(first, std::vector<std::string>(kLoads, "01/02/03 04:05:06|0|X1-X2,X1-X3"));
    // dateFormat 1 puts the day first, so the same stored date reads 02/01/03 here and 01/02/03 in
    // the other thread. A setting shared between loads would mix the two lists.
    EXPECT_EQ(second, std::vector<std::string>(kLoads, "02/01/03 04:05:06|1|X4-X5"));
}

TEST(RecordFile, AFailedSaveKeepsTheOldFile) {
    test::TempDir dir;
    luTest r = sampleRecord();
    ASSERT_TRUE(r.save(dir.file("keep.test")));
    const auto before = readWholeFile(dir.file("keep.test"));
    // A folder under the target name and a missing parent folder make the save fail in two
    // different ways.
    std::filesystem::create_directory(dir.file("blocked.test"));
    EXPECT_FALSE(r.save(dir.file("blocked.test")));
    EXPECT_FALSE(r.save(dir.file("missing/keep.test")));
    EXPECT_EQ(readWholeFile(dir.file("keep.test")), before);
    luTest loaded;
    EXPECT_TRUE(loaded.load(dir.file("keep.test"), RecordSettings{}));
    EXPECT_FALSE(loaded.load(dir.file("nothing.test"), RecordSettings{}));
}

} // namespace
} // namespace lumo
