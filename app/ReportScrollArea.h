#pragma once
// The window area around the report view: it sizes the view to the zoom (the whole area for
// Fit Page, the default) and shows scroll bars when the page is larger than the window.
// Ctrl with the mouse wheel zooms in and out. Printing never passes through here.

#include "app/PageZoom.h"

#include <QScrollArea>

#include <functional>

namespace lumo {

class ReportScrollArea : public QScrollArea {
  public:
    // view: the report view, which the area takes over.
    explicit ReportScrollArea(QWidget* view, QWidget* parent = nullptr);

    const PageZoom& zoom() const { return zoom_; }
    void setZoom(const PageZoom& zoom);
    void zoomIn();
    void zoomOut();
    // The size of the window area the page is fitted to (no scroll bars).
    PageSize area() const;
    // Sizes the view for the zoom and the area; the empty window always fills the area.
    void relayout();

    // True while a page is shown; without one the view fills the area whatever the zoom.
    std::function<bool()> pageShown;
    // Called after every relayout: the zoom or the area changed, or a page came or went.
    std::function<void()> laidOut;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    PageZoom zoom_;
    int wheelSteps_ = 0; // eighths of a degree not yet turned into a zoom step
};

} // namespace lumo
