// lumo-cli report: many records in one PDF, checked by its text (pdftotext): the cover, the
// summary table's rows, the page numbers across records, a record left out, and an Abort
// that leaves no partial file.

#include "export/JobReport.h"
#include "core/AtomicFile.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/support/CliRun.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

const std::string kPlanned = LUMO_SAMPLES_DIR "/feeder4-planned.tst-lumo";
const std::string kThreeTaps = LUMO_SAMPLES_DIR "/three-taps.tst-lumo";

// What a command prints; empty when it cannot run.
std::string output(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

bool havePoppler() {
    return !output("command -v pdftotext pdfinfo").empty();
}

// The text of one page (0: every page), laid out as printed.
std::string pageText(const std::string& pdf, int page = 0) {
    const std::string range =
        page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : std::string();
    return output("pdftotext -layout" + range + " '" + pdf + "' -");
}

int pageCount(const std::string& pdf) {
    const std::string info = output("pdfinfo '" + pdf + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

class JobReport : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!havePoppler()) GTEST_SKIP() << "pdftotext and pdfinfo are not installed";
    }
    test::TempDir dir;
    // The user's rating library lives here, so no real one is read.
    test::EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
};

// The cover names the title, the company and the number of records; the table has a row per
// record in the order given, with the verdict of a rated CT; every page is numbered across
// the whole document, and each record's pages are those of its own PDF.
TEST_F(JobReport, CoverTableAndPageNumbersAcrossRecords) {
    fs::copy_file(kPlanned, dir.file("a.tst-lumo"));
    fs::copy_file(kThreeTaps, dir.file("b.tst-lumo"));
    ASSERT_EQ(run({"rating", "set", "Acme Transformer", "SN 48213-7", "class=C400"}).code, 0);
    const std::string pdf = dir.file("out/job.pdf");
    fs::create_directories(dir.file("out"));
    const CliRun r = run({"report", dir.file("a.tst-lumo"), dir.file("b.tst-lumo"), "-o", pdf,
                          "--title", "Outage at Plant 4", "--install-dir", LUMO_BIN_DIR});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, pdf + "\n");
    EXPECT_EQ(r.err, "lumo-cli: 2 records: 2 in " + pdf + "\n");

    const std::string cover = pageText(pdf, 1);
    for (const char* expected : {"Outage at Plant 4", "Northfield Utility", "2 records"})
        EXPECT_NE(cover.find(expected), std::string::npos) << expected << "\n" << cover;

    const std::string table = pageText(pdf, 2);
    const auto first = table.find("X1-X5, X2-X5,"), second = table.find("Test 1, Test 2,");
    ASSERT_NE(first, std::string::npos) << table;
    ASSERT_NE(second, std::string::npos) << table;
    EXPECT_LT(first, second); // the order given
    for (const char* expected : {"Substation 12", "SN 48213-7", "11/24/26", "0.3600 (X3-X5)",
                                 "0.3600 (Test 3)", "INCOMPLETE"})
        EXPECT_NE(table.find(expected), std::string::npos) << expected << "\n" << table;

    // Each record's own PDF, for its page count.
    ASSERT_EQ(run({"export", "--pdf", "--install-dir", LUMO_BIN_DIR, dir.file("a.tst-lumo"),
                   dir.file("b.tst-lumo")})
                  .code,
              0);
    const int a = pageCount(dir.file("pdf/a.pdf")), b = pageCount(dir.file("pdf/b.pdf"));
    ASSERT_GT(a, 1);
    ASSERT_GT(b, 1);
    const int pages = pageCount(pdf);
    EXPECT_EQ(pages, 2 + a + b);
    for (int page = 1; page <= pages; ++page) {
        const std::string number = "Page " + std::to_string(page) + " of " + std::to_string(pages);
        EXPECT_NE(pageText(pdf, page).find(number), std::string::npos) << number;
    }
    // The second record starts where the table says, with its report's header.
    EXPECT_NE(pageText(pdf, 3).find("Company:"), std::string::npos);
    EXPECT_NE(pageText(pdf, 3 + a).find("Company:"), std::string::npos);
    EXPECT_EQ(pageText(pdf, 2 + a).find("Company:"), std::string::npos);
}

// The table breaks a list of taps only between taps, and names each row's file under it
// (shown by the file-name rule: a name that is not UTF-8 through the code page), so rows alike
// in every other cell are told apart.
TEST_F(JobReport, TheTableKeepsTapNamesWholeAndNamesEachRecordsFile) {
    const std::string utf8 = "Z\xC3\xA4hler.tst-lumo", codePage = "M\xFCller.tst-lumo";
    fs::copy_file(kPlanned, dir.file("a.tst-lumo"));
    fs::copy_file(kThreeTaps, dir.file(utf8));
    fs::copy_file(kThreeTaps, dir.file(codePage));
    const std::string pdf = dir.file("job.pdf");
    const CliRun r = run({"report", dir.file("a.tst-lumo"), dir.file(utf8), dir.file(codePage),
                          "-o", pdf, "--install-dir", LUMO_BIN_DIR});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string table = pageText(pdf, 2);
    EXPECT_FALSE(std::regex_search(table, std::regex("X3-(?!X5)"))) << table;
    // Each three-tap row shows "Test 3" twice: among its taps and with its worst error.
    std::size_t whole = 0;
    for (auto at = table.find("Test 3"); at != std::string::npos; at = table.find("Test 3", at + 1))
        ++whole;
    EXPECT_EQ(whole, 4u) << table;
    for (const std::string& name :
         {std::string("a.tst-lumo"), utf8, std::string("M\xC3\xBCller.tst-lumo")})
        EXPECT_NE(table.find(name), std::string::npos) << name << "\n" << table;
}

// The records' texts are in the device's code page: the cover and the table show their
// letters.
TEST_F(JobReport, TheRecordsAccentedLettersReachTheCoverAndTheTable) {
    fs::copy_file(kThreeTaps, dir.file("a.tst-lumo"));
    ASSERT_EQ(run({"edit", dir.file("a.tst-lumo"), "company=Soci\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                   "station=Gr\xC3\xBC\xC3\x9F"
                   "e"})
                  .code,
              0);
    const std::string pdf = dir.file("job.pdf");
    const CliRun r =
        run({"report", dir.file("a.tst-lumo"), "-o", pdf, "--install-dir", LUMO_BIN_DIR});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(pageText(pdf, 1).find("Soci\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), std::string::npos)
        << pageText(pdf, 1);
    EXPECT_NE(pageText(pdf, 2).find("Gr\xC3\xBC\xC3\x9F"
                                    "e"),
              std::string::npos)
        << pageText(pdf, 2);
}

// A record that cannot be read is named and left out; the others still make the PDF, and
// the status says that something failed.
TEST_F(JobReport, ARecordThatCannotBeReadIsNamedAndLeftOut) {
    fs::copy_file(kPlanned, dir.file("good.tst-lumo"));
    ASSERT_TRUE(writeFileAtomic(dir.file("broken.test"), "not a record"));
    const std::string pdf = dir.file("job.pdf");
    const CliRun r = run({"report", dir.path().string(), dir.file("missing.test"), "-o", pdf,
                          "--install-dir", LUMO_BIN_DIR});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, pdf + "\n");
    EXPECT_NE(r.err.find("lumo-cli: " + dir.file("broken.test") + ": not a test record"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("lumo-cli: " + dir.file("missing.test") + ": cannot be read: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("lumo-cli: 3 records: 1 in " + pdf + ", 2 left out\n"), std::string::npos)
        << r.err;
    const std::string text = pageText(pdf);
    EXPECT_NE(text.find("1 record\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Current Transformer Test Report"), std::string::npos); // no --title

    // Nothing readable: no PDF.
    const CliRun none = run({"report", dir.file("broken.test"), "-o", dir.file("none.pdf"),
                             "--install-dir", LUMO_BIN_DIR});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("No record could be read; no job report was written"),
              std::string::npos)
        << none.err;
    EXPECT_FALSE(fs::exists(dir.file("none.pdf")));
}

// An output that would overwrite a record (bad input, by any name), or that lies in a missing
// folder, is refused before any work, and the record stays as it was.
TEST_F(JobReport, AnOutputItCannotWriteIsRefusedUpFront) {
    fs::copy_file(kPlanned, dir.file("a.tst-lumo"));
    fs::create_symlink(dir.file("a.tst-lumo"), dir.file("link.pdf"));
    const std::string before = *readWholeFile(dir.file("a.tst-lumo"));
    const struct {
        std::string out;
        int code;
        std::string message;
    } cases[] = {
        {dir.file("a.tst-lumo"), 2,
         "The job report " + dir.file("a.tst-lumo") + " would overwrite the record " +
             dir.file("a.tst-lumo")},
        {dir.file("link.pdf"), 2,
         "The job report " + dir.file("link.pdf") + " would overwrite the record " +
             dir.file("a.tst-lumo")},
        {dir.file("gone/job.pdf"), 1,
         "Cannot write " + dir.file("gone/job.pdf") + ": the folder " + dir.file("gone") +
             " does not exist"},
    };
    for (const auto& c : cases) {
        const CliRun r =
            run({"report", dir.file("a.tst-lumo"), "-o", c.out, "--install-dir", LUMO_BIN_DIR});
        EXPECT_EQ(r.code, c.code) << c.out;
        EXPECT_EQ(r.err, "lumo-cli: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readWholeFile(dir.file("a.tst-lumo")), before);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.pdf")));
    EXPECT_FALSE(fs::exists(dir.file("gone")));
}

// Abort once the generator is laying out: no PDF is written, the previous one stays as it
// was, and the temporary report data is gone.
TEST_F(JobReport, AbortLeavesNoPartialFileAndKeepsThePreviousOne) {
    fs::create_directories(dir.file("tmp"));
    test::EnvGuard tmp{"TMPDIR", dir.file("tmp").c_str()};
    std::vector<std::string> files;
    for (int i = 0; i < 30; ++i) {
        files.push_back(dir.file("r" + std::to_string(i) + ".tst-lumo"));
        fs::copy_file(kPlanned, files.back());
    }
    const std::string pdf = dir.file("job.pdf");
    ASSERT_TRUE(writeFileAtomic(pdf, "the previous report"));
    JobReportOptions options;
    options.installDir = LUMO_BIN_DIR;
    bool layingOut = false;
    JobReportControl control;
    control.progress = [&](const JobReportProgress& p) {
        layingOut |= p.stage == JobReportProgress::Stage::LayingOut && p.done >= 1;
    };
    control.aborted = [&] { return layingOut; };
    const JobReportResult r = MakeJobReport(files, pdf, options, control);
    EXPECT_TRUE(layingOut);
    EXPECT_TRUE(r.aborted);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.message, "Aborted; no job report was written");
    EXPECT_EQ(readWholeFile(pdf), "the previous report");
    for (const auto& e : fs::directory_iterator(dir.file("tmp"))) // Qt's runtime folder may be
        EXPECT_FALSE(e.path().filename().string().starts_with("lumo-job-")) << e.path();
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// A knee the curve stops short of is "none" where a person reads it (lumo-cli info, the
// record's PDF); the report data keeps the record's numbers.
TEST_F(JobReport, AKneeTheCurveDoesNotReachReadsNone) {
    const std::string record = dir.file("short.tst-lumo");
    ASSERT_TRUE(test::writeRecord(record, {.points = 6})); // below every knee
    const CliRun info = run({"info", record});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_TRUE(std::regex_search(info.out, std::regex(R"(\s+none\s+none\s+none\n)"))) << info.out;
    EXPECT_EQ(info.out.find(" 0.0 "), std::string::npos) << info.out;

    ASSERT_EQ(run({"export", "--pdf", "--install-dir", LUMO_BIN_DIR, record}).code, 0);
    const std::string pdf = pageText(dir.file("pdf/short.pdf"));
    EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(IEEE 45[^ ]* knee \(V / A\):\s+none)")))
        << pdf;
    EXPECT_EQ(pdf.find("0.00 / 0.0000"), std::string::npos) << pdf;
    const std::string xml = readWholeFile(dir.file("Xml/short.xml")).value_or("");
    EXPECT_NE(xml.find("<fKneeVtg45>0.00</fKneeVtg45>"), std::string::npos) << xml;
}

} // namespace
} // namespace lumo::cli
