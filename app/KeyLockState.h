#pragma once
// The keyboard's lock states for the status bar's CAP, NUM and SCRL panes. Only an X11
// desktop tells them; elsewhere nothing is known and the panes stay dim.

#include <array>
#include <optional>

namespace lumo {

// Caps Lock, Num Lock, Scroll Lock, or nothing when the desktop cannot say.
std::optional<std::array<bool, 3>> readKeyLocks();

} // namespace lumo
