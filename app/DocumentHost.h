#pragma once
// What the document needs from the application around it: the overlay request, the menu
// switch, redrawing the views, the recent-file list, the record folder, the settings records
// are opened with and the save dialog. The application implements it.

#include "records/RecordSettings.h"

#include <array>
#include <optional>
#include <string>

namespace lumo {

// Menu resources: no record shown, a record shown.
inline constexpr int kMenuMain = 128;
inline constexpr int kMenuRecord = 146;

// Set by the Overlay-Test command just before it opens the first of its two files.
struct OverlayRequest {
    bool on = false;
    int count = 0;
    std::array<std::string, 2> files;
};

// A save file dialog: the filter shows and the default extension is added to names without
// one; the dialog never asks before overwriting and never changes the current folder.
struct SaveFileRequest {
    std::string defaultExtension; // ".test"
    std::string filter;           // "Test (*.test)"
    std::string initialFolder;
};

class DocumentHost {
  public:
    virtual ~DocumentHost() = default;
    virtual const OverlayRequest& overlayRequest() const = 0;
    virtual void ShowMenu(int menuId) = 0;
    virtual void UpdateAllViews() = 0;
    virtual void AddToRecentFileList(const std::string& path) = 0;
    virtual std::string recordFolder() const = 0;
    // Tap order, date format and frequency of the records the document opens.
    virtual RecordSettings recordSettings() const = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> AskSaveFileName(const SaveFileRequest& request) = 0;
};

} // namespace lumo
