/*
 * Composes pages in millimetres and turns them into a PDF. PageComposer's methods don't paint:
 * they record drawing operations that paintPages later replays on the writer, which lets texts
 * such as page numbers be settled after the layout. Layout converts millimetres to the writer's
 * pixels, so setUpWriter has to run before a Layout or composer is built. The finished bytes are
 * then repacked by qpdf and written to disk.
 */
#include "tools/clReportExport/PdfPages.h"

#include "core/AtomicFile.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>

namespace lumo::reportgen {
namespace {

// The match is exact, and a name that is not listed falls back to Letter: "a4" gives Letter too.
QPageSize pageSizeOf(const std::string& name) {
    if (name == "A4") return QPageSize(QPageSize::A4);
    if (name == "Legal") return QPageSize(QPageSize::Legal);
    return QPageSize(QPageSize::Letter);
}

} // namespace

Layout::Layout(QPdfWriter& writer, const ReportTemplate& t) : t_(t) {
    const double dpi = writer.resolution();
    // Pixels in a millimetre: at 300 dpi, 300 / 25.4 is about 11.8. The page rectangle below
    // excludes the margins, so A4 upright with 15 mm margins is about 180 mm wide.
    unit_ = dpi / 25.4;
    const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
    widthMm_ = page.width() / unit_;
    heightMm_ = page.height() / unit_;
    accent_ = QColor(qs(t.accent));
}

QFont Layout::font(double pt, bool bold, bool mono) const {
    QFont f(mono ? QStringLiteral("Liberation Mono") : qs(t_.fontFamily));
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

// Measured on the given device, because pixel heights depend on its resolution; dividing by unit_
// brings them back to millimetres.
double Layout::lineMm(const QFont& f, QPaintDevice* device) const {
    return QFontMetricsF(f, device).height() / unit_;
}

PageComposer::PageComposer(QPdfWriter& w, const ReportTemplate& t) : w_(w), t_(t), L_(w, t) {
    body_ = L_.font(t.bodyPt);
    bold_ = L_.font(t.bodyPt, true);
    small_ = L_.font(t.bodyPt - 1);
    mono_ = L_.font(t.bodyPt - 0.5, false, true);
    heading_ = L_.font(t.headingPt, true);
    title_ = L_.font(t.titlePt, true);
    line_ = L_.lineMm(body_, &w_);
}

void PageComposer::ensure(double mm) {
    if (doc_.y + mm > L_.bottom()) doc_.newPage();
}

void PageComposer::text(double x, double y, double w, double h, const QString& s, const QFont& f,
                        int flags, QColor colour) {
    // Capturing this reference by value copies the Layout into the operation. Using L_ inside the
    // lambda would capture the composer instead, which may be gone by the time the pages are
    // painted.
    const Layout& L = L_;
    doc_.add([=](QPainter& p) {
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QRectF(L.u(x), L.u(y), L.u(w), L.u(h)), flags, s);
    });
}

void PageComposer::rule(double y, double thickness) {
    const Layout& L = L_;
    const QColor c = L.accent();
    doc_.add([=](QPainter& p) {
        p.setPen(QPen(c, L.u(thickness)));
        p.drawLine(QPointF(0, L.u(y)), QPointF(L.u(L.width()), L.u(y)));
    });
}

void PageComposer::image(const QImage* img, double x, double y, double w, double h, bool border) {
    if (!img) return;
    const Layout& L = L_;
    // The operation keeps its own QImage, so the caller's pointer need not outlive this call; the
    // pixels are shared, not duplicated.
    const QImage copy = *img;
    doc_.add([=](QPainter& p) {
        // The smaller ratio keeps the proportions and fits the image in the box, centred across
        // and aligned to the top. A 400 x 200 image in a 60 x 20 mm box is drawn 40 x 20 mm, with
        // 10 mm free on either side.
        const double scale = std::min(L.u(w) / copy.width(), L.u(h) / copy.height());
        const QSizeF size(copy.width() * scale, copy.height() * scale);
        const QRectF target(L.u(x) + (L.u(w) - size.width()) / 2, L.u(y), size.width(),
                            size.height());
        p.drawImage(target, copy);
        if (border) {
            p.setPen(QPen(QColor(160, 160, 160), L.u(0.2)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(target);
        }
    });
}

void PageComposer::heading(const QString& s) {
    const double h = L_.lineMm(heading_, &w_) + 1.5;
    // Asks for three body lines beyond the heading, so that it isn't left alone at the foot of a
    // page. This must come before doc_.y is used, since it may start a new page.
    ensure(h + 3 * line_);
    doc_.y += 2;
    text(0, doc_.y, L_.width(), h, s, heading_, Qt::AlignLeft | Qt::AlignVCenter, L_.accent());
    doc_.y += h;
    rule(doc_.y, 0.3);
    doc_.y += 1.5;
}

// The height in millimetres of s wrapped to widthMm, in a rectangle too tall to limit it. Empty
// text is measured as a space and so still takes a line. The result holds for text drawn with the
// same font, width and word wrapping.
double PageComposer::wrappedHeight(const QString& s, const QFont& f, double widthMm) const {
    const QFontMetricsF fm(f, &w_);
    return fm.boundingRect(QRectF(0, 0, L_.u(widthMm), 1e6), Qt::TextWordWrap,
                           s.isEmpty() ? QStringLiteral(" ") : s)
               .height() /
           L_.u(1);
}

void setUpWriter(QPdfWriter& writer, const ReportTemplate& tmpl, const QString& title) {
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("LUMO report generator"));
    writer.setPageLayout(QPageLayout(
        pageSizeOf(tmpl.pageSize), tmpl.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(tmpl.marginMm, tmpl.marginMm, tmpl.marginMm, tmpl.marginMm),
        QPageLayout::Millimeter));
}

bool paintPages(QPdfWriter& writer, const ReportTemplate& tmpl, const std::vector<Page>& pages) {
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    const Layout L(writer, tmpl);
    const QFont small = L.font(tmpl.bodyPt - 1);
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        // painter.begin has already opened the first page; calling newPage for it too would put a
        // blank one in front.
        if (i > 0) writer.newPage();
        const Page& page = pages[static_cast<std::size_t>(i)];
        for (const DrawOp& op : page.ops)
            op(painter);
        QString footer = qs(tmpl.footer);
        // The closing brace keeps this from touching "{pages}". On the second of five pages,
        // "{page}/{pages}" becomes "2/5".
        footer.replace(QStringLiteral("{page}"), QString::number(i + 1));
        footer.replace(QStringLiteral("{pages}"), QString::number(count));
        painter.setFont(small);
        painter.setPen(QColor(90, 90, 90));
        const QRectF band(0, L.u(L.bottom() + 3), L.u(L.width()), L.u(5));
        painter.drawLine(QPointF(0, band.top()), QPointF(band.right(), band.top()));
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, page.footer);
        painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, footer);
    }
    return painter.end();
}

// Returns the repacked PDF only if it is not empty and is smaller than the input; otherwise, or
// when qpdf throws, the input's bytes come back unchanged.
std::string packPdf(const QByteArray& pdf) {
    const std::string_view written(pdf.constData(), static_cast<std::size_t>(pdf.size()));
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // qpdf reads from this memory without taking it over, so pdf must stay alive until the
        // writing is done.
        document.processMemoryFile("report", written.data(), written.size());
        QPDFWriter writer(document);
        writer.setOutputMemory();
        // Qt's page streams are deflated already; the dictionaries of every page, font and
        // annotation go into deflated object streams (PDF 1.5) instead of plain text.
        writer.setObjectStreamMode(qpdf_o_generate);
        // The file's ID is derived from its content instead of the time, so equal input gives an
        // equal ID.
        writer.setDeterministicID(true);
        writer.write();
        // getBuffer is valid only after write, and hands over a buffer that the caller must
        // delete.
        const std::unique_ptr<Buffer> packed(writer.getBuffer());
        if (packed && packed->getSize() > 0 && packed->getSize() < written.size())
            return std::string(reinterpret_cast<const char*>(packed->getBuffer()),
                               packed->getSize());
    } catch (const std::exception&) {
        // Qt's PDF as it is: it is whole, only larger.
    }
    return std::string(written);
}

bool savePdf(const QByteArray& pdf, const std::string& pdfPath, std::string& message) {
    const std::string packed = packPdf(pdf);
    // Cleared after packing and just before the write, so that the message can't report an error
    // number left by an earlier call.
    errno = 0;
    if (writeFileAtomic(pdfPath, packed)) return true;
    message = "cannot write the PDF " + pdfPath + ": " + systemErrorText(errno);
    return false;
}

} // namespace lumo::reportgen
