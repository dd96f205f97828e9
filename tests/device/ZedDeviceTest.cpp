#include "tests/device/DeviceTestSupport.h"

#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "device/DeviceContext.h"
#include "device/HexText.h"
#include "records/luTest.h"
#include "records/luTestPlan.h"
#include "tools/lumo-devsim/FakeHid.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <filesystem>
#include <thread>

namespace lumo::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Adds nothing to the fixture but gives the serial tests their own suite name. GoogleTest builds a
// new fixture object for each test, so its members start afresh.
class Protocol : public SerialSimFixture {};

// The model table walked: every model's version line, as the simulator of that model sends
// it, names that model, its type, its plan layout and whether its records carry a test type.
TEST_F(Protocol, EveryModelsVersionLineNamesItsModel) {
    struct Expected {
        std::string_view simulatorName, name;
        int type;
        std::size_t planImage;
        const char* recordType; // the directory's TEST= value
    };
    const Expected expected[] = {
        {"M400", "M400", 0, 512, ""},
        {"TK5200", "M400", 0, 512, "CT RATIO"},
        {"M400Q5", "M400 Q5", 1, 512, ""},
        {"M400X", "M400X", 2, 1024, ""},
    };
    ASSERT_EQ(std::size(expected), kDeviceModels.size()) << "a new model needs its row here";
    std::vector<DeviceStatus> reported;
    zed.statusChanged = [&](const DeviceStatus& s) { reported.push_back(s); };
    ui.caption = "LUMO - record.tst-lumo";
    engine.AddRecord(3, sim::makeRecord(3, 1));
    for (const DeviceModel& m : kDeviceModels) {
        SCOPED_TRACE(m.simulatorName);
        const auto e =
            std::find_if(std::begin(expected), std::end(expected),
                         [&](const Expected& x) { return x.simulatorName == m.simulatorName; });
        ASSERT_NE(e, std::end(expected));
        engine.SetModel(m);
        std::string line;
        ASSERT_TRUE(zed.GetVersion(line));
        EXPECT_EQ(line, engine.VersionLine());
        EXPECT_EQ(&zed.model(), &m);
        EXPECT_EQ(zed.modelType, e->type);
        EXPECT_EQ(ZedDevice::ModelName(zed.modelType), e->name);
        EXPECT_EQ(zed.status(), (DeviceStatus{true, e->type}));
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), zed.status());

        // A plan kept on this model comes back as its type, in its image size.
        engine.SetPlan(1, std::vector<std::uint8_t>(e->planImage, 0));
        const std::string file = dir.file("plan.plan");
        ASSERT_TRUE(zed.RetrievePlan(1, file));
        luTestPlan back;
        ASSERT_TRUE(back.load(file));
        EXPECT_EQ(back.nPlanType, e->type);
        EXPECT_EQ(back.imageSize(), e->planImage);
        ASSERT_TRUE(zed.ReadDirectory(false));
        EXPECT_EQ(zed.directory[0].testtype, e->recordType);
    }
    // A line naming two models names the later one; a line naming none, the first.
    for (const auto& [override, type] :
         {std::pair{"LUMO Q5 M400X", 2}, std::pair{"LUMO Q5", 1}, std::pair{"OTHER V1.0", 0}}) {
        SCOPED_TRACE(override);
        engine.SetVersionOverride(override);
        std::string line;
        ASSERT_TRUE(zed.GetVersion(line));
        EXPECT_EQ(zed.modelType, type);
    }
    // The device leaves the caption to its owner.
    EXPECT_EQ(ui.caption, "LUMO - record.tst-lumo");
    engine.SetVersionOverride("LUMO M400X V4.05");
    const std::string before = engine.CommandLog();
    EXPECT_TRUE(zed.IsModelM400X());
    EXPECT_FALSE(zed.IsModelQ5());
    EXPECT_EQ(zed.GetModelType(), 2);
    EXPECT_TRUE(zed.refreshModel());
    // Each is one version exchange.
    EXPECT_EQ(engine.CommandLog().substr(before.size()), "BWBWBWBW");
    EXPECT_EQ(ZedDevice::ModelName(7), "M400");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Protocol, DirectoryOfRecordsAndItsLimit) {
    engine.AddRecord(4, sim::makeRecord(4, 2));
    // One real record and 99 extra entries make exactly 100, which fills the directory without a
    // message.
    engine.SetExtraDirectoryEntries(99);
    ASSERT_TRUE(zed.ReadDirectory(false));
    EXPECT_EQ(zed.directoryCount, 100);
    EXPECT_TRUE(ui.messages.empty());
    const DirectoryEntry& e = zed.directory[0];
    EXPECT_EQ(e.number, 4);
    EXPECT_EQ(e.date, "05/05/24 12:28:52");
    EXPECT_EQ(e.tests, 2);
    EXPECT_EQ(e.company, "NORTH GRID UTILITY");
    EXPECT_EQ(e.circuit, "FEEDER 4");
    EXPECT_EQ(e.serialnumber, "SN004104");
    EXPECT_EQ(zed.directory[99].number, 598);

    // Now 101 entries arrive. The read still succeeds and the count stays at 100, but the user is
    // told; the last slot keeps 598, so the surplus entry is dropped and does not overwrite it.
    engine.SetExtraDirectoryEntries(100);
    ASSERT_TRUE(zed.ReadDirectory(false));
    EXPECT_EQ(zed.directoryCount, 100);
    EXPECT_EQ(texts(ui), Strings{"LUMO: Directory limit of 100 exceeded"});
    EXPECT_EQ(zed.directory[99].number, 598);
}

TEST_F(Protocol, DirectoryLinesAndKeys) {
    // Each line of this reply tries one parsing rule: a key before the first # line is ignored, a
    // value of 45 characters is cut to 39, a line without an equals sign is skipped, #0013 is read
    // as decimal 13 (octal would give 11), and CIRCUIT=C=2 is split at its first equals sign.
    engine.SetReplyOverride(
        'p', "\r\nstray=before any entry\r\n#12\r\nCOMPANY=\r\nknee=IEEE 45 Deg\r\n"
             "STATION=" +
                 std::string(45, 'S') +
                 "\r\nno equals sign\r\n"
                 "#0013\r\n04/12/10 14:03:22\r\nCIRCUIT=C=2\r\ndone\r\nCOMPANY=AFTER\r\n");
    // A value from before the read must not show through when the reply gives the company as
    // empty.
    zed.directory[0].company = "left over";
    ASSERT_TRUE(zed.ReadDirectory(true));
    // The plan directory is asked for with p after one attention; the record directory uses d.
    EXPECT_EQ(engine.CommandLog(), "Bp");
    ASSERT_EQ(zed.directoryCount, 2);
    EXPECT_EQ(zed.directory[0].number, 12);
    EXPECT_EQ(zed.directory[0].company, "");
    EXPECT_EQ(zed.directory[0].kneetype, "IEEE 45 Deg");
    EXPECT_EQ(zed.directory[0].station, std::string(39, 'S'));
    EXPECT_EQ(zed.directory[1].number, 13);
    EXPECT_EQ(zed.directory[1].date, "04/12/10 14:03:22");
    EXPECT_EQ(zed.directory[1].circuit, "C=2");
    EXPECT_EQ(zed.directory[2].company, "");
}

TEST_F(Protocol, DirectoryCutShortSaysSo) {
    // The reply has no closing DONE. The two entries that did arrive stay counted, so a caller has
    // to go by the return value and not by directoryCount.
    engine.SetReplyOverride('d', "#1\r\nCOMPANY=A\r\n#2\r\n");
    EXPECT_FALSE(zed.ReadDirectory(false));
    EXPECT_EQ(zed.directoryCount, 2);
    EXPECT_EQ(texts(ui), Strings{"LUMO: Can't read data from device (getdirectory)"});
}

TEST_F(Protocol, RetrievedRecordIsTheDevicesByteForByte) {
    engine.AddRecord(7, sim::makeRecord(7, 4));
    std::string text;
    ASSERT_TRUE(zed.FetchRecordText(7, text));
    EXPECT_EQ(text, engine.RecordTextOf(7).value());
    EXPECT_EQ(text.substr(text.size() - 6), "DONE\r\n");
    // After a leading B, the W and the L each go out behind a B of their own, and R follows L
    // directly.
    EXPECT_EQ(engine.CommandLog(), "BBWBLR");

    // The record is made with the settings given, and handed to the export once saved.
    const std::string file = dir.file("SUB1-041210-007.tst-lumo");
    RecordSettings eu;
    eu.dateFormat = 1;
    Strings exported;
    // The callback gets the record by reference, so the test copies the strings it needs during
    // the call. They show that the file path is already set and that the date text follows the
    // settings passed in.
    ASSERT_TRUE(zed.RetrieveRecord(
        7, file, eu, [&](luTest& r) { exported.push_back(r.filePath + " " + r.testdatetime); }));
    luTest saved;
    // Loading with the same settings matters, as the date text compared next depends on
    // dateFormat.
    ASSERT_TRUE(saved.load(file, eu));
    EXPECT_EQ(exported, Strings{file + " " + saved.testdatetime});
    // makeRecord gives the same record for the same number, so building it again yields what the
    // engine holds.
    const sim::SimRecord held = sim::makeRecord(7, 4);
    EXPECT_EQ(saved.deviceBlock, held.block);
    EXPECT_EQ(saved.numtests, 4);
    EXPECT_EQ(saved.company, "NORTH GRID UTILITY");
    EXPECT_NE(saved.tests[0].szBurdenTable.find("CURRENT RATIO ERROR (%) 1200:5\r\n"),
              std::string::npos);
    EXPECT_TRUE(ui.messages.empty());
}

// Three ways to fail, one callback counter: the count is checked at the very end and has to be
// zero across all of them.
TEST_F(Protocol, FailedOrAbortedRetrievalLeavesNoFile) {
    engine.AddRecord(1, sim::makeRecord(1, 4));
    const std::string file = dir.file("rec.tst-lumo");
    int exports = 0;
    const AutoExportCallback countExport = [&](luTest&) { ++exports; };

    // Missing record: the device says so.
    EXPECT_FALSE(zed.RetrieveRecord(9, file, RecordSettings{}, countExport));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Can't load test 9, test 009 not found"});

    // The reply stops in the middle of the record.
    ui.messages.clear();
    sim::Faults cut;
    // Limiting the fault to R lets the exchanges before it pass, so the failure falls in the
    // transfer itself.
    cut.onlyFor = 'R';
    cut.cutAfter = 5000;
    server.SetFaults(cut);
    EXPECT_FALSE(zed.RetrieveRecord(1, file, RecordSettings{}, countExport));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Error reading data from device"});
    EXPECT_FALSE(fs::exists(file));

    // Abort while the record comes in slowly; an older file of that name stays as it was.
    ASSERT_TRUE(writeFileAtomic(file, "older file"));
    ui.messages.clear();
    sim::Faults slow;
    slow.onlyFor = 'R';
    // At 20000 bytes a second at most about 6000 bytes have come in when the abort fires after 300
    // ms. The record must be longer than that for the abort to land inside the transfer.
    slow.bytesPerSecond = 20000;
    server.SetFaults(slow);
    const auto start = Clock::now();
    // The hook runs while the retrieval waits for data, which is how the abort gets set from
    // within a blocking call on the same thread.
    ui.onPump = [&] {
        if (Clock::now() - start > std::chrono::milliseconds(300)) zed.SetAbort(true);
    };
    EXPECT_FALSE(zed.RetrieveRecord(1, file, RecordSettings{}, countExport));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Error reading data from device"});
    EXPECT_EQ(readWholeFile(file).value_or(""), "older file");

    // The next exchange works normally once the abort is withdrawn.
    ui.onPump = nullptr;
    // The hook had to be removed first: its 300 ms are long past, so its next run would set the
    // abort again.
    zed.SetAbort(false);
    server.SetFaults({});
    std::string line;
    EXPECT_TRUE(zed.GetVersion(line));
    EXPECT_EQ(exports, 0);
}

TEST_F(Protocol, LoadTestReplyWithNotInCapitals) {
    // The refusal is recognised in capitals as well, and the message shows the device's text in
    // lower case.
    engine.SetReplyOverride('L', "RECORD DOES NOT EXIST\r\n");
    EXPECT_FALSE(zed.LoadTest(3));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Can't load test 3, record does not exist"});
}

TEST_F(Protocol, LowerCaseDoneEndsRecordAndPlanTransfers) {
    engine.AddRecord(1, sim::makeRecord(1, 1));
    engine.SetReplyOverride('R', "0a0b\r\ndone\r\n");
    std::string text;
    ASSERT_TRUE(zed.FetchRecordText(1, text));
    EXPECT_EQ(text, "0a0b\r\ndone\r\n");
    engine.SetPlan(4, std::vector<std::uint8_t>(1024, 0x11));
    // The M400X's image is 1024 bytes; the device may send more, which is dropped.
    std::string reply = "1111\r\n2222 22\r\n";
    // The two lines above hold 2 + 3 = 5 bytes and the loop adds 32 lines of 32 bytes, 1029 in
    // total. The last five are therefore surplus, and byte 5 is the first 0x33.
    for (int i = 0; i < 1024; i += 32)
        reply += std::string(64, '3') + "\r\n";
    engine.SetReplyOverride('x', reply + "done\r\n");
    const std::string file = dir.file("plan4.plan");
    ASSERT_TRUE(zed.RetrievePlan(4, file));
    luTestPlan plan;
    ASSERT_TRUE(plan.load(file));
    EXPECT_EQ(plan.image[0], 0x11);
    EXPECT_EQ(plan.image[4], 0x22); // line ends and spaces carry no meaning
    EXPECT_EQ(plan.image[5], 0x33);
    EXPECT_EQ(plan.image[1023], 0x33);
}

// Hex lines of 64 digits holding `bytes` bytes, the first one `first`.
std::string hexLines(std::size_t bytes, int first) {
    // Needs bytes of at least 1, since 2 * bytes - 2 is unsigned and would wrap at 0, and first
    // within 0 to 255 to stay at two digits.
    std::string hex = cformat("%02X", first) + std::string(2 * bytes - 2, '0');
    std::string out;
    // The last line may be shorter, as substr stops at the end of the text: 1023 bytes are 2046
    // digits, giving 31 full lines and one of 62.
    for (std::size_t at = 0; at < hex.size(); at += 64)
        out += hex.substr(at, 64) + "\r\n";
    return out;
}

// Every case starts from an older file on disk and must end with that file unchanged and exactly
// one message, which tells a reply that is too short or unusable from one that is too long.
TEST_F(Protocol, AReplyThatIsNoRecordOrPlanSavesNothing) {
    engine.AddRecord(1, sim::makeRecord(1, 4));
    engine.SetPlan(4, std::vector<std::uint8_t>(1024, 0x11));
    struct Case {
        const char* what;
        char command;      // 'R' a record, 'x' a plan
        std::string reply; // in place of the device's, when not empty
        int garbageLines;
        const char* message;
    };
    const std::string babble = hexLines(40000, 1); // 80 KB of hex, never a "DONE"
    // The first byte of a block is the number of tests it announces. In the case with fewer tests
    // the block has 192 + 2 * 152 = 496 bytes and announces 4, so it has room for two entries of
    // 152 bytes where four are due. The case announcing no test is long enough but starts with 0.
    const Case cases[] = {
        {"noise before the record", 'R', "", 3, "The device sent no test record"},
        {"a bare DONE", 'R', "DONE\r\n", 0, "The device sent no test record"},
        {"a cut block", 'R', "0a0b\r\nDONE\r\n", 0, "The device sent no test record"},
        {"fewer tests than announced", 'R', hexLines(192 + 2 * 152, 4) + "DONE\r\n", 0,
         "The device sent no test record"},
        {"a block announcing no test", 'R', hexLines(8192, 0) + "DONE\r\n", 0,
         "The device sent no test record"},
        {"a babbling record", 'R', babble, 0, "The device sent more than a test record"},
        {"a short plan", 'x', "1111\r\ndone\r\n", 0, "The device sent no whole test plan"},
        {"noise before the plan", 'x', "", 3, "The device sent no whole test plan"},
        {"a babbling plan", 'x', babble, 0, "The device sent more than a test plan"},
    };
    // The device's own replies (an override, once set, stays).
    const std::string recordReply = engine.RecordTextOf(1).value();
    // 32 bytes in the first line and 1023 after it make 1055, more than the 1024 of an M400X
    // image, so this reply is complete by itself.
    const std::string planReply = std::string(64, '1') + "\r\n" + hexLines(1023, 0x11) + "DONE\r\n";
    const std::string file = dir.file("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFileAtomic(file, "older file"));
        ui.messages.clear();
        // An empty reply puts the intact one back, which replaces the override of the case before
        // and leaves the noise lines as the one thing wrong.
        engine.SetReplyOverride(c.command, !c.reply.empty()   ? c.reply
                                           : c.command == 'R' ? recordReply
                                                              : planReply);
        sim::Faults noise;
        noise.onlyFor = c.command;
        noise.garbageLines = c.garbageLines;
        server.SetFaults(noise);
        EXPECT_FALSE(c.command == 'R' ? zed.RetrieveRecord(1, file, RecordSettings{}, {})
                                      : zed.RetrievePlan(4, file));
        EXPECT_EQ(texts(ui), Strings{std::string("LUMO: ") + c.message});
        EXPECT_EQ(readWholeFile(file).value_or(""), "older file");
        server.SetFaults({});
        // A babbling device may still be sending; the next exchange starts clean.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The same replies without the faults are saved.
    engine.SetReplyOverride('R', recordReply);
    engine.SetReplyOverride('x', planReply);
    // The export callback is empty here and the save succeeds, so RetrieveRecord has to cope with
    // having nothing to call.
    EXPECT_TRUE(zed.RetrieveRecord(1, file, RecordSettings{}, {}));
    EXPECT_TRUE(zed.RetrievePlan(4, dir.file("plan4.plan")));

    // A save that fails says why.
    ui.messages.clear();
    // The folder does not exist, so the write fails. The expected messages end in the system's own
    // error text and depend on its wording.
    const std::string nowhere = dir.file("no such folder/rec.tst-lumo");
    EXPECT_FALSE(zed.RetrieveRecord(1, nowhere, RecordSettings{}, {}));
    EXPECT_FALSE(zed.RetrievePlan(4, nowhere));
    EXPECT_EQ(texts(ui),
              (Strings{"LUMO: Unable to save test file " + nowhere + ": No such file or directory",
                       "LUMO: Unable to save test plan file " + nowhere +
                           ": No such file or directory"}));
}

// Three calls fail but two messages appear: Attention(false) fails quietly, while Attention(true)
// and GetVersion report.
TEST_F(Protocol, SilentDeviceAndClosedPortMessages) {
    sim::Faults silent;
    silent.silent = true;
    server.SetFaults(silent);
    EXPECT_FALSE(zed.Attention(true));
    EXPECT_FALSE(zed.Attention(false));
    std::string line;
    EXPECT_FALSE(zed.GetVersion(line));
    EXPECT_EQ(texts(ui), (Strings{"LUMO: Device not available", "LUMO: Device not available"}));

    ui.messages.clear();
    // With the silence limited to L, the attention still gets its answer and the message names the
    // step that failed.
    silent.onlyFor = 'L';
    server.SetFaults(silent);
    EXPECT_FALSE(zed.LoadTest(1));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Can't read data from device (loadtest)"});

    ui.messages.clear();
    // Closing the port makes ReadDirectory open it again, this time on a path where nothing
    // exists.
    serial.ClosePort();
    serial.SetDevicePath(dir.file("gone"));
    EXPECT_FALSE(zed.ReadDirectory(false));
    ASSERT_EQ(ui.messages.size(), 1u); // only the port's own message
    EXPECT_EQ(ui.messages[0].caption, "Warning");
}

TEST_F(Protocol, DelayedRepliesWithinAndBeyondTheAttentionWait) {
    sim::Faults late;
    late.onlyFor = 'B';
    late.delayMs = 50;
    server.SetFaults(late);
    EXPECT_TRUE(zed.Attention(true));
    // Computed from kShortTimeoutMs so that it stays beyond the wait if that constant changes. The
    // 50 ms above must in turn stay below it.
    late.delayMs = kShortTimeoutMs + 200;
    server.SetFaults(late);
    EXPECT_FALSE(zed.Attention(true));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Device not available"});
}

TEST_F(Protocol, GarbageBeforeRepliesDoesNotBreakTheDirectory) {
    engine.AddRecord(2, sim::makeRecord(2, 1));
    engine.AddRecord(5, sim::makeRecord(5, 1));
    sim::Faults noise;
    noise.onlyFor = 'd';
    // Noise lines ahead of the first # line must neither count as entries nor end the read.
    noise.garbageLines = 3;
    server.SetFaults(noise);
    ASSERT_TRUE(zed.ReadDirectory(false));
    ASSERT_EQ(zed.directoryCount, 2);
    EXPECT_EQ(zed.directory[0].number, 2);
    EXPECT_EQ(zed.directory[1].number, 5);
}

// The same contents for whichever model type is asked for, with two rows filled. Knee type 2 is
// the value the directory later shows as IEEE 45 Deg.
luTestPlan samplePlan(int type) {
    luTestPlan plan;
    plan.nPlanType = type;
    plan.nTests = 2;
    plan.company = "NORTH GRID";
    plan.station = "SUB 9";
    plan.circuit = "F1";
    plan.nKneeType = 2;
    plan.rows[0].nNamePlateNum = 1200;
    plan.rows[0].fNamePlateDen = 5;
    plan.rows[0].uTestType = 5;
    plan.rows[0].szTestNote = "PHASE A";
    plan.rows[1].nTapConnection = 3;
    return plan;
}

TEST_F(Protocol, PlanUploadAndRetrieval) {
    for (auto [banner, type] :
         {std::pair{sim::simulatedModel("M400"), 0}, std::pair{sim::simulatedModel("M400X"), 2}}) {
        SCOPED_TRACE(type);
        engine.SetModel(banner);
        const luTestPlan plan = samplePlan(type);
        ASSERT_TRUE(zed.UploadPlan(plan, "r005"));
        std::array<std::uint8_t, kPlanImageMax> image{};
        plan.encode(image);
        const auto stored = engine.Plan(5);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->size(), luTestPlan::imageSizeFor(type));
        EXPECT_TRUE(std::equal(stored->begin(), stored->end(), image.begin()));

        ASSERT_TRUE(zed.ReadDirectory(true));
        ASSERT_EQ(zed.directoryCount, 1);
        EXPECT_EQ(zed.directory[0].kneetype, "IEEE 45 Deg");
        EXPECT_EQ(zed.directory[0].company, "NORTH GRID");

        const std::string file = dir.file("plan5.plan");
        ASSERT_TRUE(zed.RetrievePlan(5, file));
        luTestPlan back;
        ASSERT_TRUE(back.load(file));
        EXPECT_EQ(back.nPlanType, type);
        EXPECT_EQ(back.rows[0].szTestNote, "PHASE A");
        EXPECT_EQ(back.station, "SUB 9");
    }
    EXPECT_TRUE(zed.TransferPlan(samplePlan(2), 17));
    EXPECT_TRUE(engine.Plan(17));
    EXPECT_EQ(ui.waitDialogs, (std::vector<ScriptedUserInterface::Message>{
                                  {"", "Transferring test plan ...\r\rPlease wait."}}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Protocol, PlanOfAnotherModelIsRefusedBeforeAnythingIsSent) {
    engine.SetModel(sim::simulatedModel("M400X"));
    EXPECT_FALSE(zed.UploadPlan(samplePlan(0), "r001"));
    EXPECT_EQ(
        texts(ui),
        Strings{"LUMO: Test plan type M400 does not match device M400X connected to this PC"});
    EXPECT_EQ(engine.CommandLog(), "BBWBW");
    EXPECT_FALSE(engine.Plan(1));
}

TEST_F(Protocol, PlanUploadWithoutClosingLines) {
    engine.SetModel(sim::simulatedModel("M400"));
    sim::Faults cut;
    cut.onlyFor = 'r';
    cut.cutAfter = 4; // "GO\r\n" and nothing after the image
    server.SetFaults(cut);
    EXPECT_FALSE(zed.UploadPlan(samplePlan(0), "r002"));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Unable to transfer testplan to device"});

    // No "GO" at all: nothing reaches the slot.
    ui.messages.clear();
    engine.SetReplyOverride('r', "BUSY\r\n");
    server.SetFaults({});
    EXPECT_FALSE(zed.UploadPlan(samplePlan(0), "r003"));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Unable to transfer testplan to device"});
    EXPECT_FALSE(engine.Plan(3));
}

TEST_F(Protocol, ReturnToPanelSendsXOnly) {
    EXPECT_TRUE(zed.ReturnToPanel());
    // The engine may handle the X after the call has returned, so the test polls for up to about
    // 200 ms instead of checking at once.
    for (int i = 0; i < 100 && !engine.InPanelMode(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(engine.InPanelMode());
    EXPECT_EQ(engine.CommandLog(), "X");
}

// Plays the PC's part in a test run: it reads line by line, answers the prompts with a carriage
// return and gathers the hex lines between DATA and DONE.
TEST_F(Protocol, PcDrivenTestRunsToItsData) {
    ASSERT_TRUE(zed.Attention(true));
    ASSERT_TRUE(zed.SendCommand("T"));
    std::string line, data;
    bool collecting = false, raise = false, done = false;
    Strings messages;
    // The bound of 200 lines ends the loop if DONE does not come, and the assertion after it then
    // fails.
    for (int i = 0; i < 200 && !done; ++i) {
        ASSERT_TRUE(zed.ReadReplyLine(line, 256, -1));
        // Stands outside the chain below because a MESSAGE= line can also be a prompt that needs
        // an answer. The 8 is the length of MESSAGE=, which is taken to start the line.
        if (line.find("MESSAGE=") != std::string::npos) messages.push_back(line.substr(8));
        // DONE is tested before the collecting branch so that the closing line is not added to the
        // data. A hex line cannot match it, as O and N are not hex digits.
        if (line.find("DONE") != std::string::npos)
            done = true;
        else if (line == "DATA")
            collecting = true;
        else if (collecting)
            data += line;
        else if (line.find("SET THE VOLTAGE RANGE SELECTOR") != std::string::npos)
            zed.SendCommand("\r");
        else if (line.find("TURN VOLTAGE CONTROL UP") != std::string::npos)
            raise = true;
        else if (line.find("RATIO TEST,") != std::string::npos)
            zed.SendCommand("\r");
        else if (line.find("I=") != std::string::npos && raise) {
            // Cleared so that one reading is answered per request to raise the voltage; further I=
            // lines pass without a reply until the next request.
            raise = false;
            zed.SendCommand("\r");
        }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(messages.front(), "SET THE VOLTAGE RANGE SELECTOR TO 500V");
    EXPECT_EQ(messages[1], "RATIO TEST, 100V MAX (240 TURNS)");
    const auto entry = hexDecodePairs(data);
    // The entry the simulator makes for a 1200:5 transformer, matching the 1200 / 5 = 240 turns in
    // the second message.
    const auto expected = sim::makeTestEntry(1200, true, 1);
    // Checked first because the std::equal below reads as many bytes from expected as entry holds.
    ASSERT_EQ(entry.size(), kTestEntrySize);
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), expected.begin()));
    EXPECT_TRUE(ui.messages.empty());
}

// The same protocol over USB, served by the simulator through the fake HID backend.
class UsbProtocol : public ::testing::Test {
  protected:
    UsbProtocol() : engine(sim::simulatedModel("M400X"), /*usb=*/true), zed(serial, usb, settings) {
        device = std::make_shared<sim::FakeHidDevice>(kUsbVendorId, 0x8005, &engine);
        backend = new sim::FakeHidBackend();
        usb.SetBackend(std::unique_ptr<HidBackend>(backend));
        usb.SetDefaultTimeout(kShortTimeoutMs);
        usb.SetReportPause(1);
        shortenProtocol(zed);
        zed.SetChannel(ui);
    }
    ScriptedUserInterface ui;
    sim::DeviceEngine engine;
    std::shared_ptr<sim::FakeHidDevice> device;
    sim::FakeHidBackend* backend;
    DeviceSettings settings; // USB on by default
    CSerialCom serial;
    CUsbCom usb;
    ZedDevice zed;
};

TEST_F(UsbProtocol, NoDeviceIsReportedOnce) {
    // No test step has added the device yet, so discovery finds nothing. Unlike the serial port,
    // which shows a warning of its own, this leaves a single message from the device layer.
    EXPECT_FALSE(zed.Attention(true));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Device not available"});
    ui.messages.clear();
    std::string line;
    EXPECT_FALSE(zed.GetVersion(line));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Device not available"});
}

TEST_F(UsbProtocol, RecordAndPlanTravelOverUsb) {
    backend->Add(device);
    engine.AddRecord(3, sim::makeRecord(3, 2));
    std::string text;
    ASSERT_TRUE(zed.FetchRecordText(3, text));
    EXPECT_EQ(text, engine.RecordTextOf(3).value());
    ASSERT_TRUE(zed.UploadPlan(samplePlan(2), "r009"));
    ASSERT_TRUE(engine.Plan(9));
    EXPECT_EQ(engine.Plan(9)->size(), 1024u);
    // The first six letters are the record fetch and the rest the plan upload, the same sequences
    // as over the serial link.
    EXPECT_EQ(engine.CommandLog(), "BBWBLRBBWBWr");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(UsbProtocol, AbortedSendIsNotReportedTwice) {
    backend->Add(device);
    ASSERT_TRUE(zed.Attention(true));
    // A failed write is tried again, so it takes three failures to make one send give up.
    device->FailWrites(3);
    zed.SetAbort(true);
    EXPECT_FALSE(zed.SendCommand("W"));
    EXPECT_TRUE(ui.messages.empty());
    zed.SetAbort(false);
    // The failures are set again for the second send, which has to fail in the same way but with
    // the abort withdrawn, and now the message appears.
    device->FailWrites(3);
    EXPECT_FALSE(zed.SendCommand("W"));
    EXPECT_EQ(texts(ui), Strings{"LUMO: Can't send data to device"});
}

TEST_F(UsbProtocol, AFailedCommandShowsBothMessages) {
    backend->Add(device);
    // GetVersion writes the attention first and then W, so one good write followed by three
    // failures hits all the attempts at W. The send reports its failure, and GetVersion adds a
    // message with its own name.
    device->FailWrites(3, /*afterOk=*/1); // the attention goes out, "W" does not
    std::string line;
    EXPECT_FALSE(zed.GetVersion(line));
    EXPECT_EQ(texts(ui), (Strings{"LUMO: Can't send data to device",
                                  "LUMO: Can't send data to device (getversion)"}));
    EXPECT_FALSE(usb.IsOpen());
}

TEST_F(UsbProtocol, ReportsLeftFromAnAbortedReplyAreNotTheNextReply) {
    backend->Add(device);
    // The rest of a directory whose read was aborted waits in the host's queue.
    device->QueueInput("#2\r\nCOMPANY=Q5 GRID\r\n");
    device->QueueInput("DONE\r\n");
    std::string line;
    ASSERT_TRUE(zed.GetVersion(line));
    EXPECT_EQ(line, engine.VersionLine());
    // The leftover text contains Q5, so mistaking it for the version line could have set model 1.
    EXPECT_EQ(zed.modelType, 2);

    // A device that stops answering closes the link; the next operation finds it again.
    sim::Faults silent;
    silent.silent = true;
    device->SetFaults(silent);
    EXPECT_FALSE(zed.GetVersion(line));
    EXPECT_FALSE(usb.IsOpen());
    device->SetFaults({});
    EXPECT_TRUE(zed.GetVersion(line));
    // One opening for the first query and one after the silence; the failed query in between used
    // the link that was already open.
    EXPECT_EQ(device->OpenCount(), 2);
}

// Two device links used at once from two threads: each failure's message reaches the channel
// its own context was handed, never the other's.
TEST(DeviceChannel, TwoContextsOnTwoThreadsKeepTheirMessagesApart) {
    DeviceSettings serialSettings;
    serialSettings.usbEnable = false;
    serialSettings.comDevice = "/nonexistent/ttyLUMO";
    ScriptedUserInterface serialUi, usbUi;
    DeviceContext serialLink(serialSettings);
    DeviceContext usbLink(DeviceSettings{}, std::make_unique<sim::FakeHidBackend>());
    serialLink.SetChannel(serialUi);
    usbLink.SetChannel(usbUi);
    EXPECT_EQ(&serialLink.channel(), &serialUi);

    // What one failed attention tells each channel, alone.
    ASSERT_FALSE(serialLink.zed().Attention(true));
    ASSERT_FALSE(usbLink.zed().Attention(true));
    const auto serialOnce = serialUi.messages;
    const auto usbOnce = usbUi.messages;
    ASSERT_FALSE(serialOnce.empty());
    ASSERT_EQ(texts(usbUi), Strings{"LUMO: Device not available"});
    ASSERT_NE(serialOnce, usbOnce);
    serialUi.messages.clear();
    usbUi.messages.clear();

    constexpr int kRounds = 200;
    const auto hammer = [](DeviceContext& link) {
        for (int i = 0; i < kRounds; ++i)
            link.zed().Attention(true);
    };
    std::thread a(hammer, std::ref(serialLink));
    std::thread b(hammer, std::ref(usbLink));
    a.join();
    b.join();

    ASSERT_EQ(serialUi.messages.size(), kRounds * serialOnce.size());
    ASSERT_EQ(usbUi.messages.size(), kRounds * usbOnce.size());
    for (std::size_t i = 0; i < serialUi.messages.size(); ++i)
        ASSERT_EQ(serialUi.messages[i], serialOnce[i % serialOnce.size()]) << i;
    for (const auto& m : usbUi.messages)
        ASSERT_EQ(m, usbOnce.front());
}

TEST(DeviceSelection, UsbSettingIsReadAtEveryOperation) {
    DeviceSettings s;
    CSerialCom serial;
    CUsbCom usb(std::make_unique<sim::FakeHidBackend>());
    ZedDevice zed(serial, usb, s);
    EXPECT_TRUE(zed.Active().IsUsb());
    // Changed after zed was built, and Active follows at once, so zed must look at the caller's
    // settings object and not at a copy. The settings therefore have to outlive it.
    s.usbEnable = false;
    EXPECT_FALSE(zed.Active().IsUsb());
}

} // namespace
} // namespace lumo::test
