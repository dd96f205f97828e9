#pragma once
// The settings the Application Setup dialog edits, stored in the profile section
// "Settings": port, print orientation, folders, frequency, date format, tap order, logo.

#include "app/settings/SettingsStore.h"
#include "records/RecordSettings.h"

#include <cstdint>
#include <string>

namespace lumo {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

class CAppInfo {
  public:
    virtual ~CAppInfo() = default;

    // Reads every value with its default, fills the empty ones from the current folder and,
    // when changeFolder is set, makes the record folder the process's current folder (only
    // the start-up folder rule: the code passes the record folder, it never reads the
    // current one). The command line front end leaves the folder alone.
    void load(const SettingsStore& store, bool changeFolder = true);
    void save(SettingsStore& store) const;

    // What records reset, decoded or loaded from now on take: tap order, date format and
    // frequency as they stand.
    RecordSettings recordSettings() const { return {tapOrder, dateFormat, frequency}; }

    static constexpr const char* kSection = "Settings";

    int comPort = 1;       // 1 = first serial port ... 10
    std::string comDevice; // serial device path; when set it replaces the port number
    int comSpeed = 0;      // 0 = 19200 baud, other = 115200
    int baudRate = 19200;  // derived from comSpeed, memory only
    int orientation = 0;   // 0 landscape, 1 portrait
    std::string filePath;  // record folder
    std::string planPath;  // plan folder
    int usbEnable = 1;     // use the USB link instead of the serial port
    int deviceType = 1;    // kept, not used
    int frequency = 0;     // 0 = 60 Hz, 1 = 50 Hz
    int dateFormat = 0;    // 0 (US) MM/DD/YY, 1 (EU) DD/MM/YY
    std::string tapOrder;  // comma-separated tap names
    std::string logoFile;  // report logo bitmap
    // The record library: empty for the file on this PC, else a shared server's
    // "postgresql://user@host[:port]/database" (never a password).
    std::string libraryUrl;
    // How long, in seconds, one statement may wait for the library server's answer before the
    // server is told as not answering (1 to 86400).
    int libraryTimeout = 30;

    Rgb record1Colour{255, 0, 0}; // overlay: first record red
    Rgb record2Colour{0, 0, 255}; // overlay: second record blue

    static int baudRateFor(int speedIndex) { return speedIndex == 0 ? 19200 : 115200; }
};

// The stored "ComPort", 1 when none is stored or the stored number is below 1. The settings
// record and the application object both read it so, and so both write the same number back.
int storedPort(const SettingsStore& store);

} // namespace lumo
