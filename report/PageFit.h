#pragma once
// Choosing a page's font: the page height gives it its share, and a page too narrow for its
// texts at that size takes a smaller one.

#include <algorithm>
#include <functional>

namespace lumo {

// The largest font height from 1 to heightFit for which `fits` holds: heightFit itself when
// it fits, 1 when nothing does. A heightFit below 1 comes back unchanged.
int fitFontHeight(int heightFit, const std::function<bool(int)>& fits);

// The largest height from 1 to `most` for which `fits` holds, found by halving (for a block
// whose fit only grows as the font shrinks); 1 when none does.
template <class Fits> int largestFitting(int most, Fits fits) {
    int lo = 1, hi = std::max(1, most);
    if (fits(hi)) return hi;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

} // namespace lumo
