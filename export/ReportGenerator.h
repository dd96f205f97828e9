#pragma once
// The report generator (clReportExport beside the programs) as its callers see it: where it
// is, the template and schema it is given, and how its lines read. Its batch and job forms
// say how each report went on a line of their own, "N<TAB>STATUS<TAB>MESSAGE" for the N-th
// report (or record) of the list; its other lines are its messages, "clReportExport: TEXT".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

inline constexpr const char* kReportTemplateName = "lumoreport.mrt";
inline constexpr const char* kReportSchemaName = "lumotest.xsd";

// The file name of the report generator in the installation folder.
std::string reportGeneratorPath(const std::string& installDir);

struct GeneratorLine {
    std::size_t number = 0; // from 1
    int status = 0;         // the status the single form would have ended with
    std::string message;
};

// A report's line; nothing for any other line.
std::optional<GeneratorLine> parseGeneratorLine(std::string_view line);

// The text of one of the generator's own messages; nothing for a line that is not one (a
// library's warning on its standard error).
std::optional<std::string> generatorMessage(std::string_view line);

} // namespace lumo
