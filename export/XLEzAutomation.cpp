/*
 * Thin layer that owns one workbook and forwards each call to it, fixing the text format for cells
 * and plain options for saving.
 */
#include "export/XLEzAutomation.h"

namespace lumo {

CXLEzAutomation::CXLEzAutomation(UserInterface& channel, bool visible)
    : xl_(std::make_unique<CXLAutomation>(channel, visible)) {}

CXLEzAutomation::~CXLEzAutomation() = default;

bool CXLEzAutomation::WriteCell(int row, int column, std::string_view text) {
    // The format is set separately because PutCellText refuses an empty text without touching the
    // cell, and only its result reaches the caller.
    xl_->PutCellFormat(row, column, "@");
    return xl_->PutCellText(row, column, text);
}

bool CXLEzAutomation::PlacePicture(const std::string& file, int row, int column, double scale) {
    return xl_->PlacePicture(file, row, column, scale);
}

bool CXLEzAutomation::PlacePicture(const std::string& file, const Picture& drawn, int row,
                                   int column, double scale) {
    return xl_->PlacePicture(file, drawn, row, column, scale);
}

bool CXLEzAutomation::SaveFile(const std::string& path) {
    return xl_->SaveWorkbook(path, {}, {}, false, false);
}

void CXLEzAutomation::QuitExcel() {
    xl_->Release();
}

} // namespace lumo
