#include "app/WindowCaption.h"

#include "core/TextEncoding.h"
#include "records/DeviceModels.h"

#include <filesystem>

namespace lumo {
namespace {

// The eight spaces keep the device apart from the title, as the device part always stood.
constexpr const char* kDevicePart = "        [Connected Device: ";
} // namespace

std::string WindowCaption(const std::string& fileName, bool modified,
                          const std::string& connectedModel, bool neverWritten) {
    std::string caption;
    if (!fileName.empty()) {
        // The system's bytes; a name that is not UTF-8 shows through the record's code page.
        caption = fileNameToUtf8(std::filesystem::path(fileName).filename().string());
        if (modified) caption += '*';
        if (neverWritten) caption += " (not saved)";
        caption += " \u2013 ";
    }
    caption += kApplicationTitle;
    if (!connectedModel.empty()) caption += kDevicePart + connectedModel + "]";
    return caption;
}

std::string connectedModelName(int modelType) {
    return std::string(modelOfTypeOrFirst(modelType).caption);
}

} // namespace lumo
