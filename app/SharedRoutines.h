#pragma once
// Small routines the commands and dialogs share. The message box, the folder browser and the
// message pump are the user-interface seam's (UserInterface.h), implemented for the window by
// QtUserInterface; the file manager's launch is the dialog runner's (app/DialogRunner.h).

#include <string>

namespace lumo {

// True when path names a file that can be opened for reading (a folder is not one).
bool FileExists(const std::string& path);

} // namespace lumo
