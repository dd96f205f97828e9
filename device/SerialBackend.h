#pragma once
// The seam between the serial transport and the platform's serial port: open a port at a
// speed with 8 data bits, no parity and 1 stop bit, discard unread input, count and read what
// is queued, write what the driver takes, wait for input or for room to write, close (by
// destroying the handle), and the trace file's place. Everything the protocol needs of a port
// (the line rules, time-outs, pieces of 128 bytes, the trace's format) stays in CSerialCom.
// The real backend is termios (TermiosBackend.cpp), the one file a Windows or libserialport
// backend replaces; tests plug in a fake port.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace lumo {

class SerialPortHandle {
  public:
    // Closes the port.
    virtual ~SerialPortHandle() = default;
    // Throws away what was received and not read.
    virtual void PurgeInput() = 0;
    // Bytes received and not read yet; -1 when the port is gone.
    virtual long QueuedInput() = 0;
    // Reads up to n of the bytes already queued, never waiting: the bytes read, 0 when the
    // driver had none after all, -1 when the port failed.
    virtual long Read(char* buffer, std::size_t n) = 0;
    // Writes what the driver takes now: the bytes written (0 when it takes none yet), -1 when
    // the write failed.
    virtual long Write(const char* data, std::size_t n) = 0;

    enum class Wait { Ready, Quiet, Lost };
    // Waits at most ms for input: Ready when some came, Quiet when none did, Lost when the
    // line hung up or failed (a pulled adapter, a closed terminal).
    virtual Wait WaitReadable(int ms) = 0;
    // Waits at most ms until the driver takes more output; true when it will.
    virtual bool WaitWritable(int ms) = 0;
};

// Why an open failed, as CSerialCom's warnings tell it.
enum class SerialOpenFailure {
    None,
    CannotOpen,     // "Can't open com port for device %s error=%d", with systemError
    BadSpeed,       // "Can't initialize com port": the speed is not one the port offers
    SettingsRefused // "Can't initialize com settings"
};

struct SerialOpenResult {
    std::unique_ptr<SerialPortHandle> port; // null when the open failed
    SerialOpenFailure failure = SerialOpenFailure::None;
    int systemError = 0; // the system's error code of a CannotOpen (errno)
};

class SerialBackend {
  public:
    virtual ~SerialBackend() = default;
    // Opens the port at path for reading and writing, for this program alone while it holds
    // it, raw bytes at baud, 8N1, no flow control; neither the open nor a read may block.
    virtual SerialOpenResult Open(const std::string& path, int baud) = 0;
    // serial.txt in folder, created afresh for writing, when the folder is the user's own and
    // nobody else may write into it (never followed through a link); null otherwise.
    virtual std::FILE* OpenTrace(const std::string& folder) = 0;
};

// The termios backend.
std::unique_ptr<SerialBackend> makeTermiosBackend();

} // namespace lumo
