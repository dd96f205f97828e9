#pragma once
// ZedDevice: the command protocol between the application and the device. It knows every
// command, the shape of each reply, the time-outs and the message shown when a step fails.
// It runs on the serial or the USB transport, chosen by the "USBEnable" setting at every
// operation, and keeps the device's model type and the last directory read. It tells its
// owner whether the device answers and which model it is; the owner shows that (the
// application in its caption).
// Everything runs on the user-interface thread; the transports keep dispatching window
// messages while they wait, so an Abort button may call SetAbort(true) in the middle.

#include "device/DirectoryEntry.h"
#include "records/AutoExportCallback.h"
#include "records/DeviceModels.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumo {

class Transport;
class UserInterface;
class luTestPlan;
struct DeviceSettings;
struct RecordSettings;

// Told after every line of a record or plan transfer: the reply bytes received so far and the
// number the whole item is expected to take. For a plan both count the image's hex digits; for
// a record, the text's bytes against an estimate from the 8192-byte block and the number of
// tests its directory entry gives, never below what has arrived. When the item is complete the
// two are equal.
using TransferProgress = std::function<void(std::size_t received, std::size_t expected)>;

// The expected size of a record's text with that many tests: the block's 16384 hex digits in
// lines of 64, then each test's graph and burden sections.
std::size_t expectedRecordTextSize(int tests);

// What the device's exchanges have shown of it: whether it answered its last version query
// (and has not stopped answering since), and the model type that reply named
// (records/DeviceModels.h).
struct DeviceStatus {
    bool answered = false;
    int modelType = 0;
    bool operator==(const DeviceStatus&) const = default;
};
using DeviceStatusListener = std::function<void(const DeviceStatus& status)>;

// The protocol's waits. The defaults are the device's; tests shorten them.
struct ProtocolTimeouts {
    int attentionMs = 1200;            // the attention reply
    int uploadMs = 10000;              // the "GO" of a plan upload, per byte or report
    std::uint32_t recordPauseMs = 200; // between selecting a record and asking for it
};

class ZedDevice {
  public:
    ZedDevice(Transport& serial, Transport& usb, const DeviceSettings& settings);

    // The channel every message of the protocol, the please-wait box of a plan transfer and the
    // links' waits speak to; set on both links too. The console's until the owner hands one; it
    // must outlive the device.
    void SetChannel(UserInterface& channel);
    UserInterface& Channel() const { return *channel_; }

    // The transport the "USBEnable" setting selects right now.
    Transport& Active();

    bool Attention(bool showErrors);
    bool ReturnToPanel();
    bool SendCommand(std::string_view bytes);
    bool ReadReplyLine(std::string& line, std::size_t capacity, int timeoutMs);
    void SetAbort(bool on);
    // The last read failed because the active link is gone (Transport::LinkLost).
    bool LinkLost();
    // The device no longer answers: it is reported gone and the active link is closed, so the
    // next exchange opens it afresh.
    void closeLostLink();

    // The version line (attention, "W", one line); sets the model type and reports the status.
    // A reply that does not come shows no message unless sayNoReply (callers that go on
    // without the version stay quiet; a command that stops there says why).
    bool GetVersion(std::string& line, bool sayNoReply = false);
    // Asks the device for its version line again, for what follows from it: the model type,
    // the model and the status (the caption). False when the device did not answer; the model
    // then stays the last one named.
    bool refreshModel();
    // refreshModel, then whether the model type is the M400 Q5's, the M400X's, or which it is.
    bool IsModelQ5();
    bool IsModelM400X();
    int GetModelType();
    // The name of a model type in messages: "M400", "M400 Q5", "M400X" (the first model's for
    // a type no model has).
    static std::string ModelName(int modelType);
    // The model the last version line named (the first of the table before any).
    const DeviceModel& model() const { return *model_; }

    // Selects stored record `number` on the device ("L%03d").
    bool LoadTest(int number);
    // Reads the plan ("p") or record ("d") directory into directoryCount / directory.
    bool ReadDirectory(bool plans);
    // Sends a plan image after the 4-byte command (for example "r005").
    bool UploadPlan(const luTestPlan& plan, std::string_view command);
    // UploadPlan with "r%03d" of the slot, inside the please-wait box. Its failures show
    // their own messages, so the result is always true; sent (when given) receives the
    // upload's own result.
    bool TransferPlan(const luTestPlan& plan, int slot, bool* sent = nullptr);
    // Reads record `number`, makes it with the settings and saves it as a record file; then
    // autoExport runs (when set). Nothing is written unless the whole record arrived.
    bool RetrieveRecord(int number, const std::string& file, const RecordSettings& settings,
                        const AutoExportCallback& autoExport);
    // The exchange of RetrieveRecord up to the record text: every line with "\r\n", the
    // final "DONE" included.
    bool FetchRecordText(int number, std::string& text);
    // Reads plan `number` ("x%03d") and saves it as a plan file.
    bool RetrievePlan(int number, const std::string& file);

    int modelType = 0;
    int directoryCount = 0;
    std::array<DirectoryEntry, kDirectoryMax> directory{};
    ProtocolTimeouts timeouts;
    // Set by a caller that shows the progress of RetrieveRecord and RetrievePlan.
    TransferProgress progress;
    // A failure where the device does not answer adds the port used and what to check to its
    // message (PortAdvice.h). The application turns it on for its boxes.
    bool portAdvice = false;
    // The message of the last step that failed (without the port advice), also when it was
    // not shown; callers that sum up several operations (a download's status) read it.
    std::string lastError;

    // Told after every answered version query, and when a device that had answered stops
    // answering. Empty: nobody listens (lumo-cli).
    DeviceStatusListener statusChanged;
    const DeviceStatus& status() const { return status_; }

  private:
    // Shows a message of this protocol and keeps it as the last error.
    void show(const std::string& text);
    void answered();
    // The device stopped answering: a device that had answered is reported gone.
    void dropDevice();
    // Shows (when showMessage) the message of a step the device did not answer, with the
    // advice when on, and reports the device gone.
    void noAnswer(const std::string& text, bool showMessage = true);
    // A reply that did not come: noAnswer, unless the read was aborted on request, which shows
    // the message alone and leaves the status.
    void readFailed(const std::string& text);

    const DeviceModel* model_ = &kDeviceModels.front();
    Transport& serial_;
    Transport& usb_;
    const DeviceSettings& settings_;
    UserInterface* channel_;
    DeviceStatus status_;
};

} // namespace lumo
