// Device record text in both modes, and the error tables it brings each test.
#include "records/DeviceErrorTable.h"
#include "records/luTest.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lumo::luTest record;
    record.parseDeviceText(text, false, lumo::RecordSettings{});
    record.parseDeviceText(text, true, lumo::RecordSettings{});
    // Every row of a table has one figure a column, in both its tables.
    for (const std::string_view tables : {text, std::string_view(record.tests[0].szBurdenTable)}) {
        const lumo::DeviceErrorTable t = lumo::parseDeviceErrorTable(tables);
        for (const lumo::DeviceErrorRow& row : t.rows)
            if (row.ratio.size() != t.percents.size() || row.phase.size() != t.percents.size())
                __builtin_trap();
    }
    return 0;
}
