#pragma once
// The settings the report reads, filled by the caller (from the application's settings
// object); the report layer does not know where they are stored.

#include "report/Canvas.h"

#include <string>

namespace lumo {

// The footer's second line (the company's web address) when the settings name none: left
// empty, so a printed report carries no address the user did not choose.
inline constexpr const char* kDefaultFooterLine = "";

struct ReportSettings {
    Colour record1Colour{255, 0, 0};             // first record of an overlay
    Colour record2Colour{0, 0, 255};             // second record of an overlay
    std::string versionText = "5.8";             // program version in the printed footer
    std::string footerLine = kDefaultFooterLine; // second footer line: the web address
    std::string logoFile;                        // bitmap for the band at the top of printed pages
};

} // namespace lumo
