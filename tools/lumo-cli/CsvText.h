#pragma once
// Tables as CSV (RFC 4180) for the spreadsheets asset managers keep: UTF-8, one header line,
// lines ended by CR LF, a field quoted when it holds a comma, a quote or a line break (its
// quotes doubled).

#include <string>
#include <vector>

namespace lumo::cli {

std::string csvLine(const std::vector<std::string>& fields);

} // namespace lumo::cli
