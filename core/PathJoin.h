#pragma once
// The one rule for joining a folder and a name: an absolute name replaces the folder;
// otherwise exactly one separator stands between them.

#include <string>
#include <string_view>

namespace lumo {

std::string joinPath(std::string_view folder, std::string_view part);

// The file-name part of a path (after the last separator), or the whole path.
std::string fileNamePart(std::string_view path);

// The path made absolute (against the working folder) and lexically normal, as the record
// library keeps a file's place; the path as given when the working folder cannot be known.
std::string absoluteNormalPath(const std::string& path);

} // namespace lumo
