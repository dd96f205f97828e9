#pragma once
// Report lengths from a HID report descriptor: the largest input and output report, in
// bytes, counting the report ID byte (present on the wire even for a device without
// numbered reports, where it is 0).

#include "device/HidBackend.h"

#include <cstdint>
#include <optional>
#include <span>

namespace lumo {

struct ParsedReportDescriptor {
    HidReportLengths lengths;
    bool numberedReports = false; // the descriptor declares report IDs
};

// nullopt for a descriptor that declares neither input nor output reports or is malformed.
std::optional<ParsedReportDescriptor> parseReportDescriptor(std::span<const std::uint8_t> desc);

} // namespace lumo
