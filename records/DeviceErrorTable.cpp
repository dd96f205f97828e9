/*
 * Reads the device's text line by line into one table of ratio and phase figures. The first
 * heading with percentages fixes the columns, and rows before it are skipped. Rows fill the ratio
 * figures until a line containing "PHASE"; later ones fill the phase figures of rows already
 * stored. Lines that do not fit are passed over, so bad input yields fewer figures, not an error.
 */
#include "records/DeviceErrorTable.h"

#include "core/CFormat.h"

#include <cmath>
#include <string>

namespace lumo {
namespace {

// A whole word that is a number in the "C" form, with what follows it.
std::optional<double> number(std::string_view w, std::string_view* rest = nullptr) {
    std::size_t used = 0;
    const double v = parseLeadingDouble(w, &used);
    // Infinity and NaN are refused as if no number stood there.
    if (used == 0 || !std::isfinite(v)) return std::nullopt;
    if (rest)
        *rest = w.substr(used);
    else if (used != w.size())
        return std::nullopt;
    return v;
}

std::optional<DeviceFigure> figure(std::string_view w) {
    std::string_view rest;
    const auto v = number(w, &rest);
    if (!v || (!rest.empty() && rest != "*")) return std::nullopt;
    DeviceFigure f{*v, rest == "*", 0.5};
    const std::string_view digits = w.substr(0, w.size() - rest.size());
    // For "0.42*" the digits are "0.42" with the dot at index 1, so 4 - 1 - 1 = 2 decimals give
    // 0.5 x 0.01 = 0.005. A figure without a dot keeps 0.5.
    if (const auto dot = digits.find('.'); dot != std::string_view::npos)
        f.resolution = 0.5 * std::pow(10.0, -static_cast<double>(digits.size() - dot - 1));
    return f;
}

bool contains(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}

} // namespace

DeviceErrorTable parseDeviceErrorTable(std::string_view text) {
    DeviceErrorTable table;
    bool phase = false;
    std::size_t phaseRow = 0; // the phase table's rows follow the ratio table's in order
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::vector<std::string_view> w = blankSeparatedWords(text.substr(start, end - start));
        // Advanced before the continues below, which would otherwise read the same line forever.
        start = end + 1;
        // The device numbers its lines "#01", "#02", ...
        if (!w.empty() && w[0].size() > 1 && w[0][0] == '#') w.erase(w.begin());
        if (w.empty()) continue;
        std::string line;
        for (std::string_view x : w)
            line.append(x).push_back(' ');
        if (contains(line, "PHASE")) {
            phase = true;
            phaseRow = 0;
            continue;
        }
        // A heading: the percentages of rated current ("5%"), after the burden's column.
        std::vector<double> percents;
        for (std::string_view x : w)
            if (x.size() > 1 && x.back() == '%')
                if (const auto p = number(x.substr(0, x.size() - 1))) percents.push_back(*p);
        if (!percents.empty()) {
            if (table.percents.empty()) table.percents = percents;
            continue;
        }
        if (table.percents.empty()) continue;
        // A row: the burden ("2.5/0.8" or "2.5", an estimated row "50.0*"), then its figures.
        std::string_view burden = w[0];
        if (!burden.empty() && burden.back() == '*') burden.remove_suffix(1);
        std::optional<double> pf;
        if (const auto slash = burden.find('/'); slash != std::string_view::npos) {
            pf = number(burden.substr(slash + 1));
            if (!pf || *pf <= 0 || *pf > 1) continue;
            burden = burden.substr(0, slash);
        }
        const auto va = number(burden);
        // One word a column is required, since a missing word would shift the later figures under
        // the wrong percentages. A word that does not read keeps its place as an unset figure.
        if (!va || *va < 0 || w.size() != table.percents.size() + 1) continue;
        std::vector<std::optional<DeviceFigure>> figures;
        for (std::size_t i = 1; i < w.size(); ++i)
            figures.push_back(figure(w[i]));
        // A phase row whose VA differs from the awaited ratio row is dropped and phaseRow stays,
        // so the next line is tried against the same row.
        if (!phase) {
            table.rows.push_back({*va, pf, std::move(figures), {}});
        } else if (phaseRow < table.rows.size() && table.rows[phaseRow].va == *va) {
            table.rows[phaseRow++].phase = std::move(figures);
        }
    }
    // Rows that got no phase figures receive unset ones, so ratio and phase both have one entry a
    // column.
    for (DeviceErrorRow& r : table.rows)
        r.phase.resize(table.percents.size());
    return table;
}

} // namespace lumo
