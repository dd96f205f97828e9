// lumo-cli export as a user runs it: an installation without a logo still makes the PDF, a record
// named from another folder names its images absolutely, and the report workbook carries the curves
// even when the images were not asked for.

#include "core/AtomicFile.h"
#include "tests/export/WorkbookReader.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"
#include "tools/lumo-cli/Cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

class CliExport : public ::testing::Test {
  protected:
    void SetUp() override {
        record = dir.file("three-taps.tst-lumo");
        fs::copy_file(LUMO_SAMPLES_DIR "/three-taps.tst-lumo", record);
        // An hour old, so that outputs made now count as newer than the record.
        fs::last_write_time(record, fs::file_time_type::clock::now() - std::chrono::hours(1));
        pdf = dir.file("pdf/three-taps.pdf");
    }
    // An installation folder holding what the installed one holds, less the names given.
    std::string installWithout(const std::vector<std::string>& left) {
        const std::string install = dir.file("install");
        fs::create_directories(install);
        for (const auto& e : fs::directory_iterator(LUMO_BIN_DIR)) {
            const std::string name = e.path().filename().string();
            if (std::find(left.begin(), left.end(), name) == left.end())
                fs::create_symlink(e.path(), fs::path(install) / name);
        }
        return install;
    }
    test::TempDir dir;
    std::string record, pdf;
};

TEST_F(CliExport, AnInstallationWithoutTheLogoStillMakesThePdf) {
    const std::string install = installWithout({"report_logo.bmp"});
    const CliRun r = run({"export", record, "--pdf", "--install-dir", install});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(pdf + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(readWholeFile(pdf).value_or("").substr(0, 5), "%PDF-");
}

TEST_F(CliExport, ARecordNamedFromItsParentFolderNamesItsImagesAbsolutely) {
    fs::create_directories(dir.path() / "sub");
    fs::rename(record, dir.file("sub/rec.tst-lumo"));
    struct Back {
        fs::path saved = fs::current_path();
        ~Back() { fs::current_path(saved); }
    } back;
    fs::current_path(dir.path());
    const CliRun r = run({"export", "sub/rec.tst-lumo", "--xml"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string xml = readWholeFile(dir.file("sub/Xml/rec.xml")).value_or("");
    const std::string real = fs::current_path().string(); // as the program saw its folder
    for (const std::string image : {"rec - Test Summary.bmp", "rec - Test1.bmp", "rec - Test3.bmp"})
        EXPECT_NE(xml.find(">" + real + "/sub/Xml/" + image + "<"), std::string::npos) << image;
    EXPECT_EQ(xml.find(">sub/"), std::string::npos) << xml;
}

TEST_F(CliExport, TheReportWorkbookAloneStillShowsTheCurves) {
    // Swatches, one curve per test and the summary curve: the images are made for it.
    const CliRun r = run({"export", record, "--xlsx", "--install-dir", LUMO_BIN_DIR});
    ASSERT_EQ(r.code, 0) << r.err;
    test::WorkbookReader wb(dir.file("Excel/three-taps.xlsx"));
    ASSERT_TRUE(wb.ok()) << wb.error();
    EXPECT_EQ(wb.pictures().size(), 3u + 3u + 1u);
    const std::string summary = dir.file("Xml/three-taps - Test Summary.bmp");
    ASSERT_TRUE(fs::exists(summary));

    // An image older than the record is made again.
    const std::string test2 = dir.file("Xml/three-taps - Test2.bmp");
    const auto stale = fs::last_write_time(record) - std::chrono::hours(1);
    fs::last_write_time(test2, stale);
    const CliRun again =
        run({"export", record, "--xlsx", "--force", "--install-dir", LUMO_BIN_DIR});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_GT(fs::last_write_time(test2), stale);
    EXPECT_EQ(test::WorkbookReader(dir.file("Excel/three-taps.xlsx")).pictures().size(), 7u);
}

} // namespace
} // namespace lumo::cli
