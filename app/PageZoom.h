#pragma once
// How large the report page is drawn in the window: fitted to the window (the default),
// fitted to its width, or at a zoom level. Plain arithmetic on sizes, so the levels and the
// steps between them are tested without a window.

#include <array>
#include <string>

namespace lumo {

// The page at 100 %: a landscape letter page (11 x 8.5 in) at 96 pixels an inch. The
// renderer draws into any rectangle; this gives the zoomed page its shape and size.
inline constexpr int kPageWidthAt100 = 1056;
inline constexpr int kPageHeightAt100 = 816;

// The zoom levels Zoom In and Zoom Out step through, in percent.
inline constexpr std::array<int, 9> kZoomLevels = {25, 50, 75, 100, 125, 150, 200, 300, 400};

struct PageSize {
    int width = 0;
    int height = 0;
    bool operator==(const PageSize&) const = default;
};

struct PageZoom {
    enum class Mode { FitPage, FitWidth, Level };
    Mode mode = Mode::FitPage;
    int percent = 100; // the level, in Mode::Level

    bool operator==(const PageZoom&) const = default;
};

// The page's size in a window area (viewport) of the given size. Fit Page fills the area
// whatever its shape, as the report always did; Fit Width takes the area's width with the
// page's own shape; a level scales the page at 100 %.
PageSize zoomedPageSize(const PageZoom& zoom, PageSize area);

// The scale the page is shown at, in percent of the page at 100 %: for Fit Page that of the
// largest page of its shape inside the area.
double shownPercent(const PageZoom& zoom, PageSize area);

// The zoom pane of the status bar: "150%" at a level, "Fit Page 49%" and "Fit Width 92%"
// with the scale the fit comes to (rounded to a whole percent).
std::string zoomStatusText(const PageZoom& zoom, PageSize area);

// The next level above (below) what is shown now; the largest (smallest) level stays.
PageZoom zoomedIn(const PageZoom& zoom, PageSize area);
PageZoom zoomedOut(const PageZoom& zoom, PageSize area);

} // namespace lumo
