#pragma once
// Small routines the commands and dialogs share: the file test and the file-manager launch.
// The message box, the folder browser and the message pump are the user-interface seam's
// (UserInterface.h), implemented for the window by QtUserInterface.

#include <functional>
#include <string>

namespace lumo {

// True when path names a file that can be opened for reading (a folder is not one).
bool FileExists(const std::string& path);

// Opens the desktop's file manager on the folder and returns without waiting for it.
void RunExplorer(const std::string& folder);

// Replaces what RunExplorer starts (tests record the folder instead). Returns the previous
// launcher; an empty one restores the desktop's file manager.
using ExplorerLauncher = std::function<void(const std::string& folder)>;
ExplorerLauncher setExplorerLauncher(ExplorerLauncher launcher);

} // namespace lumo
