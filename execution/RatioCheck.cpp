#include "execution/RatioCheck.h"

#include "core/CFormat.h"

#include <charconv>
#include <cmath>

namespace lumo {
namespace {

// A ratio with up to two decimals, trailing zeros dropped: 120, 239.5, 33.33.
std::string ratioText(double value) {
    std::string s = cformat("%.2f", value);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

} // namespace

std::string ratioWarning(std::string_view measured, const PlanTest& row) {
    const auto first = measured.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    measured.remove_prefix(first);
    // Read without the locale: the device writes a decimal point whatever the PC's language.
    double value = 0;
    const auto [end, error] = std::from_chars(measured.data(), measured.data() + measured.size(),
                                              value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value) || value <= 0) return {};
    if (!(row.nNamePlateNum > 0) || !(row.fNamePlateDen > 0)) return {};
    const double nameplate = row.nNamePlateNum / row.fNamePlateDen;
    if (std::fabs(value - nameplate) <= kRatioWarningTolerance * nameplate) return {};
    return "Measured " + ratioText(value) + " : 1 against nameplate " + ratioText(nameplate) +
           " : 1 \u2014 check the tap connection";
}

} // namespace lumo
