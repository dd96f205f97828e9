// The workbook layer: cells as text with their number format, pictures at a cell with a
// scale, atomic saves, and the messages for what cannot be done.

#include "core/AtomicFile.h"
#include "export/XLAutomation.h"
#include "export/XLEzAutomation.h"
#include "tests/export/WorkbookReader.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace lumo {
namespace {

using test::WorkbookReader;

// Drives the cell and picture calls of the two workbook classes directly, saves to a temporary
// folder and reads the package back, without any record or report layout. Each test looks at three
// things together: the return value of a call, what the saved file holds, and which messages
// reached the scripted user interface. Some refusals are quiet and others give a message, so the
// message count is part of nearly every expectation. Picture sizes in the file are in EMU, 9525
// for a pixel at 96 dots per inch.
constexpr long long kEmuPerPixel = 9525;

class WorkbookLayer : public ::testing::Test {
  protected:
    // The seed selects the pixel pattern, which test::testPattern can rebuild later for
    // comparison. EXPECT is used because a function that returns a value cannot contain an ASSERT.
    std::string bmp(const std::string& name, int w, int h, int seed = 1) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(writeFileAtomic(path, test::tinyBmp(w, h, seed)));
        return path;
    }
    test::TempDir dir;
    test::ScriptedUserInterface ui;
};

TEST_F(WorkbookLayer, CellsKeepTheirTextAndTheirFormat) {
    CXLEzAutomation xl(ui);
    EXPECT_TRUE(xl.WriteCell(1, 1, "12.500")); // looks like a number, stays text
    // The result says whether a value was written, not whether the cell exists: the cell is still
    // made with its text format, which is why six cells are expected below.
    EXPECT_FALSE(xl.WriteCell(2, 2, ""));      // formatted, no value
    EXPECT_TRUE(xl.WriteCell(3, 11, "120.00\xC2\xB0 Out of Phase"));
    EXPECT_TRUE(xl.WriteCell(4, 1, "A&B <X> \"q\""));
    // XML 1.0 cannot hold the bell character, so a workbook stores it as _x0007_. Text that
    // already looks like such an escape must be escaped itself, or _x0041_ would be read back as
    // the letter A.
    EXPECT_TRUE(xl.WriteCell(5, 1, "tab\tbell\x07 _x0041_"));
    EXPECT_TRUE(xl.WriteCell(6, 1, "M\xC3\xBCller.tst-lumo"));
    ASSERT_TRUE(xl.SaveFile(dir.file("cells.xlsx")));

    WorkbookReader wb(dir.file("cells.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    ASSERT_EQ(wb.cells().size(), 6u);
    const auto* a1 = wb.cell(1, 1);
    ASSERT_NE(a1, nullptr);
    EXPECT_TRUE(a1->isString);
    EXPECT_EQ(a1->value, "12.500");
    EXPECT_EQ(a1->numFormat, "@");
    const auto* b2 = wb.cell(2, 2);
    ASSERT_NE(b2, nullptr);
    EXPECT_FALSE(b2->hasValue);
    EXPECT_EQ(b2->numFormat, "@");
    EXPECT_EQ(wb.text(3, 11), "120.00\xC2\xB0 Out of Phase");
    EXPECT_EQ(wb.text(4, 1), "A&B <X> \"q\"");
    EXPECT_EQ(wb.text(5, 1), "tab\tbell\x07 _x0041_");
    EXPECT_EQ(wb.text(6, 1), "M\xC3\xBCller.tst-lumo");
    EXPECT_TRUE(ui.messages.empty());
}

// Uses the lower class directly, which adds no text format of its own. Rows and columns count from
// 1, so a zero in either is refused without a message, and only the one real write may leave a
// cell in the file.
TEST_F(WorkbookLayer, QuietCellWritesThatDoNothing) {
    CXLAutomation xl(ui);
    EXPECT_FALSE(xl.PutCellText(1, 1, "")); // no value, no format: no cell at all
    EXPECT_FALSE(xl.PutCellText(0, 1, "x"));
    EXPECT_FALSE(xl.PutCellText(1, 0, "x"));
    EXPECT_FALSE(xl.PutCellFormat(0, 0, "@"));
    EXPECT_TRUE(xl.PutCellText(2, 1, "plain")); // no format given: the default
    ASSERT_TRUE(xl.SaveWorkbook(dir.file("quiet.xlsx")));
    WorkbookReader wb(dir.file("quiet.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    ASSERT_EQ(wb.cells().size(), 1u);
    EXPECT_EQ(wb.cell(2, 1)->numFormat, "General");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WorkbookLayer, TooLongATextIsRefusedWithAMessageAndTheRestGoesOn) {
    CXLEzAutomation xl(ui);
    // A text of exactly the limit is accepted, and one character more is refused.
    EXPECT_TRUE(xl.WriteCell(1, 1, std::string(CXLAutomation::kMaxCellChars, 'x')));
    EXPECT_FALSE(xl.WriteCell(2, 3, std::string(CXLAutomation::kMaxCellChars + 1, 'x')));
    EXPECT_TRUE(xl.WriteCell(3, 1, "next"));
    ASSERT_TRUE(xl.SaveFile(dir.file("long.xlsx")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Failed");
    EXPECT_EQ(ui.messages[0].text,
              "Cannot write cell C2: the text is longer than 32767 characters.");
    WorkbookReader wb(dir.file("long.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.text(1, 1).size(), CXLAutomation::kMaxCellChars);
    // The refused cell is in the file with its format but has no value; the text is not cut to
    // fit.
    EXPECT_FALSE(wb.cell(2, 3)->hasValue);
    EXPECT_EQ(wb.text(3, 1), "next");
}

TEST_F(WorkbookLayer, PicturesAreAnchoredAtTheirCellAndScaled) {
    const std::string big = bmp("big.bmp", 200, 100, 1), small = bmp("small.bmp", 20, 10, 2);
    // A BMP kind the converter leaves alone (8 bits a pixel) goes in as it is.
    std::string eightBit = test::tinyBmp(4, 4, 3);
    // Byte 28 of a BMP is the low byte of its bits per pixel: 14 bytes of file header and 14 into
    // the info header. Only this field changes, and the file must come back byte for byte.
    eightBit[28] = 8;
    ASSERT_TRUE(writeFileAtomic(dir.file("palette.bmp"), eightBit));
    CXLEzAutomation xl(ui);
    EXPECT_TRUE(xl.PlacePicture(big, 17, 6, 0.65));
    EXPECT_TRUE(xl.PlacePicture(small, 3, 2, 0)); // 0: its own size
    EXPECT_TRUE(xl.PlacePicture(dir.file("palette.bmp"), 5, 1, 1));
    ASSERT_TRUE(xl.SaveFile(dir.file("pictures.xlsx")));
    EXPECT_TRUE(ui.messages.empty());

    WorkbookReader wb(dir.file("pictures.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    ASSERT_EQ(wb.pictures().size(), 3u);
    const auto& p = wb.pictures()[0];
    EXPECT_EQ(p.row, 17);
    EXPECT_EQ(p.column, 6);
    // 200 x 100 pixels at 0.65 give 130 x 65.
    EXPECT_EQ(p.cx, 130 * kEmuPerPixel);
    EXPECT_EQ(p.cy, 65 * kEmuPerPixel);
    EXPECT_EQ(test::decodePng(p.media), test::testPattern(200, 100, 1)); // carried as PNG
    const auto& q = wb.pictures()[1];
    EXPECT_EQ(q.row, 3);
    EXPECT_EQ(q.column, 2);
    EXPECT_EQ(q.cx, 20 * kEmuPerPixel);
    EXPECT_EQ(q.cy, 10 * kEmuPerPixel);
    EXPECT_EQ(test::decodePng(q.media), test::testPattern(20, 10, 2));
    EXPECT_EQ(wb.pictures()[2].media, eightBit);
}

// A call with an empty path or a zero row or column is ignored quietly, while a named file that
// cannot be used is reported. Neither kind spoils the workbook: the cell written afterwards is
// saved as usual.
TEST_F(WorkbookLayer, PicturesThatCannotBePlaced) {
    const std::string good = bmp("good.bmp", 4, 4);
    ASSERT_TRUE(writeFileAtomic(dir.file("notes.bmp"), "this is no picture"));
    CXLEzAutomation xl(ui);
    // Quiet refusals: nothing to place, or no cell to place it at.
    EXPECT_FALSE(xl.PlacePicture("", 2, 2, 0.65));
    EXPECT_FALSE(xl.PlacePicture(good, 0, 2, 0.65));
    EXPECT_FALSE(xl.PlacePicture(good, 2, 0, 0.65));
    EXPECT_TRUE(ui.messages.empty());
    // Loud ones: a file that cannot be read, or is no picture.
    EXPECT_FALSE(xl.PlacePicture(dir.file("missing.bmp"), 2, 2, 0.65));
    EXPECT_FALSE(xl.PlacePicture(dir.file("notes.bmp"), 3, 2, 0.65));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(
        ui.messages[0],
        (test::ScriptedUserInterface::Message{
            "Failed", "Cannot place the picture " + dir.file("missing.bmp") +
                          ": the file cannot be read or is not a PNG, JPEG, GIF or BMP image."}));
    EXPECT_TRUE(xl.WriteCell(1, 1, "still written"));
    ASSERT_TRUE(xl.SaveFile(dir.file("p.xlsx")));
    WorkbookReader wb(dir.file("p.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_TRUE(wb.pictures().empty());
    EXPECT_EQ(wb.text(1, 1), "still written");
}

// Makes three saves fail for different reasons: a password is asked for, the folder does not
// exist, and the target is itself a folder. Each must give its own message, in that order.
TEST_F(WorkbookLayer, AFailedSaveKeepsTheOlderWorkbookAndSaysSo) {
    const std::string target = dir.file("keep.xlsx");
    ASSERT_TRUE(writeFileAtomic(target, "older workbook"));
    {
        CXLAutomation xl(ui);
        xl.PutCellText(1, 1, "new");
        EXPECT_FALSE(xl.SaveWorkbook(target, "secret")); // cannot protect: refused
        EXPECT_FALSE(xl.SaveWorkbook(dir.file("no-folder/x.xlsx")));
        std::filesystem::create_directory(dir.file("a-folder.xlsx"));
        EXPECT_FALSE(xl.SaveWorkbook(dir.file("a-folder.xlsx")));
    }
    // The workbook object is already destroyed here, so the count of files below also covers what
    // its destructor might leave.
    EXPECT_EQ(*readWholeFile(target), "older workbook");
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-folder")));
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].text,
              "Cannot save the workbook " + target + ": password protection is not available.");
    EXPECT_EQ(ui.messages[1].text, "Cannot save the workbook " + dir.file("no-folder/x.xlsx") +
                                       ": the file cannot be written: No such file or directory.");
    for (const auto& m : ui.messages)
        EXPECT_EQ(m.caption, "Failed");
    // Nothing is left behind in the folder but what was there.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // The two entries are keep.xlsx and the folder a-folder.xlsx; a temporary file left by a
    // failed save would make it three.
    EXPECT_EQ(files, 2);
}

TEST_F(WorkbookLayer, SaveReplacesKeepsABackupWhenAskedAndCanRepeat) {
    const std::string target = dir.file("book.xlsx");
    ASSERT_TRUE(writeFileAtomic(target, "older workbook"));
    CXLAutomation xl(ui);
    xl.PutCellText(1, 1, "first");
    // With the two flags set, the old content must be kept as book.xlsx.bak and the new file must
    // recommend opening read-only.
    ASSERT_TRUE(xl.SaveWorkbook(target, {}, {}, true, true));
    EXPECT_EQ(*readWholeFile(target + ".bak"), "older workbook");
    {
        WorkbookReader first(target);
        ASSERT_TRUE(first.ok()) << first.error();
        // The recommendation is no cell content, so it is looked up in the workbook part of the
        // package.
        EXPECT_NE(first.entry("xl/workbook.xml").value_or("").find("readOnlyRecommended=\"1\""),
                  std::string::npos);
    }
    // The same object is changed and saved again, so a save must not use up its content; the later
    // text replaces the first one in the cell.
    xl.PutCellText(1, 1, "second");
    ASSERT_TRUE(xl.SaveWorkbook(target));
    WorkbookReader wb(target);
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.text(1, 1), "second");
    EXPECT_TRUE(ui.messages.empty());
    // The workbook was made beside its target: no temporary of it is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"book.xlsx", "book.xlsx.bak"}));
}

TEST_F(WorkbookLayer, AfterQuitEveryOperationDoesNothing) {
    // The picture exists and is valid, so only the earlier quit can be the reason for its refusal.
    const std::string pic = bmp("p.bmp", 2, 2);
    CXLEzAutomation xl(ui);
    xl.QuitExcel();
    EXPECT_FALSE(xl.WriteCell(1, 1, "x"));
    EXPECT_FALSE(xl.PlacePicture(pic, 1, 1, 1));
    EXPECT_FALSE(xl.SaveFile(dir.file("none.xlsx")));
    // Quitting twice is allowed and stays quiet too.
    xl.QuitExcel();
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.xlsx")));
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
} // namespace lumo
