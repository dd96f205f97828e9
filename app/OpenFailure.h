#pragma once
// The message for a record file the window could not open: the line the window has always
// shown, then why, so the user knows whether to look for the file or for another copy of it.

#include <string>

namespace lumo {

// "Unable to open test file PATH", and on a line of its own "It cannot be read: REASON." or
// "It is not a test record (...)". The file is looked at again for the reason; nothing is
// written.
std::string unableToOpenMessage(const std::string& path);

} // namespace lumo
