// The report generator's job file: a job report's cover texts and one row a record. A file
// either reads or is refused with a message naming it; every row it reads names its report
// data file.
#include "tools/clReportExport/JobData.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumo::reportgen::JobData job;
    std::string message;
    const bool ok = lumo::reportgen::parseJob(
        std::string_view(reinterpret_cast<const char*>(data), size), "job.xml", job, message);
    if (!ok && message.rfind("job.xml", 0) != 0) __builtin_trap();
    if (ok)
        for (const lumo::reportgen::JobRow& row : job.rows)
            if (row.xmlFile.empty()) __builtin_trap();
    return 0;
}
