#include "app/COdoView.h"

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/StatusText.h"
#include "export/AutoExport.h"
#include "report/CDisplayTest.h"
#include "report/PainterCanvas.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace lumo {

COdoView::COdoView(COdoApp& app, QWidget* parent) : QWidget(parent), app_(app) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    // The record editor lives in execution/, which registers it as a command.
    editRecord = [this] { app_.commands().run(cmd::EditRecord); };
}

void COdoView::requestRedraw() {
    ++redrawRequests_;
    update();
    if (redrawRequested) redrawRequested();
}

void COdoView::DrawReportPage(Canvas& dc, const Rect& r, int page) {
    const COdoDoc& doc = app_.document();
    if (!doc.recordsLoaded) return;
    CDisplayTest display(app_.reportSettings());
    display.PrepareTest(&dc, doc.records[0], m_bPrinting, &doc);
    Rect R = r;
    if (m_bPrinting) R.top += (R.bottom - R.top) * 7 / 100; // the logo band
    display.DrawPage(R, page);
}

void COdoView::DrawEmptyHint(Canvas& dc, const Rect& r) const {
    // A size that reads well in the window, smaller where the line would not fit across.
    FontSpec font{"Arial", std::clamp(r.height() / 30, 12, 24), 400, false};
    const int room = r.width() * 9 / 10;
    while (font.cellHeight > 6 && dc.textWidth(font, kEmptyViewHint) > room)
        --font.cellHeight;
    const FontMetrics m = dc.selectFont(font);
    const int w = dc.textWidth(font, kEmptyViewHint);
    const QColor back = palette().color(QPalette::Window);
    const QColor ink = palette().color(QPalette::PlaceholderText);
    dc.setBackgroundColour({static_cast<std::uint8_t>(back.red()),
                            static_cast<std::uint8_t>(back.green()),
                            static_cast<std::uint8_t>(back.blue())});
    dc.setTextColour({static_cast<std::uint8_t>(ink.red()), static_cast<std::uint8_t>(ink.green()),
                      static_cast<std::uint8_t>(ink.blue())});
    dc.textOut(r.left + (r.width() - w) / 2, r.top + (r.height() - m.cellHeight) / 2,
               kEmptyViewHint);
}

void COdoView::paintEvent(QPaintEvent*) {
    const COdoDoc& doc = app_.document();
    QPainter painter(this);
    PainterCanvas canvas(painter);
    if (!doc.recordsLoaded) {
        DrawEmptyHint(canvas, Rect{0, 0, width(), height()});
        return;
    }
    m_bPrinting = 0;
    if (width() >= kSmallestDrawnWidth || width() <= 0 || height() <= 0) {
        DrawReportPage(canvas, Rect{0, 0, width(), height()}, doc.currentPage);
    } else {
        // Lines and the smallest font do not shrink below a pixel: a page drawn this small
        // turns its graph grid into a black block. It is drawn larger and scaled down
        // smoothly, so a small zoom still shows the page as it is.
        const double f = static_cast<double>(kSmallestDrawnWidth) / width();
        QImage large(kSmallestDrawnWidth, std::max(1, static_cast<int>(height() * f)),
                     QImage::Format_RGB32);
        large.fill(Qt::white);
        {
            QPainter inLarge(&large);
            PainterCanvas largeCanvas(inLarge);
            DrawReportPage(largeCanvas, Rect{0, 0, large.width(), large.height()}, doc.currentPage);
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), large);
    }
    ++pagesPainted_;
}

void COdoView::keyPressEvent(QKeyEvent* event) {
    // The paging keys turn pages on their release; their presses must not also scroll a
    // zoomed page in the area around the view.
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (app_.document().recordsLoaded) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void COdoView::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats press and release; only the real release moves a page.
    if (event->isAutoRepeat()) return;
    COdoDoc& doc = app_.document();
    if (!doc.recordsLoaded) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    const int last = doc.pageCount() - 1;
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (doc.currentPage > 0) {
            --doc.currentPage;
            app_.UpdateAllViews();
        }
        break;
    case Qt::Key_PageDown:
        if (doc.currentPage < last) {
            ++doc.currentPage;
            app_.UpdateAllViews();
        }
        break;
    case Qt::Key_End:
        doc.currentPage = last < 0 ? 0 : last;
        app_.UpdateAllViews();
        break;
    case Qt::Key_Home:
        doc.currentPage = 0;
        app_.UpdateAllViews();
        break;
    default:
        QWidget::keyReleaseEvent(event);
        return;
    }
}

void COdoView::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    const COdoDoc& doc = app_.document();
    if (doc.recordsLoaded && doc.overlayCount() == 0 && editRecord) editRecord();
}

void COdoView::OnExport() {
    COdoDoc& doc = app_.document();
    if (!doc.recordsLoaded) return;
    // The status bar says what was written and where; failures have shown their messages.
    auto ran = std::make_shared<bool>(false);
    app_.exportAssessed(doc.records[0], true, false,
                        [&app = app_, ran](const AutoExportResult& result, auto) {
                            *ran = true;
                            if (CMainFrame* frame = app.mainFrame())
                                frame->ShowStatus(exportStatusText(result));
                        });
    if (!*ran)
        if (CMainFrame* frame = app_.mainFrame())
            frame->ShowStatus("The export waits for the CT rating from the record library...");
}

} // namespace lumo
