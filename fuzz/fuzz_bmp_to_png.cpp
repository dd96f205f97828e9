// BMP pictures on their way into a workbook: the converter reads the page images and the
// swatches, files that anyone can replace.
#include "export/BmpToPng.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::bmpToPng(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
