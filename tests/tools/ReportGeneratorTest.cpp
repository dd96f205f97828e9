/*
 * Runs the report generator as a child process and judges it by its exit status, the lines it
 * prints and the files it leaves behind. The fixture fills a record and writes it out as XML,
 * which generate() hands to the generator with a template and a schema. A test that changes the
 * record has to write the XML again before generating, because the generator sees only the file.
 * Batch and job tests start the process themselves, since they need its standard output or have to
 * signal it while it runs. PDF contents are checked through external tools, and a test skips its
 * remaining checks when a tool is not installed.
 */
#include "core/AtomicFile.h"
#include "export/JobReportData.h"
#include "export/XmlReport.h"
#include "records/luTest.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <csignal>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Exit status and standard error of one run. A code of -1 means there is no exit status to report.
struct Result {
    int code;
    std::string err;
};

// Blocks for up to a minute. A program that cannot be started ends in the same -1 as one that runs
// too long, because waitForFinished returns false for both. Standard output is not returned, so
// callers that need it use a QProcess of their own.
Result runProgram(const std::string& program, const QStringList& args) {
    QProcess p;
    p.start(QString::fromStdString(program), args);
    if (!p.waitForFinished(60000)) return {-1, "did not finish"};
    return {p.exitCode(), p.readAllStandardError().toStdString()};
}

// A 3-test record with taps, knees and images, exported to XML in a temporary folder.
class ReportGenerator : public ::testing::Test {
  protected:
    // Runs before each test on a new fixture object, so one test's changes to the record never
    // reach another.
    void SetUp() override {
        const std::string bin = LUMO_BIN_DIR;
        tmpl = bin + "/lumoreport.mrt";
        schema = bin + "/lumotest.xsd";
        image = bin + "/TestColor2.bmp";
        record.filename = "T7.test";
        record.company = "Northfield Utility";
        record.serialnumber = "SN 48213-7";
        record.testdatetime = "11/24/26 14:37:05";
        record.imagefile = image;
        record.numtests = 3;
        // These codes come out in the PDF as X1-X5, X2-X5 and X3-X5, in this order. Tests that
        // look for tap names depend on it.
        const int taps[] = {4, 7, 9};
        const double knees[] = {295.12, 198.04, 149.06};
        for (int i = 0; i < 3; ++i) {
            TestResult& t = record.tests[i];
            t.nTapConnection = taps[i];
            t.fKneeVtg30 = knees[i];
            // Gives 600, 500 and 400 over 5. The first is looked for in the PDF as 600/5.0.
            t.nNamePlateNum = 600 - 100 * i;
            t.fNamePlateDen = 5;
            t.fTestRatio = 120.1;
            t.uTestType = 5;
            t.szTestImageFile = image;
            // One text holds both tables, with the PHASE ERROR TABLE line between them and CRLF
            // line ends. That line is expected to show up in the PDF.
            t.szBurdenTable =
                "#01 VA/COS 1% 5%\r\n#02 2.5/0.8 0.42* 0.21\r\nPHASE ERROR TABLE\r\n#01 x\r\n";
            // Twenty rising points, from 0.001 and 10 at k = 0 to 0.020 and 200 at k = 19.
            // Counting from k + 1 keeps zero out of the curve.
            for (int k = 0; k < 20; ++k) {
                t.dpAmps[k] = 0.001 * (k + 1);
                t.dpVolts[k] = 10.0 * (k + 1);
            }
        }
        record.testnote = "Tested after the breaker maintenance.";
        xml = dir.file("T7.xml");
        // A failed assertion here keeps the test body from running, so tests can rely on the XML
        // being there.
        ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{bin, 0, std::nullopt}));
    }
    // An empty template or schema path selects the fixture's own, so a caller names only what it
    // wants to replace. The generator takes its arguments by position: template, schema, XML, PDF.
    Result generate(const std::string& x, const std::string& pdf, const std::string& t = {},
                    const std::string& s = {}) {
        return runProgram(LUMO_GENERATOR, {QString::fromStdString(t.empty() ? tmpl : t),
                                           QString::fromStdString(s.empty() ? schema : s),
                                           QString::fromStdString(x), QString::fromStdString(pdf)});
    }
    test::TempDir dir;
    // Changing this does not touch the XML already on disk; only another WriteXmlReport does.
    luTest record;
    std::string tmpl, schema, image, xml;
};

TEST_F(ReportGenerator, WritesAPdfHoldingTheHeaderTapsAndKnees) {
    const std::string pdf = dir.file("T7.pdf");
    const Result r = generate(xml, pdf);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(fs::exists(pdf));
    const std::string pdftotext = QStandardPaths::findExecutable("pdftotext").toStdString();
    // Skipping leaves the test here, after the exit status and the PDF's existence have been
    // checked.
    if (pdftotext.empty()) GTEST_SKIP() << "pdftotext is not installed";
    const Result text = runProgram(
        pdftotext, {QString::fromStdString(pdf), QString::fromStdString(dir.file("T7.txt"))});
    ASSERT_EQ(text.code, 0);
    const std::string content = *readWholeFile(dir.file("T7.txt"));
    for (const char* expected : {"Northfield Utility", "SN 48213-7", "11/24/26 14:37:05", "X1-X5",
                                 "X2-X5", "X3-X5", "295.12", "198.04", "149.06", "600/5.0",
                                 "PHASE ERROR TABLE", "Tested after the breaker maintenance."})
        EXPECT_NE(content.find(expected), std::string::npos) << expected;
    // Each test's error tables are headed with the test and its tap, in the order of the tests.
    std::size_t from = 0;
    for (const char* test :
         {"Test 1 \u2013 Tap X1-X5", "Test 2 \u2013 Tap X2-X5", "Test 3 \u2013 Tap X3-X5"}) {
        const std::string heading =
            std::string(test) + " \u2013 Current ratio and phase error tables";
        // The search starts behind the previous heading, so a heading out of order counts as
        // missing. After a miss the position stays where it was, and the remaining headings are
        // still looked for.
        const std::size_t at = content.find(heading, from);
        EXPECT_NE(at, std::string::npos) << heading;
        if (at != std::string::npos) from = at + heading.size();
    }
    // A heading at the start of a line would be one that lacks its test and tap.
    EXPECT_EQ(content.find("\nCurrent ratio and phase error tables"), std::string::npos);
}

TEST_F(ReportGenerator, TestsInTapOrderKeepTheirOwnNumbersAndColours) {
    // Stored as X2-X5, X1-X5, X3-X5: the PDF lists them in tap order, each called by the
    // record's own number and with the swatch of the window's summary row that shows it.
    std::swap(record.tests[0], record.tests[1]);
    // After the swap, index 0 holds X2-X5 and index 1 holds X1-X5, so this order lists the indexes
    // as 1, 0, 2.
    record.taporder = "X1-X5,X2-X5,X3-X5";
    ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{LUMO_BIN_DIR, 0, std::nullopt}));
    const std::string data = readWholeFile(xml).value_or("");
    std::size_t from = 0;
    // The XML counts tests from 0 while the swatch files count from 1: index 1 is expected with
    // testorder 1 and TestColor2.bmp.
    for (const int index : {1, 0, 2}) {
        const std::string test = "<testorder>" + std::to_string(index) + "</testorder>";
        const std::string swatch = "/TestColor" + std::to_string(index + 1) + ".bmp<";
        const std::size_t at = data.find(test, from);
        ASSERT_NE(at, std::string::npos) << test;
        const std::size_t element = data.find("<testimagecolorfile>", at);
        ASSERT_NE(element, std::string::npos);
        // Both searches start at the same element. They meet at the same position only if the
        // first swatch named after it is the expected one, not one belonging to a later test.
        EXPECT_EQ(data.find("/TestColor", element), data.find(swatch, element)) << swatch;
        from = at + test.size();
    }
    const std::string pdf = dir.file("T7.pdf");
    ASSERT_EQ(generate(xml, pdf).code, 0);
    const std::string pdftotext = QStandardPaths::findExecutable("pdftotext").toStdString();
    if (pdftotext.empty()) GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_EQ(runProgram(pdftotext,
                         {QString::fromStdString(pdf), QString::fromStdString(dir.file("T7.txt"))})
                  .code,
              0);
    const std::string content = *readWholeFile(dir.file("T7.txt"));
    from = 0;
    // Here the numbers count from 1, so the test at index 1 is called Test 2 although it is listed
    // first.
    for (const char* test :
         {"Test 2 \u2013 Tap X1-X5", "Test 1 \u2013 Tap X2-X5", "Test 3 \u2013 Tap X3-X5"}) {
        const std::size_t at = content.find(test, from);
        EXPECT_NE(at, std::string::npos) << test << "\n" << content;
        if (at != std::string::npos) from = at;
    }
    // This text would appear if tests were renumbered by their place in the list.
    EXPECT_EQ(content.find("Test 1 \u2013 Tap X1-X5"), std::string::npos);
}

// The record's texts are in its code page; the XML carries their characters and the PDF shows
// them.
TEST_F(ReportGenerator, ThePdfShowsTheRecordsAccentedLetters) {
    // A hex escape takes in every hex digit that follows it. Here each is followed by a letter
    // beyond f, a space, another escape or the end of the text; a letter from a to f directly
    // after one would need the literal to be split.
    record.company = "Soci\xE9t\xE9 G\xE9n\xE9rale \x80";
    record.comment = "\x93Gr\xFC\xDF\x94 \xD8";
    ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{LUMO_BIN_DIR, 0, std::nullopt}));
    const std::string pdf = dir.file("T7.pdf");
    const Result r = generate(xml, pdf);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string pdftotext = QStandardPaths::findExecutable("pdftotext").toStdString();
    if (pdftotext.empty()) GTEST_SKIP() << "pdftotext is not installed";
    // Names the output encoding outright, because the expected texts below are compared as UTF-8
    // bytes.
    const Result text = runProgram(pdftotext, {QString::fromStdString(pdf), "-enc", "UTF-8",
                                               QString::fromStdString(dir.file("T7.txt"))});
    ASSERT_EQ(text.code, 0);
    const std::string content = *readWholeFile(dir.file("T7.txt"));
    // The same characters by code point: byte 0xE9 becomes U+00E9, 0x80 the euro sign U+20AC, and
    // 0x93 and 0x94 the curly quotes U+201C and U+201D.
    for (const char* expected :
         {"Soci\u00E9t\u00E9 G\u00E9n\u00E9rale \u20AC", "\u201CGr\u00FC\u00DF\u201D \u00D8"})
        EXPECT_NE(content.find(expected), std::string::npos) << expected << "\n" << content;
}

TEST_F(ReportGenerator, RefusesBadInputWithDistinctStatusesAndWritesNothing) {
    ASSERT_TRUE(writeFileAtomic(dir.file("broken.xml"), "<corlithreport><unclosed>"));
    std::string invalid = *readWholeFile(xml);
    // Both tags are renamed so that the XML stays well-formed and breaks only the schema. Renaming
    // just one would make it unparsable, which is status 4 instead of 5. The counts 10 and 11 are
    // the lengths of the two tags.
    invalid.replace(invalid.find("<numtests>"), 10, "<numtestz>");
    invalid.replace(invalid.find("</numtests>"), 11, "</numtestz>");
    ASSERT_TRUE(writeFileAtomic(dir.file("invalid.xml"), invalid));
    std::string noImage = *readWholeFile(xml);
    // Replaces only the first mention of the image; one missing picture is enough for status 6.
    noImage.replace(noImage.find(image), image.size(), dir.file("missing.bmp"));
    ASSERT_TRUE(writeFileAtomic(dir.file("noimage.xml"), noImage));
    ASSERT_TRUE(writeFileAtomic(dir.file("bad.mrt"), "page.size = A3\n"));

    // Each case has a single fault, so the status tells which input was refused: 2 template, 3
    // schema, 4 XML that is missing or malformed, 5 XML against the schema, 6 image, 7 PDF. Empty
    // template and schema paths fall back to the fixture's in generate().
    const struct {
        const char* name;
        std::string xmlPath, pdf, tmplPath, schemaPath;
        int code;
    } cases[] = {
        {"template missing", xml, dir.file("a.pdf"), dir.file("none.mrt"), "", 2},
        {"template invalid", xml, dir.file("a.pdf"), dir.file("bad.mrt"), "", 2},
        {"schema missing", xml, dir.file("a.pdf"), "", dir.file("none.xsd"), 3},
        {"xml missing", dir.file("none.xml"), dir.file("a.pdf"), "", "", 4},
        {"xml broken", dir.file("broken.xml"), dir.file("a.pdf"), "", "", 4},
        {"schema violation", dir.file("invalid.xml"), dir.file("a.pdf"), "", "", 5},
        {"image missing", dir.file("noimage.xml"), dir.file("a.pdf"), "", "", 6},
        {"pdf not writable", xml, dir.file("no/such/folder/a.pdf"), "", "", 7},
    };
    for (const auto& c : cases) {
        const Result r = generate(c.xmlPath, c.pdf, c.tmplPath, c.schemaPath);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("clReportExport: "), std::string::npos) << c.name;
        // Nearly all cases share this target and none may create it, so the check also holds for
        // the last case, whose own target lies in a folder that does not exist.
        EXPECT_FALSE(fs::exists(dir.file("a.pdf"))) << c.name;
    }
    // Nothing half-written is left beside the target either.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST_F(ReportGenerator, AFailedRunKeepsThePreviousPdf) {
    const std::string pdf = dir.file("T7.pdf");
    ASSERT_EQ(generate(xml, pdf).code, 0);
    const auto before = readWholeFile(pdf);
    // Not well-formed, so the run fails on its input. The test below with the size limit covers a
    // failure while the PDF is being written.
    ASSERT_TRUE(writeFileAtomic(dir.file("broken.xml"), "<corlithreport>"));
    EXPECT_NE(generate(dir.file("broken.xml"), pdf).code, 0);
    EXPECT_EQ(readWholeFile(pdf), before);
}

TEST_F(ReportGenerator, ElevenAndTwentyTestsHaveTheirSwatches) {
    for (const int tests : {11, 20}) {
        SCOPED_TRACE(tests);
        record.numtests = tests;
        // Repeats the first three tests: index 3 copies 0, index 10 copies 1. The second pass
        // fills the rows again from the same three.
        for (int i = 3; i < tests; ++i)
            record.tests[static_cast<std::size_t>(i)] =
                record.tests[static_cast<std::size_t>(i % 3)];
        // Records of more than ten tests come from runs without a plan: no tap codes, so
        // every test is listed.
        for (int i = 0; i < tests; ++i)
            record.tests[static_cast<std::size_t>(i)].nTapConnection = 0;
        ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{LUMO_BIN_DIR, 0, std::nullopt}));
        const std::string text = readWholeFile(xml).value_or("");
        // Only swatches beyond the tenth are looked for: one for 11 tests, ten for 20. The XML
        // merely names the picture, so the file itself is checked as well.
        for (int position = 11; position <= tests; ++position) {
            const std::string swatch =
                std::string(LUMO_BIN_DIR) + "/TestColor" + std::to_string(position) + ".bmp";
            EXPECT_NE(text.find(swatch), std::string::npos) << swatch;
            EXPECT_TRUE(fs::is_regular_file(swatch)) << swatch;
        }
        const std::string pdf = dir.file("many.pdf");
        const Result r = generate(xml, pdf);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(pdf));
    }
}

TEST_F(ReportGenerator, AFailedPdfWriteKeepsThePreviousPdfAndSaysWhy) {
    const std::string pdf = dir.file("T7.pdf");
    ASSERT_EQ(generate(xml, pdf).code, 0);
    const auto before = readWholeFile(pdf);
    // Makes sure there is a real PDF to compare with and that half its size is a meaningful limit.
    ASSERT_TRUE(before && before->size() > 2000);
    // With the same content, a PDF that was wrongly replaced could look like the one that was
    // kept.
    record.testnote = "A different note, so that the new PDF differs.";
    ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{LUMO_BIN_DIR, 0, std::nullopt}));
    // Declared outside the block so that the result outlives the limit, whose lifetime covers just
    // this one run.
    Result r;
    {
        // The generator inherits the limit: its PDF cannot be written whole, as on a full disk.
        test::FileSizeLimit limit(before->size() / 2);
        r = generate(xml, pdf);
    }
    EXPECT_EQ(r.code, 7);
    // The message has to carry the target's path and the system's reason, here the text for a file
    // over the size limit.
    EXPECT_NE(r.err.find("cannot write the PDF " + pdf + ": File too large"), std::string::npos)
        << r.err;
    EXPECT_EQ(readWholeFile(pdf), before);
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Lines of a program's standard output.
std::vector<std::string> linesOf(const QByteArray& out) {
    std::vector<std::string> lines;
    // Empty pieces are dropped, so the newline at the end adds no line: "a\n\nb\n" gives a and b.
    // Counts taken from the result therefore leave out blank lines.
    for (const QByteArray& l : out.split('\n'))
        if (!l.isEmpty()) lines.push_back(l.toStdString());
    return lines;
}

// A PDF cut short lacks the end marker, which must begin within the last 16 bytes. An unreadable
// file counts as empty and fails the first test. With fewer than 16 bytes the subtraction wraps to
// a position past the end, where find has no match, so the answer is false there too.
bool wholePdf(const std::string& path) {
    const std::string bytes = readWholeFile(path).value_or("");
    return bytes.starts_with("%PDF") && bytes.find("%%EOF", bytes.size() - 16) != std::string::npos;
}

TEST_F(ReportGenerator, GraphsAreDrawnAsVectorsAndTenTestsStaySmall) {
    record.numtests = 10;
    for (int i = 3; i < 10; ++i)
        record.tests[static_cast<std::size_t>(i)] = record.tests[static_cast<std::size_t>(i % 3)];
    for (int i = 0; i < 10; ++i) // without tap codes every test is listed
        record.tests[static_cast<std::size_t>(i)].nTapConnection = 0;
    ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{LUMO_BIN_DIR, 0, std::nullopt}));
    const std::string pdf = dir.file("ten.pdf");
    const Result r = generate(xml, pdf);
    ASSERT_EQ(r.code, 0) << r.err;
    // Ten tests with eleven graphs have to fit in 300 KiB, which pictures of the graphs would
    // endanger.
    EXPECT_LT(fs::file_size(pdf), 300u * 1024);

    const std::string pdfimages = QStandardPaths::findExecutable("pdfimages").toStdString();
    const std::string pdftotext = QStandardPaths::findExecutable("pdftotext").toStdString();
    if (pdfimages.empty() || pdftotext.empty()) GTEST_SKIP() << "poppler-utils is not installed";
    // Started directly because the picture list arrives on standard output.
    QProcess list;
    list.start(QString::fromStdString(pdfimages), {"-list", QString::fromStdString(pdf)});
    ASSERT_TRUE(list.waitForFinished(60000));
    // Two heading lines, then one line per picture: at most the logo is left.
    EXPECT_LE(linesOf(list.readAllStandardOutput()).size(), 3u);

    ASSERT_EQ(runProgram(pdftotext,
                         {QString::fromStdString(pdf), QString::fromStdString(dir.file("ten.txt"))})
                  .code,
              0);
    const std::string text = *readWholeFile(dir.file("ten.txt"));
    std::size_t plots = 0;
    // Going on from one past each match counts every title once.
    for (std::size_t at = text.find("CT Excitation Plot"); at != std::string::npos;
         at = text.find("CT Excitation Plot", at + 1))
        ++plots;
    EXPECT_EQ(plots, 11u); // the summary graph and one graph per test
    // Finding the axis labels shows that they are in the PDF as text and not as part of a picture.
    for (const char* label : {"10000 V", "2000 V", ".001 A", "10 A"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
}

// The PDF's objects are packed into deflated object streams: no page dictionary is left as plain
// text, and the file still checks clean and reads as text.
TEST_F(ReportGenerator, ThePdfIsPackedAndStaysValid) {
    ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{LUMO_BIN_DIR, 0, std::nullopt}));
    const std::string pdf = dir.file("packed.pdf");
    const Result r = generate(xml, pdf);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = readWholeFile(pdf).value_or("");
    // Object streams came with PDF 1.5, so the header must state that version.
    EXPECT_TRUE(bytes.starts_with("%PDF-1.5")) << bytes.substr(0, 8);
    EXPECT_NE(bytes.find("/ObjStm"), std::string::npos);
    // Also matches /Type /Pages, so the page tree must be packed away as well.
    EXPECT_EQ(bytes.find("/Type /Page"), std::string::npos);
    EXPECT_EQ(bytes.find("/MediaBox"), std::string::npos);

    const std::string qpdf = QStandardPaths::findExecutable("qpdf").toStdString();
    const std::string pdftotext = QStandardPaths::findExecutable("pdftotext").toStdString();
    if (qpdf.empty() || pdftotext.empty()) GTEST_SKIP() << "qpdf or poppler-utils is missing";
    // qpdf ends with a status other than 0 for warnings too, so 0 means it had nothing to report.
    const Result check = runProgram(qpdf, {"--check", QString::fromStdString(pdf)});
    EXPECT_EQ(check.code, 0) << check.err;
    ASSERT_EQ(runProgram(pdftotext, {QString::fromStdString(pdf),
                                     QString::fromStdString(dir.file("packed.txt"))})
                  .code,
              0);
    EXPECT_NE(readWholeFile(dir.file("packed.txt")).value_or("").find("CT Excitation Plot"),
              std::string::npos);
}

TEST_F(ReportGenerator, ABatchMakesEveryPairItCanAndNamesEachFailure) {
    ASSERT_TRUE(writeFileAtomic(dir.file("broken.xml"), "<corlithreport><unclosed>"));
    // Five list lines: a good pair, one with broken XML, one without a tab, an empty one, and a
    // good pair with a space in the name and a CRLF end.
    const std::string list = xml + "\t" + dir.file("a.pdf") + "\n" + dir.file("broken.xml") + "\t" +
                             dir.file("b.pdf") + "\n" + "no tab here\n\n" + xml + "\t" +
                             dir.file("c d.pdf") + "\r\n";
    ASSERT_TRUE(writeFileAtomic(dir.file("list.txt"), list));
    QProcess p;
    p.start(LUMO_GENERATOR, {QString::fromStdString(tmpl), QString::fromStdString(schema),
                             "--batch", QString::fromStdString(dir.file("list.txt"))});
    ASSERT_TRUE(p.waitForFinished(120000));
    // Status 8 says that some lines failed, even though two PDFs were made.
    EXPECT_EQ(p.exitCode(), 8);
    const std::vector<std::string> lines = linesOf(p.readAllStandardOutput());
    ASSERT_EQ(lines.size(), 4u);
    // A result is the list's line number, the status and a path, separated by tabs. Success names
    // the PDF; a failure to read the XML names the XML and adds the reason.
    EXPECT_EQ(lines[0], "1\t0\t" + dir.file("a.pdf"));
    EXPECT_TRUE(lines[1].starts_with("2\t4\t" + dir.file("broken.xml") + ": ")) << lines[1];
    // A line that is no pair has status 1 of its own and does not stop the batch.
    EXPECT_TRUE(lines[2].starts_with("3\t1\t")) << lines[2];
    // The path must come back without the carriage return, and with its space intact.
    EXPECT_EQ(lines[3], "5\t0\t" + dir.file("c d.pdf"));
    EXPECT_TRUE(wholePdf(dir.file("a.pdf")));
    EXPECT_TRUE(wholePdf(dir.file("c d.pdf")));
    EXPECT_FALSE(fs::exists(dir.file("b.pdf")));
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_NE(err.find("clReportExport: " + dir.file("broken.xml")), std::string::npos) << err;
}

TEST_F(ReportGenerator, AnInterruptedBatchLeavesOnlyWholePdfs) {
    std::string list;
    for (int i = 0; i < 60; ++i)
        list += xml + "\t" + dir.file("r" + std::to_string(i) + ".pdf") + "\n";
    QProcess p;
    // The dash makes the generator read the list from standard input. No template or schema is
    // named here.
    p.start(LUMO_GENERATOR, {"--batch", "-"});
    ASSERT_TRUE(p.waitForStarted());
    p.write(QByteArray::fromStdString(list));
    // Marks the end of the list; without it the generator could go on waiting for more lines.
    p.closeWriteChannel();
    // Interrupt once the first report is out, as Ctrl+C would.
    while (!p.canReadLine())
        ASSERT_TRUE(p.waitForReadyRead(60000));
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 9);
    // canReadLine above took nothing out of the buffer, so the first result is still among these
    // lines.
    const std::vector<std::string> lines = linesOf(p.readAllStandardOutput());
    // Fewer than 60 results proves that the signal arrived while there was work left.
    EXPECT_LT(lines.size(), 60u);
    std::size_t pdfs = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(name[0], '.') << name; // no temporary left behind
        if (e.path().extension() == ".pdf") {
            ++pdfs;
            EXPECT_TRUE(wholePdf(e.path().string())) << name;
        }
    }
    // Each reported line must have its PDF and each PDF its line: a report finished before the
    // stop is neither lost nor left unmentioned.
    EXPECT_EQ(pdfs, lines.size());
}

// A job file naming the fixture's report data `count` times, with the extra rows after them.
std::string jobFile(const std::string& xml, int count, std::vector<JobReportRow> extra = {}) {
    JobFile job;
    job.title = "Outage 7";
    job.reportDateTime = "Dec 15, 2026 04:01 AM";
    job.cover.company = "Northfield Utility";
    // Every row points to the same XML, and only the station, Bay 1 onwards, tells them apart.
    for (int i = 0; i < count; ++i) {
        JobReportRow row;
        row.station = "Bay " + std::to_string(i + 1);
        row.xmlFile = xml;
        job.rows.push_back(row);
    }
    // The extra rows come last, so their result lines start at count + 1.
    job.rows.insert(job.rows.end(), extra.begin(), extra.end());
    return JobFileContent(job);
}

// A record whose data cannot be read or does not follow the schema is named on its line and
// left out; the others make the PDF, and the status says one was left out.
TEST_F(ReportGenerator, AJobLeavesOutTheRecordsItCannotLayOut) {
    std::string invalid = *readWholeFile(xml);
    // Well-formed but against the schema, which gives this row status 5, while the missing file
    // gives 4.
    invalid.replace(invalid.find("<numtests>"), 10, "<numtestz>");
    invalid.replace(invalid.find("</numtests>"), 11, "</numtestz>");
    ASSERT_TRUE(writeFileAtomic(dir.file("invalid.xml"), invalid));
    JobReportRow missing, bad;
    missing.station = "Gone", missing.xmlFile = dir.file("missing.xml");
    bad.station = "Bad", bad.xmlFile = dir.file("invalid.xml");
    ASSERT_TRUE(writeFileAtomic(dir.file("job.xml"), jobFile(xml, 1, {missing, bad})));
    QProcess p;
    p.start(LUMO_GENERATOR, {"--job", QString::fromStdString(dir.file("job.xml")),
                             QString::fromStdString(dir.file("job.pdf"))});
    ASSERT_TRUE(p.waitForFinished(120000));
    // The same status as a batch in which some lines failed.
    EXPECT_EQ(p.exitCode(), 8);
    const std::vector<std::string> lines = linesOf(p.readAllStandardOutput());
    ASSERT_EQ(lines.size(), 3u);
    // Success names the XML here, where a batch names the PDF, because all rows go into one PDF.
    EXPECT_EQ(lines[0], "1\t0\t" + xml);
    EXPECT_TRUE(lines[1].starts_with("2\t4\t" + dir.file("missing.xml") + ": ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("3\t5\t" + dir.file("invalid.xml") + ": ")) << lines[2];
    EXPECT_TRUE(wholePdf(dir.file("job.pdf")));
    const std::string pdftotext = QStandardPaths::findExecutable("pdftotext").toStdString();
    if (pdftotext.empty()) GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_EQ(runProgram(pdftotext, {QString::fromStdString(dir.file("job.pdf")),
                                     QString::fromStdString(dir.file("job.txt"))})
                  .code,
              0);
    const std::string text = *readWholeFile(dir.file("job.txt"));
    // The printed count covers only the records that were laid out, one of the three rows.
    EXPECT_NE(text.find("1 record\n"), std::string::npos);
    EXPECT_NE(text.find("Bay 1"), std::string::npos);
    EXPECT_EQ(text.find("Gone"), std::string::npos);
    EXPECT_EQ(text.find("Bad"), std::string::npos);
}

// Stopped by a signal (the launcher's Abort, Ctrl+C) while laying out: no PDF at all, and
// the one that was there before is kept.
TEST_F(ReportGenerator, AStoppedJobWritesNoPdf) {
    ASSERT_TRUE(writeFileAtomic(dir.file("job.xml"), jobFile(xml, 40)));
    // Plain text instead of a PDF, so any replacement would show in the comparison at the end.
    ASSERT_TRUE(writeFileAtomic(dir.file("job.pdf"), "the previous report"));
    QProcess p;
    p.start(LUMO_GENERATOR, {"--job", QString::fromStdString(dir.file("job.xml")),
                             QString::fromStdString(dir.file("job.pdf"))});
    ASSERT_TRUE(p.waitForStarted());
    // The first result line shows that layout has begun. With 40 rows, plenty should remain when
    // the signal arrives.
    while (!p.canReadLine())
        ASSERT_TRUE(p.waitForReadyRead(60000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    // SIGTERM ends a job with the same status that SIGINT gives a batch.
    EXPECT_EQ(p.exitCode(), 9);
    EXPECT_EQ(readWholeFile(dir.file("job.pdf")), "the previous report");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path(); // no temporary left
}

} // namespace
} // namespace lumo
