#pragma once
// What a failure box adds under its message when the device does not answer or its port cannot
// be opened: the port that was used and what to check (cable, power, the port chosen in
// Application Setup, permission to open the port), so the user knows where to look.

#include <string>

namespace lumo {

struct DeviceSettings;

// What is known of the serial port at the moment of the failure.
struct PortCheck {
    enum class State {
        Unknown, // present, or not looked at (USB)
        Missing, // the device path does not exist
        Refused, // this user may not open it
        Busy     // another program holds it open
    };
    State state = State::Unknown;
    std::string group = "dialout"; // the group whose members may open the serial port
};

// The lines for the settings' link: "Port: /dev/ttyUSB0" (or "Port: USB"), then "Check:" and
// one "- " line a point, the known cause first. No line break before or after.
std::string portAdviceLines(const DeviceSettings& s, const PortCheck& check);

// The serial device path as the file system shows it now: missing, refused to this user, or
// present; with the group owning it.
PortCheck checkSerialPort(const std::string& path);
// The same from the errno of a failed open of path.
PortCheck checkFromOpenError(const std::string& path, int err);

// The group whose members may open the port: its owning group, or dialout when root's group
// owns it or it cannot be looked at.
std::string serialPortGroup(const std::string& path);

// message, a blank line and the advice for the settings' link, its serial port looked at now.
std::string withPortAdvice(const std::string& message, const DeviceSettings& s);

} // namespace lumo
