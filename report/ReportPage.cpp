/*
 * Draws one report page onto a canvas, or into a new white image. renderReportPage loads the logo
 * for printing only, opens a painter and calls DrawReportPage, which prepares a CDisplayTest with
 * record 0, paints the logo band when printing and then has the renderer draw the page in what is
 * left of R. The band must be taken off R before the page is drawn, since the renderer fits the
 * page to the rectangle it gets.
 */
#include "report/ReportPage.h"

#include "core/AtomicFile.h"
#include "report/CDisplayTest.h"
#include "report/PainterCanvas.h"
#include "report/ReportSource.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumo {

int logoBandHeight(const Rect& printable) {
    // Integer division rounds down: a printable height of 1050 gives 73.
    return (printable.bottom - printable.top) * 7 / 100;
}

Rect logoDestination(int bw, int bh, int Bw, int Bh) {
    if (bw <= 0 || bh <= 0 || Bw <= 0 || Bh <= 0) return {};
    // The smaller ratio keeps both sides inside the band: a 200 x 100 logo in 800 x 50 gives k =
    // 0.5 and a 100 x 50 destination.
    const double k = std::min(static_cast<double>(Bw) / bw, static_cast<double>(Bh) / bh);
    return {0, 0, static_cast<int>(std::trunc(k * bw)), static_cast<int>(std::trunc(k * bh))};
}

void DrawReportPage(Canvas& canvas, const ReportSource& doc, Rect R, int page, bool printing,
                    const ReportSettings& settings, const QImage& logo) {
    if (page < 0 || page >= static_cast<int>(doc.pageList().size())) return;
    CDisplayTest renderer(settings);
    renderer.PrepareTest(&canvas, doc.record(0), printing ? 1 : 0, &doc);
    if (printing) {
        R.top += logoBandHeight(R);
        // R.top already includes the band height, so the band runs from canvas row 0 to the page's
        // new top.
        const int Bw = R.right, Bh = R.top;
        const Rect dest =
            logo.isNull() ? Rect{} : logoDestination(logo.width(), logo.height(), Bw, Bh);
        // White goes straight to the canvas: the renderer's colour selection would turn it
        // black on paper.
        canvas.setNullPen();
        canvas.setBrush({255, 255, 255});
        // White goes right of the logo and below it. Without a logo dest is all zeros, so this
        // first rectangle alone covers the band.
        canvas.rectangle({dest.right, 0, Bw, Bh});
        canvas.rectangle({0, dest.bottom, dest.right, Bh});
        if (dest.width() > 0 && dest.height() > 0) canvas.drawImage(dest, logo);
        canvas.setPen({0, 0, 0}, 1);
    }
    renderer.DrawPage(R, page);
}

QImage loadLogo(const std::string& file) {
    if (file.empty()) return {};
    // Read by its bytes: a file name need not be UTF-8, and a QString would change it.
    const auto bytes = readWholeFile(file);
    if (!bytes) return {};
    QImage img;
    if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                          static_cast<int>(bytes->size())))
        return {};
    return img;
}

QImage renderReportPage(const ReportSource& doc, int page, int width, int height, bool printing,
                        const ReportSettings& settings) {
    QImage image(width, height, QImage::Format_RGB32);
    // A size Qt cannot allocate, such as a zero width, gives a null image, which cannot be painted
    // on.
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    PainterCanvas canvas(painter);
    const QImage logo = printing ? loadLogo(settings.logoFile) : QImage();
    DrawReportPage(canvas, doc, {0, 0, width, height}, page, printing, settings, logo);
    painter.end();
    return image;
}

} // namespace lumo
