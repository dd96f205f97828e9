/*
 * Turns an accuracy report into a flat list of lines, finds the largest font and the number of
 * page columns with which they fit, and places them. Layout and placement both build the list with
 * accuracyPageLines, so an index means the same line in either, and lineColumn relies on that.
 * Fitting measures widths and flows whole taps down the columns; placement then walks the same
 * lines using the steps the layout returned. Heights counted while fitting must equal the steps
 * taken while placing, or the block would overrun its area.
 */
#include "report/AccuracyPage.h"

#include "report/PageFit.h"
#include "report/Palette.h"

#include <algorithm>
#include <optional>

namespace lumo {
namespace {

constexpr Colour kFailRed{255, 0, 0};
constexpr Colour kOpenAmber{200, 120, 0};

FontSpec withHeight(const FontSpec& f, int h) {
    FontSpec out = f;
    out.cellHeight = h;
    return out;
}

struct Measured {
    std::array<int, kAccuracyColumns> columns{};
    int width = 0; // the widest text line or the table, whichever is wider
    int tableWidth = 0;
};

// Text lines affect the overall width alone, while headings and rows widen the table's columns.
// Tables share one set of column positions, so the tables of all taps line up.
Measured measure(const Canvas& dc, const FontSpec& font, const std::vector<AccuracyPageLine>& lines,
                 int left) {
    Measured m;
    std::array<int, kAccuracyColumns> widths{};
    for (const AccuracyPageLine& l : lines) {
        if (l.kind == AccuracyPageLine::Kind::Text)
            m.width = std::max(m.width, dc.textWidth(font, l.text));
        else
            for (std::size_t c = 0; c < kAccuracyColumns; ++c)
                widths[c] = std::max(widths[c], dc.textWidth(font, l.cells[c]));
    }
    // Half a gap stands at either side of a cell. With left 100 and an average character of 5, the
    // gap is 10, the first column starts at 105, and if its widest cell is 30 the second starts at
    // 145. The minimum of 1 keeps the half gap from vanishing in tiny fonts.
    const int gap = 2 * std::max(1, dc.measureFont(font).avgCharWidth);
    int x = left + gap / 2;
    for (std::size_t c = 0; c < kAccuracyColumns; ++c) {
        m.columns[c] = x;
        x += widths[c] + gap;
    }
    m.tableWidth = x - gap / 2 - left;
    m.width = std::max(m.width, m.tableWidth);
    return m;
}

// The room under a table's headings: its rule stands in the middle of it, clear of the
// headings' descenders and of the first row's ink.
int headingGap(int lineStep) {
    // A step of 12 gives 4; a step of 5 would give 1 and is raised to 2, so that half of it still
    // sets the rule off from the headings.
    return std::max(2, lineStep / 3);
}

// Must add up exactly what placeAccuracyBlock moves down by. At a step of 12, headings with three
// rows take 4 * 12 + 4 = 52.
int blockHeight(const std::vector<AccuracyPageLine>& lines, int lineStep) {
    int h = 0;
    for (const AccuracyPageLine& l : lines)
        h += lineStep + (l.kind == AccuracyPageLine::Kind::Headings ? headingGap(lineStep) : 0);
    return h;
}

} // namespace

std::vector<AccuracyPageLine> accuracyPageLines(const AccuracyReport& report) {
    std::vector<AccuracyPageLine> lines;
    const auto text = [&](std::string s) {
        AccuracyPageLine l;
        l.text = std::move(s);
        lines.push_back(std::move(l));
    };
    const auto cells = [&](AccuracyPageLine::Kind kind, const AccuracyRow& row,
                           CheckResult result = CheckResult::NotApplicable) {
        AccuracyPageLine l;
        l.kind = kind;
        l.cells = row;
        l.result = result;
        lines.push_back(std::move(l));
    };
    // The class line has to stay at index 0, because the column flow skips that index and
    // placement gives it the full width.
    text(accuracyClassLine(report));
    for (const TapAccuracy& tap : report.taps) {
        // This empty line marks where a tap begins. flowIntoColumns cuts at empty text lines, so
        // another one inside a tap would let its parts land in different page columns.
        text("");
        text(accuracyTapHeading(tap));
        for (std::string& s : accuracyTapLines(tap, report.ctClass))
            text(std::move(s));
        if (!tap.points.empty()) {
            cells(AccuracyPageLine::Kind::Headings, accuracyHeadings());
            for (const AccuracyPoint& p : tap.points)
                cells(AccuracyPageLine::Kind::Row, accuracyRow(p), p.result);
        }
        for (std::string& s : accuracyTapFootLines(tap, report.ctClass))
            text(std::move(s));
        for (const DeviceBurdenComparison& c : tap.device) {
            text(accuracyDeviceHeading(c));
            cells(AccuracyPageLine::Kind::Headings, accuracyDeviceHeadings());
            // Device rows pass no result, so they keep NotApplicable and are drawn in black.
            for (const DevicePoint& d : c.points)
                cells(AccuracyPageLine::Kind::Row, accuracyDeviceRow(d));
        }
        if (!tap.device.empty()) text(kDeviceEstimatedNote);
    }
    return lines;
}

namespace {

// The taps flowed into `count` page columns of `width` each: every line's column, or nothing
// when they do not fit down. Line 0 (the class line) runs across the top; a tap starts at the
// empty line before its heading and is never split.
std::optional<std::vector<int>> flowIntoColumns(const std::vector<AccuracyPageLine>& lines,
                                                int lineStep, int top, int bottom, int count) {
    std::vector<int> column(lines.size(), 0);
    // The class line's height is reserved above all the columns, which lets their first headings
    // stand level.
    const int columnTop = top + lineStep;
    int y = columnTop, k = 0;
    std::size_t i = 1;
    while (i < lines.size()) {
        std::size_t end = i + 1;
        while (end < lines.size() &&
               !(lines[end].kind == AccuracyPageLine::Kind::Text && lines[end].text.empty()))
            ++end;
        const int h = blockHeight({lines.begin() + static_cast<std::ptrdiff_t>(i),
                                   lines.begin() + static_cast<std::ptrdiff_t>(end)},
                                  lineStep);
        // A tap moves on only if something already stands above it in the column; one too tall for
        // an empty column fails at once. With columnTop 20, bottom 120 and taps 60 high, the first
        // fills 20 to 80, the second would end at 140 and goes to column 1, and a third needs
        // column 2, which fails when count is 2.
        if (y + h > bottom && y > columnTop) {
            ++k;
            y = columnTop;
        }
        if (k >= count || y + h > bottom) return std::nullopt;
        for (std::size_t j = i; j < end; ++j)
            column[j] = k;
        y += h;
        i = end;
    }
    return column;
}

} // namespace

AccuracyPageLayout accuracyPageLayout(const Canvas& dc, const Rect& area, const FontSpec& pageFont,
                                      const AccuracyReport& report, int maxColumns) {
    const std::vector<AccuracyPageLine> lines = accuracyPageLines(report);
    // The class line is left out here, since it runs across the page and must not count against
    // the width of a single column.
    const std::vector<AccuracyPageLine> flowed(lines.begin() + (lines.empty() ? 0 : 1),
                                               lines.end());
    const auto gutterOf = [&](const FontSpec& f) {
        return 3 * std::max(1, dc.measureFont(f).avgCharWidth);
    };
    const auto widthOf = [&](const FontSpec& f, int count) {
        // For a width of 620 and a gutter of 18, two columns get (620 - 18) / 2 = 301 each and
        // three get 194, rounded down.
        return (area.width() - (count - 1) * gutterOf(f)) / count;
    };
    // One column: every line across the whole width, as many lines as the page holds.
    const auto fitsIn = [&](int h, int count) {
        const FontSpec f = withHeight(pageFont, h);
        const int step = dc.measureFont(f).cellHeight;
        if (count == 1)
            return measure(dc, f, lines, area.left).width <= area.width() &&
                   blockHeight(lines, step) <= area.height();
        if (!lines.empty() && dc.textWidth(f, lines[0].text) > area.width()) return false;
        return measure(dc, f, flowed, area.left).width <= widthOf(f, count) &&
               flowIntoColumns(lines, step, area.top, area.bottom, count).has_value();
    };
    int count = 1;
    int hi = largestFitting(pageFont.cellHeight, [&](int h) { return fitsIn(h, 1); });
    // More columns than taps would leave some empty, so the tap count limits the tries as well.
    for (int more = 2; more <= maxColumns && report.taps.size() >= static_cast<std::size_t>(more);
         ++more) {
        const int h = largestFitting(pageFont.cellHeight, [&](int x) { return fitsIn(x, more); });
        // A larger font is the sole reason to add columns; at equal height the smaller count
        // stays. The height is tested again because the search can end on one that does not fit.
        if (h > hi && fitsIn(h, more)) {
            hi = h;
            count = more;
        }
    }
    AccuracyPageLayout L;
    L.font = withHeight(pageFont, hi);
    L.top = area.top;
    L.lineStep = dc.measureFont(L.font).cellHeight;
    L.headingGap = headingGap(L.lineStep);
    const Measured m = measure(dc, L.font, count == 1 ? lines : flowed, area.left);
    L.columns = m.columns;
    L.tableRight = area.left + m.tableWidth;
    L.fits = fitsIn(hi, count);
    L.pageColumns = count;
    L.pitch = count == 1 ? 0 : widthOf(L.font, count) + gutterOf(L.font);
    // count exceeds 1 only after fitsIn held at this same height, so the flow is known to return a
    // value here.
    if (count > 1)
        L.lineColumn = *flowIntoColumns(lines, L.lineStep, area.top, area.bottom, count);
    else
        L.lineColumn.assign(lines.size(), 0);
    return L;
}

int placeAccuracyBlock(PageLayout& layout, const Canvas& measureOn, const Rect& area,
                       const FontSpec& pageFont, const AccuracyReport& report) {
    const AccuracyPageLayout L = accuracyPageLayout(measureOn, area, pageFont, report);
    const Colour black = paletteColour(kBlack);
    layout.selectFont(L.font);
    layout.textColour(black);
    int y = L.top;
    int bottom = y;
    // -1 means that no table is open; otherwise this is the top of the box still to be drawn.
    int tableTop = -1;
    int column = 0;
    const std::vector<AccuracyPageLine> lines = accuracyPageLines(report);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const AccuracyPageLine& line = lines[i];
        const int k = i < L.lineColumn.size() ? L.lineColumn[i] : 0;
        if (k != column) {
            // The next page column starts under the class line.
            column = k;
            y = L.top + L.lineStep;
        }
        const int dx = k * L.pitch;
        const int left = area.left + dx;
        // A column's texts may reach to the start of the next one, gutter included; the last
        // column ends at the area's edge.
        const int right = k + 1 < L.pageColumns ? left + L.pitch : area.right;
        if (line.kind == AccuracyPageLine::Kind::Text) {
            if (!line.text.empty())
                layout.text({left, y, i == 0 ? area.right : right, area.bottom}, line.text);
        } else {
            if (line.kind == AccuracyPageLine::Kind::Headings) tableTop = y;
            for (std::size_t c = 0; c < kAccuracyColumns; ++c) {
                // Only the last cell of a row takes a result colour, and black is restored after
                // it for the cells and lines that follow.
                const bool resultCell = c + 1 == kAccuracyColumns;
                if (resultCell && line.result == CheckResult::Fail) layout.textColour(kFailRed);
                if (resultCell && line.result == CheckResult::Inconclusive)
                    layout.textColour(kOpenAmber);
                layout.text({L.columns[c] + dx, y, right, area.bottom}, line.cells[c]);
                layout.textColour(black);
            }
            if (line.kind == AccuracyPageLine::Kind::Headings) {
                // With a step of 12 and a gap of 4, headings at y 100 put the rule at 114 and the
                // first row at 116.
                const int ruleY = y + L.lineStep + L.headingGap / 2;
                layout.rule(left, ruleY, L.tableRight + dx, ruleY);
                y += L.headingGap;
            }
            // The box closes at the last line before something that is not a row. Headings with no
            // rows under them are therefore boxed by themselves.
            const bool last =
                i + 1 == lines.size() || lines[i + 1].kind != AccuracyPageLine::Kind::Row;
            if (last && tableTop >= 0) {
                layout.box({left, tableTop, L.tableRight + dx, y + L.lineStep}, false);
                tableTop = -1;
            }
        }
        y += L.lineStep;
        // y jumps back up when a new column starts, so the lowest point reached is kept
        // separately.
        bottom = std::max(bottom, y);
    }
    return bottom;
}

} // namespace lumo
