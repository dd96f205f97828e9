// Directory lines of the device's record and plan directories, one line at a time.
#include "device/DirectoryEntry.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lumo::DirectoryEntry entry;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        lumo::applyDirectoryLine(entry, text.substr(pos, end - pos));
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    return 0;
}
