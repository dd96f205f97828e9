/*
 * Turns what is known about a failed link into text the user can act on. An errno, from a failed
 * open or from a look at the path, becomes a PortCheck, whose state picks the points to check and
 * whose group names who may open the port. withPortAdvice goes through all of this for a message;
 * a caller that already holds the errno uses checkFromOpenError and portAdviceLines.
 */
#include "device/PortAdvice.h"

#include "core/CFormat.h"
#include "device/DeviceSettings.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumo {

std::string serialPortGroup(const std::string& path) {
    // Serial ports belong to a group (dialout on Debian); its members may open them. Root's
    // group is no advice, so then the usual one is named.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_gid != 0) {
        // A group id without a name entry gives null and falls through to dialout. The name is
        // copied into the returned string, as getgrgid may overwrite its storage at the next call.
        if (const struct group* g = ::getgrgid(st.st_gid); g && g->gr_name) return g->gr_name;
    }
    return "dialout";
}

// An error that matches none of the cases, 0 included, leaves the state Unknown; the group is
// looked up either way.
PortCheck checkFromOpenError(const std::string& path, int err) {
    PortCheck c;
    if (err == ENOENT || err == ENOTDIR) c.state = PortCheck::State::Missing;
    if (err == EACCES || err == EPERM) c.state = PortCheck::State::Refused;
    // The port is opened for us alone (TIOCEXCL); a second opener gets EBUSY.
    if (err == EBUSY) c.state = PortCheck::State::Busy;
    c.group = serialPortGroup(path);
    return c;
}

PortCheck checkSerialPort(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return checkFromOpenError(path, errno);
    // Nothing is opened here, so a port held by another program comes out as Unknown, not Busy.
    if (::access(path.c_str(), R_OK | W_OK) != 0) return checkFromOpenError(path, errno);
    return checkFromOpenError(path, 0);
}

std::string portAdviceLines(const DeviceSettings& s, const PortCheck& check) {
    std::vector<std::string> points;
    std::string port;
    const bool commandLine = s.portChoice == PortChoice::CommandLine;
    if (s.usbEnable) {
        port = "USB";
        points = {"the USB cable between the device and this computer",
                  "that the device is switched on",
                  commandLine ? "the link: USB is the default; a serial link needs --serial PATH"
                              : "the port chosen in Application Setup (USB is on: a serial "
                                "link needs it off)",
                  "permission to open the device's USB port (the udev rule 70-lumo.rules "
                  "installed with LUMO)"};
    } else {
        port = serialDevicePath(s);
        // Points into port, which must stay unchanged until the cases below have formatted their
        // text.
        const char* path = port.c_str();
        const std::string cable = "the cable between the device and this computer";
        const std::string power = "that the device is switched on";
        const std::string chosen =
            commandLine ? "the port given with --serial" : "the port chosen in Application Setup";
        switch (check.state) {
        case PortCheck::State::Missing:
            // A USB serial adapter's port exists only while the adapter is plugged in.
            points = {chosen + cformat(": %s does not exist", path),
                      cable + " (a USB serial adapter's port appears when it is plugged in)",
                      power};
            break;
        case PortCheck::State::Refused:
            points = {cformat("permission to open %s: you may not open it. Join the group %s "
                              "(sudo usermod -aG %s $USER), then log out and in again",
                              path, check.group.c_str(), check.group.c_str()),
                      chosen};
            break;
        case PortCheck::State::Busy:
            points = {cformat("that no other program has %s open (another LUMO window, lumo-cli, "
                              "a terminal program): close it and try again",
                              path),
                      chosen};
            break;
        // With no cause found, the general points are listed, and the permission names the group
        // without claiming a refusal.
        case PortCheck::State::Unknown:
            points = {cable, power, chosen,
                      cformat("permission to open %s (members of the group %s may open it)", path,
                              check.group.c_str())};
            break;
        }
    }
    std::string text = "Port: " + port + "\nCheck:";
    for (const std::string& p : points)
        text += "\n- " + p;
    return text;
}

std::string withPortAdvice(const std::string& message, const DeviceSettings& s) {
    // portAdviceLines does not read check for USB, so a default one will do. A serial port is
    // looked at only now, after the failure, and may have changed since.
    const PortCheck check = s.usbEnable ? PortCheck{} : checkSerialPort(serialDevicePath(s));
    return message + "\n\n" + portAdviceLines(s, check);
}

} // namespace lumo
