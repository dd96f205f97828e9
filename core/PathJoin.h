#pragma once
// The one rule for joining a folder and a name: an absolute name replaces the folder;
// otherwise exactly one separator stands between them.

#include <string>
#include <string_view>

namespace lumo {

std::string joinPath(std::string_view folder, std::string_view part);

// The file-name part of a path (after the last separator), or the whole path.
std::string fileNamePart(std::string_view path);

} // namespace lumo
