/*
 * Runs AutoExport on a record saved in a temporary folder and checks the files made, the messages
 * shown and the result returned. The fixture stands in for the two outside parts: a shell script
 * takes the place of the report generator and a lambda that of the workbook writer. Both leave
 * traces, args.txt and the workbooks list, from which the tests tell whether a part ran. A test
 * picks the outputs in settings, may change the script or the file times, and then exports. The
 * last test needs no fixture and checks how export paths are built.
 */
#include "export/AutoExport.h"
#include "core/AtomicFile.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Message = test::ScriptedUserInterface::Message;

// A record file in data/ and an installation folder whose generator is a small script that
// records its arguments, writes the PDF it was asked for, and exits with a chosen status.
class AutoExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureGuiApplication();
        install = dir.file("install");
        fs::create_directories(install);
        fs::create_directories(dir.file("data"));
        ASSERT_TRUE(writeFileAtomic(install + "/lumoreport.mrt", "# template\n"));
        generator(0);
        // Two tests give three page images: the summary, Test1 and Test2.
        record.numtests = 2;
        record.tests[0].dpAmps[0] = 0.01;
        record.tests[0].dpVolts[0] = 10;
        record.filePath = dir.file("data/T7.test");
        // The record must be on disk before a test starts, because age() takes its base time from
        // this file.
        ASSERT_TRUE(record.save(record.filePath));
        settings.installDir = install;
        settings.channel = &ui;
        // The lambda keeps a pointer to the fixture and adds to workbooks on each call, so the
        // list's size counts the workbooks made. handedImages is emptied first and therefore holds
        // one call's images only. The returned bool tells the exporter whether the workbook was
        // written.
        settings.writeWorkbookReport = [this](const luTest&, const std::string& path,
                                              UserInterface&,
                                              const std::vector<DrawnPicture>& drawn) {
            workbooks.push_back(path);
            handedImages.clear();
            for (const DrawnPicture& d : drawn)
                handedImages.push_back(d.path);
            return writeFileAtomic(path, "xlsx");
        };
    }
    // Writes the stub script for one exit status. Its fourth argument is the PDF path. With status
    // 0 the test `[ 0 -eq 0 ]` holds and a file starting with %PDF is written there; with 3 it
    // does not, so no PDF appears and the script exits 3. args.txt is written either way, one
    // argument to a line, so its presence proves a run.
    void generator(int status) {
        const std::string script = install + "/clReportExport";
        ASSERT_TRUE(
            writeFileAtomic(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + install +
                                        "/args.txt\"\n[ " + std::to_string(status) +
                                        " -eq 0 ] && printf '%%PDF-1.4 stub' > \"$4\"\nexit " +
                                        std::to_string(status) + "\n"));
        ::chmod(script.c_str(), 0755);
    }
    // Sets a file's time to the record's time plus an offset in seconds.
    void age(const std::string& path, int secondsAfterRecord) {
        // The base is read from the record file on every call, so repeated calls on one path do
        // not add up: 5 and then -5 leaves it five seconds before the record.
        const auto t = fs::last_write_time(record.filePath);
        fs::last_write_time(path, t + std::chrono::seconds(secondsAfterRecord));
    }
    bool exists(const std::string& rel) const { return fs::exists(dir.file(rel)); }

    test::TempDir dir;
    // settings holds the address of ui, so ui is declared before it: members are destroyed in
    // reverse order, and the interface outlives the settings that point to it.
    test::ScriptedUserInterface ui;
    std::string install;
    luTest record;
    AutoExportSettings settings;
    std::vector<std::string> workbooks;
    std::vector<std::string> handedImages; // the page images the last workbook was handed
};

TEST_F(AutoExportTest, EverythingOnWritesEveryOutputIntoItsSubFolder) {
    settings.outputs = {OutputKind::Xml, OutputKind::Pdf, OutputKind::Workbook};
    const AutoExportResult result = AutoExport(record, false, settings);
    EXPECT_TRUE(result.ok());
    using Kind = ExportOutput::Kind;
    // The Images output names the folder that holds the pictures, while the other three name a
    // single file.
    for (const auto& [kind, path] : {std::pair{Kind::Images, dir.file("data/Xml")},
                                     std::pair{Kind::Xml, dir.file("data/Xml/T7.xml")},
                                     std::pair{Kind::Pdf, dir.file("data/pdf/T7.pdf")},
                                     std::pair{Kind::Workbook, dir.file("data/Excel/T7.xlsx")}}) {
        // An ASSERT, because the next lines dereference the pointer and a missing output must end
        // the test here.
        ASSERT_NE(result.find(kind), nullptr) << exportKindName(kind);
        EXPECT_EQ(result.find(kind)->path, path);
        EXPECT_TRUE(result.find(kind)->written);
    }
    for (const char* f :
         {"data/Xml/T7.xml", "data/Xml/T7 - Test Summary.bmp", "data/Xml/T7 - Test1.bmp",
          "data/Xml/T7 - Test2.bmp", "data/pdf/T7.pdf", "data/Excel/T7.xlsx"})
        EXPECT_TRUE(exists(f)) << f;
    EXPECT_EQ(ui.waitDialogs,
              (std::vector<Message>{{"Please Wait ...", "Performing Auto Export, please wait."}}));
    EXPECT_TRUE(ui.messages.empty());
    // The order is template, schema, XML, PDF, which is what makes the PDF the script's $4. The
    // fixture creates no schema file; the stub only notes its path.
    EXPECT_EQ(*readWholeFile(install + "/args.txt"),
              install + "/lumoreport.mrt\n" + install + "/lumotest.xsd\n" +
                  dir.file("data/Xml/T7.xml") + "\n" + dir.file("data/pdf/T7.pdf") + "\n");
    // The export writes the image paths back into the record it was given, so the record object is
    // changed by the call.
    EXPECT_EQ(record.imagefile, dir.file("data/Xml/T7 - Test Summary.bmp"));
    // The workbook takes the page images as they were drawn, not from their files.
    EXPECT_EQ(handedImages,
              (std::vector<std::string>{record.imagefile, record.tests[0].szTestImageFile,
                                        record.tests[1].szTestImageFile}));
}

// The PDF is made from the XML, so asking for the PDF alone brings in the steps before it; the
// workbook is not one of them.
TEST_F(AutoExportTest, OnlyPdfStillMakesImagesAndXmlButNoWorkbook) {
    settings.outputs = {OutputKind::Pdf};
    AutoExport(record, false, settings);
    EXPECT_TRUE(exists("data/Xml/T7.xml"));
    EXPECT_TRUE(exists("data/pdf/T7.pdf"));
    EXPECT_TRUE(workbooks.empty());
}

TEST_F(AutoExportTest, AllSwitchesOffDoNothingEvenWhenForced) {
    // Forcing overrides the check of file times but adds no output that the settings leave out.
    EXPECT_FALSE(AutoExport(record, true, settings).attempted());
    EXPECT_FALSE(exists("data/Xml"));
    EXPECT_TRUE(ui.waitDialogs.empty());
}

TEST_F(AutoExportTest, FreshOutputsAreNotMadeAgainUnlessForced) {
    settings.outputs = {OutputKind::Xml, OutputKind::Pdf, OutputKind::Workbook};
    AutoExport(record, false, settings);
    // Times are set by hand, since files written moments apart could share a second. The outputs
    // now stand at record +5 and the template at -5, so each output is newer than all it depends
    // on.
    for (const char* f : {"data/Xml/T7.xml", "data/pdf/T7.pdf", "data/Excel/T7.xlsx"})
        age(dir.file(f), 5);
    age(install + "/lumoreport.mrt", -5);
    ui.waitDialogs.clear();
    workbooks.clear();
    EXPECT_FALSE(AutoExport(record, false, settings).attempted());
    EXPECT_TRUE(ui.waitDialogs.empty()); // all newer: no dialog at all

    // A touched template remakes the PDF, and with it the XML, but not the workbook.
    age(install + "/lumoreport.mrt", 10);
    // Removed so that finding it again below can only mean the generator ran once more.
    fs::remove(install + "/args.txt");
    // The template at +10 is newer than the PDF at +5, so the PDF is stale. The workbook, also at
    // +5, is still newer than the record and does not depend on the template.
    AutoExport(record, false, settings);
    EXPECT_EQ(ui.waitDialogs.size(), 1u);
    EXPECT_TRUE(fs::exists(install + "/args.txt"));
    EXPECT_TRUE(workbooks.empty());

    // Same second as the record is not newer.
    age(install + "/lumoreport.mrt", -5);
    // An offset of 0 gives equal times, and equal counts as stale: the workbook is made again.
    age(dir.file("data/Excel/T7.xlsx"), 0);
    AutoExport(record, false, settings);
    EXPECT_EQ(workbooks.size(), 1u);

    // The Export command remakes everything.
    workbooks.clear();
    AutoExport(record, true, settings);
    EXPECT_EQ(workbooks.size(), 1u);
}

TEST_F(AutoExportTest, GeneratorFailuresAreReportedAndTheOtherPartsStillRun) {
    generator(3);
    settings.outputs = {OutputKind::Pdf, OutputKind::Workbook};
    const AutoExportResult result = AutoExport(record, true, settings);
    EXPECT_FALSE(result.ok());
    // A part that was tried and failed keeps its entry with written false, unlike a part that was
    // never reached, for which find() gives null.
    EXPECT_FALSE(result.find(ExportOutput::Kind::Pdf)->written);
    EXPECT_TRUE(result.find(ExportOutput::Kind::Xml)->written);
    EXPECT_TRUE(result.find(ExportOutput::Kind::Workbook)->written);
    // Two messages come for one failure: the first carries the script's exit status, the second is
    // the general warning.
    EXPECT_EQ(ui.messages,
              (std::vector<Message>{{"LUMO", "Error generating report, error=3"},
                                    {"Warning", "Unable to generate report for test"}}));
    EXPECT_EQ(workbooks.size(), 1u);

    ui.messages.clear();
    // With no script to start there is no exit status, so the first message has no error number.
    fs::remove(install + "/clReportExport");
    AutoExport(record, true, settings);
    EXPECT_EQ(ui.messages,
              (std::vector<Message>{{"LUMO", "Unable to generate report"},
                                    {"Warning", "Unable to generate report for test"}}));
}

// An exit status of 0 is not enough: the export also looks at the file itself, and these cases
// each leave it without a new PDF.
TEST_F(AutoExportTest, AGeneratorThatEndsWellWithoutWritingThePdfHasFailed) {
    settings.outputs = {OutputKind::Pdf};
    const std::string script = install + "/clReportExport";
    const std::string pdf = dir.file("data/pdf/T7.pdf");
    struct Case {
        const char* what;
        const char* body; // the stub generator's work before it exits 0
        bool earlierPdf;
    };
    const Case cases[] = {
        {"no PDF at all", "", false},
        {"a file that is no PDF", "printf 'not a report' > \"$4\"\n", false},
        {"the PDF of an earlier run left as it was", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        fs::remove(script);
        ASSERT_TRUE(writeFileAtomic(script, std::string("#!/bin/sh\n") + c.body + "exit 0\n"));
        ::chmod(script.c_str(), 0755);
        // This file exists and begins like a PDF, so only noticing that the run left it unchanged
        // can expose the failure.
        if (c.earlierPdf) {
            ASSERT_TRUE(writeFileAtomic(pdf, "%PDF-1.4 an earlier report"));
        }
        const AutoExportResult result = AutoExport(record, true, settings);
        ASSERT_NE(result.find(ExportOutput::Kind::Pdf), nullptr);
        EXPECT_FALSE(result.find(ExportOutput::Kind::Pdf)->written);
        EXPECT_EQ(ui.messages,
                  (std::vector<Message>{{"LUMO", "The report generator wrote no PDF " + pdf},
                                        {"Warning", "Unable to generate report for test"}}));
    }
}

TEST_F(AutoExportTest, ImagesThatCannotBeWrittenStopXmlAndPdf) {
    settings.outputs = {OutputKind::Pdf, OutputKind::Workbook};
    // A folder bearing the summary image's name makes writing that image fail, which the message
    // reports as "Is a directory".
    fs::create_directories(dir.file("data/Xml/T7 - Test Summary.bmp")); // a folder in the way
    const AutoExportResult result = AutoExport(record, true, settings);
    EXPECT_FALSE(result.find(ExportOutput::Kind::Images)->written);
    // The XML step is not tried without its images, so it has no entry at all.
    EXPECT_EQ(result.find(ExportOutput::Kind::Xml), nullptr);
    EXPECT_EQ(ui.messages,
              (std::vector<Message>{{"Warning", "Unable to export images: " +
                                                    dir.file("data/Xml/T7 - Test Summary.bmp") +
                                                    ": Is a directory"}}));
    EXPECT_FALSE(exists("data/Xml/T7.xml"));
    EXPECT_FALSE(exists("data/pdf/T7.pdf"));
    // The workbook is still made because it receives the pictures as drawn and does not need the
    // image files.
    EXPECT_EQ(workbooks.size(), 1u);
}

TEST_F(AutoExportTest, AFolderThatCannotBeWrittenIsSaidOnceAndNothingIsMade) {
    settings.outputs = {OutputKind::Xml, OutputKind::Pdf, OutputKind::Workbook};
    test::ReadOnlyFolder readOnly(dir.file("data"));
    // If the folder stays writable the export would succeed and the checks below would fail for
    // the wrong reason, so the test is skipped.
    if (!readOnly.works()) GTEST_SKIP() << "this file system cannot make a folder read-only";
    const AutoExportResult result = AutoExport(record, false, settings);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& text = ui.messages[0].text;
    EXPECT_EQ(ui.messages[0].caption, "Warning");
    // rfind with position 0 can match only at the start of the text, so this is a prefix check.
    // The system's own reason, which may vary, lies between the prefix and the ending and is not
    // compared.
    EXPECT_EQ(text.rfind("The folder " + dir.file("data") + " cannot be written: ", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("; the report files were not made")) << text;
    EXPECT_EQ(result.refusal, text);
    EXPECT_EQ(result.outputs.size(), 3u); // XML, PDF and workbook, none written
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(ui.waitDialogs.empty());
    EXPECT_TRUE(workbooks.empty());
    EXPECT_FALSE(fs::exists(install + "/args.txt"));
    EXPECT_FALSE(exists("data/Xml"));
}

TEST(BuildExportPath, SubFolderBesideTheRecordAndCreated) {
    test::TempDir dir;
    EXPECT_EQ(BuildExportPath(dir.file("T7.test"), ".xml", "Xml"), dir.file("Xml/T7.xml"));
    EXPECT_TRUE(fs::is_directory(dir.file("Xml")));
    // Only the last extension is replaced, so a.b.test becomes a.b.pdf; a name without one, as
    // below, simply gains the new extension.
    EXPECT_EQ(BuildExportPath(dir.file("a.b.test"), ".pdf", "pdf"), dir.file("pdf/a.b.pdf"));
    EXPECT_EQ(BuildExportPath(dir.file("noext"), ".xlsx", "Excel"), dir.file("Excel/noext.xlsx"));
    // Neither x nor x/y exists yet, so the missing parents have to be created too.
    MakeDirectories(dir.file("x/y/z"));
    EXPECT_TRUE(fs::is_directory(dir.file("x/y/z")));
}

} // namespace
} // namespace lumo
