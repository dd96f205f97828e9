#pragma once
// The spreadsheet exports of a record: the manual workbook of the export commands and the
// report workbook of the automatic export. Both fill the one worksheet of a new workbook and
// change nothing in the record.

#include "core/Picture.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

class luTest;
class CXLAutomation;
class UserInterface;

// The manual export: header, every test in stored order with its data points last stored
// first, burden and insulation blocks, the note pad. Readings (knee points, ratios, data and
// graph points, counts) are numbers, each with the number format that shows it as its text
// format would ("%3.3lf" becomes "0.000"); labels, names, "N/A" and figures with units are
// text. What the user must hear about (with the caption "Failed") goes to channel. The file
// is an Office Open XML workbook, named ".xlsx" by the export command. False
// (with a message) when it cannot be saved.
bool ExportWorkbook(const luTest& record, const std::string& path, UserInterface& channel);

// The report workbook, every value as text: the tests of the report order, each with its
// "Winding Res" row and its curve image (the test's szTestImageFile) at column F, then the
// summary table with the colour swatches "TestColor<position>.bmp" of installDir and the
// summary image (imagefile).
// A page image found in drawn (as this run drew and saved it) is taken from there instead
// of read back from its file. Pictures that cannot be read are reported and left out; the
// cells are written anyway. False (with a message) when the workbook cannot be saved.
bool ExportWorkbookReport(const luTest& record, const std::string& path,
                          const std::string& installDir, UserInterface& channel,
                          const std::vector<DrawnPicture>& drawn = {});

// The manual export's cell writer: the value (UTF-8) as text, no number format. An empty text
// writes nothing.
void SetSheetCell(CXLAutomation& worksheet, int row, int column, std::string_view text);

} // namespace lumo
