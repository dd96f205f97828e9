/*
 * Works out the page's size, its scale and the next zoom level from the zoom and the window area.
 * The steps and the status text take the scale from shownPercent, so a step from a fitted page
 * starts at what is seen and ends in Mode::Level.
 */
#include "app/PageZoom.h"

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

// A level within this much of what is shown counts as shown: Zoom In from a fitted page at
// 99.99 % goes to 125 %, not to 100 %.
constexpr double kSameLevel = 0.5;

} // namespace

PageSize zoomedPageSize(const PageZoom& zoom, PageSize area) {
    switch (zoom.mode) {
    case PageZoom::Mode::FitPage:
        return area;
    case PageZoom::Mode::FitWidth:
        // Multiplied before the integer division, which would otherwise give 0: a width of 528
        // gives 528 * 816 / 1056 = 408.
        return {area.width, area.width * kPageHeightAt100 / kPageWidthAt100};
    case PageZoom::Mode::Level:
        break;
    }
    return {kPageWidthAt100 * zoom.percent / 100, kPageHeightAt100 * zoom.percent / 100};
}

double shownPercent(const PageZoom& zoom, PageSize area) {
    const double across = 100.0 * area.width / kPageWidthAt100;
    const double down = 100.0 * area.height / kPageHeightAt100;
    switch (zoom.mode) {
    case PageZoom::Mode::FitPage:
        // The tighter side decides: an area of 1056 x 408 gives 100 across and 50 down, so 50.
        return std::min(across, down);
    case PageZoom::Mode::FitWidth:
        return across;
    case PageZoom::Mode::Level:
        break;
    }
    return zoom.percent;
}

std::string zoomStatusText(const PageZoom& zoom, PageSize area) {
    const std::string percent =
        std::to_string(static_cast<int>(std::lround(shownPercent(zoom, area)))) + "%";
    switch (zoom.mode) {
    case PageZoom::Mode::FitPage:
        return "Fit Page " + percent;
    case PageZoom::Mode::FitWidth:
        return "Fit Width " + percent;
    case PageZoom::Mode::Level:
        break;
    }
    return percent;
}

PageZoom zoomedIn(const PageZoom& zoom, PageSize area) {
    const double now = shownPercent(zoom, area);
    // The levels ascend, so the first match is the nearest: from 92 % it is 100.
    for (const int level : kZoomLevels)
        if (level > now + kSameLevel) return {PageZoom::Mode::Level, level};
    return {PageZoom::Mode::Level, kZoomLevels.back()};
}

PageZoom zoomedOut(const PageZoom& zoom, PageSize area) {
    const double now = shownPercent(zoom, area);
    // Searched from the largest down: from 110 % the first match is 100.
    for (auto it = kZoomLevels.rbegin(); it != kZoomLevels.rend(); ++it)
        if (*it < now - kSameLevel) return {PageZoom::Mode::Level, *it};
    return {PageZoom::Mode::Level, kZoomLevels.front()};
}

} // namespace lumo
