#pragma once
// The byte transport under the device protocol. The serial port and the USB link offer the
// same operations, so ZedDevice runs unchanged on either. Every call comes from the
// user-interface thread; reads dispatch pending window messages while they wait, so an
// Abort button can set the abort request in the middle of a read.

#include "core/UserInterface.h"
#include "device/DeviceClock.h"

#include <cstddef>
#include <string>

namespace lumo {

class Transport {
  public:
    virtual ~Transport() = default;

    // Opens the link unless it is open already. showErrors: whether the link may show its
    // own open errors (only the serial port has any).
    virtual bool OpenPort(bool showErrors) = 0;
    virtual bool ClosePort() = 0;
    virtual bool SendBytes(const void* data, std::size_t length) = 0;
    // Exactly count bytes; timeoutMs -1 selects the link's default.
    virtual bool ReadBytes(void* buffer, std::size_t count, int timeoutMs) = 0;
    // One line ended by a carriage return (not stored). At most capacity - 1 characters are
    // stored; a line that fills them without a carriage return fails. A byte 0 is stored as
    // a space. The line is also returned on failure, as far as it was read.
    virtual bool ReadLine(std::string& line, std::size_t capacity, int timeoutMs) = 0;

    // Why the last OpenPort failed, in the words of the message it shows (empty when it shows
    // none).
    virtual std::string OpenError() const { return {}; }

    // True for the USB link; the protocol's attention exchange differs between the two.
    virtual bool IsUsb() const = 0;
    // The port as a message names it: the serial device's path, or "USB".
    virtual std::string PortName() const = 0;

    // The abort request: the read under way fails at its next polling pass.
    void SetAbort(bool on) { abort_ = on; }
    bool AbortRequested() const { return abort_; }

    // True when the last read failed because the link is gone (the line hung up, as when a
    // serial adapter is pulled or the device's terminal closes, or reads fail), not because no
    // byte came in time. Waiting longer would only spin.
    bool LinkLost() const { return linkLost_; }

    // The clock the link's time-outs, pauses and waits run on: the system's, unless a test
    // hands it one it moves itself. The clock must outlive the link.
    void SetClock(DeviceClock& clock) { clock_ = &clock; }
    DeviceClock& Clock() const { return *clock_; }
    // The channel the link speaks to: its open errors, and the window messages it dispatches
    // while a read waits. The console's until its owner hands it one; it must outlive the link.
    void SetChannel(UserInterface& channel) { channel_ = &channel; }
    UserInterface& Channel() const { return *channel_; }

  protected:
    DeviceClock* clock_ = &systemDeviceClock();
    UserInterface* channel_ = &consoleUserInterface();
    bool linkLost_ = false;
    // volatile is not needed: the flag is set from a handler that runs inside our own
    // message dispatch, on this thread.
    bool abort_ = false;
};

// Messages dispatched per polling pass while a read waits.
inline constexpr int kMessagesPerPass = 12;

} // namespace lumo
