#pragma once
// Where a file the library keeps stands on this PC now: there; gone from a folder that is
// there (deleted or moved away: a prune forgets it); or offline, its folder not there at all (a
// USB stick unplugged, a share not mounted: kept, and shown as offline, so a CT's history never
// shrinks because a drive is away).

#include <string>

namespace lumo {

enum class PlaceState { Present, Gone, Offline };

// A path that cannot be looked at (no rights on its folder) counts as present: only what is
// known to be gone is forgotten.
PlaceState placeState(const std::string& path);

} // namespace lumo
