#include "app/CtHistoryPage.h"

#include "core/CFormat.h"
#include "records/TapNames.h"
#include "report/GraphGeometry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace lumo {
namespace {

// Colours that stay apart on white paper, year after year.
// (No two blues, no two purples: a year beside its neighbour in the legend must not be
// mistaken for it.)
constexpr Colour kYearColours[] = {{0, 0, 200},   {200, 0, 0},   {0, 140, 0},  {160, 0, 160},
                                   {0, 140, 140}, {200, 110, 0}, {90, 90, 90}, {130, 130, 0},
                                   {120, 60, 0},  {255, 90, 170}};
constexpr Colour kFlagRed{220, 0, 0};
constexpr Colour kBlackColour{0, 0, 0};

const char* const kVoltLabels[5] = {"1 V", "10 V", "100 V", "1000 V", "10000 V"};
const char* const kAmpLabels[5] = {".001 A", ".01 A", "0.1 A", "1.0 A", "10 A"};

std::string yearOf(const std::string& date) {
    return date.size() >= 4 ? date.substr(0, 4) : std::string();
}

std::string percent(const std::optional<double>& v) {
    return v ? cformat("%+.2f", *v) : std::string("-");
}

void drawGrid(Canvas& c, const GraphLayout& g, const FontMetrics& label, int penWidth) {
    const Rect& P = g.plot;
    const int D = g.decade;
    c.setPen(kBlackColour, penWidth);
    c.setNullBrush();
    c.rectangle(P);
    c.setPen({192, 192, 192}, 1);
    for (int d = 0; d < 4; ++d)
        for (int n = 1; n <= 9; ++n) {
            const int off = n == 1 ? 0 : subDecadeOffset(n, D);
            if (d > 0 || n > 1) {
                c.line(P.left + d * D + off, P.top, P.left + d * D + off, P.bottom);
                c.line(P.left, P.bottom - d * D - off, P.right, P.bottom - d * D - off);
            }
        }
    c.setTextColour(kBlackColour);
    for (int d = 0; d <= 4; ++d) {
        c.textOut(P.left - 8 * label.avgCharWidth, P.bottom - d * D - label.cellHeight / 2,
                  kVoltLabels[d]);
        c.textOut(P.left + d * D - 3 * label.avgCharWidth, P.bottom + label.cellHeight / 2,
                  kAmpLabels[d]);
    }
}

} // namespace

std::vector<CtHistoryRow> ctHistoryRows(const CtHistoryPageData& data) {
    std::vector<CtHistoryRow> rows;
    for (const HistoryEntry& e : data.history)
        for (const HistoryTest& t : e.tests)
            if (t.test.tap == data.tap) rows.push_back({&e, &t});
    return rows;
}

Colour ctHistoryYearColour(const CtHistoryPageData& data, const std::string& date) {
    std::set<std::string> years;
    for (const HistoryEntry& e : data.history)
        years.insert(yearOf(e.found.date));
    const auto at = years.find(yearOf(date));
    const auto index = static_cast<std::size_t>(std::distance(years.begin(), at));
    return kYearColours[index % std::size(kYearColours)];
}

std::vector<std::vector<std::string>> ctHistoryTable(const CtHistoryPageData& data) {
    std::vector<std::vector<std::string>> table{{"Date", "Test", "Ratio", "Ratio error %", "Phase",
                                                 "Knee", "Knee V", "Knee A", "Volts change %",
                                                 "Ratio change %", "Flag"}};
    for (const CtHistoryRow& r : ctHistoryRows(data)) {
        const HistoryTest& t = *r.test;
        table.push_back({r.entry->found.date.empty() ? "(no date)" : r.entry->found.date,
                         std::to_string(t.test.test), cformat("%.4f", t.test.ratio),
                         cformat("%+.4f", t.test.ratioError),
                         t.test.phase > 360 ? "N/A" : cformat("%.2f", t.test.phase), t.knee.method,
                         t.knee.found() ? cformat("%.1f", t.knee.volts) : "none",
                         t.knee.found() ? cformat("%.4f", t.knee.amps) : "none",
                         t.change ? percent(t.change->voltsAtKneeCurrent) : "first",
                         t.change ? percent(t.change->ratio) : "first",
                         t.change && t.change->investigate ? "investigate" : ""});
    }
    return table;
}

void drawCtHistoryPage(Canvas& c, const Rect& page, const CtHistoryPageData& data, bool printing) {
    const int penWidth = printing ? 5 : 2;
    const int textHeight = std::max(8, page.height() / (printing ? 70 : 45));
    const FontMetrics text = c.selectFont({"Arial", textHeight, 400, false});
    c.setTextColour(kBlackColour);
    c.setBackgroundColour({255, 255, 255});

    const std::string tap = data.tap ? tapName(data.tap) : std::string("tests without a tap");
    const FontMetrics title = c.selectFont({"Arial", textHeight * 3 / 2, 700, false});
    c.drawText({page.left, page.top, page.right, page.top + 2 * title.cellHeight},
               "CT History: " + data.manufacturer + " " + data.serial + ", " + tap, kTextCenter);

    // The graph square on the left, the legend beside it, the table below.
    const int top = page.top + 2 * title.cellHeight;
    const int side = std::min(page.width() * 3 / 5, page.height() * 11 / 20);
    const Rect square{page.left, top, page.left + side, top + side};
    const FontMetrics label =
        c.selectFont({"Courier New", graphLabelFontHeight(square, printing), 800, true});
    const GraphLayout g = graphLayout(square, label);
    drawGrid(c, g, label, penWidth);

    const std::vector<CtHistoryRow> rows = ctHistoryRows(data);
    c.selectFont({"Arial", textHeight, 400, false});
    int legendY = top + text.cellHeight;
    const int legendX = square.right + 2 * text.avgCharWidth;
    for (const CtHistoryRow& r : rows) {
        const Colour colour = ctHistoryYearColour(data, r.entry->found.date);
        c.setPen(colour, penWidth);
        bool started = false;
        GraphPointXY prev{};
        for (const CurvePoint& p : r.test->test.curve) {
            const GraphPointXY xy = mapCurvePoint(g, p.amps, p.volts);
            if (started) c.line(prev.x, prev.y, xy.x, xy.y);
            prev = xy;
            started = true;
        }
        // The legend: a stroke of the colour, the date, and the flag.
        c.line(legendX, legendY + text.cellHeight / 2, legendX + 3 * text.avgCharWidth,
               legendY + text.cellHeight / 2);
        const bool flagged = r.test->change && r.test->change->investigate;
        c.setTextColour(flagged ? kFlagRed : kBlackColour);
        const std::string date = r.entry->found.date.empty() ? "(no date)" : r.entry->found.date;
        c.textOut(legendX + 4 * text.avgCharWidth, legendY,
                  date + " test " + std::to_string(r.test->test.test) +
                      (flagged ? "  investigate" : ""));
        legendY += text.cellHeight * 3 / 2;
    }

    // The table: each column as wide as its widest text, the room left shared out between
    // the columns; a smaller font when the texts do not fit the page. A flagged row in red.
    const auto table = ctHistoryTable(data);
    const std::size_t columns = table.front().size();
    FontSpec tableFont{"Arial", textHeight, 400, false};
    std::vector<int> widths(columns, 0);
    int gap = 0;
    for (;;) {
        std::fill(widths.begin(), widths.end(), 0);
        for (const auto& row : table)
            for (std::size_t col = 0; col < columns; ++col)
                widths[col] = std::max(widths[col], c.textWidth(tableFont, row[col]));
        gap = c.measureFont(tableFont).avgCharWidth * 2;
        int total = gap * static_cast<int>(columns - 1);
        for (const int w : widths)
            total += w;
        if (total <= page.width() || tableFont.cellHeight <= 6) {
            if (total < page.width() && columns > 1)
                gap += (page.width() - total) / static_cast<int>(columns - 1);
            break;
        }
        --tableFont.cellHeight;
    }
    const FontMetrics cell = c.selectFont(tableFont);
    int y = square.bottom + 2 * text.cellHeight;
    for (std::size_t r = 0; r < table.size() && y + cell.cellHeight <= page.bottom; ++r) {
        const bool flagged = r > 0 && table[r].back() == "investigate";
        c.setTextColour(flagged ? kFlagRed : kBlackColour);
        int x = page.left;
        for (std::size_t col = 0; col < columns; ++col) {
            c.drawText({x, y, x + widths[col], y + cell.cellHeight}, table[r][col], kTextLeft);
            x += widths[col] + gap;
        }
        y += cell.cellHeight * (r == 0 ? 2 : 1);
    }
    c.setTextColour(kBlackColour);
}

} // namespace lumo
