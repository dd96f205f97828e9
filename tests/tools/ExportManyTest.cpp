// lumo-cli export of many records (folders searched, PDFs by the generator's batch form), and
// the batch launcher's abort: what was finished is whole, nothing half-written is left.

#include "tools/lumo-cli/ExportMany.h"
#include "core/AtomicFile.h"
#include "export/AutoExport.h"
#include "export/BatchReport.h"
#include "export/XmlReport.h"
#include "records/luTest.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace lumo::cli {
namespace {

namespace fs = std::filesystem;

// The path is joined by the compiler, so LUMO_SAMPLES_DIR has to be a string literal.
const std::string kSample = LUMO_SAMPLES_DIR "/three-taps.tst-lumo";

// Looks for the PDF header and for the end mark within the last 16 bytes, so a file cut off while
// being written does not pass. An unreadable file counts as empty and fails at the header; for one
// shorter than 16 bytes the start position wraps round to a huge number, find() gives npos and the
// result is false.
bool wholePdf(const std::string& path) {
    const std::string bytes = readWholeFile(path).value_or("");
    return bytes.starts_with("%PDF") && bytes.find("%%EOF", bytes.size() - 16) != std::string::npos;
}

// Takes a leading dot as the sign of a temporary, in the folder and everything below it, so tests
// must not create dot files of their own there.
void expectNoTemporaries(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(ExportMany, FoldersAreSearchedEveryGoodRecordIsMadeAndEachFailureNamed) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "bay 2" / "deeper");
    // A name in capitals (as a Windows PC gives it) is a record file like any other.
    const std::string good[] = {dir.file("A.tst-lumo"), dir.file("bay 2/B.tst-lumo"),
                                dir.file("bay 2/deeper/C.TST-LUMO")};
    for (const std::string& f : good)
        fs::copy_file(kSample, f);
    ASSERT_TRUE(writeFileAtomic(dir.file("bay 2/broken.test"), "not a record"));
    ASSERT_TRUE(writeFileAtomic(dir.file("bay 2/notes.txt"), "left alone"));

    EXPECT_EQ(exportRecordFiles({dir.path().string()}),
              (std::vector<std::string>{good[0], dir.file("bay 2/B.tst-lumo"),
                                        dir.file("bay 2/broken.test"), good[2]}));

    const CliRun r = run({"export", "--pdf", "--xlsx", "--jobs", "2", "--install-dir", LUMO_BIN_DIR,
                          dir.path().string(), dir.file("missing.test")});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(dir.file("bay 2/broken.test") + " is not a test record"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cannot read " + dir.file("missing.test")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("lumo-cli: 5 records: 3 exported, 2 failed\n"), std::string::npos)
        << r.err;
    // Each record's outputs in the single export's order, the records in the order found.
    std::string expected;
    for (const std::string& f : good) {
        const fs::path p(f);
        const std::string folder = p.parent_path().string(), name = p.stem().string();
        expected += folder + "/Xml/" + name + " - Test Summary.bmp\n";
        for (int k = 1; k <= 3; ++k)
            expected += folder + "/Xml/" + name + " - Test" + std::to_string(k) + ".bmp\n";
        expected += folder + "/Xml/" + name + ".xml\n" + folder + "/pdf/" + name + ".pdf\n" +
                    folder + "/Excel/" + name + ".xlsx\n";
        EXPECT_TRUE(wholePdf(folder + "/pdf/" + name + ".pdf")) << name;
    }
    EXPECT_EQ(r.out, expected);
    expectNoTemporaries(dir.path());
}

// A batch says nothing a record at a time but what went wrong, each message named with its
// record, then one summary line; records already up to date are counted there.
TEST(ExportMany, ABatchNamesEachRecordsMessageOnceAndEndsWithOneSummary) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "a");
    fs::create_directories(dir.path() / "b");
    fs::copy_file(kSample, dir.file("a/A.tst-lumo"));
    fs::copy_file(kSample, dir.file("b/B.tst-lumo"));
    fs::copy_file(kSample, dir.file("b/C.tst-lumo"));
    ASSERT_TRUE(writeFileAtomic(dir.file("a/Excel"), "a file where the folder should be"));
    // One record goes the window's way (its please-wait dialog), which says nothing here.
    const CliRun one =
        run({"export", "--xml", "--xlsx", "--install-dir", LUMO_BIN_DIR, dir.file("b/C.tst-lumo")});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.err, "");
    fs::last_write_time(dir.file("b/C.tst-lumo"),
                        fs::last_write_time(dir.file("b/C.tst-lumo")) - std::chrono::hours(1));

    const CliRun r =
        run({"export", "--xml", "--xlsx", "--install-dir", LUMO_BIN_DIR, dir.path().string()});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.find("Performing Auto Export"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("newer than the record"), std::string::npos) << r.err;
    const std::string named =
        "lumo-cli: " + dir.file("a/A.tst-lumo") + ": Cannot save the workbook";
    const auto at = r.err.find(named);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(named, at + 1), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with(
        "lumo-cli: 3 records: 1 exported, 1 up to date (--force makes them again), 1 failed\n"))
        << r.err;
}

// Each output the table lets a user choose is an option of its own: given alone, it makes its
// file and those it is made with, in their sub-folders, and nothing else.
TEST(ExportMany, EveryChoosableOutputIsAnOptionThatMakesItAndWhatItNeeds) {
    for (const OutputKindRow& row : outputKinds()) {
        if (!row.option) continue;
        SCOPED_TRACE(row.option);
        test::TempDir dir;
        const std::string record = dir.file("T7.tst-lumo");
        fs::copy_file(kSample, record);
        const CliRun r = run({"export", row.option, "--install-dir", LUMO_BIN_DIR, record});
        ASSERT_EQ(r.code, 0) << r.err;
        OutputSet made = withWhatTheyNeed({row.id});
        // The workbook places the page images: they are made for it too.
        if (row.id == OutputKind::Workbook) made.set(OutputKind::Images);
        for (const OutputKindRow& other : outputKinds()) {
            const fs::path file =
                other.id == OutputKind::Images
                    ? dir.path() / other.subFolder /
                          ("T7 - Test Summary" + std::string(other.extension))
                    : dir.path() / other.subFolder / ("T7" + std::string(other.extension));
            EXPECT_EQ(fs::exists(file), made.has(other.id)) << file;
            EXPECT_EQ(r.out.find(file.string() + "\n") != std::string::npos, made.has(other.id))
                << r.out;
        }
    }
    const CliRun none = run({"export", kSample});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err, "lumo-cli: export needs at least one of --xml, --pdf and --xlsx\n");
}

// The folder exists but holds nothing to export, which is exit code 2, unlike a record that fails
// during a batch, which is 1.
TEST(ExportMany, ARecordFolderWithoutRecordsIsAUsageError) {
    test::TempDir dir;
    const CliRun r = run({"export", "--xml", dir.path().string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("no record files"), std::string::npos) << r.err;
}

// Abort after the first report: it is whole; the others are reported as not made and no
// generator leaves a partial PDF or a temporary behind.
TEST(BatchReport, AbortStopsAfterTheReportsBeingWritten) {
    test::TempDir dir;
    luTest record;
    ASSERT_TRUE(record.loadFromBytes(*readWholeFile(kSample), kSample, RecordSettings{}));
    const std::string xml = dir.file("r.xml");
    ASSERT_TRUE(WriteXmlReport(record, xml, XmlReportOptions{LUMO_BIN_DIR, 0, {}}));
    std::vector<ReportJob> jobs;
    for (int i = 0; i < 30; ++i)
        jobs.push_back({xml, dir.file("r" + std::to_string(i) + ".pdf")});
    std::size_t finished = 0;
    bool abort = false;
    BatchReportControl control;
    control.processes = 2;
    control.finished = [&](std::size_t, const ReportJobResult&) {
        ++finished;
        abort = true;
    };
    control.aborted = [&] { return abort; };
    const std::vector<ReportJobResult> results =
        RunReportGeneratorBatch(LUMO_BIN_DIR, jobs, control);
    ASSERT_EQ(results.size(), jobs.size());
    EXPECT_EQ(finished, jobs.size()); // every job reported once
    std::size_t made = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (results[i].made) {
            ++made;
            EXPECT_TRUE(wholePdf(jobs[i].pdfPath)) << i;
        } else {
            EXPECT_FALSE(fs::exists(jobs[i].pdfPath)) << i;
            EXPECT_NE(results[i].message.find("aborted"), std::string::npos) << results[i].message;
        }
    }
    EXPECT_GE(made, 1u);
    EXPECT_LT(made, jobs.size());
    expectNoTemporaries(dir.path());
}

// A generator that cannot read its template ends before any report, saying why only on its
// standard error: each report, in the batch form and in the single form (a name holding a
// tab), keeps its exit status and that reason, and lumo-cli shows them beside the PDF.
TEST(BatchReport, AGeneratorThatEndsEarlyGivesItsStatusAndReasonForEachReport) {
    test::TempDir dir;
    const std::string install = dir.file("inst");
    fs::create_directories(install);
    fs::copy_file(reportGeneratorPath(LUMO_BIN_DIR), reportGeneratorPath(install));
    fs::copy_file(std::string(LUMO_BIN_DIR) + "/lumotest.xsd", install + "/lumotest.xsd");
    ASSERT_TRUE(writeFileAtomic(install + "/lumoreport.mrt", "garbage\n"));
    const std::string reason = install + "/lumoreport.mrt:1: expected \"key = value\"";
    const std::string records[] = {dir.file("a.tst-lumo"), dir.file("tab\there.tst-lumo")};
    for (const std::string& r : records)
        fs::copy_file(kSample, r);

    const CliRun r = run({"export", "--pdf", "--install-dir", install, records[0], records[1]});
    EXPECT_EQ(r.code, 1);
    for (const char* name : {"a", "tab\there"}) {
        const std::string pdf = dir.file("pdf/") + name + ".pdf";
        EXPECT_NE(r.err.find("lumo-cli: the report generator could not make " + pdf +
                             " (status 2): " + reason + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(pdf));
    }

    const std::vector<ReportJobResult> results =
        RunReportGeneratorBatch(install,
                                {{dir.file("Xml/a.xml"), dir.file("pdf/a.pdf")},
                                 {dir.file("Xml/tab\there.xml"), dir.file("pdf/tab\there.pdf")}},
                                {});
    ASSERT_EQ(results.size(), 2u);
    for (const ReportJobResult& result : results) {
        EXPECT_FALSE(result.made);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.message.ends_with(": " + reason)) << result.message;
    }
}

TEST(BatchReport, AMissingGeneratorFailsEveryJobWithItsName) {
    test::TempDir dir;
    // Starts as true, so the false checked below must have been set by the call.
    bool started = true;
    // The temporary folder serves as the install folder and has no generator in it. The XML does
    // not exist either, but the message has to name the generator.
    const auto results = RunReportGeneratorBatch(
        dir.path().string(), {{dir.file("a.xml"), dir.file("a.pdf")}}, {}, &started);
    EXPECT_FALSE(started);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].made);
    EXPECT_NE(results[0].message.find(dir.file("clReportExport")), std::string::npos);
}

// A generator that says it made every report and writes nothing: the PDF left from an earlier
// export is not taken for this run's report.
TEST(BatchReport, AnOldPdfIsNoReportOfThisRun) {
    test::TempDir dir;
    const std::string generator = reportGeneratorPath(dir.path().string());
    // The script answers each input line with its number, a 0 and "ok", separated by tabs: two
    // jobs give 1, 0, ok and then 2, 0, ok. It creates no file.
    ASSERT_TRUE(writeFileAtomic(generator, "#!/bin/sh\nn=0\nwhile IFS= read -r line; do\n"
                                           "  n=$((n+1)); printf '%s\\t0\\tok\\n' \"$n\"\ndone\n"));
    // The script was written as ordinary data and needs the execute right before it can be
    // started.
    fs::permissions(generator, fs::perms::owner_all);
    const std::string old = dir.file("old.pdf");
    ASSERT_TRUE(writeFileAtomic(old, "%PDF-1.4 from an earlier export"));
    // One job's PDF exists from before and the other's does not; both must fail with the same
    // message.
    const auto results = RunReportGeneratorBatch(
        dir.path().string(), {{dir.file("a.xml"), old}, {dir.file("b.xml"), dir.file("new.pdf")}},
        {});
    ASSERT_EQ(results.size(), 2u);
    for (const ReportJobResult& r : results) {
        EXPECT_FALSE(r.made);
        EXPECT_NE(r.message.find("did not write"), std::string::npos) << r.message;
    }
    // The failed job must not remove or change the earlier PDF.
    EXPECT_EQ(*readWholeFile(old), "%PDF-1.4 from an earlier export");
}

} // namespace
} // namespace lumo::cli
