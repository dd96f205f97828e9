#pragma once
// The name the operating system gives the user of this program, as a record of who changed
// something keeps it.

#include <string>

namespace lumo {

// The login name of the process's user (the password database's, else LOGNAME or USER);
// "unknown" when none is known.
std::string loginName();

} // namespace lumo
