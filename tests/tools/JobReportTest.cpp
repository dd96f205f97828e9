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
#include <unistd.h>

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

// The text of one page in reading order, a cell's lines one after the other.
std::string readingText(const std::string& pdf, int page) {
    const std::string p = std::to_string(page);
    return output("pdftotext -f " + p + " -l " + p + " '" + pdf + "' -");
}

int pageCount(const std::string& pdf) {
    const std::string info = output("pdfinfo '" + pdf + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// The error tables a device with the burden option keeps for each test.
const char* const kErrorTable = "#01 VA/COS    1%     5%    10%    20%   100%\r\n"
                                "#02 2.5/0.8  0.42*  0.21   0.12   0.08   0.05\r\n"
                                "#03 5.0/0.8  0.61*  0.33   0.19   0.11   0.07\r\n"
                                "PHASE ERROR TABLE\r\n"
                                "#01 VA/COS    1%     5%    10%    20%   100%\r\n"
                                "#02 2.5/0.8  18.2*  9.4    6.1    4.0    2.2\r\n"
                                "#03 5.0/0.8  24.5*  12.8   8.3    5.6    3.1\r\n";

// An outage's records as a download gives them: one CT a circuit, five taps each with its
// 32-point curve and its error tables, made by two operators over three days.
std::vector<std::string> outageRecords(const test::TempDir& dir, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        test::RecordSpec spec;
        spec.station = i < count / 2 ? "Substation 2" : "Substation 12";
        spec.circuit = "FEEDER " + std::to_string(i + 1);
        spec.serial = "CT-" + std::to_string(1001 + i);
        spec.taps = {4, 3, 7, 2, 9};
        spec.day = static_cast<std::uint8_t>(0x24 + i % 3);
        spec.month = 0x11, spec.year = 0x26;
        spec.ratio = i == 3 ? 126.0 : 120.0 + 0.05 * i; // FEEDER 4's is 5 % out
        luTest r = test::buildRecord(spec);
        test::BlockBuilder(r).text(148, i % 2 ? "J. Ortega" : "M. Lindqvist");
        r.decode();
        for (int t = 0; t < r.numtests; ++t)
            r.tests[static_cast<std::size_t>(t)].szBurdenTable = kErrorTable;
        // Named in the reverse of their circuits, so the report's order is its own.
        files.push_back(dir.file("rec" + std::to_string(count - i) + ".tst-lumo"));
        EXPECT_TRUE(writeFileAtomic(files.back(), r.fileBytes()));
    }
    return files;
}

// How far down each page its content reaches: the bottom of its lowest word above the footer
// (the page's last line), in points from the top, with the page's height and its words.
struct PageFill {
    double lowest = 0, height = 0;
    std::string text;
};
std::vector<PageFill> pageFills(const std::string& pdf) {
    const std::string html = output("pdftotext -bbox '" + pdf + "' -");
    static const std::regex page(R"re(<page width="[0-9.]+" height="([0-9.]+)">)re");
    static const std::regex word(R"re(<word [^>]*yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<PageFill> pages;
    std::smatch m;
    for (std::size_t at = html.find("<page "); at != std::string::npos;
         at = html.find("<page ", at + 1)) {
        const std::string body = html.substr(at, html.find("</page>", at) - at);
        PageFill f;
        if (std::regex_search(body, m, page)) f.height = std::stod(m[1]);
        std::vector<std::pair<double, std::string>> words;
        for (auto w = body.cbegin(); std::regex_search(w, body.cend(), m, word); w = m[0].second)
            words.emplace_back(std::stod(m[1]), m[2]);
        double footer = 0;
        for (const auto& [y, s] : words)
            footer = std::max(footer, y);
        for (const auto& [y, s] : words) {
            if (y < footer - 2) f.lowest = std::max(f.lowest, y);
            f.text += s + " ";
        }
        pages.push_back(std::move(f));
    }
    return pages;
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
// record (two of one circuit in the order given), with the verdict of a rated CT, the full
// tap's knee and the page the record starts on; every page is numbered across the whole
// document, and each record starts where the table says, with its name and header.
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
    for (const char* expected : {"Outage at Plant 4", "Northfield Utility", "2 records",
                                 "R. Alvarez", "Substation 12", "11/24/26"})
        EXPECT_NE(cover.find(expected), std::string::npos) << expected << "\n" << cover;

    const std::string table = pageText(pdf, 2);
    const auto first = table.find("X1-X5, X2-X5,"), second = table.find("Test 1, Test 2,");
    ASSERT_NE(first, std::string::npos) << table;
    ASSERT_NE(second, std::string::npos) << table;
    EXPECT_LT(first, second); // the order given
    for (const char* expected : {"Substation 12", "SN 48213-7", "11/24/26", "INCOMPLETE",
                                 "INCOMPLETE: X1-X5 class: Rct not known",
                                 "Worst ratio error: + measured ratio above nameplate, - measured "
                                 "ratio below nameplate."})
        EXPECT_NE(table.find(expected), std::string::npos) << expected << "\n" << table;
    // A figure and its tap stay together, on one line or the tap on the next; the worst ratio
    // error is signed, and the table says once what the sign means.
    for (const char* expected :
         {R"(\+0\.3600\s+\(X3-X5\))", R"(\+0\.3600\s+\(Test 3\))", R"(183\.10 V\s+\(X1-X5\))"})
        EXPECT_TRUE(std::regex_search(readingText(pdf, 2), std::regex(expected)))
            << expected << "\n"
            << readingText(pdf, 2);

    const int pages = pageCount(pdf);
    for (int page = 1; page <= pages; ++page) {
        const std::string number = "Page " + std::to_string(page) + " of " + std::to_string(pages);
        EXPECT_NE(pageText(pdf, page).find(number), std::string::npos) << number;
    }
    // The table's Page column: where each record starts, with its name and header.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        table, m, std::regex(R"re(INCOMPLETE +([0-9]+)\n(.|\n)*INCOMPLETE +([0-9]+)\n)re")))
        << table;
    const int start[] = {std::stoi(m[1]), std::stoi(m[3])};
    EXPECT_EQ(start[0], 3);
    ASSERT_LT(start[0], start[1]);
    ASSERT_LE(start[1], pages);
    for (const int page : start) {
        const std::string text = pageText(pdf, page);
        EXPECT_NE(text.find("Substation 12 \u2013 Feeder 4 Bkr 52"), std::string::npos) << text;
        EXPECT_NE(text.find("Company:"), std::string::npos) << text;
    }
    EXPECT_EQ(pageText(pdf, start[1] - 1).find("Company:"), std::string::npos);
}

// Ten five-test records make a document to hand over: a cover that says what the job was and
// where to sign, a table in natural order with every column whole, and each record's pages
// packed (none less than half full but its last), at most 45 pages in all.
TEST_F(JobReport, TenFiveTestRecordsMakeACompactDocumentToHandOver) {
    const std::vector<std::string> files = outageRecords(dir, 10);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(
            run({"rating", "set", "Voltran", "CT-" + std::to_string(1001 + i), "class=C400"}).code,
            0);
    std::vector<std::string> args{
        "report", "-o", dir.file("job.pdf"), "--title", "Outage 7", "--install-dir", LUMO_BIN_DIR};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string pdf = dir.file("job.pdf");
    const int pages = pageCount(pdf);
    EXPECT_LE(pages, 45);

    const std::string cover = pageText(pdf, 1);
    for (const char* expected :
         {"Outage 7", "Northfield Utility", "10 records",
          "Stations:", "Substation 2, Substation 12", "Test dates:", "11/24/26 \u2013 11/26/26",
          "Operators:", "M. Lindqvist, J. Ortega", "Test set:", "M400X", "Tested by", "Reviewed by",
          "Date"})
        EXPECT_NE(cover.find(expected), std::string::npos) << expected << "\n" << cover;

    // By station, then circuit, numbers as numbers: Substation 2 before 12, FEEDER 2 before 10.
    const std::string table = pageText(pdf, 2);
    std::size_t at = 0;
    for (int feeder = 1; feeder <= 10; ++feeder) {
        const std::regex row("\n *" + std::to_string(feeder) + " +Substation (2|12) +FEEDER " +
                             std::to_string(feeder) + " ");
        std::smatch m;
        const std::string rest = table.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, row)) << "FEEDER " << feeder << "\n" << table;
        at += static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    for (const char* heading : {"IEEE 45", "knee, full", "Verdict", "History", "Page"})
        EXPECT_NE(table.find(heading), std::string::npos) << heading << "\n" << table;
    // Every verdict whole and apart from the page number after it; each with its reason.
    const std::regex verdict(R"re((OK|NOT OK|INCOMPLETE) {2,}[0-9]+\n)re");
    EXPECT_EQ(std::distance(std::sregex_iterator(table.begin(), table.end(), verdict),
                            std::sregex_iterator()),
              10)
        << table;
    EXPECT_NE(table.find("none (X1-X5)"), std::string::npos) << table;
    EXPECT_TRUE(std::regex_search(table, std::regex("NOT OK: X[1-5]-X[1-5] ratio: beyond the ratio "
                                                    "tolerance")))
        << table;

    // Each record's pages, by the file in their footers: none less than half full but its last.
    const std::vector<PageFill> fills = pageFills(pdf);
    ASSERT_EQ(static_cast<int>(fills.size()), pages);
    auto recordOf = [](const PageFill& f) {
        std::smatch m;
        return std::regex_search(f.text, m, std::regex(R"(rec[0-9]+\.tst-lumo)")) ? m.str()
                                                                                  : std::string();
    };
    int records = 0;
    for (std::size_t p = 2; p < fills.size(); ++p) {
        const std::string record = recordOf(fills[p]);
        ASSERT_FALSE(record.empty()) << "page " << p + 1;
        const bool last = p + 1 == fills.size() || recordOf(fills[p + 1]) != record;
        records += last;
        if (!last)
            EXPECT_GE(fills[p].lowest, fills[p].height / 2) << "page " << p + 1 << " of " << record;
    }
    EXPECT_EQ(records, 10);
}

// A CT whose curve fell since its first record is to investigate, one that fell by half the
// limit to watch; a CT the library knows once, or not at all, has no flag.
TEST_F(JobReport, TheHistoryFlagComesFromTheRecordLibrary) {
    fs::create_directories(dir.file("old"));
    const struct {
        const char* serial;
        double fall; // the later curve's volts against the first's
        const char* flag;
    } cts[] = {{"CT-1", 0.80, "investigate"}, {"CT-2", 0.94, "watch"}, {"CT-3", 1.0, ""}};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(cts); ++i) {
        const std::string circuit = "FEEDER " + std::to_string(i + 1);
        ASSERT_TRUE(test::writeRecord(dir.file("old/" + std::string(cts[i].serial) + ".tst-lumo"),
                                      {.serial = cts[i].serial, .circuit = circuit, .year = 0x17}));
        files.push_back(dir.file(std::string(cts[i].serial) + ".tst-lumo"));
        ASSERT_TRUE(test::writeRecord(files.back(), {.serial = cts[i].serial,
                                                     .circuit = circuit,
                                                     .year = 0x25,
                                                     .voltsScale = cts[i].fall}));
    }
    ASSERT_TRUE(
        test::writeRecord(dir.file("CT-4.tst-lumo"), {.serial = "CT-4", .circuit = "FEEDER 4"}));
    files.push_back(dir.file("CT-4.tst-lumo"));
    // The library holds every record but CT-4's.
    ASSERT_EQ(run({"library", "add", dir.file("old"), files[0], files[1], files[2]}).code, 0);

    std::vector<std::string> args{"report", "-o", dir.file("job.pdf"), "--install-dir",
                                  LUMO_BIN_DIR};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string table = pageText(dir.file("job.pdf"), 2);
    for (int i = 0; i < 4; ++i) {
        const char* flag = i < 3 ? cts[i].flag : "";
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            table, m,
            std::regex("FEEDER " + std::to_string(i + 1) + " .*no rating *([a-z]*) +[0-9]+\n")))
            << table;
        EXPECT_EQ(m.str(1), flag) << "FEEDER " << i + 1 << "\n" << table;
    }
}

// Six units of one model, one 8 % low: its row is marked an outlier against its sister units
// and says which figure; the others are not.
TEST_F(JobReport, TheOutlierAmongSisterUnitsIsMarked) {
    const std::pair<const char*, double> units[] = {{"CT-1", 1.0},   {"CT-2", 0.99},
                                                    {"CT-3", 0.995}, {"CT-4", 1.005},
                                                    {"CT-5", 1.01},  {"CT-6", 0.92}};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < std::size(units); ++i) {
        files.push_back(dir.file(std::string(units[i].first) + ".tst-lumo"));
        ASSERT_TRUE(test::writeRecord(files.back(), {.serial = units[i].first,
                                                     .circuit = "FEEDER " + std::to_string(i + 1),
                                                     .taps = {4},
                                                     .voltsScale = units[i].second,
                                                     .deviceShaped = true}));
    }
    ASSERT_EQ(run({"library", "add", dir.path().string()}).code, 0);
    std::vector<std::string> args{"report", "-o", dir.file("job.pdf"), "--install-dir",
                                  LUMO_BIN_DIR};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string table = pageText(dir.file("job.pdf"), 2);
    EXPECT_NE(table.find("Sister units"), std::string::npos) << table;
    for (int i = 1; i <= 6; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            table, m,
            std::regex("FEEDER " + std::to_string(i) + " .*no rating *([a-z]*) +[0-9]+\n")))
            << table;
        EXPECT_EQ(m.str(1), i == 6 ? "outlier" : "") << "FEEDER " << i << "\n" << table;
    }
    EXPECT_TRUE(std::regex_search(
        table, std::regex("Sister units: X1-X5 knee per turn -[0-9.]+ % from the median of 5")))
        << table;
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
// folder or one it cannot write, is refused before any work, and the record stays as it was.
TEST_F(JobReport, AnOutputItCannotWriteIsRefusedUpFront) {
    fs::copy_file(kPlanned, dir.file("a.tst-lumo"));
    fs::create_symlink(dir.file("a.tst-lumo"), dir.file("link.pdf"));
    const std::string before = *readWholeFile(dir.file("a.tst-lumo"));
    struct Case {
        std::string out;
        int code;
        std::string message;
    };
    const Case cases[] = {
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
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A folder without write permission (no such thing for the superuser).
    fs::create_directories(dir.file("locked"));
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0)
        all.push_back({dir.file("locked/job.pdf"), 1,
                       "Cannot write " + dir.file("locked/job.pdf") + ": the folder " +
                           dir.file("locked") + " cannot be written (Permission denied)"});
    for (const auto& c : all) {
        const CliRun r =
            run({"report", dir.file("a.tst-lumo"), "-o", c.out, "--install-dir", LUMO_BIN_DIR});
        EXPECT_EQ(r.code, c.code) << c.out;
        EXPECT_EQ(r.err, "lumo-cli: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readWholeFile(dir.file("a.tst-lumo")), before);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.pdf")));
    EXPECT_FALSE(fs::exists(dir.file("gone")));
    EXPECT_FALSE(fs::exists(dir.file("locked/job.pdf")));
    fs::permissions(dir.file("locked"), fs::perms::owner_all);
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
