/*
 * Lays out and draws the history of one CT tap: heading, excitation graph with legend, trend plot,
 * table of tests and closing notes. Table, notes, rows and trend are first derived from the page
 * data as plain values, and drawCtHistoryPage then measures, splits into pages and draws them. It
 * keeps nothing between calls and repeats the whole layout each time, so a call that counts pages
 * and the calls that draw them agree as long as canvas, rectangle and data stay the same. The
 * data's line picks the tap for the graph, legend and table; trend and notes cover the whole
 * history.
 */
#include "app/CtHistoryPage.h"

#include "core/CFormat.h"
#include "records/DerivedFigures.h"
#include "records/TapNames.h"
#include "report/GraphGeometry.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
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
constexpr Colour kWatchAmber{190, 120, 0};
constexpr Colour kBlackColour{0, 0, 0};
constexpr Colour kGridGrey{192, 192, 192};

// Four decades have five edges, hence five labels an axis.
const char* const kVoltLabels[5] = {"1 V", "10 V", "100 V", "1000 V", "10000 V"};
const char* const kAmpLabels[5] = {".001 A", ".01 A", "0.1 A", "1.0 A", "10 A"};

std::string yearOf(const std::string& date) {
    // A record without a date gives an empty year, so undated records share one colour.
    return date.size() >= 4 ? date.substr(0, 4) : std::string();
}

// "2019-05-14" as a year with its fraction; nullopt for a record without a date.
std::optional<double> fractionalYear(const std::string& date) {
    if (date.size() != 10) return std::nullopt;
    const double year = parseLeadingDouble(date.substr(0, 4));
    const double month = parseLeadingDouble(date.substr(5, 2));
    const double day = parseLeadingDouble(date.substr(8, 2));
    // 2019-05-14 gives 2019 + 4/12 + 13/365, about 2019.37. Each month counts as a twelfth of a
    // year; dates still keep their order, since day 31 adds 30/365, a little less than a twelfth.
    return year + (month - 1) / 12 + (day - 1) / 365;
}

std::string dateText(const HistoryEntry& e) {
    return e.found.date.empty() ? "(no date)" : e.found.date;
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The frame first, then grey rules at 1 to 9 of each decade, over four decades a side. Volts rise
// from the bottom edge, so their offsets are subtracted.
void drawGrid(Canvas& c, const GraphLayout& g, const FontMetrics& label, int penWidth) {
    const Rect& P = g.plot;
    const int D = g.decade;
    c.setPen(kBlackColour, penWidth);
    c.setNullBrush();
    c.rectangle(P);
    c.setPen(kGridGrey, 1);
    for (int d = 0; d < 4; ++d)
        for (int n = 1; n <= 9; ++n) {
            const int off = n == 1 ? 0 : subDecadeOffset(n, D);
            // The very first rule would lie on the frame's left and bottom edges and paint them
            // grey, so it is skipped.
            if (d > 0 || n > 1) {
                c.line(P.left + d * D + off, P.top, P.left + d * D + off, P.bottom);
                c.line(P.left, P.bottom - d * D - off, P.right, P.bottom - d * D - off);
            }
        }
    c.setTextColour(kBlackColour);
    for (int d = 0; d <= 4; ++d) {
        // Eight characters to the left leave room for the longest label, 10000 V, and a space.
        c.textOut(P.left - 8 * label.avgCharWidth, P.bottom - d * D - label.cellHeight / 2,
                  kVoltLabels[d]);
        c.textOut(P.left + d * D - 3 * label.avgCharWidth, P.bottom + label.cellHeight / 2,
                  kAmpLabels[d]);
    }
}

Colour levelColour(ChangeLevel level) {
    return level == ChangeLevel::Investigate ? kFlagRed
           : level == ChangeLevel::Watch     ? kWatchAmber
                                             : kBlackColour;
}

ChangeLevel levelOf(const HistoryTest& t) {
    // A test without a change, such as the baseline, has nothing to be judged by and counts as
    // unflagged.
    return t.change ? t.change->level : ChangeLevel::None;
}

// The legend beside the graph: a stroke of each row's colour with its date, test and flag, in
// as many columns as the rows need at the largest font that lets them fit.
void drawLegend(Canvas& c, const Rect& box, const CtHistoryPageData& data,
                const std::vector<CtHistoryRow>& rows, int textHeight, int penWidth) {
    // Kept in step with rows: the drawing loop below takes the text and the colour of a test by
    // one index.
    std::vector<std::string> texts;
    for (const CtHistoryRow& r : rows) {
        const ChangeLevel level = levelOf(*r.test);
        texts.push_back(
            dateText(*r.entry) + " test " + std::to_string(r.test->test.test) +
            (level == ChangeLevel::None ? "" : std::string("  ") + changeLevelText(level)));
    }
    if (texts.empty()) return;
    FontSpec font{"Arial", textHeight, 400, false};
    int columns = 1, perColumn = 1, columnWidth = box.width();
    // The font shrinks one unit a pass until the columns fit the box's width; at 6 it stops,
    // whether they fit or not.
    for (;; --font.cellHeight) {
        const FontMetrics m = c.measureFont(font);
        const int lineHeight = m.cellHeight * 5 / 4;
        // At least one row a column, because this is divided by next.
        perColumn = std::max(1, box.height() / std::max(1, lineHeight));
        // Rounded up: 25 rows at 10 a column need (25 + 9) / 10 = 3 columns.
        columns = (static_cast<int>(texts.size()) + perColumn - 1) / perColumn;
        int widest = 0;
        for (const std::string& t : texts)
            widest = std::max(widest, c.textWidth(font, t));
        // Three characters for the stroke, one before the text and one after it.
        columnWidth = widest + 5 * m.avgCharWidth;
        if (columns * columnWidth <= box.width() || font.cellHeight <= 6) break;
    }
    const FontMetrics m = c.selectFont(font);
    const int lineHeight = m.cellHeight * 5 / 4;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Filled downwards: with 10 a column, index 12 is column 1, row 2.
        const int column = static_cast<int>(i) / perColumn, row = static_cast<int>(i) % perColumn;
        const int x = box.left + column * columnWidth, y = box.top + row * lineHeight;
        c.setPen(ctHistoryYearColour(data, rows[i].entry->found.date), penWidth);
        c.line(x, y + m.cellHeight / 2, x + 3 * m.avgCharWidth, y + m.cellHeight / 2);
        c.setTextColour(levelColour(levelOf(*rows[i].test)));
        c.drawText({x + 4 * m.avgCharWidth, y, x + columnWidth, y + m.cellHeight}, texts[i],
                   kTextLeft);
    }
    c.setTextColour(kBlackColour);
}

// Each line's volts change over the years, the page's line drawn heavier, the limits and
// half-limits as rules.
void drawTrend(Canvas& c, const Rect& box, const CtHistoryPageData& data, int textHeight,
               int penWidth) {
    const FontMetrics m = c.selectFont({"Arial", std::max(6, textHeight * 4 / 5), 400, false});
    c.setTextColour(kBlackColour);
    c.drawText({box.left, box.top, box.right, box.top + m.cellHeight},
               "Volts change against the baseline, %", kTextLeft);
    const Rect plot{box.left + 6 * m.avgCharWidth, box.top + 2 * m.cellHeight,
                    box.right - 6 * m.avgCharWidth, box.bottom - 2 * m.cellHeight};
    // A box too small for the plot keeps just its title.
    if (plot.width() <= 0 || plot.height() <= 0) return;
    const auto trend = ctHistoryTrend(data.history);
    const double limit = data.history.limits.voltsPercent;
    // The scale reaches at least one and a half times the limit, so the limit rules stay inside
    // the frame. For a limit of 10 it runs from -15 to +15; a point at -20 widens it to 22 both
    // ways.
    double top = limit * 1.5, first = 0, last = 0;
    bool any = false;
    for (const auto& line : trend)
        for (const TrendPoint& p : line) {
            top = std::max(top, std::fabs(p.percent) * 1.1);
            // The first point sets both ends; starting from the zeros above would stretch the axis
            // back to year 0.
            first = any ? std::min(first, p.year) : p.year;
            last = any ? std::max(last, p.year) : p.year;
            any = true;
        }
    // A span under a year is widened by half a year each way, which also keeps xOf from dividing
    // by zero when all points share a day.
    if (last - first < 1) first -= 0.5, last += 0.5;
    const auto xOf = [&](double year) {
        return plot.left +
               static_cast<int>(std::lround((year - first) / (last - first) * plot.width()));
    };
    // +top falls on the upper edge, 0 in the middle and -top on the lower edge. With top 15 and a
    // plot 300 high, +10 % lies 5 / 30 of the height down, at 50.
    const auto yOf = [&](double percent) {
        return plot.top +
               static_cast<int>(std::lround((top - percent) / (2 * top) * plot.height()));
    };
    c.setPen(kBlackColour, penWidth);
    c.setNullBrush();
    c.rectangle(plot);
    for (const auto& [percent, colour] :
         {std::pair{0.0, kGridGrey}, std::pair{limit, kFlagRed}, std::pair{-limit, kFlagRed},
          std::pair{limit / 2, kWatchAmber}, std::pair{-limit / 2, kWatchAmber}}) {
        c.setPen(colour, 1);
        c.line(plot.left, yOf(percent), plot.right, yOf(percent));
        c.textOut(box.left, yOf(percent) - m.cellHeight / 2, cformat("%+g", percent));
    }
    // Each year's label under its first day, every few years where they would crowd: the
    // ends of the axis are no new year (a short history is widened by half a year each way).
    const int firstYear = static_cast<int>(std::ceil(first));
    const int lastYear = static_cast<int>(std::floor(last));
    const int labelWidth = 6 * m.avgCharWidth;
    const int fit = std::max(1, plot.width() / labelWidth);
    // The number of years divided by the labels that fit, rounded up. 2005 to 2024 with room for 8
    // gives (19 + 8) / 8 = 3, so 2005, 2008 and on to 2023.
    const int step = std::max(1, (lastYear - firstYear + fit) / fit);
    for (int year = firstYear; year <= lastYear; year += step) {
        const std::string label = cformat("%d", year);
        const int w = c.textWidth({"Arial", m.cellHeight, 400, false}, label);
        // A label near an end is moved inside the plot, while its tick stays on the true place.
        const int x = std::clamp(xOf(year) - w / 2, plot.left, plot.right - w);
        c.setPen(kBlackColour, 1);
        c.line(xOf(year), plot.bottom, xOf(year), plot.bottom + m.cellHeight / 4);
        c.textOut(x, plot.bottom + m.cellHeight / 4, label);
    }
    std::vector<int> labelled; // label heights taken: a label meeting one moves down
    for (std::size_t l = 0; l < trend.size(); ++l) {
        const bool shown = static_cast<int>(l) == data.line;
        // Here a colour stands for a tap, by its line index. The graph and legend use the same
        // table for years, so equal colours in the two do not belong together.
        const Colour colour = kYearColours[l % std::size(kYearColours)];
        c.setPen(colour, shown ? penWidth * 2 : std::max(1, penWidth / 2));
        // Strokes join neighbouring points, so a tap with a single point gets its name but no
        // stroke.
        for (std::size_t k = 1; k < trend[l].size(); ++k)
            c.line(xOf(trend[l][k - 1].year), yOf(trend[l][k - 1].percent), xOf(trend[l][k].year),
                   yOf(trend[l][k].percent));
        if (trend[l].empty()) continue;
        c.setTextColour(colour);
        const TrendPoint& p = trend[l].back();
        // A name starts at the height of its tap's last point, but not so low that it would leave
        // the plot.
        int y = std::min(yOf(p.percent), plot.bottom - m.cellHeight);
        // Each step goes up by one text height, and every name already placed is checked again.
        // With 100 taken and a height of 12, a name at 105 goes to 93, still too near, and then to
        // 81.
        while (std::any_of(labelled.begin(), labelled.end(),
                           [&](int taken) { return std::abs(taken - y) < m.cellHeight; }))
            y -= m.cellHeight;
        labelled.push_back(y);
        c.textOut(std::min(xOf(p.year), plot.right - 6 * m.avgCharWidth), y,
                  data.history.lines[l].name);
    }
    c.setTextColour(kBlackColour);
}

} // namespace

// The rows point into data.history, so they hold only while it stays unchanged; choosing another
// baseline replaces it. They keep the order of the records, and of the tests in each. Tests that
// match no line have a negative one and are told of in the notes.
std::vector<CtHistoryRow> ctHistoryRows(const CtHistoryPageData& data) {
    std::vector<CtHistoryRow> rows;
    for (const HistoryEntry& e : data.history.records)
        for (const HistoryTest& t : e.tests)
            if (t.line == data.line) rows.push_back({&e, &t});
    return rows;
}

// Gives the first line with this tap, or -1 when there is none.
int ctHistoryLineOfTap(const CtHistory& history, int tap) {
    for (std::size_t l = 0; l < history.lines.size(); ++l)
        if (history.lines[l].tap == tap) return static_cast<int>(l);
    return -1;
}

// The colour follows the year's place among the years of the whole history, not of the tap shown,
// so a year keeps its colour from tap to tap. With 2012, 2015 and 2019, the year 2015 is index 1.
// After ten years the colours start again.
Colour ctHistoryYearColour(const CtHistoryPageData& data, const std::string& date) {
    std::set<std::string> years;
    for (const HistoryEntry& e : data.history.records)
        years.insert(yearOf(e.found.date));
    const auto at = years.find(yearOf(date));
    const auto index = static_cast<std::size_t>(std::distance(years.begin(), at));
    return kYearColours[index % std::size(kYearColours)];
}

// Row 0 holds the titles, and each later row must have as many cells, since widths are taken
// column by column. The flag has to stay last: drawRow colours a row by its last cell.
std::vector<std::vector<std::string>> ctHistoryTable(const CtHistoryPageData& data) {
    std::vector<std::vector<std::string>> table{{"Date", "Test", "Match", "Ratio", "Ratio error %",
                                                 "Phase", "Knee", "Knee V", "Knee A",
                                                 "Volts change %", "Ratio change %", "Flag"}};
    for (const CtHistoryRow& r : ctHistoryRows(data)) {
        const HistoryTest& t = *r.test;
        // A test with no change to show has its mark in both change columns in place of a figure.
        const bool reference = !t.change;
        const char* mark = t.matchedBy == MatchedBy::Baseline ? "baseline"
                           : t.matchedBy == MatchedBy::First  ? "first"
                           : t.matchedBy == MatchedBy::Ratio  ? "by ratio"
                                                              : matchedByText(t.matchedBy);
        std::string volts = mark, ratio = mark;
        if (!reference) {
            // A dash stands for a volts change that could not be given. One not taken at the knee
            // current also names the range of amps it covers, as in +3.10 over 0.01-1 A.
            const auto& v = t.change->volts;
            volts = !v ? "-"
                    : v->atKneeCurrent
                        ? cformat("%+.2f", v->percent)
                        : cformat("%+.2f over %.4g-%.4g A", v->percent, v->fromAmps, v->toAmps);
            // A changed nameplate comes before the figure: its text is shown even when a ratio
            // change is there too.
            ratio = !t.change->nameplateChange.empty() ? t.change->nameplateChange
                    : t.change->ratio                  ? cformat("%+.2f", *t.change->ratio)
                                                       : "-";
        }
        // A match by tap is the plain case and leaves its cell empty, so the other kinds stand
        // out.
        table.push_back({dateText(*r.entry), std::to_string(t.test.test),
                         t.matchedBy == MatchedBy::Tap ? "" : mark, cformat("%.4f", t.test.ratio),
                         signedRatioErrorText(t.test.ratioError),
                         t.test.phase > 360 ? "N/A" : cformat("%.2f", t.test.phase), t.knee.method,
                         t.knee.found() ? cformat("%.1f", t.knee.volts) : "none",
                         t.knee.found() ? cformat("%.4f", t.knee.amps) : "none", volts, ratio,
                         changeLevelText(levelOf(t))});
    }
    return table;
}

// Each edited record, with what its edits changed: a figure typed in later is never taken for
// one measured.
void addEditNotes(const CtHistoryPageData& data, std::vector<std::string>& notes) {
    // The two lists are paired by index, so they must be in the same order; the shorter one sets
    // the end.
    const std::size_t n = std::min(data.history.records.size(), data.records.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The notes are kept by the hash in data.records, which is why the history's own entries
        // are not enough here.
        const auto edits = data.editNotes.find(data.records[i].hash);
        if (edits == data.editNotes.end()) continue;
        const HistoryEntry& e = data.history.records[i];
        for (const std::string& note : edits->second)
            notes.push_back(dateText(e) + " (" + fileName(e.found.path) + "): " + note);
    }
}

std::vector<std::string> ctHistoryNotes(const CtHistoryPageData& data) {
    std::vector<std::string> notes;
    // Edits come first, then records without tests and unmatched tests in record order, then CTs
    // that may be the same.
    addEditNotes(data, notes);
    for (const HistoryEntry& e : data.history.records) {
        if (e.tests.empty())
            notes.push_back(dateText(e) + " (" + fileName(e.found.path) + "): no tests");
        for (const HistoryTest& t : e.tests)
            if (t.line < 0)
                notes.push_back(dateText(e) + " test " + std::to_string(t.test.test) + " (" +
                                fileName(e.found.path) + "): not matched: " + t.unmatched);
    }
    for (const SimilarCt& s : data.possiblySame)
        notes.push_back("Possibly the same CT: " + s.manufacturer + " " + s.serialnumber + " (" +
                        std::to_string(s.records) + (s.records == 1 ? " record)" : " records)"));
    return notes;
}

std::vector<std::vector<TrendPoint>> ctHistoryTrend(const CtHistory& history) {
    // One list a line, even if it stays empty, so an index here is also an index into
    // history.lines.
    std::vector<std::vector<TrendPoint>> out(history.lines.size());
    for (const HistoryEntry& e : history.records) {
        const auto year = fractionalYear(e.found.date);
        if (!year) continue;
        for (const HistoryTest& t : e.tests) {
            if (t.line < 0) continue;
            auto& line = out[static_cast<std::size_t>(t.line)];
            // A matched test without a change is drawn at 0 %. One that has a change but no volts
            // figure gives no point, and the stroke goes straight past it.
            if (!t.change)
                line.push_back({*year, 0.0});
            else if (t.change->volts)
                line.push_back({*year, t.change->volts->percent});
        }
    }
    // The strokes join points in this order, so they must run by date. Tests of the same day keep
    // the order of their records.
    for (auto& line : out)
        std::stable_sort(line.begin(), line.end(),
                         [](const TrendPoint& a, const TrendPoint& b) { return a.year < b.year; });
    return out;
}

// Returns the number of pages for this tap. A page outside that range, such as -1, only counts:
// nothing is drawn and bottom is left as it was.
int drawCtHistoryPage(Canvas& c, const Rect& rect, const CtHistoryPageData& data, bool printing,
                      int page, bool endless, int* bottom) {
    const int penWidth = printing ? 5 : 2;
    // Sizes follow the page's height; an endless page's height is what the table needs, so
    // there a height in proportion to the width stands in.
    const int sizing = endless ? std::min(rect.height(), rect.width() * 3 / 4) : rect.height();
    // A printed sheet 2250 units high gives 2250 / 70 = 32. On a screen page 960 wide the sizing
    // height is 705, which gives 705 / 45 = 15.
    const int textHeight = std::max(8, sizing / (printing ? 70 : 45));
    const FontSpec textFont{"Arial", textHeight, 400, false};
    const FontMetrics text = c.measureFont(textFont);
    const FontSpec titleFont{"Arial", textHeight * 3 / 2, 700, false};
    const FontMetrics title = c.measureFont(titleFont);
    const int lineHeight = text.cellHeight * 13 / 10;

    const auto table = ctHistoryTable(data);
    const std::vector<std::string> notes = ctHistoryNotes(data);
    const std::vector<CtHistoryRow> rows = ctHistoryRows(data);

    // The table's font: each column as wide as its widest text, the room left shared out
    // between the columns; a smaller font when the texts do not fit the page.
    const std::size_t columns = table.front().size();
    FontSpec tableFont = textFont;
    std::vector<int> widths(columns, 0);
    int gap = 0;
    for (;;) {
        // Cleared on each pass, or the widths of the larger font would remain and the smaller one
        // would not help.
        std::fill(widths.begin(), widths.end(), 0);
        for (const auto& row : table)
            for (std::size_t col = 0; col < columns; ++col)
                widths[col] = std::max(widths[col], c.textWidth(tableFont, row[col]));
        gap = c.measureFont(tableFont).avgCharWidth * 2;
        int total = gap * static_cast<int>(columns - 1);
        for (const int w : widths)
            total += w;
        // Ends when the columns and their gaps fit, or at height 6 even if they do not.
        if (total <= rect.width() || tableFont.cellHeight <= 6) {
            // Twelve columns have eleven gaps, so 110 units left over make each gap 10 wider and
            // the table reaches across the page.
            if (total < rect.width() && columns > 1)
                gap += (rect.width() - total) / static_cast<int>(columns - 1);
            break;
        }
        --tableFont.cellHeight;
    }
    const int rowHeight = c.measureFont(tableFont).cellHeight;

    // The first page: title, header, graph row, then the table; later pages: a title and the
    // table's rest. The notes and the signature line close the last page.
    const int side = std::min(rect.width() * 2 / 5, sizing * 11 / 20);
    // Must add up to the heights used while drawing page 0: title, two header lines, the graph and
    // a gap. The split into pages rests on this sum.
    const int firstTableTop =
        rect.top + 2 * title.cellHeight + 2 * lineHeight + side + 2 * text.cellHeight;
    const int laterTableTop = rect.top + 2 * title.cellHeight;
    // The signature's room is counted for every tap, signed or not, so signOff does not change the
    // number of pages.
    const int closing = (static_cast<int>(notes.size()) + 3) * lineHeight;
    struct Span {
        std::size_t first, count;
    };
    std::vector<Span> spans;
    std::size_t done = 1; // the titles are table[0]
    bool closingFits = false;
    for (int p = 0;; ++p) {
        // Two row heights are for the titles, repeated on each page that has a part of the table;
        // drawRow moves down by the same amount for row 0.
        const int top = (p == 0 ? firstTableTop : laterTableTop) + 2 * rowHeight;
        // An endless page gets a room so large that the whole table lands on page 0.
        const int room = endless ? 1 << 28 : std::max(0, rect.bottom - top);
        const std::size_t fit = static_cast<std::size_t>(room / std::max(1, rowHeight));
        // May be 0: a first page filled by the graph shows the titles alone, and the tests start
        // on the next one.
        const std::size_t count = std::min(fit, table.size() - done);
        spans.push_back({done, count});
        done += count;
        if (done == table.size()) {
            // Checked just for the page on which the table ends, as the notes follow its last row.
            closingFits =
                endless || top + static_cast<int>(count) * rowHeight + closing <= rect.bottom;
            break;
        }
    }
    // When the closing does not fit below the table, it gets a page of its own, one past the last
    // span.
    const int pages = static_cast<int>(spans.size()) + (closingFits ? 0 : 1);
    if (page < 0 || page >= pages) return pages;

    c.setBackgroundColour({255, 255, 255});
    c.setTextColour(kBlackColour);
    const HistoryLine* line =
        data.line >= 0 && data.line < static_cast<int>(data.history.lines.size())
            ? &data.history.lines[static_cast<std::size_t>(data.line)]
            : nullptr;
    c.selectFont(titleFont);
    std::string heading = "CT History: " + data.manufacturer + " " + data.serial +
                          (line ? ", " + line->name : std::string());
    if (page > 0) heading += cformat(" (page %d of %d)", page + 1, pages);
    c.drawText({rect.left, rect.top, rect.right, rect.top + 2 * title.cellHeight}, heading,
               kTextCenter);

    int y = laterTableTop;
    if (page == 0) {
        c.selectFont(textFont);
        // baseline is an index into the records, so an empty history must be caught before it is
        // used.
        const HistoryEntry* base =
            data.history.records.empty() ? nullptr : &data.history.records[data.history.baseline];
        y = rect.top + 2 * title.cellHeight;
        if (base) {
            c.drawText({rect.left, y, rect.right, y + text.cellHeight},
                       "Company: " + base->found.company + "    Station: " + base->found.station +
                           "    Circuit: " + base->found.circuit,
                       kTextLeft);
            c.drawText({rect.left, y + lineHeight, rect.right, y + lineHeight + text.cellHeight},
                       "Baseline: " + dateText(*base) + " " + fileName(base->found.path) +
                           cformat("    Limits: volts %g %%, ratio %g %% (watch past half a "
                                   "limit)",
                                   data.history.limits.voltsPercent,
                                   data.history.limits.ratioPercent),
                       kTextLeft);
        }
        // Added without a baseline too: the graph has to start where firstTableTop assumes it
        // does.
        y += 2 * lineHeight;
        const Rect square{rect.left, y, rect.left + side, y + side};
        const FontMetrics label =
            c.selectFont({"Courier New", graphLabelFontHeight(square, printing), 800, true});
        const GraphLayout g = graphLayout(square, label);
        drawGrid(c, g, label, penWidth);
        // One curve for each test of the tap, in its year's colour, so two tests of one year look
        // alike.
        for (const CtHistoryRow& r : rows) {
            c.setPen(ctHistoryYearColour(data, r.entry->found.date), penWidth);
            const auto& curve = r.test->test.curve;
            for (std::size_t k = 1; k < curve.size(); ++k) {
                const auto seg =
                    clipSegment(g.plot, mapCurvePoint(g, curve[k - 1].amps, curve[k - 1].volts),
                                mapCurvePoint(g, curve[k].amps, curve[k].volts));
                // Each piece is cut to the plot, and one wholly outside it is left out, so a curve
                // beyond the axes does not run over the labels.
                if (seg) c.line(seg->first.x, seg->first.y, seg->second.x, seg->second.y);
            }
        }
        // Beside the graph: the legend, then the trend plot in the last third of the page.
        const int trendLeft = rect.left + rect.width() * 2 / 3;
        drawLegend(
            c, {square.right + 2 * text.avgCharWidth, y, trendLeft - text.avgCharWidth, y + side},
            data, rows, textHeight, penWidth);
        drawTrend(c, {trendLeft, y, rect.right, y + side}, data, textHeight, penWidth);
        // Taken from the layout and not from what was drawn, so the rows start where the page
        // split counted them from.
        y = firstTableTop;
    }

    // Selected again here, because the heading, graph, legend and trend have each left another
    // font on the canvas.
    const FontMetrics cell = c.selectFont(tableFont);
    const auto drawRow = [&](std::size_t r) {
        const std::string& flag = table[r].back();
        // Goes by the words that changeLevelText put in the table: if they change there, they must
        // change here, or flagged rows turn black.
        c.setTextColour(r == 0 ? kBlackColour
                               : levelColour(flag == "investigate" ? ChangeLevel::Investigate
                                             : flag == "watch"     ? ChangeLevel::Watch
                                                                   : ChangeLevel::None));
        int x = rect.left;
        for (std::size_t col = 0; col < columns; ++col) {
            c.drawText({x, y, x + widths[col], y + cell.cellHeight}, table[r][col], kTextLeft);
            x += widths[col] + gap;
        }
        // y is shared with the code around the lambda, so each row moves the next one, and later
        // the notes, down the page.
        y += cell.cellHeight * (r == 0 ? 2 : 1);
    };
    // False on a page that holds just the closing, which therefore has no table titles.
    if (page < static_cast<int>(spans.size())) {
        drawRow(0);
        const Span& s = spans[static_cast<std::size_t>(page)];
        for (std::size_t r = s.first; r < s.first + s.count; ++r)
            drawRow(r);
    }
    c.setTextColour(kBlackColour);
    if (page == pages - 1) {
        c.selectFont(textFont);
        y += text.cellHeight;
        for (const std::string& note : notes) {
            c.drawText({rect.left, y, rect.right, y + text.cellHeight}, note, kTextLeft);
            y += lineHeight;
        }
        // The notes are printed for each tap, but the signature line only where the caller asks
        // for it.
        if (data.signOff) {
            y += lineHeight;
            c.drawText({rect.left, y, rect.right, y + text.cellHeight},
                       "Engineer: ________________________________    Date: ________________",
                       kTextLeft);
            y += lineHeight;
        }
    }
    // y is now below the last thing drawn, which is how the screen page finds the height it needs.
    if (bottom) *bottom = y;
    return pages;
}

} // namespace lumo
