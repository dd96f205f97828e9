// lumo-cli export-xlsx, and lumo-cli export: the report workbook behind --xlsx, and what the
// export prints and exits with for each output it wrote or failed to write.

#include "core/AtomicFile.h"
#include "tests/export/WorkbookReader.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/Cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace lumo::cli {
namespace {

class WorkbookCli : public ::testing::Test {
  protected:
    void SetUp() override {
        record = dir.file("three-taps.tst-lumo");
        std::filesystem::copy_file(LUMO_RESOURCES_DIR "/samples/three-taps.tst-lumo", record);
        // An hour old, so that outputs made now count as newer than the record.
        std::filesystem::last_write_time(record, std::filesystem::file_time_type::clock::now() -
                                                     std::chrono::hours(1));
    }
    test::TempDir dir;
    std::string record;
    // The page image files an export lists, one a line: the summary, then each of the tests.
    std::string images() const {
        std::string out = dir.file("Xml/three-taps - Test Summary.bmp") + "\n";
        for (int k = 1; k <= 3; ++k)
            out += dir.file("Xml/three-taps - Test" + std::to_string(k) + ".bmp") + "\n";
        return out;
    }
};

TEST_F(WorkbookCli, ManualWorkbookBesideTheRecord) {
    const CliRun r = run({"export-xlsx", record});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, dir.file("three-taps.xlsx") + "\n");
    test::WorkbookReader wb(dir.file("three-taps.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.text(1, 1), "FILENAME");
    EXPECT_EQ(wb.text(4, 2), "3");
    EXPECT_EQ(wb.text(16, 1), "TEST #");
    EXPECT_EQ(wb.cell(16, 1)->numFormat, "General");
    EXPECT_TRUE(r.err.empty()) << r.err;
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
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(WorkbookCli, AutomaticExportWritesTheReportWorkbook) {
    const CliRun r = run({"export", record, "--xlsx"});
    const std::string xlsx = dir.file("Excel/three-taps.xlsx");
    // The swatches are not installed beside the test program: each is reported, the cells are
    // written all the same, so the workbook counts as written.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Failed: Cannot place the picture"), std::string::npos) << r.err;
    // The page images the workbook shows are made for it.
    EXPECT_EQ(r.out, images() + xlsx + "\n");
    test::WorkbookReader wb(xlsx);
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.text(16, 1), "TEST #");
}

TEST_F(WorkbookCli, BadCommandLinesAndFailures) {
    ASSERT_TRUE(writeFileAtomic(dir.file("notes.txt"), "no record"));
    const struct {
        Args args;
        ExitStatus code;
        std::string err;
    } cases[] = {
        {{"export-xlsx"}, ExitStatus::BadInput, "usage: lumo-cli export-xlsx"},
        {{"export-xlsx", "--frobnicate", "x"}, ExitStatus::BadInput, "usage: lumo-cli export-xlsx"},
        {{"export-xlsx", record, "-o", record},
         ExitStatus::BadInput,
         "itself; nothing was written"},
        {{"export-xlsx", dir.file("notes.txt")}, ExitStatus::BadInput, "is not a test record"},
        {{"export-xlsx", dir.file("none.tst-lumo")}, ExitStatus::BadInput, "cannot read"},
        {{"export-xlsx", record, "--output", dir.file("no/such/folder.xls")},
         ExitStatus::Failed,
         "lumo-cli: Cannot save the workbook"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, static_cast<int>(c.code)) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// A workbook that cannot be saved is said once, by this program, with the system's reason;
// what was said before it (a swatch that cannot be placed) is said as it was.
TEST_F(WorkbookCli, AWorkbookThatCannotBeSavedIsSaidOnceWithTheReason) {
    const std::string out = dir.file("gone/a.xlsx");
    const std::string failed = "lumo-cli: Cannot save the workbook " + out +
                               ": the file cannot be written: No such file or directory.\n";
    std::string swatches;
    for (int k = 1; k <= 3; ++k)
        swatches += "Failed: Cannot place the picture " +
                    dir.file("TestColor" + std::to_string(k) + ".bmp") +
                    ": the file cannot be read or is not a PNG, JPEG, GIF or BMP image.\n";
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"export-xlsx", record, "-o", out}, failed},
        {{"export-xlsx", record, "--report", "-o", out, "--install-dir", LUMO_RESOURCES_DIR},
         failed},
        {{"export-xlsx", record, "--report", "-o", out, "--install-dir", dir.path().string()},
         swatches + failed},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(WorkbookCli, ExportPrintsEveryOutputItWroteAndSkipsFreshOnesUnlessForced) {
    // Files only: the images one by one, not the folder they are in.
    const std::string written = images() + dir.file("Xml/three-taps.xml") + "\n";
    CliRun r = run({"export", record, "--xml"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, written);
    r = run({"export", record, "--xml"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("newer than the record; --force"), std::string::npos) << r.err;
    r = run({"export", record, "--xml", "--force"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, written);
    r = run({"export", record});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("at least one of --xml, --pdf and --xlsx"), std::string::npos);
}

TEST_F(WorkbookCli, ExportNamesEachFailedOutputWithItsKindAndExitsWithOne) {
    // An installation without the report generator: the XML is written, the PDF is not.
    test::TempDir install;
    CliRun r = run({"export", record, "--pdf", "--install-dir", install.path().string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, images() + dir.file("Xml/three-taps.xml") + "\n");
    EXPECT_NE(r.err.find("LUMO: Unable to generate report\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("lumo-cli: PDF failed: " + dir.file("pdf/three-taps.pdf") + "\n"),
              std::string::npos)
        << r.err;

    // A file where the Xml folder belongs: no page images (so no XML either); the workbook is
    // made all the same.
    std::filesystem::remove_all(dir.path() / "Xml");
    ASSERT_TRUE(writeFileAtomic(dir.file("Xml"), "a file where the folder belongs"));
    r = run({"export", record, "--xml", "--xlsx", "--force"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("lumo-cli: page images failed: " + dir.file("Xml") + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, dir.file("Excel/three-taps.xlsx") + "\n");
}

} // namespace
} // namespace lumo::cli
