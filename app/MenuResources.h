#pragma once
// The two menu bars as data: menu 128 while no record is shown, menu 146 while one is. An
// item is a command (id above 0), a separator (id 0, no text), a popup (children), or the
// place of the recent files (id kRecentFilePlace).

#include <string>
#include <vector>

namespace lumo {

struct MenuItem {
    std::string text;
    int id = 0;
    std::vector<MenuItem> children;
    bool isPopup() const { return !children.empty(); }
    bool isSeparator() const { return id == 0 && children.empty(); }
};

inline constexpr int kRecentFilePlace = -1;

// The menu bar's items for menu 128 or 146 (anything else gives 128).
const std::vector<MenuItem>& menuResource(int menuId);

// The status bar prompt of a command, or empty.
std::string commandPrompt(int id);

} // namespace lumo
