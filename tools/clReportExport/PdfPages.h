#pragma once
// What every PDF the generator writes shares: the layout in millimetres, pages collected as
// drawing operations (so every footer knows the page count), the drawing helpers a page
// composer uses, and the painting and atomic writing of the finished pages.

#include "tools/clReportExport/ReportTemplate.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPainter;
class QPaintDevice;
class QPdfWriter;
class QByteArray;

namespace lumo::reportgen {

// The report data is UTF-8 already: the XML writer turned the record's code-page texts into
// UTF-8 (core/TextEncoding.h). This only hands such a text to Qt.
inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Layout in millimetres; the painter's device works in its own units, converted once.
class Layout {
  public:
    Layout(QPdfWriter& writer, const ReportTemplate& t);

    double u(double mm) const { return mm * unit_; }
    double width() const { return widthMm_; }
    double bottom() const { return heightMm_ - 9; } // room for the footer
    QColor accent() const { return accent_; }

    QFont font(double pt, bool bold = false, bool mono = false) const;
    // Line height of a font in millimetres.
    double lineMm(const QFont& f, QPaintDevice* device) const;

  private:
    const ReportTemplate& t_;
    double unit_ = 1, widthMm_ = 0, heightMm_ = 0;
    QColor accent_;
};

using DrawOp = std::function<void(QPainter&)>;

// One page: its drawing and the text at the left of its footer.
struct Page {
    std::vector<DrawOp> ops;
    QString footer;
};

// Pages being composed, with the cursor on the last one.
struct Document {
    std::vector<Page> pages{1};
    double y = 0; // cursor on the current page, mm from the top of the printable area
    void newPage() {
        pages.emplace_back();
        y = 0;
    }
    void add(DrawOp op) { pages.back().ops.push_back(std::move(op)); }
};

// The drawing helpers of a page composer, working on its document in millimetres.
class PageComposer {
  public:
    PageComposer(QPdfWriter& w, const ReportTemplate& t);

    const Layout& layout() const { return L_; }

  protected:
    // A new page unless mm fits under the cursor.
    void ensure(double mm);
    void text(double x, double y, double w, double h, const QString& s, const QFont& f,
              int flags = Qt::AlignLeft | Qt::AlignVCenter, QColor colour = Qt::black);
    void rule(double y, double thickness = 0.4);
    // The picture inside the box, its aspect kept, centred across.
    void image(const QImage* img, double x, double y, double w, double h, bool border = false);
    // An accent-coloured heading with a rule under it, kept with a few lines of what follows.
    void heading(const QString& s);
    // The height of a text wrapped into a width, in millimetres.
    double wrappedHeight(const QString& s, const QFont& f, double widthMm) const;

    QPdfWriter& w_;
    const ReportTemplate& t_;
    Layout L_;
    Document doc_;
    QFont body_, bold_, small_, mono_, heading_, title_;
    double line_ = 4;
};

// Sets the page size, orientation, margins and the document's title.
void setUpWriter(QPdfWriter& writer, const ReportTemplate& tmpl, const QString& title);

// Paints the pages, each with its footer: its own text on the left and the template's
// footer with "{page}" and "{pages}" filled in on the right. False when the painter cannot
// start or finish.
bool paintPages(QPdfWriter& writer, const ReportTemplate& tmpl, const std::vector<Page>& pages);

// The PDF as Qt wrote it, with its objects packed into object streams (PDF 1.5), which takes a
// tenth off a report; Qt's bytes unchanged where that cannot be done.
std::string packPdf(const QByteArray& pdf);

// Writes the finished PDF, packed, atomically: a failed write leaves the file that was there
// and sets the message, naming the file and the reason.
bool savePdf(const QByteArray& pdf, const std::string& pdfPath, std::string& message);

} // namespace lumo::reportgen
