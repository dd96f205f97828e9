#include "report/AccuracyPage.h"

#include "report/PageFit.h"
#include "report/Palette.h"

#include <algorithm>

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
    return std::max(2, lineStep / 3);
}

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
    text(accuracyClassLine(report));
    for (const TapAccuracy& tap : report.taps) {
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
            for (const DevicePoint& d : c.points)
                cells(AccuracyPageLine::Kind::Row, accuracyDeviceRow(d));
        }
        if (!tap.device.empty()) text(kDeviceEstimatedNote);
    }
    return lines;
}

AccuracyPageLayout accuracyPageLayout(const Canvas& dc, const Rect& area, const FontSpec& pageFont,
                                      const AccuracyReport& report) {
    const std::vector<AccuracyPageLine> lines = accuracyPageLines(report);
    const auto fits = [&](int h) {
        const FontSpec f = withHeight(pageFont, h);
        return measure(dc, f, lines, area.left).width <= area.width() &&
               blockHeight(lines, dc.measureFont(f).cellHeight) <= area.height();
    };
    const int hi = largestFitting(pageFont.cellHeight, fits);
    AccuracyPageLayout L;
    L.font = withHeight(pageFont, hi);
    L.top = area.top;
    L.lineStep = dc.measureFont(L.font).cellHeight;
    L.headingGap = headingGap(L.lineStep);
    const Measured m = measure(dc, L.font, lines, area.left);
    L.columns = m.columns;
    L.tableRight = area.left + m.tableWidth;
    L.fits = fits(hi);
    return L;
}

int placeAccuracyBlock(PageLayout& layout, const Canvas& measureOn, const Rect& area,
                       const FontSpec& pageFont, const AccuracyReport& report) {
    const AccuracyPageLayout L = accuracyPageLayout(measureOn, area, pageFont, report);
    const Colour black = paletteColour(kBlack);
    layout.selectFont(L.font);
    layout.textColour(black);
    int y = L.top;
    int tableTop = -1;
    const std::vector<AccuracyPageLine> lines = accuracyPageLines(report);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const AccuracyPageLine& line = lines[i];
        if (line.kind == AccuracyPageLine::Kind::Text) {
            if (!line.text.empty()) layout.text({area.left, y, area.right, area.bottom}, line.text);
        } else {
            if (line.kind == AccuracyPageLine::Kind::Headings) tableTop = y;
            for (std::size_t c = 0; c < kAccuracyColumns; ++c) {
                const bool resultCell = c + 1 == kAccuracyColumns;
                if (resultCell && line.result == CheckResult::Fail) layout.textColour(kFailRed);
                if (resultCell && line.result == CheckResult::Inconclusive)
                    layout.textColour(kOpenAmber);
                layout.text({L.columns[c], y, area.right, area.bottom}, line.cells[c]);
                layout.textColour(black);
            }
            if (line.kind == AccuracyPageLine::Kind::Headings) {
                const int ruleY = y + L.lineStep + L.headingGap / 2;
                layout.rule(area.left, ruleY, L.tableRight, ruleY);
                y += L.headingGap;
            }
            const bool last =
                i + 1 == lines.size() || lines[i + 1].kind != AccuracyPageLine::Kind::Row;
            if (last && tableTop >= 0) {
                layout.box({area.left, tableTop, L.tableRight, y + L.lineStep}, false);
                tableTop = -1;
            }
        }
        y += L.lineStep;
    }
    return y;
}

} // namespace lumo
