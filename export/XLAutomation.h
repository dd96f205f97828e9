#pragma once
// The workbook the spreadsheet exports fill: one worksheet of cells and pictures, saved as
// an Office Open XML workbook. It writes the file itself (through libxlsxwriter); no
// spreadsheet program is started or waited for. Rows and columns count from 1.
//
// Cells and pictures are collected in memory and the file is made by SaveWorkbook, so one
// workbook can be saved more than once and a failed save changes nothing on disk. What the
// user must hear about (a picture that cannot be read, a workbook that cannot be saved, a
// text too long for a cell) goes to the channel it was made with, with the caption
// "Failed"; the export goes on with its next cell.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumo {

class UserInterface;
struct Picture;

class CXLAutomation {
  public:
    // What the user must hear about goes to channel. The flag is the spreadsheet window's
    // visibility; this workbook has no window.
    explicit CXLAutomation(UserInterface& channel, bool visible = false);
    virtual ~CXLAutomation();
    CXLAutomation(const CXLAutomation&) = delete;
    CXLAutomation& operator=(const CXLAutomation&) = delete;

    // The longest text a cell takes, in characters.
    static constexpr std::size_t kMaxCellChars = 32767;

    // Sets a cell's value to a UTF-8 text (record texts are turned into UTF-8 by the export
    // that writes them, core/TextEncoding.h); the cell holds it as text,
    // whatever it looks like. An empty text, a row or column outside the sheet, or a
    // released workbook: false, nothing written. A text longer
    // than a cell takes is refused with a message and the cell keeps what it had.
    bool PutCellText(int row, int column, std::string_view text);

    // Sets a cell's value to a number shown with the number format ("0.000"; "" the
    // default). A value that is not finite, a row or column outside the sheet, or a released
    // workbook: false, nothing written.
    bool PutCellNumber(int row, int column, double value, std::string_view format);

    // Sets a cell's number format ("@" is text, "General" or "" the default). A cell with a
    // format and no value is written as a formatted empty cell.
    bool PutCellFormat(int row, int column, std::string_view format);

    // Places the picture in file (PNG, JPEG, GIF or BMP) with its top left at the cell,
    // scaled by scale in both directions (0 leaves it at its own size). An empty file name,
    // a row or column outside the sheet, a negative scale or a released workbook: false without a
    // message. A file that cannot be read or is no such picture: a message and false.
    bool PlacePicture(const std::string& file, int row, int column, double scale);
    // The same for a picture of file as it was drawn (not owned: it must outlive the save),
    // carried as PNG without reading the file back.
    bool PlacePicture(const std::string& file, const lumo::Picture& drawn, int row, int column,
                      double scale);

    // Saves the workbook under file, atomically: it is made completely in a temporary file
    // first and then put in place, so a failed save leaves an older file whole.
    // This writer cannot encrypt, so a password or write password is refused (false,
    // nothing written) rather than leaving an open file the caller believes protected.
    // readOnlyRecommended marks the file so spreadsheet programs suggest opening it read-only;
    // createBackup keeps the file being replaced as file + ".bak". A failure shows a message
    // naming the file and returns false.
    bool SaveWorkbook(const std::string& file, const std::string& password = {},
                      const std::string& writePassword = {}, bool readOnlyRecommended = false,
                      bool createBackup = false);

    // Drops the workbook: every later operation does nothing and returns false.
    void Release();
    bool HasWorkbook() const { return sheet_ != nullptr; }

  private:
    struct Cell {
        std::string format; // number format; empty is the default
        std::string text;   // UTF-8
        bool hasText = false;
        double number = 0;
        bool hasNumber = false;
    };
    struct PlacedPicture {
        std::string file;
        int row, column;
        double scale;
        const lumo::Picture* drawn = nullptr;
    };
    struct Sheet {
        std::map<std::pair<int, int>, Cell> cells; // by (row, column): written in order
        std::vector<PlacedPicture> pictures;
    };

    bool writeFile(const std::string& path, bool readOnlyRecommended, std::string& why);

    UserInterface& channel_;
    std::unique_ptr<Sheet> sheet_;
};

// "A1"-style name of a cell, for messages.
std::string cellName(int row, int column);

} // namespace lumo
