// The batch engine of Export Selected and lumo-cli export, with a stub workbook writer and a
// stub report generator: a record whose output fails is named once while the others are made,
// a stop between records leaves the rest not started, records exported at once on several
// threads keep their messages apart, their PDFs are made by generators fed while the others
// are still exported, and a generator that dies mid-batch fails only the report it was making.

#include "export/BatchExport.h"

#include "core/AtomicFile.h"
#include "core/Picture.h"
#include "core/UserInterface.h"
#include "records/luTest.h"
#include "report/GuiApplication.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <latch>
#include <thread>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using State = BatchRecordResult::State;

class BatchExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureGuiApplication();
        for (int i = 1; i <= 3; ++i) {
            luTest record;
            record.numtests = 2;
            record.tests[0].dpAmps[0] = 0.01;
            record.tests[0].dpVolts[0] = 10;
            const std::string file = dir.file("R" + std::to_string(i) + ".tst-lumo");
            ASSERT_TRUE(record.save(file));
            request.files.push_back(file);
        }
        request.settings.outputs = {OutputKind::Workbook};
        request.settings.installDir = dir.path().string();
        request.owner = &owner;
        request.load = [](const std::string& file, luTest& record, std::string& why) {
            why = file + " cannot be read";
            return record.load(file, RecordSettings{});
        };
    }
    // A workbook writer that fails for the file named, saying so on the record's channel.
    void failWorkbookOf(const std::string& name) {
        request.settings.writeWorkbookReport = [name](const luTest&, const std::string& path,
                                                      UserInterface& channel,
                                                      const std::vector<DrawnPicture>&) {
            if (fs::path(path).stem() != name) return writeFileAtomic(path, "xlsx");
            channel.ShowCaptioned("Failed", "Cannot save the workbook " + path + ".");
            return false;
        };
    }

    // Records up to R`count`, beside the three of the fixture.
    void addRecords(int count) {
        for (int i = 4; i <= count; ++i) {
            luTest record;
            record.numtests = 1 + i % 3;
            record.tests[0].dpAmps[0] = 0.01;
            record.tests[0].dpVolts[0] = 10;
            const std::string file = dir.file("R" + std::to_string(i) + ".tst-lumo");
            ASSERT_TRUE(record.save(file));
            request.files.push_back(file);
        }
    }
    // A report generator (batch form) that writes each PDF as a file naming its XML, notes its
    // own start in `starts`, and runs `before` (sh, with $xml and $pdf) ahead of each report.
    void stubGenerator(const std::string& before = "") {
        const std::string script = dir.file("clReportExport");
        ASSERT_TRUE(writeFileAtomic(script, "#!/bin/sh\necho $$ >> '" + dir.file("starts") + R"('
tab=$(printf '\t'); n=0
while IFS= read -r line; do
  n=$((n+1)); xml=${line%%"$tab"*}; pdf=${line#*"$tab"}
)" + before + R"(
  printf '%%PDF-1.4 %s %%%%EOF' "$xml" > "$pdf.part" && mv "$pdf.part" "$pdf"
  printf '%s\t0\t%s\n' $n "$pdf"
done
)"));
        fs::permissions(script, fs::perms::owner_all);
    }
    std::size_t generatorStarts() {
        const std::string starts = readWholeFile(dir.file("starts")).value_or("");
        return static_cast<std::size_t>(std::count(starts.begin(), starts.end(), '\n'));
    }

    test::TempDir dir;
    test::ScriptedUserInterface owner;
    BatchExportRequest request;
};

TEST_F(BatchExportTest, ARecordThatFailsIsNamedOnceAndTheOthersAreMade) {
    failWorkbookOf("R2");
    std::vector<std::pair<std::size_t, std::size_t>> events; // record, done
    const BatchExportResult batch = RunBatchExport(request, [&](const BatchExportEvent& e) {
        EXPECT_EQ(e.stage, BatchExportEvent::Stage::Record);
        EXPECT_EQ(e.total, 3u);
        events.emplace_back(e.record, e.done);
    });
    EXPECT_EQ(events, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 2}, {2, 3}}));
    ASSERT_EQ(batch.records.size(), 3u);
    EXPECT_EQ(batch.records[0].state, State::Exported);
    EXPECT_EQ(batch.records[1].state, State::Failed);
    EXPECT_EQ(batch.records[2].state, State::Exported);
    EXPECT_EQ(batch.count(State::Exported), 2u);
    EXPECT_TRUE(fs::exists(dir.file("Excel/R1.xlsx")));
    EXPECT_TRUE(fs::exists(dir.file("Excel/R3.xlsx")));
    EXPECT_FALSE(fs::exists(dir.file("Excel/R2.xlsx")));
    // The failure is held in its record's result, once, and shown to nobody else.
    const std::string said = "Cannot save the workbook " + dir.file("Excel/R2.xlsx") + ".";
    EXPECT_EQ(batch.records[1].held, (std::vector<HeldMessages::Message>{{"Failed", said}}));
    EXPECT_TRUE(batch.records[0].held.empty());
    EXPECT_TRUE(batch.records[2].held.empty());
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_TRUE(owner.waitDialogs.empty());
    const ExportOutput* failed = batch.records[1].outputs.find(OutputKind::Workbook);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->written);
}

TEST_F(BatchExportTest, AStopBetweenRecordsLeavesTheRestNotStartedAndAnUnreadableOneIsNamed) {
    failWorkbookOf("none");
    ASSERT_TRUE(writeFileAtomic(request.files[0], "not a record"));
    std::size_t seen = 0;
    request.aborted = [&] { return seen == 2; };
    const BatchExportResult batch =
        RunBatchExport(request, [&](const BatchExportEvent&) { ++seen; });
    EXPECT_TRUE(batch.aborted);
    EXPECT_EQ(batch.records[0].state, State::Unreadable);
    EXPECT_EQ(batch.records[0].loadError, request.files[0] + " cannot be read");
    EXPECT_EQ(batch.records[1].state, State::Exported);
    EXPECT_EQ(batch.records[2].state, State::NotStarted);
    EXPECT_FALSE(fs::exists(dir.file("Excel/R3.xlsx")));
}

// Two records at once, each on a thread of its own, both in their writer at the same time:
// each record's messages are its own.
TEST_F(BatchExportTest, TwoRecordsExportedAtOnceKeepTheirMessagesApart) {
    std::latch bothWriting(2);
    request.settings.writeWorkbookReport = [&](const luTest&, const std::string& path,
                                               UserInterface& channel,
                                               const std::vector<DrawnPicture>&) {
        bothWriting.arrive_and_wait();
        channel.ShowCaptioned("Failed", "workbook " + fs::path(path).stem().string());
        channel.ShowCaptioned("Failed", "again " + fs::path(path).stem().string());
        return false;
    };
    BatchRecordResult first, second;
    std::thread a([&] { first = ExportBatchRecord(request, 0); });
    std::thread b([&] { second = ExportBatchRecord(request, 1); });
    a.join();
    b.join();
    EXPECT_EQ(first.held, (std::vector<HeldMessages::Message>{{"Failed", "workbook R1"},
                                                              {"Failed", "again R1"}}));
    EXPECT_EQ(second.held, (std::vector<HeldMessages::Message>{{"Failed", "workbook R2"},
                                                               {"Failed", "again R2"}}));
    EXPECT_EQ(first.state, State::Failed);
    EXPECT_EQ(second.state, State::Failed);
    // The page images the workbook places were drawn on both threads, each whole.
    for (const char* name : {"R1", "R2"})
        EXPECT_TRUE(fs::exists(dir.file(std::string("Xml/") + name + " - Test Summary.bmp")));
    EXPECT_TRUE(owner.messages.empty());
}

// Forty records on eight threads, one of them failing: every other record's outputs are whole,
// each record's messages are its own, and each record is told of once.
TEST_F(BatchExportTest, FortyRecordsOnEightThreadsKeepTheirOutputsAndMessages) {
    addRecords(40);
    request.settings.outputs = {OutputKind::Xml, OutputKind::Pdf, OutputKind::Workbook};
    stubGenerator();
    request.generators = 3;
    // The last records cannot be read until a PDF is made: the generators must be fed while
    // the other records are still being exported, not after them.
    const fs::path pdfs = dir.path() / "pdf";
    const auto anyPdf = [pdfs] {
        std::error_code ec;
        return fs::exists(pdfs, ec) && !fs::is_empty(pdfs, ec);
    };
    const auto load = request.load;
    request.load = [&, load](const std::string& file, luTest& record, std::string& why) {
        if (std::stoi(fs::path(file).stem().string().substr(1)) > 32) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!anyPdf() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!anyPdf()) {
                why = "no PDF was made while the records were exported";
                return false;
            }
        }
        return load(file, record, why);
    };
    // Every record says something of its own; R17's workbook fails.
    request.settings.writeWorkbookReport = [](const luTest& r, const std::string& path,
                                              UserInterface& channel,
                                              const std::vector<DrawnPicture>& drawn) {
        const std::string name = fs::path(path).stem().string();
        channel.ShowCaptioned("Note", name + " drew " + std::to_string(drawn.size()));
        if (name == "R17") {
            channel.ShowCaptioned("Failed", "Cannot save the workbook " + path + ".");
            return false;
        }
        return writeFileAtomic(path, name + " " + std::to_string(r.numtests));
    };
    request.workers = 8;
    std::vector<int> told(40, 0), toldPdf(40, 0);
    const std::thread::id caller = std::this_thread::get_id();
    const BatchExportResult batch = RunBatchExport(request, [&](const BatchExportEvent& e) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++(e.stage == BatchExportEvent::Stage::Record ? told : toldPdf)[e.record];
    });
    ASSERT_EQ(batch.records.size(), 40u);
    EXPECT_EQ(told, std::vector<int>(40, 1));
    EXPECT_EQ(toldPdf, std::vector<int>(40, 1));
    EXPECT_EQ(batch.count(State::Exported), 39u);
    // The same few generators made every PDF.
    EXPECT_GE(generatorStarts(), 1u);
    EXPECT_LE(generatorStarts(), 3u);
    for (std::size_t i = 0; i < 40; ++i) {
        const std::string name = "R" + std::to_string(i + 1);
        SCOPED_TRACE(name);
        const BatchRecordResult& r = batch.records[i];
        luTest record;
        ASSERT_TRUE(record.load(request.files[i], RecordSettings{}));
        const std::string images = std::to_string(record.numtests + 1);
        std::vector<HeldMessages::Message> said = {{"Note", name + " drew " + images}};
        if (name == "R17") {
            EXPECT_EQ(r.state, State::Failed);
            said.push_back(
                {"Failed", "Cannot save the workbook " + dir.file("Excel/R17.xlsx") + "."});
            EXPECT_FALSE(fs::exists(dir.file("Excel/R17.xlsx")));
        } else {
            EXPECT_EQ(r.state, State::Exported);
            EXPECT_EQ(readWholeFile(dir.file("Excel/" + name + ".xlsx")),
                      name + " " + std::to_string(record.numtests));
        }
        EXPECT_EQ(r.held, said);
        // Its XML and page images are its own, whole: the XML names them, and they read.
        ASSERT_EQ(r.images.size(), static_cast<std::size_t>(record.numtests + 1));
        const std::optional<std::string> xml = readWholeFile(dir.file("Xml/" + name + ".xml"));
        ASSERT_TRUE(xml.has_value());
        EXPECT_NE(xml->find("</"), std::string::npos);
        for (const std::string& image : r.images) {
            EXPECT_NE(xml->find(fs::path(image).filename().string()), std::string::npos) << image;
            const std::optional<std::string> bmp = readWholeFile(image);
            ASSERT_TRUE(bmp.has_value()) << image;
            EXPECT_TRUE(decodeBmp(*bmp).has_value()) << image;
        }
        // Its PDF is made, from its own XML, even where its workbook failed.
        EXPECT_EQ(readWholeFile(dir.file("pdf/" + name + ".pdf")),
                  "%PDF-1.4 " + dir.file("Xml/" + name + ".xml") + " %%EOF");
        EXPECT_TRUE(r.pdfFailure.empty()) << r.pdfFailure;
    }
    EXPECT_TRUE(owner.messages.empty());
}

// A record's PDF is made while its workbook is: the workbook writer waits for the record's
// own PDF, one record at a time and several at once.
TEST_F(BatchExportTest, APdfIsMadeAsSoonAsItsXmlIsWritten) {
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        fs::remove_all(dir.path() / "pdf");
        request.settings.outputs = {OutputKind::Xml, OutputKind::Pdf, OutputKind::Workbook};
        stubGenerator();
        request.workers = workers;
        request.settings.writeWorkbookReport = [&](const luTest&, const std::string& path,
                                                   UserInterface&,
                                                   const std::vector<DrawnPicture>&) {
            const fs::path pdf = dir.path() / "pdf" / (fs::path(path).stem().string() + ".pdf");
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!fs::exists(pdf) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return fs::exists(pdf) && writeFileAtomic(path, "made after its PDF");
        };
        const BatchExportResult batch = RunBatchExport(request);
        EXPECT_EQ(batch.count(State::Exported), 3u);
        for (const char* name : {"R1", "R2", "R3"})
            EXPECT_EQ(readWholeFile(dir.file(std::string("Excel/") + name + ".xlsx")),
                      "made after its PDF")
                << name;
    }
}

// A generator killed while it makes R23's report, its temporary PDF left beside: R23 fails,
// named with how the generator ended, its temporary goes, and every other report, those
// waiting for the dead generator too, is made by another.
TEST_F(BatchExportTest, AGeneratorThatDiesMidBatchFailsOnlyTheReportItWasMaking) {
    addRecords(40);
    request.settings.outputs = {OutputKind::Xml, OutputKind::Pdf};
    stubGenerator("  case \"$xml\" in */R23.xml) : > \"${pdf%/*}/.R23.pdf.Ab12Cd\"; "
                  "kill -KILL $$;; esac");
    request.generators = 3;
    request.workers = 8;
    const BatchExportResult batch = RunBatchExport(request);
    EXPECT_FALSE(batch.aborted);
    EXPECT_EQ(batch.count(State::Exported), 39u);
    for (std::size_t i = 0; i < 40; ++i) {
        const std::string name = "R" + std::to_string(i + 1);
        SCOPED_TRACE(name);
        const BatchRecordResult& r = batch.records[i];
        const std::string pdf = dir.file("pdf/" + name + ".pdf");
        const ExportOutput* made = r.outputs.find(OutputKind::Pdf);
        ASSERT_NE(made, nullptr);
        if (name == "R23") {
            EXPECT_EQ(r.state, State::Failed);
            EXPECT_FALSE(made->written);
            EXPECT_EQ(r.pdfFailure,
                      "the report generator stopped before " + pdf + " was made (signal SIGKILL)");
            EXPECT_FALSE(fs::exists(pdf));
        } else {
            EXPECT_EQ(r.state, State::Exported);
            EXPECT_TRUE(made->written);
            EXPECT_EQ(readWholeFile(pdf),
                      "%PDF-1.4 " + dir.file("Xml/" + name + ".xml") + " %%EOF");
        }
    }
    for (const auto& e : fs::directory_iterator(dir.path() / "pdf"))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    EXPECT_TRUE(owner.messages.empty());
}

} // namespace
} // namespace lumo
