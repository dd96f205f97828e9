#pragma once
// The report's 16-colour palette and the colours the summary gives its positions.

#include "report/Canvas.h"

#include <array>

namespace lumo {

inline constexpr std::array<Colour, 16> kReportPalette = {{
    {0, 0, 0},
    {0, 0, 128},
    {0, 128, 0},
    {0, 128, 128},
    {128, 0, 0},
    {128, 0, 128},
    {128, 64, 0},
    {192, 192, 192},
    {128, 128, 128},
    {0, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 0},
    {255, 0, 255},
    {255, 255, 0},
    {255, 255, 255},
}};

enum PaletteIndex { kBlack = 0, kSilver = 7, kBlue = 9, kWhite = 15 };

inline Colour paletteColour(int index) {
    return kReportPalette[static_cast<std::size_t>(index & 15)];
}

// Summary position r (0..9) and summary row r share a colour; silver is skipped.
inline int summaryColourIndex(int r) {
    return r <= 6 ? r : r + 1;
}

// Shaded plot area of single-test graphs.
inline constexpr Colour kPlotShade{253, 192, 124};

} // namespace lumo
