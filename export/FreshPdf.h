#pragma once
// Whether the report generator really wrote a PDF: its exit status alone is not trusted. A
// stamp of the output taken before the generator runs tells a new file from the one that was
// there before, whatever the file system's clock resolution.

#include "core/FileStamp.h"

#include <string>

namespace lumo {

// A regular file that is not the one stamped before and starts with the PDF signature.
bool freshPdf(const std::string& path, const FileStamp& before);

} // namespace lumo
