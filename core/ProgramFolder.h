#pragma once
// The folder of the running program. The programs keep the files they look up (the report
// template and schema, the swatches, the report generator) beside themselves, so an
// installation works from any folder it is unpacked into.

#include <string>

namespace lumo {

// The running executable's folder; the current folder when the system cannot say.
std::string programFolder();

} // namespace lumo
