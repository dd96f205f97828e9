#include "tools/clReportExport/JobPages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include <algorithm>
#include <array>

namespace lumo::reportgen {
namespace {

struct Column {
    const char* title;
    double share; // of the page width
};

// The table's columns; their shares add up to 1.
constexpr std::array<Column, 10> kColumns{{{"#", 0.03},
                                           {"Station", 0.115},
                                           {"Circuit", 0.115},
                                           {"Manufacturer", 0.115},
                                           {"Serial number", 0.10},
                                           {"Date", 0.10},
                                           {"Taps tested", 0.14},
                                           {"Worst ratio error (%)", 0.135},
                                           {"Verdict", 0.09},
                                           {"Page", 0.06}}};

class FrontPages : public PageComposer {
  public:
    FrontPages(QPdfWriter& w, const ReportTemplate& t, const JobData& job,
               const std::vector<JobRow>& rows, Images& images,
               std::shared_ptr<const std::vector<int>> firstPages)
        : PageComposer(w, t), job_(job), rows_(rows), images_(images),
          firstPages_(std::move(firstPages)) {}

    std::vector<Page> build() {
        cover();
        doc_.newPage();
        table();
        const QString footer = qs(title());
        for (Page& page : doc_.pages)
            page.footer = footer;
        return std::move(doc_.pages);
    }

  private:
    std::string title() const { return job_.title.empty() ? t_.title : job_.title; }

    void cover() {
        if (t_.logoHeightMm > 0) {
            if (const QImage* logo = images_.get(job_.reportlogo, true)) {
                const double h = t_.logoHeightMm;
                const double w =
                    std::min(L_.width(), h * logo->width() / std::max(1, logo->height()));
                double x = 0;
                if (t_.logoAlign == "center") x = (L_.width() - w) / 2;
                if (t_.logoAlign == "right") x = L_.width() - w;
                image(logo, x, 0, w, h);
            }
            doc_.y = t_.logoHeightMm + 1;
        }
        rule(doc_.y, 0.8);
        const int centre = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        doc_.y = std::max(doc_.y + 10, L_.bottom() / 3);
        QFont big = title_;
        big.setPointSizeF(t_.titlePt * 1.6);
        const QString heading = qs(title());
        const double th = wrappedHeight(heading, big, L_.width());
        text(0, doc_.y, L_.width(), th, heading, big, centre, L_.accent());
        doc_.y += th + 8;
        if (!job_.company.empty()) {
            const double ch = wrappedHeight(qs(job_.company), heading_, L_.width());
            text(0, doc_.y, L_.width(), ch, qs(job_.company), heading_, centre);
            doc_.y += ch + 4;
        }
        text(0, doc_.y, L_.width(), line_, qs(job_.reportdatetime), body_, centre);
        doc_.y += line_ + 2;
        const QString count = rows_.size() == 1 ? QStringLiteral("1 record")
                                                : QStringLiteral("%1 records").arg(rows_.size());
        text(0, doc_.y, L_.width(), line_, count, body_, centre, QColor(80, 80, 80));
    }

    void headRow(const QString& suffix) {
        heading(QStringLiteral("Records in this report") + suffix);
        double x = 0, h = 0;
        for (const Column& c : kColumns)
            h = std::max(h, wrappedHeight(c.title, bold_, c.share * L_.width() - 1));
        for (const Column& c : kColumns) {
            const double w = c.share * L_.width();
            text(x, doc_.y, w - 1, h, c.title, bold_,
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
            x += w;
        }
        doc_.y += h + 0.5;
        rule(doc_.y, 0.2);
        doc_.y += 0.8;
    }

    // A list ("X1-X5, X2-X5, X3-X5") broken into lines only between its items, so a tap's
    // name ("X3-X5", "Test 3") stays whole; an item wider than the column alone wraps.
    QString itemLines(const std::string& list, const QFont& f, double widthMm) const {
        const QFontMetricsF fm(f, &w_);
        // A little room to spare, so the drawn line is never wrapped again where it ends.
        const double width = L_.u(widthMm - 0.5);
        const QStringList items = qs(list).split(QStringLiteral(", "));
        QString out, line;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString item =
                items[i] + (i + 1 < items.size() ? QStringLiteral(",") : QString());
            const QString longer = line.isEmpty() ? item : line + QLatin1Char(' ') + item;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
                out += line + QLatin1Char('\n');
                line = item;
            } else {
                line = longer;
            }
        }
        return out + line;
    }

    void table() {
        headRow({});
        constexpr std::size_t kTaps = 6, kVerdict = 8;
        // The record's file name goes on a line of its own under the row, from the Station
        // column to the Page column: rows alike in every other cell are told apart by it.
        const double fileX = kColumns[0].share * L_.width();
        const double fileW = L_.width() * (1 - kColumns[0].share - kColumns.back().share) - 1;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const JobRow& r = rows_[i];
            QString cells[] = {QString::number(i + 1),
                               qs(r.station),
                               qs(r.circuit),
                               qs(r.manufacturer),
                               qs(r.serialnumber),
                               qs(r.testdatetime),
                               {},
                               qs(r.worstRatioError),
                               qs(r.verdict)};
            cells[kTaps] = itemLines(r.taps, body_, kColumns[kTaps].share * L_.width() - 1);
            double h = line_;
            for (std::size_t c = 0; c < std::size(cells); ++c)
                h = std::max(h, wrappedHeight(cells[c], body_, kColumns[c].share * L_.width() - 1));
            const QString file = qs(r.fileName);
            const double fileH = file.isEmpty() ? 0 : wrappedHeight(file, small_, fileW);
            if (doc_.y + h + fileH > L_.bottom()) {
                doc_.newPage();
                headRow(QStringLiteral(" (continued)"));
            }
            double x = 0;
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
            for (std::size_t c = 0; c < std::size(cells); ++c) {
                const double w = kColumns[c].share * L_.width();
                const bool notOk = c == kVerdict && r.verdict == "NOT OK";
                text(x, doc_.y, w - 1, h, cells[c], body_, flags,
                     notOk ? QColor(200, 0, 0) : QColor(Qt::black));
                x += w;
            }
            pageCell(i, x, h);
            if (!file.isEmpty())
                text(fileX, doc_.y + h, fileW, fileH, file, small_,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, QColor(90, 90, 90));
            doc_.y += h + fileH + 0.6;
        }
    }

    // The page a record starts on is known only once every page is made: read when painted.
    void pageCell(std::size_t row, double x, double h) {
        const Layout& L = L_;
        const QFont f = body_;
        const double y = doc_.y, w = kColumns.back().share * L_.width();
        const std::shared_ptr<const std::vector<int>> pages = firstPages_;
        doc_.add([=](QPainter& p) {
            if (!pages || row >= pages->size()) return;
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(QRectF(L.u(x), L.u(y), L.u(w), L.u(h)), Qt::AlignLeft | Qt::AlignTop,
                       QString::number((*pages)[row]));
        });
    }

    const JobData& job_;
    const std::vector<JobRow>& rows_;
    Images& images_;
    std::shared_ptr<const std::vector<int>> firstPages_;
};

} // namespace

std::vector<Page> buildJobFrontPages(QPdfWriter& writer, const ReportTemplate& tmpl,
                                     const JobData& job, const std::vector<JobRow>& rows,
                                     Images& images,
                                     std::shared_ptr<const std::vector<int>> firstPages) {
    return FrontPages(writer, tmpl, job, rows, images, std::move(firstPages)).build();
}

} // namespace lumo::reportgen
