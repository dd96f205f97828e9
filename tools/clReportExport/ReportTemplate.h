#pragma once
// The report template: page, margins, fonts, title, footer and logo placement, as
// "key = value" lines (see resources/lumoreport.mrt for the keys).

#include <string>
#include <string_view>

namespace lumo::reportgen {

struct ReportTemplate {
    std::string pageSize = "Letter";
    bool landscape = false;
    double marginMm = 15;
    std::string fontFamily = "Liberation Sans";
    double bodyPt = 8.5, headingPt = 11, titlePt = 16;
    std::string title = "Current Transformer Test Report";
    std::string footer = "Page {page} of {pages}";
    double logoHeightMm = 16;
    std::string logoAlign = "left";
    std::string accent = "#00468C";
    bool pointTables = true;
    double imageHeightMm = 92;
};

// False with a message naming the line for a file that cannot be read, an unknown key or a
// value out of its range.
bool loadTemplate(const std::string& path, ReportTemplate& out, std::string& message);
// The same for the template's text; messages name it by `name`.
bool parseTemplate(std::string_view text, const std::string& name, ReportTemplate& out,
                   std::string& message);

} // namespace lumo::reportgen
