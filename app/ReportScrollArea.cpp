#include "app/ReportScrollArea.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace lumo {
namespace {
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
} // namespace

ReportScrollArea::ReportScrollArea(QWidget* view, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The view keeps the keyboard: its paging keys must not scroll the area.
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWidgetResizable(false);
    setWidget(view);
}

PageSize ReportScrollArea::area() const {
    // The area without scroll bars: a page that fits needs none.
    return {width() - frameWidth() * 2, height() - frameWidth() * 2};
}

void ReportScrollArea::setZoom(const PageZoom& zoom) {
    zoom_ = zoom;
    relayout();
}

void ReportScrollArea::zoomIn() {
    setZoom(zoomedIn(zoom_, area()));
}

void ReportScrollArea::zoomOut() {
    setZoom(zoomedOut(zoom_, area()));
}

void ReportScrollArea::relayout() {
    QWidget* view = widget();
    if (!view) return;
    const PageSize whole = area();
    const bool page = pageShown && pageShown();
    PageSize size = page ? zoomedPageSize(zoom_, whole) : whole;
    if (page && zoom_.mode == PageZoom::Mode::FitWidth && size.height > whole.height) {
        // The vertical scroll bar the tall page brings takes its width from the page.
        const int bar = verticalScrollBar()->sizeHint().width();
        size = zoomedPageSize(zoom_, {whole.width - bar, whole.height});
    }
    view->resize(std::max(size.width, 1), std::max(size.height, 1));
    if (laidOut) laidOut();
}

void ReportScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void ReportScrollArea::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        wheelSteps_ = 0;
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    if (!pageShown || !pageShown()) return;
    // Fine-grained wheels and touch pads send small steps: a zoom step per whole notch.
    wheelSteps_ += event->angleDelta().y();
    while (wheelSteps_ >= kWheelNotch) {
        wheelSteps_ -= kWheelNotch;
        zoomIn();
    }
    while (wheelSteps_ <= -kWheelNotch) {
        wheelSteps_ += kWheelNotch;
        zoomOut();
    }
}

} // namespace lumo
