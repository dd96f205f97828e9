#pragma once
// The four operations the report workbook needs, over the workbook layer: every cell it
// writes is formatted as text, pictures scale the same in both directions.

#include "export/XLAutomation.h"

#include <memory>
#include <string>
#include <string_view>

namespace lumo {

class UserInterface;

class CXLEzAutomation {
  public:
    explicit CXLEzAutomation(UserInterface& channel, bool visible = false);
    virtual ~CXLEzAutomation();
    CXLEzAutomation(const CXLEzAutomation&) = delete;
    CXLEzAutomation& operator=(const CXLEzAutomation&) = delete;

    // Formats the cell as text ("@"), then sets its value. An empty text leaves the cell
    // formatted and empty; the result is that of the value.
    bool WriteCell(int row, int column, std::string_view text);
    bool PlacePicture(const std::string& file, int row, int column, double scale);
    bool PlacePicture(const std::string& file, const Picture& drawn, int row, int column,
                      double scale);
    // Saves with no password, no read-only recommendation and no backup.
    bool SaveFile(const std::string& path);
    // Drops the workbook; later operations do nothing.
    void QuitExcel();

  private:
    std::unique_ptr<CXLAutomation> xl_;
};

} // namespace lumo
