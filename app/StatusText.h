#pragma once
// The texts of the main window's status bar that are made from data: what a finished job
// wrote and where, and which page of the report is in view.

#include <string>
#include <vector>

namespace lumo {

class ReportSource;
struct AutoExportResult;

// "A", "A and B", "A, B and C".
std::string joinedList(const std::vector<std::string>& items);

// What the Export command wrote and where: "Exported XML, PDF and workbook to <dir>/Xml,
// <dir>/pdf, <dir>/Excel", the parts that failed after a "; ", or why nothing was written
// (the folder that cannot be written).
std::string exportStatusText(const AutoExportResult& result);

// "1 plan saved in <folder>", "2 plans saved in <folder>" (noun "plan"); empty for none.
std::string savedStatusText(int count, const std::string& noun, const std::string& folder);

// An item of a transfer from the device that was not saved: its number and why.
struct TransferFailure {
    int number = 0;
    std::string reason;
    bool operator==(const TransferFailure&) const = default;
};

// What a transfer of `wanted` items came to. All saved: as above. Some not: "2 of 4 records
// saved in <folder>; record 3 failed: <reason>", one "; ... failed" for each failure. Empty
// when nothing was saved and nothing failed (the folder browser was cancelled).
std::string savedStatusText(int saved, int wanted, const std::string& noun,
                            const std::string& folder, const std::vector<TransferFailure>& failed);

// The page in view: "Page 3 of 8 · Test 2 · X1-X4" for a test page, the page's kind after the
// tap for the other pages of a test, "Page 8 of 9 · Summary", "Page 9 of 9 · Assessment"; empty
// without pages.
std::string pageStatusText(const ReportSource& source, int page);

} // namespace lumo
