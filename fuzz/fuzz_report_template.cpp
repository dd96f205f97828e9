// The report generator's template: "key = value" lines. A template either reads, its values in
// their ranges, or is refused with a message naming the file and the line.
#include "tools/clReportExport/ReportTemplate.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::reportgen::ReportTemplate t;
    std::string message;
    const bool ok = lumo::reportgen::parseTemplate(
        std::string_view(reinterpret_cast<const char*>(data), size), "report.mrt", t, message);
    if (!ok) {
        if (message.rfind("report.mrt:", 0) != 0) __builtin_trap();
        return 0;
    }
    if (t.marginMm < 0 || t.marginMm > 60 || t.bodyPt < 4 || t.bodyPt > 24 || t.headingPt < 4 ||
        t.headingPt > 36 || t.titlePt < 4 || t.titlePt > 48 || t.logoHeightMm < 0 ||
        t.logoHeightMm > 60 || t.imageHeightMm < 20 || t.imageHeightMm > 250)
        __builtin_trap();
    return 0;
}
