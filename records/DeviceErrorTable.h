#pragma once
// The device's own current ratio error and phase error tables of a test, read from the text it
// sends (TestResult::szBurdenTable): one row a burden (VA, and its power factor where the
// device gives it), one figure a percentage of rated current, "*" marking an estimated value.
// The device writes them in two layouts, both read here:
//   "#01 VA/COS    1%     5% ..."  "#02 2.5/0.8  0.42*  0.21 ..."  "PHASE ERROR TABLE"  ...
//   "BURDEN VA     5%    20% ..."  "   2.5    -0.030 ..."          "PHASE ERROR (MIN)"  ...
// Units: percent (ratio error), minutes of arc (phase error), volt-amperes.

#include <optional>
#include <string_view>
#include <vector>

namespace lumo {

struct DeviceFigure {
    double value = 0;
    bool estimated = false;
    double resolution = 0; // half the last printed digit: 0.005 for "0.42"
};

struct DeviceErrorRow {
    double va = 0;
    std::optional<double> pf; // unset where the device gives VA alone
    // One figure a column of the table's percentages; unset where the device left it out.
    std::vector<std::optional<DeviceFigure>> ratio, phase;
};

struct DeviceErrorTable {
    std::vector<double> percents; // of rated current, as the device's columns
    std::vector<DeviceErrorRow> rows;
    bool empty() const { return rows.empty(); }
};

// The tables of one test's text; empty when it holds none that reads.
DeviceErrorTable parseDeviceErrorTable(std::string_view text);

} // namespace lumo
