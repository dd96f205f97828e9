#pragma once
// The CT History pages: for one tap (a line of the history), every record's excitation curve on
// the report's log-log graph (one colour a year) with its legend beside it, a small plot of
// each tap's change against the baseline over the years, and the table of each test's figures
// and changes, flagged rows in red; the table runs on over as many pages as it needs. The
// header names the company, station, circuit, baseline and limits; the last page lists the
// tests that matched nothing, the CTs possibly the same, and a line for the engineer's name
// and the date. Drawn on any canvas: the window, a printer, a PDF.

#include "library/CtHistory.h"
#include "report/Canvas.h"

#include <map>
#include <string>
#include <vector>

namespace lumo {

struct CtHistoryPageData {
    std::string manufacturer, serial; // UTF-8
    int tap = 0;                      // the tap asked for (the test in view); 0: none
    int line = 0;                     // index into history.lines
    CtHistory history;
    std::vector<SimilarCt> possiblySame;
    // What history was made from: another baseline is set from them.
    std::vector<HistoryRecord> records;
    // By record hash: what the edits that made a record changed (CtHistoryRead::editNotes).
    std::map<std::string, std::vector<std::string>> editNotes;
    // The line's last page ends with the engineer's name and date to sign; a document of every
    // tap carries it once, after the last tap.
    bool signOff = true;
};

// The tests of the history on the page's line, with their record, oldest first.
struct CtHistoryRow {
    const HistoryEntry* entry;
    const HistoryTest* test;
};
std::vector<CtHistoryRow> ctHistoryRows(const CtHistoryPageData& data);

// The line of a tap code; -1 when no line has it.
int ctHistoryLineOfTap(const CtHistory& history, int tap);

// The colour of a record's year: years in order take the colours in turn.
Colour ctHistoryYearColour(const CtHistoryPageData& data, const std::string& date);

// The table's texts, one vector a row, the first the titles.
std::vector<std::vector<std::string>> ctHistoryTable(const CtHistoryPageData& data);

// The notes after the table: every record without tests, every test that matched no line with
// its reason, and the CTs possibly the same.
std::vector<std::string> ctHistoryNotes(const CtHistoryPageData& data);

// The change of each line's volts against the baseline over the years: per line, points of
// (year as a fraction, percent), the baseline's first.
struct TrendPoint {
    double year;
    double percent;
};
std::vector<std::vector<TrendPoint>> ctHistoryTrend(const CtHistory& history);

// Draws page `page` (from 0) of the data's line and gives how many pages the line takes; a
// page past the last draws nothing. `endless`: one page whose table runs on below the
// rectangle (the window's scrolled view); `bottom` then gets the lowest point drawn.
int drawCtHistoryPage(Canvas& canvas, const Rect& rect, const CtHistoryPageData& data,
                      bool printing, int page = 0, bool endless = false, int* bottom = nullptr);

} // namespace lumo
