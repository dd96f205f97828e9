#include "execution/RunEngine.h"
#include "tests/support/PlanRows.h"

#include "device/HexText.h"
#include "execution/DeviceRunLink.h"
#include "execution/RatioCheck.h"
#include "records/ByteIO.h"
#include "tests/device/DeviceTestSupport.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

namespace lumo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The buttons' bytes, and the attention exchanges asked for.
class RecordingSender : public RunSender {
  public:
    bool Attention() override {
        sent += "<B>";
        return attentionWorks;
    }
    bool Send(std::string_view bytes) override {
        sent += bytes;
        return true;
    }
    bool attentionWorks = true;
    std::string sent;
};

// Every display notification; a hook plays the operator while the run loop waits.
class RecordingObserver : public RunObserver {
  public:
    explicit RecordingObserver(UserInterface& channel) : channel_(channel) {}
    UserInterface& Channel() override { return channel_; }
    void Show(const RunDisplay& d, unsigned changed) override {
        shown.push_back(d);
        changes.push_back(changed);
    }
    void Pump() override {
        if (onPump) onPump();
    }
    void WaitForOperator(int) override {
        ++waits;
        if (onWait) onWait();
    }
    std::vector<RunDisplay> shown;
    std::vector<unsigned> changes;
    std::function<void()> onPump, onWait;
    int waits = 0;

  private:
    UserInterface& channel_;
};

class ManualClock : public RunClock {
  public:
    std::uint32_t TickMs() override { return tick; }
    RunDateTime Now() override { return now; }
    std::uint32_t tick = 4294960000u; // near the 32-bit wrap, as TickCount may be
    RunDateTime now{2026, 12, 14, 17, 5, 9};
};

// Lines from a script; an empty script times out. Between lines a hook may press buttons.
class ScriptedLines : public RunLineSource {
  public:
    bool ReadLine(std::string& line) override {
        ++reads;
        if (lines.empty()) {
            if (onTimeout) onTimeout();
            return false;
        }
        line = lines.front();
        lines.pop_front();
        return true;
    }
    bool LinkLost() override { return lost && lines.empty(); }
    std::deque<std::string> lines;
    std::function<void()> onTimeout;
    int reads = 0;
    bool lost = false; // once the lines run out, the link is gone
};

// Two rows: X1-X5 1200/5 ratio and excitation at 500 V, X1-X4 900/2.5 ratio only.
luTestPlan twoRowPlan() {
    luTestPlan p;
    p.nKneeType = 2;
    p.nTests = 2;
    p.company = "Northgrid Utilities";
    p.station = "Station 12";
    p.circuit = "Feeder A";
    p.manufacturer = "Acme Transformers Incorporated"; // 30 characters, cut to 20
    p.model = "CT-500";
    p.serialnumber = "SN 4711";
    p.comment = "annual check";
    p.operatorname = "J. Doe";
    p.rows[0] = planRow(3, kTestRatio | kTestExcitation, 1200, 5.0, 500, "PHASE A");
    p.rows[1] = planRow(2, kTestRatio, 900, 2.5, 0, "PHASE B");
    p.encode(p.image);
    return p;
}

std::string hexOf(std::size_t bytes, std::uint8_t first) {
    Bytes b(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        b[i] = static_cast<std::uint8_t>(first + i);
    return hexEncode(b);
}

std::span<const std::uint8_t> entryOf(const luTest& r, int i) {
    return std::span<const std::uint8_t>(r.deviceBlock)
        .subspan(kTestEntryBase + kTestEntrySize * static_cast<std::size_t>(i), kTestEntrySize);
}

class Engine : public ::testing::Test {
  protected:
    Engine() : plan(twoRowPlan()), engine(plan, sender, observer, &clock) {}

    // Begins the run and starts the first row's test.
    void beginAndStart() {
        engine.Begin();
        ASSERT_TRUE(engine.StartTest());
        sender.sent.clear();
    }
    void feed(std::initializer_list<const char*> lines) {
        for (const char* l : lines)
            engine.HandleLine(l);
    }

    TempDir dir;
    ScriptedUserInterface ui;
    luTestPlan plan;
    RecordingSender sender;
    RecordingObserver observer{ui};
    ManualClock clock;
    RunEngine engine;
};

TEST_F(Engine, RowsShowTheirHeaderAndVoltageRange) {
    EXPECT_FALSE(engine.StartTest()) << "the run has not begun";
    engine.Begin();
    const RunDisplay& d = engine.Display();
    EXPECT_EQ(d.header, "Test #: 1 X1-X5\rType: Ratio && Excitation");
    EXPECT_EQ(d.message, "Set test voltage range to 500V\r\rClick \"Start Test\" to begin");
    EXPECT_TRUE(d.startEnabled);
    EXPECT_FALSE(d.okEnabled);
    EXPECT_FALSE(d.abortEnabled);
    EXPECT_TRUE(d.exitEnabled);
    EXPECT_EQ(d.prompt, "");

    ASSERT_TRUE(engine.StartTest());
    EXPECT_EQ(sender.sent, "<B>T");
    EXPECT_FALSE(engine.StartTest()) << "ignored while the test is under way";
    EXPECT_EQ(sender.sent, "<B>T");
    EXPECT_FALSE(d.startEnabled);
    EXPECT_TRUE(d.abortEnabled);
    EXPECT_FALSE(d.exitEnabled);

    feed({"I=0.0100 A V=20.0 V", "RATIO=240.1 :1", "DATA", "00", "DONE"});
    EXPECT_EQ(engine.RowIndex(), 1);
    EXPECT_EQ(d.header, "Test #: 2 X1-X4\rType: Ratio Only");
    EXPECT_EQ(d.message, "");
    EXPECT_EQ(d.voltage + d.current + d.ratio + d.polarity, "") << "readings emptied";
    EXPECT_TRUE(d.startEnabled);
    EXPECT_TRUE(d.abortEnabled) << "Abort stays enabled for the rest of the run";
    EXPECT_FALSE(d.exitEnabled);
    ASSERT_TRUE(engine.StartTest());
    EXPECT_EQ(sender.sent, "<B>T<B>t") << "a ratio-only row sends t";
}

TEST_F(Engine, FailedAttentionLeavesTheRowWaiting) {
    engine.Begin();
    sender.attentionWorks = false;
    EXPECT_FALSE(engine.StartTest());
    EXPECT_EQ(sender.sent, "<B>");
    EXPECT_FALSE(engine.Started());
    EXPECT_TRUE(engine.Display().startEnabled);
    EXPECT_TRUE(engine.Display().exitEnabled);
    sender.attentionWorks = true;
    EXPECT_TRUE(engine.StartTest());
    EXPECT_EQ(sender.sent, "<B><B>T");
}

TEST_F(Engine, RepeatModeNumbersRowsByTheTestsTheyReplace) {
    engine.SetRepeatMode({4, 7});
    engine.Begin();
    EXPECT_EQ(engine.Display().header, "Test #: 5 X1-X5\rType: Ratio && Excitation");
    engine.StartTest();
    feed({"DATA", "DONE"});
    EXPECT_EQ(engine.Display().header, "Test #: 8 X1-X4\rType: Ratio Only");
}

// One scripted line sequence during a test, with the clock moved before each line.
struct Step {
    std::uint32_t afterMs;
    const char* line;
};
struct LineCase {
    const char* name;
    std::vector<Step> steps{};
    // A field a case leaves out is expected empty.
    std::string message{}, voltage{}, current{}, ratio{}, polarity{};
    bool okEnabled = false;
    std::string sent{}; // bytes the engine sent by itself
};

TEST_F(Engine, LineTable) {
    const std::string ok = "\rClick \"Ok\" to continue";
    const std::string ratioTest = "TURNS RATIO TEST\rRAISE VOLTAGE FOR RATIO TEST (100V MAX)";
    const std::string tooHigh = "MESSAGE=VOLTAGE TOO HIGH!";
    const LineCase cases[] = {
        {.name = "ratio test message",
         .steps = {{0, "MESSAGE=RATIO TEST, 100V MAX (25 TURNS)"}},
         .message = ratioTest,
         .okEnabled = true},
        {.name = "message after the first =", .steps = {{0, "MESSAGE=A=B"}}, .message = "A=B"},
        {.name = "polarity +", .steps = {{0, "POLARITY=+"}}, .polarity = "In Phase"},
        {.name = "polarity -", .steps = {{0, "POLARITY=-"}}, .polarity = "Out of Phase"},
        {.name = "polarity empty", .steps = {{0, "POLARITY="}}, .polarity = "Out of Phase"},
        {.name = "ratio cut at its first space",
         .steps = {{0, "RATIO=240.12 :1"}},
         .ratio = "240.12"},
        {.name = "I= with units: the voltage keeps the rest of the line",
         .steps = {{0, "I=0.0123 A V=45.6 V"}},
         .voltage = "45.6 V",
         .current = "0.0123"},
        {.name = "I= without V=", .steps = {{0, "I=0.5"}}, .current = "0.5"},
        {.name = "voltage selector acknowledged at once",
         .steps = {{0, "MESSAGE=SET THE VOLTAGE RANGE SELECTOR TO 500V"}},
         .message = "SET THE VOLTAGE RANGE SELECTOR TO 500V",
         .sent = "\r"},
        {.name = "a raise asked for enables Ok at the next reading",
         .steps = {{0, "TURN VOLTAGE CONTROL UP"}, {0, "I=0.1 A V=300 V"}, {0, "I=0.2 A V=310 V"}},
         .voltage = "310 V",
         .current = "0.2",
         .okEnabled = true},
        {.name = "a reading without a raise leaves Ok",
         .steps = {{0, "I=0.1 A V=300 V"}},
         .voltage = "300 V",
         .current = "0.1"},
        {.name = "lower current disables Ok",
         .steps = {{0, "MESSAGE=RATIO TEST, 100V MAX (25 TURNS)"}, {0, "LOWER CURRENT NOW"}},
         .message = ratioTest},
        {.name = "data lines go on through the table",
         .steps = {{0, "DATA"}, {0, "I=1 V=2"}},
         .voltage = "2",
         .current = "1"},
        {.name = "voltage too high stays for 3 s",
         .steps = {{0, tooHigh.c_str()}, {1000, "I=0.1 A V=90 V"}, {2000, ""}},
         .message = "VOLTAGE TOO HIGH!",
         .voltage = "90 V",
         .current = "0.1"},
        {.name = "voltage too high cleared by the next line after 3 s, a time-out too",
         .steps = {{0, tooHigh.c_str()}, {3001, ""}}},
        {.name = "cleared once: a later message stays",
         .steps = {{0, tooHigh.c_str()}, {3001, "I=1 V=2"}, {10, "MESSAGE=NEXT"}, {5000, ""}},
         .message = "NEXT",
         .voltage = "2",
         .current = "1"},
        {.name = "a new message on the clearing line stays",
         .steps = {{0, tooHigh.c_str()}, {4000, "MESSAGE=LOWER CURRENT NOW"}},
         .message = "LOWER CURRENT NOW"},
        {.name = "a repeated warning restarts the 3 s",
         .steps = {{0, tooHigh.c_str()}, {2000, "VOLTAGE TOO HIGH!"}, {2000, ""}},
         .message = "VOLTAGE TOO HIGH!"},
    };
    luTestPlan ratioOnly = plan; // a row with no message of its own
    ratioOnly.rows[0] = plan.rows[1];
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSender s;
        RecordingObserver o(ui);
        ManualClock clk;
        RunEngine e(ratioOnly, s, o, &clk);
        e.Begin();
        ASSERT_TRUE(e.StartTest());
        s.sent.clear();
        for (const Step& step : c.steps) {
            clk.tick += step.afterMs;
            e.HandleLine(step.line);
        }
        const RunDisplay& d = e.Display();
        EXPECT_EQ(d.message, c.message);
        EXPECT_EQ(d.voltage, c.voltage);
        EXPECT_EQ(d.current, c.current);
        EXPECT_EQ(d.ratio, c.ratio);
        EXPECT_EQ(d.polarity, c.polarity);
        EXPECT_EQ(d.okEnabled, c.okEnabled);
        EXPECT_EQ(d.prompt, c.okEnabled ? ok : "");
        EXPECT_EQ(s.sent, c.sent);
        EXPECT_TRUE(e.Started()) << "no line of these ends the test";
    }
}

TEST_F(Engine, EveryMessageLineIsReportedEvenWhenItRepeats) {
    beginAndStart();
    observer.changes.clear();
    feed({"MESSAGE=HOLD", "MESSAGE=HOLD", "junk"});
    ASSERT_EQ(observer.changes.size(), 2u) << "a line that changes nothing is not reported";
    EXPECT_EQ(observer.changes[0], kRunMessageChanged);
    EXPECT_EQ(observer.changes[1], kRunMessageChanged);
}

TEST_F(Engine, DataInLowerCaseDoesNotStartCollection) {
    beginAndStart();
    const std::string hex = hexOf(4, 0x11);
    feed({"data", hex.c_str(), "DONE"});
    EXPECT_EQ(readU32(entryOf(engine.Record(), 0), 0), 0u);
    engine.StartTest();
    feed({"DATA", hex.c_str(), "DONE"});
    EXPECT_EQ(readU32(entryOf(engine.Record(), 1), 0), 0x14131211u);
}

// The record after both rows: block header from the plan and the clock, entries from the
// data with the nameplate and knee type of the plan, the embedded plan and the notes.
TEST_F(Engine, RecordFromACompleteRun) {
    clock.now = {2026, 12, 4, 9, 5, 59};
    beginAndStart();
    // Row 1: 160 bytes of data in lines with spaces; the entry keeps the first 152 and the
    // next entry stays untouched.
    const std::string hex = hexOf(160, 1);
    feed({"DATA", hex.substr(0, 100).c_str(), (" " + hex.substr(100, 7)).c_str(),
          (hex.substr(107) + " ").c_str(), "DONE"});
    ASSERT_TRUE(engine.StartTest());
    const std::string hex2 = hexOf(4, 0x80); // a short entry leaves the rest as it was
    feed({"DATA", hex2.c_str(), "DONE"});
    ASSERT_TRUE(engine.Finished());
    const std::string path = dir.file("run.tst-lumo");
    const RunOutcome out = engine.Finish(path);
    EXPECT_EQ(out.result, RunOutcome::Result::Ok);
    EXPECT_EQ(out.completedRows, 2);
    EXPECT_TRUE(out.saved);
    EXPECT_FALSE(out.aborted);

    const luTest& r = engine.Record();
    const auto& b = r.deviceBlock;
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{2, 0x12, 0x04, 0x26, 0x09, 0x05, 0x59, 0}));
    const auto field = [&](std::size_t at) {
        return std::string(reinterpret_cast<const char*>(&b[at]), 20);
    };
    EXPECT_EQ(field(8), "Northgrid Utilities ");
    EXPECT_EQ(field(68), "Acme Transformers In");
    EXPECT_EQ(field(108), "SN 4711             ");
    EXPECT_EQ(field(128), "annual check        ");
    EXPECT_EQ(field(148), "J. Doe              ");

    const auto e0 = entryOf(r, 0), e1 = entryOf(r, 1);
    EXPECT_EQ(e0[0], 1);
    EXPECT_EQ(e0[141], 142);
    EXPECT_EQ(Bytes(e0.begin() + 142, e0.begin() + 148),
              (Bytes{0xB0, 0x04, 50, 0, 2, 148})); // 1200, 5.0 x 10, knee 2; 147 from the data
    EXPECT_EQ(e0[151], 152);
    EXPECT_EQ(Bytes(e1.begin(), e1.begin() + 8), (Bytes{0x80, 0x81, 0x82, 0x83, 0, 0, 0, 0}))
        << "the extra bytes did not spill into the next entry";
    EXPECT_EQ(Bytes(e1.begin() + 142, e1.begin() + 147), (Bytes{0x84, 0x03, 25, 0, 2}))
        << "900 and a secondary of 2.5 stored as 25";
    EXPECT_EQ(b[kTestEntryBase + 2 * kTestEntrySize], 0) << "no third entry";

    // Decoded: the plan embedded, nameplates and knee type from it, notes from its rows.
    EXPECT_EQ(r.numtests, 2);
    EXPECT_EQ(r.hasPlan, 1);
    EXPECT_EQ(r.plan.nTests, 2);
    EXPECT_EQ(r.plan.rows[1].szTestNote, "PHASE B");
    EXPECT_EQ(r.kneetype, 2);
    EXPECT_EQ(r.company, "Northgrid Utilities");
    EXPECT_EQ(r.tests[1].nNamePlateNum, 900);
    EXPECT_DOUBLE_EQ(r.tests[1].fNamePlateDen, 2.5);
    EXPECT_EQ(r.tests[0].nTapConnection, 4);
    EXPECT_EQ(r.tests[1].szTestNote.substr(0, 7), "PHASE B");

    luTest saved;
    ASSERT_TRUE(saved.load(path, RecordSettings{}));
    EXPECT_EQ(saved.deviceBlock, r.deviceBlock);
    EXPECT_EQ(saved.numtests, 2);
    EXPECT_EQ(saved.plan.rows[0].nNamePlateNum, 1200);
}

TEST_F(Engine, AbortInTheSecondRowKeepsOneTest) {
    ScriptedLines lines;
    const std::string hex = hexOf(kTestEntrySize, 0);
    lines.lines = {"MESSAGE=RATIO TEST, 100V MAX (240 TURNS)", "DATA",           hex, "DONE",
                   "MESSAGE=RATIO TEST, 100V MAX (180 TURNS)", "I=0.01 A V=20 V"};
    // The operator starts each row; during the second row the device falls silent and the
    // operator aborts.
    observer.onWait = [&] { engine.StartTest(); };
    lines.onTimeout = [&] { engine.AbortTest(); };
    const std::string path = dir.file("aborted.tst-lumo");
    const RunOutcome out = engine.Run(lines, path);

    EXPECT_EQ(sender.sent, "<B>T<B>tS");
    EXPECT_EQ(out.result, RunOutcome::Result::Ok);
    EXPECT_TRUE(out.aborted);
    EXPECT_EQ(out.completedRows, 1);
    EXPECT_EQ(engine.Record().deviceBlock[0], 1);
    luTest saved;
    ASSERT_TRUE(saved.load(path, RecordSettings{}));
    EXPECT_EQ(saved.numtests, 1);
    EXPECT_EQ(saved.tests[0].nNamePlateNum, 1200);
    EXPECT_EQ(saved.testnote, "Stopped after 1 of 2 rows");
    EXPECT_EQ(lines.reads, 7) << "no read after the abort";
}

TEST_F(Engine, ALostLinkInTheSecondRowStopsTheRunAndKeepsOneTest) {
    ScriptedLines lines;
    lines.lines = {"DATA", hexOf(kTestEntrySize, 0), "DONE", "I=0.01 A V=20 V"};
    lines.lost = true;
    observer.onWait = [&] { engine.StartTest(); };
    const std::string path = dir.file("lost.tst-lumo");
    const RunOutcome out = engine.Run(lines, path);

    EXPECT_EQ(sender.sent, "<B>T<B>t") << "no S to a device that is gone";
    EXPECT_TRUE(out.aborted);
    EXPECT_TRUE(out.deviceLost);
    EXPECT_EQ(out.result, RunOutcome::Result::Ok);
    EXPECT_EQ(lines.reads, 5) << "one failed read ends the run";
    luTest saved;
    ASSERT_TRUE(saved.load(path, RecordSettings{}));
    EXPECT_EQ(saved.numtests, 1);
    EXPECT_EQ(texts(ui),
              (std::vector<std::string>{"LUMO: The device's link was lost during the test: "
                                        "the run stops, and the completed tests are "
                                        "kept"}));
}

// After each ratio reading the ratio is held against the row's nameplate: beyond 10 % a
// warning shows, the run goes on, and the next Start Test clears it.
TEST_F(Engine, RatioFarFromTheNameplateWarnsWithoutStoppingTheRun) {
    beginAndStart(); // row 1: X1-X5 1200/5, a ratio of 240
    const char* warn120 =
        "Measured 120 : 1 against nameplate 240 : 1 \u2014 check the tap connection";
    const struct {
        const char* line;
        const char* warning;
    } readings[] = {
        {"RATIO=239.50 :1", ""},
        {"RATIO=120.00 :1", warn120},
        {"POLARITY=+", warn120}, // other lines leave it
        {"RATIO=264.00 :1", ""}, // exactly 10 % off still agrees
        {"RATIO=264.10 :1", "Measured 264.1 : 1 against nameplate 240 : 1 \u2014 check the tap "
                            "connection"},
        {"RATIO=-----", ""}, // no number: nothing to compare
        {"RATIO=120 :1", warn120},
    };
    for (const auto& r : readings) {
        SCOPED_TRACE(r.line);
        const std::string before = engine.Display().warning;
        observer.changes.clear();
        engine.HandleLine(r.line);
        EXPECT_EQ(engine.Display().warning, r.warning);
        const bool told =
            !observer.changes.empty() && (observer.changes.back() & kRunWarningChanged);
        EXPECT_EQ(told, before != r.warning) << "the view hears of every change, and only then";
    }
    EXPECT_EQ(sender.sent, "") << "a warning sends nothing to the device";
    engine.HandleLine("DONE");
    EXPECT_EQ(engine.RowIndex(), 1);
    EXPECT_EQ(engine.Display().warning, std::string("Test #1 X1-X5: ") + warn120)
        << "it stays while the next tap is wired, naming the test it is about";
    ASSERT_TRUE(engine.StartTest());
    EXPECT_EQ(engine.Display().warning, "");

    // Row 2: 900/2.5 is 360 : 1; a plan row without a nameplate is never warned about.
    engine.HandleLine("RATIO=180.00 :1");
    EXPECT_EQ(engine.Display().warning,
              "Measured 180 : 1 against nameplate 360 : 1 \u2014 check the tap connection");
    EXPECT_EQ(ratioWarning("180.00", planRow(2, kTestRatio, 0, 5.0, 0, "")), "");
    EXPECT_EQ(ratioWarning("180.00", planRow(2, kTestRatio, 900, 0, 0, "")), "");
}

TEST_F(Engine, AbortOrExitBeforeAnyRowCompletesSavesNothing) {
    struct Case {
        const char* name;
        std::function<void(RunEngine&)> press;
        const char* sent;
    };
    const Case cases[] = {
        {"Exit while waiting for the first Start", [](RunEngine& e) { EXPECT_FALSE(e.Exit()); },
         "S"},
        {"Abort during the first row",
         [](RunEngine& e) {
             e.StartTest();
             e.AbortTest();
         },
         "<B>TS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSender s;
        RecordingObserver o(ui);
        RunEngine e(plan, s, o, &clock);
        ScriptedLines lines;
        o.onWait = [&] { c.press(e); };
        const std::string path = dir.file("none.tst-lumo");
        const RunOutcome out = e.Run(lines, path);
        EXPECT_EQ(out.result, RunOutcome::Result::Cancel);
        EXPECT_EQ(out.completedRows, 0);
        EXPECT_FALSE(out.saved);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(s.sent, c.sent);
    }
}

TEST_F(Engine, ExitBeforeTheRunBeginsClosesAtOnce) {
    EXPECT_TRUE(engine.Exit());
    EXPECT_EQ(sender.sent, "");
    ScriptedLines lines;
    const RunOutcome out = engine.Run(lines, dir.file("x.tst-lumo"));
    EXPECT_EQ(out.result, RunOutcome::Result::Cancel);
    EXPECT_EQ(lines.reads, 0);
}

TEST_F(Engine, EmptyPlanFinishesAtOnceAndIsSaved) {
    luTestPlan empty;
    empty.encode(empty.image);
    RunEngine e(empty, sender, observer, &clock);
    ScriptedLines lines;
    const std::string path = dir.file("empty.tst-lumo");
    const RunOutcome out = e.Run(lines, path);
    EXPECT_EQ(out.result, RunOutcome::Result::Ok);
    EXPECT_EQ(out.completedRows, 0);
    EXPECT_TRUE(out.saved);
    EXPECT_EQ(lines.reads + observer.waits, 0);
    EXPECT_EQ(sender.sent, "");
    luTest saved;
    ASSERT_TRUE(saved.load(path, RecordSettings{}));
    EXPECT_EQ(saved.numtests, 0);
    EXPECT_EQ(saved.hasPlan, 1);
}

TEST_F(Engine, RepeatModeDoesNotSave) {
    engine.SetRepeatMode({0, 1});
    beginAndStart();
    feed({"DATA", "DONE"});
    engine.StartTest();
    feed({"DATA", "DONE"});
    const std::string path = dir.file("repeat.tst-lumo");
    const RunOutcome out = engine.Finish(path);
    EXPECT_EQ(out.result, RunOutcome::Result::Ok);
    EXPECT_FALSE(out.saved);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(engine.Record().numtests, 2);
}

// A record that cannot be written is not reported as a finished run: the caller would open
// an older file of that name instead.
TEST_F(Engine, FailedSaveIsReportedAndNotOk) {
    beginAndStart();
    feed({"DATA", "DONE"});
    engine.StartTest();
    feed({"DATA", "DONE"});
    const std::string path = dir.file("no-such-folder/RunTest.tst-lumo");
    const RunOutcome out = engine.Finish(path);
    EXPECT_EQ(out.result, RunOutcome::Result::Cancel);
    EXPECT_TRUE(out.saveFailed);
    EXPECT_EQ(out.completedRows, 2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "Unable to save test file " + path + ": No such file or directory");
}

// The record takes the settings given before the run, and the export runs once its save went
// through: not after a failed save, not in repeat mode.
TEST_F(Engine, RecordTakesItsSettingsAndTheExportFollowsAWrittenSave) {
    struct Case {
        const char* name;
        bool repeat;
        const char* file;
        int exports;
    };
    const Case cases[] = {{"saved", false, "run.tst-lumo", 1},
                          {"not written", false, "no-such-folder/run.tst-lumo", 0},
                          {"repeat mode", true, "repeat.tst-lumo", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunEngine run(plan, sender, observer, &clock);
        RecordSettings eu;
        eu.dateFormat = 1;
        eu.tapOrder = "X1-X5,X1-X2";
        run.SetRecordSettings(eu);
        int exports = 0;
        run.SetAutoExport([&](luTest& r) {
            ++exports;
            EXPECT_EQ(r.filePath, dir.file(c.file));
        });
        if (c.repeat) run.SetRepeatMode({0, 1});
        clock.now = {2026, 12, 4, 9, 5, 59};
        run.Begin();
        while (!run.Finished()) {
            ASSERT_TRUE(run.StartTest());
            for (const char* line : {"DATA", "DONE"})
                run.HandleLine(line);
        }
        run.Finish(dir.file(c.file));
        EXPECT_EQ(exports, c.exports);
        EXPECT_EQ(run.Record().testdatetime, "04/12/26 09:05:59");
        EXPECT_EQ(run.Record().taporder, "X1-X5,X1-X2");
    }
}

// The simulator's PC-driven test sends every kind of line a run handles.
TEST(SimulatorPcTest, SendsEveryKindOfLine) {
    sim::DeviceEngine device;
    sim::PcTestOptions options;
    options.voltageTooHigh = true;
    options.extraDataBytes = 8;
    device.SetPcTestOptions(options);
    const auto feed = [&](std::string_view bytes) {
        std::string text;
        for (const sim::Reply& r : device.Feed(bytes))
            text += r.bytes;
        return text;
    };
    const auto dataOf = [](const std::string& text) {
        const auto from = text.find("\r\nDATA\r\n") + 8, to = text.find("DONE");
        std::string hex;
        for (char c : text.substr(from, to - from))
            if (c != '\r' && c != '\n') hex.push_back(c);
        return hexDecodePairs(hex);
    };
    // Excitation test: acknowledgements for the range selector, the ratio test and the ramp.
    std::string first = feed("T");
    for (int i = 0; i < 3; ++i)
        first += feed("\r");
    for (const char* line :
         {"I=0.0560 A V=112.0 V\r\nMESSAGE=VOLTAGE TOO HIGH!\r\nI=0.0400 A", "POLARITY=+\r\n",
          "TURN VOLTAGE CONTROL UP\r\n", "LOWER CURRENT NOW\r\n", "\r\ndata\r\nDATA\r\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line;
    std::string second = feed("t");
    for (int i = 0; i < 2; ++i) // the range selector and the ratio test
        second += feed("\r");
    EXPECT_NE(second.find("POLARITY=-\r\n"), std::string::npos);
    EXPECT_EQ(second.find("TURN VOLTAGE CONTROL UP"), std::string::npos);

    const auto entries = device.PcTestEntries();
    ASSERT_EQ(entries.size(), 2u);
    const Bytes trailer{0xA5, 0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5, 0x5A};
    for (int i = 0; i < 2; ++i) {
        Bytes expected(entries[i].begin(), entries[i].end());
        expected.insert(expected.end(), trailer.begin(), trailer.end());
        EXPECT_EQ(dataOf(i == 0 ? first : second), expected);
    }
    // Phase counts in tenths of a degree, folded into (-1800, 1800].
    const auto phase = [&](int i) {
        const int c = readU16(entries[static_cast<std::size_t>(i)], 140);
        return c > 1800 ? c - 3600 : c;
    };
    EXPECT_NEAR(phase(0), 0, 3);
    EXPECT_NEAR(std::abs(phase(1)), 1800, 3) << "the reversed CT";
}

// The run loop on the simulator over a pseudo-terminal: a two-row plan, the operator
// starting each row and pressing Ok whenever asked, the simulator sending every kind of line
// (a voltage too high, "data" in lower case, reversed polarity, data beyond 152 bytes).
class RunOnSimulator : public SerialSimFixture {};

TEST_F(RunOnSimulator, TwoRowPlanBuildsTheSimulatorsEntries) {
    sim::PcTestOptions options;
    options.voltageTooHigh = true;
    options.extraDataBytes = 20;
    engine.SetPcTestOptions(options);
    const luTestPlan plan = twoRowPlan();
    DeviceRunLink link(zed);
    RecordingObserver observer(ui);
    RunEngine run(plan, link, observer);
    observer.onWait = [&] { run.StartTest(); };
    observer.onPump = [&] {
        if (run.Display().okEnabled) run.Ok();
    };
    const std::string path = dir.file("RunTest.tst-lumo");
    const RunOutcome out = run.Run(link, path);

    EXPECT_EQ(out.result, RunOutcome::Result::Ok);
    EXPECT_EQ(out.completedRows, 2);
    EXPECT_TRUE(ui.messages.empty()) << texts(ui).front();
    EXPECT_EQ(engine.CommandLog(), "BTBt");
    const auto sent = engine.PcTestEntries();
    ASSERT_EQ(sent.size(), 2u);

    // What the operator saw along the way.
    std::vector<std::string> polarity, messages;
    for (const RunDisplay& d : observer.shown) {
        if (polarity.empty() || polarity.back() != d.polarity) polarity.push_back(d.polarity);
        if (messages.empty() || messages.back() != d.message) messages.push_back(d.message);
    }
    EXPECT_EQ(polarity, (std::vector<std::string>{"", "In Phase", "", "Out of Phase"}));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "VOLTAGE TOO HIGH!"), messages.end());

    luTest saved;
    ASSERT_TRUE(saved.load(path, RecordSettings{}));
    ASSERT_EQ(saved.numtests, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The simulator's entry with the plan's nameplate and knee type.
        auto expected = sent[static_cast<std::size_t>(i)];
        const PlanTest& r = plan.rows[static_cast<std::size_t>(i)];
        writeU16(expected, 142, truncToU16(r.nNamePlateNum));
        writeU16(expected, 144, truncToU16(r.fNamePlateDen * 10));
        expected[146] = 2;
        const auto got = entryOf(saved, i);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));

        luTest alone; // the simulator's entry decoded on its own
        alone.deviceBlock[0] = 1;
        std::copy(expected.begin(), expected.end(), alone.deviceBlock.begin() + kTestEntryBase);
        alone.decode();
        const TestResult& t = saved.tests[static_cast<std::size_t>(i)];
        EXPECT_DOUBLE_EQ(t.fTestRatio, alone.tests[0].fTestRatio);
        EXPECT_DOUBLE_EQ(t.fTestPhase, alone.tests[0].fTestPhase);
        EXPECT_EQ(t.dpAmps, alone.tests[0].dpAmps);
        EXPECT_EQ(t.nNamePlateNum, truncToInt(r.nNamePlateNum));
        EXPECT_DOUBLE_EQ(t.fNamePlateDen, r.fNamePlateDen);
    }
    EXPECT_GT(saved.tests[0].dpAmps[31], 0) << "the excitation row has its curve";
    EXPECT_GT(std::abs(saved.tests[1].fTestPhase), 170) << "the reversed CT";
    EXPECT_EQ(saved.kneetype, 2);
    EXPECT_EQ(saved.kneetypestr, "IEEE 45 Deg");
}

// A device that goes away in the middle of a run stops it; its port is closed, so the next
// command opens it afresh and does not fail once on the dead handle.
TEST_F(RunOnSimulator, ALostDeviceClosesItsPort) {
    const luTestPlan plan = twoRowPlan();
    DeviceRunLink link(zed);
    RecordingObserver observer(ui);
    RunEngine run(plan, link, observer);
    bool started = false;
    observer.onWait = [&] {
        if (started) return;
        started = true;
        run.StartTest();
        this->link.unplug();
    };
    const RunOutcome out = run.Run(link, dir.file("RunTest.tst-lumo"));
    EXPECT_TRUE(out.deviceLost);
    EXPECT_FALSE(serial.IsOpen());
    // The message names the port that was lost.
    EXPECT_EQ(texts(ui), (std::vector<std::string>{"LUMO: The device's link (" + this->link.path() +
                                                   ") was lost during the test: the run stops, "
                                                   "and the completed tests are kept"}));
}

} // namespace
} // namespace lumo::test
