#pragma once
// The CT History page: for one tap, every record's excitation curve on the report's log-log
// graph (one colour a year, a legend with the dates) and the table of each test's figures
// and changes against the CT's first record, flagged rows in red. Drawn on any canvas: the
// window, a printer, a PDF.

#include "library/CtHistory.h"
#include "report/Canvas.h"

#include <string>
#include <vector>

namespace lumo {

struct CtHistoryPageData {
    std::string manufacturer, serial; // UTF-8
    int tap = 0;                      // tap code; 0: the tests without a tap
    std::vector<HistoryEntry> history;
};

// The tests of the history on the page's tap, with their record, oldest first.
struct CtHistoryRow {
    const HistoryEntry* entry;
    const HistoryTest* test;
};
std::vector<CtHistoryRow> ctHistoryRows(const CtHistoryPageData& data);

// The colour of a record's year: years in order take the colours in turn.
Colour ctHistoryYearColour(const CtHistoryPageData& data, const std::string& date);

// The table's texts, one vector a row, the first the titles.
std::vector<std::vector<std::string>> ctHistoryTable(const CtHistoryPageData& data);

void drawCtHistoryPage(Canvas& canvas, const Rect& page, const CtHistoryPageData& data,
                       bool printing);

} // namespace lumo
