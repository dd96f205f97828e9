/*
 * Sorts the report generator's output by line shape: two tabs after whole numbers make a result
 * line, a fixed prefix makes a message, and anything else yields nothing.
 */
#include "export/ReportGenerator.h"

#include "core/PathJoin.h"

#include <charconv>

namespace lumo {
namespace {

constexpr std::string_view kGeneratorPrefix = "clReportExport: ";

} // namespace

std::string reportGeneratorPath(const std::string& installDir) {
    return joinPath(installDir, "clReportExport");
}

std::optional<GeneratorLine> parseGeneratorLine(std::string_view line) {
    const auto t1 = line.find('\t');
    if (t1 == std::string_view::npos) return std::nullopt;
    const auto t2 = line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) return std::nullopt;
    GeneratorLine out;
    const auto number = std::from_chars(line.data(), line.data() + t1, out.number);
    const auto status = std::from_chars(line.data() + t1 + 1, line.data() + t2, out.status);
    // The end pointer must reach the tab, so "3x" fails although from_chars reads 3 from it; an
    // empty field fails too.
    if (number.ec != std::errc() || number.ptr != line.data() + t1 || out.number == 0)
        return std::nullopt;
    if (status.ec != std::errc() || status.ptr != line.data() + t2) return std::nullopt;
    // Later tabs stay in the message, which may be empty.
    out.message = std::string(line.substr(t2 + 1));
    return out;
}

std::optional<std::string> generatorMessage(std::string_view line) {
    if (!line.starts_with(kGeneratorPrefix)) return std::nullopt;
    return std::string(line.substr(kGeneratorPrefix.size()));
}

} // namespace lumo
