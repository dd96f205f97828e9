// Record texts are bytes in the device's code page, Windows-1252. Every byte from 0x80 up,
// typed in as UTF-8 through lumo-cli edit, is kept as its byte and comes out of every output
// of the record as its character: the screen (the renderer on a recording canvas), JSON, XML
// and the workbook in UTF-8, the text export as the record's own bytes.

#include "core/AtomicFile.h"
#include "records/luTest.h"
#include "report/CDisplayTest.h"
#include "report/RecordingCanvas.h"
#include "report/ReportSource.h"
#include "tests/export/WorkbookReader.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

// The code page's characters of 0x80..0x9F in UTF-8; from 0xA0 up a byte is the character of
// its own number. The five unassigned bytes stand for the control characters of their numbers.
const std::array<const char*, 32> kHighCharacters = {
    "\xE2\x82\xAC", "\xC2\x81",     "\xE2\x80\x9A", "\xC6\x92",     "\xE2\x80\x9E", "\xE2\x80\xA6",
    "\xE2\x80\xA0", "\xE2\x80\xA1", "\xCB\x86",     "\xE2\x80\xB0", "\xC5\xA0",     "\xE2\x80\xB9",
    "\xC5\x92",     "\xC2\x8D",     "\xC5\xBD",     "\xC2\x8F",     "\xC2\x90",     "\xE2\x80\x98",
    "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\xA2", "\xE2\x80\x93", "\xE2\x80\x94",
    "\xCB\x9C",     "\xE2\x84\xA2", "\xC5\xA1",     "\xE2\x80\xBA", "\xC5\x93",     "\xC2\x9D",
    "\xC5\xBE",     "\xC5\xB8",
};

bool unassigned(int byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

std::string character(int byte) {
    if (byte < 0xA0) return kHighCharacters[static_cast<std::size_t>(byte - 0x80)];
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

// One header text per row: sixteen bytes each, 0x80..0xFF over the eight texts.
struct Field {
    const char* key;     // lumo-cli edit's setting, info --json's and the XML's name
    const char* label;   // the workbook's and the text export's label, the page header's
    std::string bytes;   // as the record keeps it
    std::string utf8;    // every character, as the screen, JSON and the workbook show it
    std::string xmlText; // without the unassigned bytes' control characters
};

std::vector<Field> fields() {
    const std::pair<const char*, const char*> names[] = {
        {"company", "COMPANY"},       {"station", "STATION"},  {"circuit", "CIRCUIT"},
        {"manufacturer", "MFR"},      {"model", "MODEL"},      {"serialnumber", "SN"},
        {"operatorname", "OPERATOR"}, {"comment", "COMMENTS"},
    };
    std::vector<Field> out;
    int byte = 0x80;
    for (const auto& [key, label] : names) {
        Field f{key, label, {}, {}, {}};
        for (int i = 0; i < 16; ++i, ++byte) {
            f.bytes += static_cast<char>(byte);
            f.utf8 += character(byte);
            if (!unassigned(byte)) f.xmlText += character(byte);
        }
        out.push_back(std::move(f));
    }
    return out;
}

TEST(RecordTexts, EveryUpperByteReachesEveryOutputAsItsCharacter) {
    test::TempDir dir;
    const std::string file = dir.file("upper.tst-lumo");
    fs::copy_file(LUMO_SAMPLES_DIR "/three-taps.tst-lumo", file);
    const std::vector<Field> table = fields();
    Args edit = {"edit", file};
    for (const Field& f : table)
        edit.push_back(std::string(f.key) + "=" + f.utf8);
    CliRun r = run(edit);
    ASSERT_EQ(r.code, 0) << r.err;

    luTest record;
    ASSERT_TRUE(record.load(file, RecordSettings{}));
    const std::string luTest::*members[] = {
        &luTest::company, &luTest::station,      &luTest::circuit,      &luTest::manufacturer,
        &luTest::model,   &luTest::serialnumber, &luTest::operatorname, &luTest::comment,
    };

    r = run({"info", file, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json info = nlohmann::json::parse(r.out);

    r = run({"export-text", file, "-o", dir.file("upper.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = *readWholeFile(dir.file("upper.txt"));

    r = run({"export-xml", file, "-o", dir.file("upper.xml")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string xml = *readWholeFile(dir.file("upper.xml"));

    r = run({"export-xlsx", file, "-o", dir.file("upper.xlsx")});
    ASSERT_EQ(r.code, 0) << r.err;
    test::WorkbookReader workbook(dir.file("upper.xlsx"));
    ASSERT_TRUE(workbook.ok()) << workbook.error();

    RecordingCanvas canvas;
    const RecordReport report(record);
    CDisplayTest renderer;
    renderer.PrepareTest(&canvas, record, 0, &report);
    renderer.DrawPage({0, 0, 1400, 1000}, 0);

    for (std::size_t i = 0; i < table.size(); ++i) {
        const Field& f = table[i];
        SCOPED_TRACE(f.key);
        EXPECT_EQ(record.*members[i], f.bytes);
        EXPECT_EQ(info.at(f.key).get<std::string>(), f.utf8);
        EXPECT_NE(text.find(std::string(f.label) + ": " + f.bytes), std::string::npos);
        EXPECT_NE(xml.find("<" + std::string(f.key) + ">" + f.xmlText + "</" + f.key + ">"),
                  std::string::npos);
        int row = 1;
        while (row < 20 && workbook.text(row, 1) != f.label)
            ++row;
        EXPECT_EQ(workbook.text(row, 2), f.utf8);
        EXPECT_EQ(canvas.textsContaining(std::string(f.label) + ": " + f.utf8).size(), 1u);
    }
}

} // namespace
} // namespace lumo::cli
