#pragma once
// Where LUMO keeps what it gathers for the user (the CT rating library, the record library):
// $XDG_DATA_HOME/lumo, or ~/.local/share/lumo when XDG_DATA_HOME is unset, empty or not an
// absolute path (as the freedesktop base-folder rules say).

#include <string>
#include <string_view>

namespace lumo {

// The file of that name in LUMO's data folder; empty when HOME is unset too.
std::string lumoDataFile(std::string_view name);

} // namespace lumo
