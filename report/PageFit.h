#pragma once
// Choosing a page's font: the page height gives it its share, and a page too narrow for its
// texts at that size takes a smaller one.

#include <functional>

namespace lumo {

// The largest font height from 1 to heightFit for which `fits` holds: heightFit itself when
// it fits, 1 when nothing does. A heightFit below 1 comes back unchanged.
int fitFontHeight(int heightFit, const std::function<bool(int)>& fits);

} // namespace lumo
