#pragma once
// The report view: the current page of the document drawn by the renderer to fill the
// window, paging with Page Up, Page Down, Home and End on key release, the double-click that
// opens the record editor, and the Export command.

#include <QWidget>

#include <functional>

namespace lumo {

class COdoApp;
class Canvas;
struct Rect;

// The one line an empty window shows: how to get a record into it.
inline constexpr const char* kEmptyViewHint =
    "Open a test record (Ctrl+O) or retrieve one from the device";

// Below this width the page is drawn at it and scaled down (see paintEvent).
inline constexpr int kSmallestDrawnWidth = 600;

class COdoView : public QWidget {
  public:
    COdoView(COdoApp& app, QWidget* parent = nullptr);

    // Draws page `page` of the document into r on the surface; nothing without a record.
    void DrawReportPage(Canvas& dc, const Rect& r, int page);
    // Draws the empty window's hint centred in r, in one line that fits across.
    void DrawEmptyHint(Canvas& dc, const Rect& r) const;
    // Asks for a repaint of the whole view.
    void requestRedraw();
    // The automatic export of the shown record, whatever its outputs' age.
    void OnExport();

    // How many repaints the view has asked for (paging and document changes).
    int redrawRequests() const { return redrawRequests_; }
    // How many report pages the view has painted.
    int pagesPainted() const { return pagesPainted_; }
    int m_bPrinting = 0;

    // The record editor, opened by a double-click on a single record; empty until it exists.
    std::function<void()> editRecord;
    // Told at every repaint request (a page turned, a record opened or closed): the main
    // window names the page in view.
    std::function<void()> redrawRequested;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    COdoApp& app_;
    int redrawRequests_ = 0;
    int pagesPainted_ = 0;
};

} // namespace lumo
