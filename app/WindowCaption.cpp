#include "app/WindowCaption.h"

#include <filesystem>

namespace lumo {
namespace {

// The eight spaces keep the device apart from the title, as the device part always stood.
constexpr const char* kDevicePart = "        [Connected Device: ";
constexpr const char* kDeviceMarker = "[Connected Device:";

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string WindowCaption(const std::string& fileName, bool modified,
                          const std::string& connectedModel, bool neverWritten) {
    std::string caption;
    if (!fileName.empty()) {
        caption = std::filesystem::path(fileName).filename().string();
        if (modified) caption += '*';
        if (neverWritten) caption += " (not saved)";
        caption += " \u2013 ";
    }
    caption += kApplicationTitle;
    if (!connectedModel.empty()) caption += kDevicePart + connectedModel + "]";
    return caption;
}

std::string connectedModelName(int modelType) {
    switch (modelType) {
    case 1:
        return "LUMO-Q5";
    case 2:
        return "LUMO-M400X";
    default:
        return "LUMO";
    }
}

std::string connectedModelOf(const std::string& caption) {
    const auto at = caption.find(kDeviceMarker);
    if (at == std::string::npos) return {};
    const auto from = at + std::char_traits<char>::length(kDeviceMarker);
    const auto end = caption.find(']', from);
    return trimmed(caption.substr(from, end == std::string::npos ? end : end - from));
}

} // namespace lumo
