// lumo-cli export-xlsx, and the report workbook behind lumo-cli export --xlsx.

#include "records/AtomicFile.h"
#include "tests/export/WorkbookReader.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/Cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace lumo::cli {
namespace {

struct CliRun {
    int code;
    std::string out, err;
};

// Runs one command line inside the test process, with an empty input stream and the two output
// streams captured apart, so a test can check that a message went to the right one.
CliRun run(const Args& args) {
    std::ostringstream out, err;
    std::istringstream in;
    Io io{out, err, in};
    const int code = runCli(args, io);
    return {code, out.str(), err.str()};
}

class WorkbookCli : public ::testing::Test {
  protected:
    void SetUp() override {
        record = dir.file("three-taps.tst-lumo");
        // The export puts its workbook beside the record, so the tests work on a copy in the
        // temporary folder and leave the samples folder unchanged.
        std::filesystem::copy_file(LUMO_RESOURCES_DIR "/samples/three-taps.tst-lumo", record);
    }
    test::TempDir dir;
    test::ScriptedUserInterface ui;
    std::string record;
};

TEST_F(WorkbookCli, ManualWorkbookBesideTheRecord) {
    const CliRun r = run({"export-xlsx", record});
    ASSERT_EQ(r.code, 0) << r.err;
    // Without -o the workbook takes the record's name with the extension .xls, and its path on a
    // line of its own is the whole output.
    EXPECT_EQ(r.out, dir.file("three-taps.xls") + "\n");
    test::WorkbookReader wb(dir.file("three-taps.xls"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.text(1, 1), "FILENAME");
    EXPECT_EQ(wb.text(4, 2), "3");
    EXPECT_EQ(wb.text(16, 1), "TEST #");
    // The format tells the two workbooks apart: this label is General in the manual workbook and @
    // (text) in the report below.
    EXPECT_EQ(wb.cell(16, 1)->numFormat, "General");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WorkbookCli, ReportWorkbookWithTheInstalledSwatches) {
    const CliRun r = run({"export-xlsx", record, "--report", "-o", dir.file("r.xlsx"),
                          "--install-dir", LUMO_RESOURCES_DIR});
    ASSERT_EQ(r.code, 0) << r.err;
    test::WorkbookReader wb(dir.file("r.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.text(30, 1), "Winding Res");
    EXPECT_EQ(wb.cell(16, 1)->numFormat, "@");
    ASSERT_EQ(wb.pictures().size(), 3u); // one swatch per test; the record names no images
    for (const auto& p : wb.pictures())
        EXPECT_EQ(p.column, 2);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WorkbookCli, AutomaticExportWritesTheReportWorkbook) {
    const CliRun r = run({"export", record, "--xlsx"});
    // No output path is given: the workbook goes into a folder Excel beside the record, which the
    // export has to create.
    const std::string xlsx = dir.file("Excel/three-taps.xlsx");
    // The swatches are not installed beside the test program: each is reported, the cells are
    // written all the same.
    EXPECT_NE(r.err.find("Cannot place the picture"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(xlsx), std::string::npos) << r.out;
    test::WorkbookReader wb(xlsx);
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.text(16, 1), "TEST #");
}

TEST_F(WorkbookCli, BadCommandLinesAndFailures) {
    ASSERT_TRUE(writeFileAtomic(dir.file("notes.txt"), "no record"));
    // Each case checks the exit code and a fragment of the error text. notes.txt exists but holds
    // no record, while none.tst-lumo does not exist: both give kExitBadInput, so only the text
    // tells them apart.
    const struct {
        Args args;
        int code;
        std::string err;
    } cases[] = {
        {{"export-xlsx"}, kExitUsage, "usage: lumo-cli export-xlsx"},
        {{"export-xlsx", "--frobnicate", "x"}, kExitUsage, "usage: lumo-cli export-xlsx"},
        {{"export-xlsx", record, "-o", record}, kExitUsage, "would overwrite the record"},
        {{"export-xlsx", dir.file("notes.txt")}, kExitBadInput, "is not a test record"},
        {{"export-xlsx", dir.file("none.tst-lumo")}, kExitBadInput, "cannot read"},
        {{"export-xlsx", record, "-o", dir.file("no/such/folder.xls")},
         kExitFailed,
         "cannot write"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Of the six runs only the one with the missing output folder reaches the user interface;
    // usage and input errors stay on the error stream.
    ASSERT_EQ(ui.messages.size(), 1u); // the failed save
    EXPECT_EQ(ui.messages[0].caption, "Failed");
}

} // namespace
} // namespace lumo::cli
