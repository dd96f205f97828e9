/*
 * Finds serial devices by file name and converts between a device path and the stored pair of port
 * number and device path. A nonempty device path overrides the number, so choosing a numbered port
 * has to clear it.
 */
#include "app/SerialPortList.h"

#include "core/CFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace lumo {
namespace {

// The position here is the sort group, so this order is the order of the list.
constexpr std::array<const char*, 3> kPrefixes{"ttyS", "ttyUSB", "ttyACM"};

// The number after prefix when the whole rest of name is digits, else -1.
long numberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    long n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
        // Tested before each further digit, this bounds the result at 1000009, so long digit runs
        // cannot overflow.
        if (n > 100000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

} // namespace

std::vector<std::string> listSerialPorts(const std::string& devFolder) {
    namespace fs = std::filesystem;
    struct Entry {
        std::size_t group;
        long number;
        std::string path;
    };
    std::vector<Entry> found;
    std::error_code ec;
    // The error code form does not throw: a folder that cannot be read gives an empty list.
    for (fs::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::size_t g = 0; g < kPrefixes.size(); ++g) {
            const long n = numberAfter(name, kPrefixes[g]);
            if (n >= 0) {
                found.push_back({g, n, it->path().string()});
                break;
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        // Comparing numbers rather than text puts ttyS2 before ttyS10.
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& e : found)
        out.push_back(std::move(e.path));
    return out;
}

std::string serialPortPath(int comPort, const std::string& comDevice) {
    if (!comDevice.empty()) return comDevice;
    return cformat("/dev/ttyS%d", comPort - 1);
}

void takeSerialPortPath(const std::string& path, int& comPort, std::string& comDevice) {
    if (path.empty()) return;
    const std::string prefix = "/dev/ttyS";
    if (path.compare(0, prefix.size(), prefix) == 0) {
        // Dropping the five characters of "/dev/" leaves the bare name: /dev/ttyS3 gives 3 and is
        // stored as port 4. A name with other characters after the prefix falls through and is
        // kept as a device path.
        const long n = numberAfter(path.substr(5), "ttyS");
        if (n >= 0 && n < 100000) {
            comPort = static_cast<int>(n) + 1;
            comDevice.clear();
            return;
        }
    }
    comDevice = path;
}

} // namespace lumo
