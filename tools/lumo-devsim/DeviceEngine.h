#pragma once
// The simulated device's side of the wire protocol: bytes from the PC in, replies out. It
// holds records and plan slots and runs PC-driven tests. It is purely reactive; the link
// in front of it (pseudo-terminal or fake HID device) applies timing and faults.
// Thread-safe: the link's thread feeds it while a test inspects it.

#include "records/DeviceModels.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::sim {

// The model of the table with this simulator name or name ("M400X", "M400Q5", "M400 Q5");
// std::invalid_argument for a name no model has.
const DeviceModel& simulatedModel(std::string_view name);

// Lines of the PC-driven test ("T", "t") that a device sends only in some runs.
struct PcTestOptions {
    // The ratio test overshoots its 100 V once: a reading above it, then the line
    // "MESSAGE=VOLTAGE TOO HIGH!", then the readings go on lower.
    bool voltageTooHigh = false;
    // Bytes the DATA hex carries after the 152-byte test entry (0xA5 0x5A ...).
    std::size_t extraDataBytes = 0;
};

// One reply, with the command letter that asked for it (faults may target one command).
struct Reply {
    char command = 0;
    std::string bytes;
};

class DeviceEngine {
  public:
    // usb: the attention reply is 5 bytes on USB, 4 on the serial line.
    explicit DeviceEngine(const DeviceModel& model = simulatedModel("M400X"), bool usb = false);

    std::vector<Reply> Feed(std::string_view bytes);

    // The model played: its version line, plan size and record kind.
    void SetModel(const DeviceModel& model);
    int ModelType() const;
    std::string VersionLine() const;

    void AddRecord(int number, SimRecord record);
    void SetPlan(int slot, std::vector<std::uint8_t> image);
    std::optional<std::vector<std::uint8_t>> Plan(int slot) const;
    std::optional<std::string> RecordTextOf(int number) const;
    // Adds plain directory entries "#n" with no other line (for directory size tests).
    void SetExtraDirectoryEntries(int count) {
        std::lock_guard l(m_);
        extraEntries_ = count;
    }
    // Replaces the reply to one command letter (for "L", "x" and "r" the reply after the
    // digits) with the given bytes, to play a device that answers differently.
    void SetReplyOverride(char command, std::string bytes);
    // Replaces the version line.
    void SetVersionOverride(std::string line);
    // Every command letter received, in order ("B", "W", "L", ...).
    std::string CommandLog() const;
    bool InPanelMode() const;
    // The PC-driven test. Every test sends readings with their units ("I=0.0100 A V=20.0 V"),
    // a line "data" before "DATA", and every second test is wired the other way round: its
    // entry's phase is near 180 degrees and it reports "POLARITY=-".
    void SetPcTestOptions(const PcTestOptions& options);
    // The test entries the PC-driven tests have sent, in order (what a run must store).
    std::vector<std::array<std::uint8_t, kTestEntrySize>> PcTestEntries() const;
    // Called (on the link's thread) after a plan upload has stored a slot.
    std::function<void(int slot, const std::vector<std::uint8_t>& image)> onPlanStored;

  private:
    enum class State { Idle, Digits, PlanImage, TestWaitAck };

    void command(char c, std::vector<Reply>& out);
    void afterDigits(std::vector<Reply>& out);
    void startTest(bool excitation, std::vector<Reply>& out);
    void runTestSteps(std::vector<Reply>& out);
    std::string planDirectory() const;
    std::string recordDirectory() const;

    mutable std::mutex m_;
    const DeviceModel* model_;
    bool usb_;
    State state_ = State::Idle;
    char pending_ = 0; // command waiting for its three digits
    std::string digits_;
    int planSlot_ = 0;
    std::string planHex_;
    std::size_t planHexWanted_ = 0;
    std::map<int, SimRecord> records_;
    std::map<int, std::vector<std::uint8_t>> plans_;
    std::optional<int> loaded_;
    int extraEntries_ = 0;
    std::map<char, std::string> overrides_;
    std::optional<std::string> versionOverride_;
    std::string log_;
    bool panel_ = false;
    // PC-driven test: the steps still to send, each followed by a wait for "\r" when asked.
    struct Step {
        std::string lines;
        bool waitAck = false;
    };
    std::vector<Step> steps_;
    std::size_t nextStep_ = 0;
    unsigned testsRun_ = 0;
    PcTestOptions pcTest_;
    std::vector<std::array<std::uint8_t, kTestEntrySize>> pcEntries_;
};

} // namespace lumo::sim
