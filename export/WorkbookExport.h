#pragma once
// The spreadsheet exports of a record: the manual workbook of the export commands and the
// report workbook of the automatic export. Both write every value as text into the one
// worksheet of a new workbook and change nothing in the record.

#include <string>
#include <string_view>

namespace lumo {

class luTest;
class CXLAutomation;

// The manual export: header, every test in stored order with its data points last stored
// first, burden and insulation blocks, the note pad. The export command names the file
// ".xls"; its content is an Office Open XML workbook, which spreadsheet programs open
// whatever the name says. False (with a message) when it cannot be saved.
bool ExportWorkbook(const luTest& record, const std::string& path);

// The report workbook: the tests of the report order, each with its "Winding Res" row and
// its curve image (the test's szTestImageFile) at column F, then the summary table with the
// colour swatches "TestColor<position>.bmp" of installDir and the summary image (imagefile).
// Pictures that cannot be read are reported and left out; the cells are written anyway.
// False (with a message) when the workbook cannot be saved.
bool ExportWorkbookReport(const luTest& record, const std::string& path,
                          const std::string& installDir);

// The manual export's cell writer: the value as text, no number format. An empty text
// writes nothing.
void SetSheetCell(CXLAutomation& worksheet, int row, int column, std::string_view text);

} // namespace lumo
