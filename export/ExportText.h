#pragma once
// The text export: a complete human-readable dump of one record, every data point and
// graph point of every test, with CR LF line ends on every platform.

#include <string>

namespace lumo {

class luTest;

// The text of the export.
std::string ExportTextContent(const luTest& record);

// Writes the export to path (atomically: a failed write leaves any previous file). The
// command that calls it reports nothing on failure and goes on with the next record; the
// result is there for callers that want to tell.
bool ExportText(const luTest& record, const std::string& path);

} // namespace lumo
