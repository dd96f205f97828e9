#include "tools/clReportExport/JobPages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include <algorithm>
#include <array>
#include <numeric>

namespace lumo::reportgen {
namespace {

enum Col {
    kNumber,
    kStation,
    kCircuit,
    kManufacturer,
    kSerial,
    kDate,
    kWorstError,
    kKnee,
    kVerdict,
    kHistory,
    kSisters,
    kPage,
    kColumns
};

struct Column {
    const char* title;
    int yields; // 0: never wraps; 1, 2: wraps between words when the table is too wide, the
                // columns of 1 first (a station's or circuit's name wraps last)
};

constexpr std::array<Column, kColumns> kTable{{{"#", 0},
                                               {"Station", 2},
                                               {"Circuit", 2},
                                               {"Manufacturer", 1},
                                               {"Serial number", 1},
                                               {"Date", 0},
                                               {"Worst ratio error (%)", 1},
                                               {"IEEE 45 knee, full tap", 1},
                                               {"Verdict", 0},
                                               {"History", 0},
                                               {"Sister units", 0},
                                               {"Page", 0}}};

// Room between two columns, in millimetres.
constexpr double kGap = 1.8;

class FrontPages : public PageComposer {
  public:
    FrontPages(QPdfWriter& w, const ReportTemplate& t, const JobData& job,
               const std::vector<JobRow>& rows, Images& images,
               std::shared_ptr<const std::vector<int>> firstPages)
        : PageComposer(w, t), job_(job), rows_(rows), images_(images),
          firstPages_(std::move(firstPages)) {}

    // Moves the pages out, so it is for one call on an object. The footer is set last, when the
    // table has made all its pages.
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

    double widthOf(const QString& s, const QFont& f) const {
        return QFontMetricsF(f, &w_).horizontalAdvance(s) / L_.u(1);
    }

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
        doc_.y = std::max(doc_.y + 10, L_.bottom() / 5);
        QFont big = title_;
        big.setPointSizeF(t_.titlePt * 1.6);
        const QString heading = qs(title());
        const double th = wrappedHeight(heading, big, L_.width());
        text(0, doc_.y, L_.width(), th, heading, big, centre, L_.accent());
        doc_.y += th + 6;
        if (!job_.company.empty()) {
            const double ch = wrappedHeight(qs(job_.company), heading_, L_.width());
            text(0, doc_.y, L_.width(), ch, qs(job_.company), heading_, centre);
            doc_.y += ch + 2;
        }
        const QString count = rows_.size() == 1 ? QStringLiteral("1 record")
                                                : QStringLiteral("%1 records").arg(rows_.size());
        text(0, doc_.y, L_.width(), line_, count, body_, centre, QColor(80, 80, 80));
        doc_.y += line_ + 12;

        // What the job was: where, when, by whom and with what, as the records say.
        const std::pair<const char*, std::string> facts[] = {
            {"Stations", job_.stations},          {"Test dates", job_.testdates},
            {"Operators", job_.operators},        {"Test set", job_.testset},
            {"Report date", job_.reportdatetime},
        };
        const double labelW = 32, x0 = L_.width() * 0.18, valueW = L_.width() - x0 - labelW;
        for (const auto& [label, value] : facts) {
            const QString v = value.empty() ? QStringLiteral("not recorded") : qs(value);
            const double h = std::max(line_, wrappedHeight(v, body_, valueW));
            text(x0, doc_.y, labelW, line_, QString::fromUtf8(label) + ":", bold_,
                 Qt::AlignLeft | Qt::AlignTop);
            text(x0 + labelW, doc_.y, valueW, h, v, body_,
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 value.empty() ? QColor(120, 120, 120) : QColor(Qt::black));
            doc_.y += h + 1.2;
        }
        signOff();
    }

    // "Tested by", "Reviewed by" and "Date", each with room to write a name and sign, at the
    // foot of the cover.
    void signOff() {
        const double boxH = 34, top = L_.bottom() - boxH - 4;
        const Layout& L = L_;
        const QColor grey(120, 120, 120);
        doc_.add([=](QPainter& p) {
            p.setPen(QPen(grey, L.u(0.3)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(0, L.u(top), L.u(L.width()), L.u(boxH)));
            for (int i = 1; i < 3; ++i) {
                const double x = L.width() * i / 3;
                p.drawLine(QPointF(L.u(x), L.u(top)), QPointF(L.u(x), L.u(top + boxH)));
            }
        });
        const char* labels[] = {"Tested by", "Reviewed by", "Date"};
        const char* hints[] = {"Name and signature", "Name and signature", ""};
        const double w = L_.width() / 3;
        for (int i = 0; i < 3; ++i) {
            const double x = i * w;
            text(x + 3, top + 2, w - 6, line_, labels[i], bold_, Qt::AlignLeft | Qt::AlignTop);
            const double lineY = top + boxH - 8;
            doc_.add([=](QPainter& p) {
                p.setPen(QPen(QColor(160, 160, 160), L.u(0.2)));
                p.drawLine(QPointF(L.u(x + 3), L.u(lineY)), QPointF(L.u(x + w - 3), L.u(lineY)));
            });
            if (*hints[i])
                text(x + 3, lineY + 0.8, w - 6, line_, hints[i], small_,
                     Qt::AlignLeft | Qt::AlignTop, grey);
        }
    }

    // The words of a cell: what lies between spaces, a bracketed tap name ("(Test 3)") as one.
    static QStringList wordsOf(const QString& s) {
        QStringList words;
        QString word;
        int depth = 0;
        for (const QChar ch : s + QLatin1Char(' ')) {
            if (ch == QLatin1Char('(')) ++depth;
            if (ch == QLatin1Char(')')) depth = std::max(0, depth - 1);
            if (ch == QLatin1Char(' ') && depth == 0) {
                if (!word.isEmpty()) words.push_back(word);
                word.clear();
            } else {
                word += ch;
            }
        }
        return words;
    }

    // The cell's text broken into lines between its words, each line as long as fits: left
    // to itself the painter would also break inside "X1-X5" at its dash.
    QString cellLines(const QString& s, double widthMm) const {
        QString out, line;
        for (const QString& word : wordsOf(s)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && widthOf(longer, body_) > widthMm) {
                out += line + QLatin1Char('\n');
                line = word;
            } else {
                line = longer;
            }
        }
        return out + line;
    }

    std::array<QString, kColumns> cellsOf(std::size_t i) const {
        const JobRow& r = rows_[i];
        // The day is enough in the table; the record's pages give its time.
        const std::string day = r.testdatetime.substr(0, r.testdatetime.find(' '));
        return {QString::number(i + 1), qs(r.station), qs(r.circuit), qs(r.manufacturer),
                qs(r.serialnumber), qs(day), qs(r.worstRatioError), qs(r.fullTapKnee),
                qs(r.verdict), qs(r.historyFlag), qs(r.sisterFlag),
                // The page numbers are known at painting time; room for the largest there can be.
                QString::number(std::max<std::size_t>(rows_.size() * 50, 999))};
    }

    // Widths from the texts: the headings wrap between words, cells as their column does.
    void fitWidths() {
        std::vector<ColumnNeed> needs(kColumns);
        auto widestWord = [&](const QString& s, const QFont& f) {
            double w = 0;
            for (const QString& word : wordsOf(s))
                w = std::max(w, widthOf(word, f));
            return w;
        };
        for (int c = 0; c < kColumns; ++c) {
            const QString head = QString::fromUtf8(kTable[c].title);
            needs[c].yields = kTable[c].yields;
            needs[c].least = widestWord(head, bold_);
            needs[c].natural = needs[c].least;
        }
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const auto cells = cellsOf(i);
            for (int c = 0; c < kColumns; ++c) {
                const double whole = widthOf(cells[c], body_);
                needs[c].natural = std::max(needs[c].natural, whole);
                needs[c].least = std::max(needs[c].least,
                                          kTable[c].yields ? widestWord(cells[c], body_) : whole);
            }
        }
        // A little to spare: a text drawn in exactly its measured width may wrap after all.
        for (ColumnNeed& n : needs)
            n.natural += kGap + 0.6, n.least += kGap + 0.6;
        // The sister units' column is there only when a record stands out from its sisters:
        // the other reports keep their room.
        if (!sisterColumn()) needs[kSisters] = {};
        widths_ = fitColumns(needs, L_.width());
        lefts_.assign(kColumns, 0);
        for (int c = 1; c < kColumns; ++c)
            lefts_[c] = lefts_[c - 1] + widths_[c - 1];
    }

    bool sisterColumn() const {
        return std::any_of(rows_.begin(), rows_.end(),
                           [](const JobRow& r) { return !r.sisterFlag.empty(); });
    }

    void headRow(const QString& suffix) {
        heading(QStringLiteral("Records in this report") + suffix);
        double h = 0;
        for (int c = 0; c < kColumns; ++c)
            if (widths_[c] > 0)
                h = std::max(h, wrappedHeight(kTable[c].title, bold_, widths_[c] - kGap));
        for (int c = 0; c < kColumns; ++c)
            if (widths_[c] > 0)
                text(lefts_[c], doc_.y, widths_[c] - kGap, h, kTable[c].title, bold_,
                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap);
        doc_.y += h + 0.5;
        rule(doc_.y, 0.2);
        doc_.y += 0.8;
    }

    void table() {
        fitWidths();
        headRow({});
        // Under the row, from the Station column on: the record's file name, which tells
        // rows alike in every other cell apart, the taps it tested, and the reason for its
        // verdict on a line of its own.
        const double noteX = lefts_[kStation], noteW = L_.width() - noteX;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const JobRow& r = rows_[i];
            std::array<QString, kColumns> cells = cellsOf(i);
            cells[kPage].clear();
            for (int c = 0; c < kColumns; ++c)
                if (kTable[c].yields) cells[c] = cellLines(cells[c], widths_[c] - kGap - 0.3);
            double h = line_;
            for (int c = 0; c < kColumns; ++c)
                if (widths_[c] > 0)
                    h = std::max(h, wrappedHeight(cells[c], body_, widths_[c] - kGap));
            const bool notOk = r.verdict == "NOT OK";
            QString note = qs(r.fileName);
            if (!r.taps.empty())
                note += (note.isEmpty() ? QString() : QStringLiteral("     ")) +
                        QStringLiteral("Taps: ") + qs(r.taps);
            QString reason =
                r.verdictReason.empty() ? QString() : qs(r.verdict + ": " + r.verdictReason);
            // Which figures stand out from the CT's sister units, under the verdict's reason.
            if (!r.sisterReason.empty())
                reason += (reason.isEmpty() ? QString() : QStringLiteral("\n")) +
                          QStringLiteral("Sister units: ") + qs(r.sisterReason);
            const double noteH = note.isEmpty() ? 0 : wrappedHeight(note, small_, noteW);
            const double reasonH = reason.isEmpty() ? 0 : wrappedHeight(reason, small_, noteW);
            if (doc_.y + h + noteH + reasonH > L_.bottom()) {
                doc_.newPage();
                headRow(QStringLiteral(" (continued)"));
            }
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
            for (int c = 0; c < kColumns; ++c) {
                if (widths_[c] <= 0) continue;
                QColor colour(Qt::black);
                if (c == kVerdict && notOk) colour = QColor(200, 0, 0);
                if (c == kHistory && r.historyFlag == "investigate") colour = QColor(200, 0, 0);
                if (c == kHistory && r.historyFlag == "watch") colour = QColor(180, 110, 0);
                if (c == kSisters && r.sisterFlag == "outlier") colour = QColor(200, 0, 0);
                text(lefts_[c], doc_.y, widths_[c] - kGap, h, cells[c], body_, flags, colour);
            }
            pageCell(i, lefts_[kPage], h);
            double y = doc_.y + h;
            if (!note.isEmpty())
                text(noteX, y, noteW, noteH, note, small_, flags, QColor(90, 90, 90));
            y += noteH;
            if (!reason.isEmpty())
                text(noteX, y, noteW, reasonH, reason, small_, flags,
                     notOk || !r.sisterReason.empty() ? QColor(170, 0, 0) : QColor(90, 90, 90));
            doc_.y = y + reasonH + 0.8;
            rule(doc_.y - 0.4, 0.05);
        }
        // The ratio errors are signed, as on every page of LUMO's own: what the sign means.
        const QString sign = QStringLiteral("Worst ratio error: + measured ratio above "
                                            "nameplate, - measured ratio below nameplate.");
        const double signH = wrappedHeight(sign, small_, L_.width());
        if (doc_.y + signH > L_.bottom()) doc_.newPage();
        text(0, doc_.y + 0.5, L_.width(), signH, sign, small_,
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QColor(90, 90, 90));
        doc_.y += signH + 1;
    }

    // The page a record starts on is known only once every page is made: read when painted.
    void pageCell(std::size_t row, double x, double h) {
        const Layout& L = L_;
        const QFont f = body_;
        const double y = doc_.y, w = widths_[kPage];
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
    std::vector<double> widths_, lefts_;
};

} // namespace

std::vector<double> fitColumns(const std::vector<ColumnNeed>& needs, double total) {
    std::vector<double> w(needs.size());
    double natural = 0, wrapNatural = 0;
    for (std::size_t c = 0; c < needs.size(); ++c) {
        w[c] = needs[c].natural;
        natural += needs[c].natural;
        if (needs[c].yields) wrapNatural += needs[c].natural;
    }
    if (natural <= total) {
        // The room left goes to the columns that wrap, as they are wide; without any, to all.
        const double spare = total - natural;
        for (std::size_t c = 0; c < needs.size(); ++c) {
            const double share = wrapNatural > 0
                                     ? (needs[c].yields ? needs[c].natural / wrapNatural : 0)
                                     : needs[c].natural / std::max(natural, 1e-9);
            w[c] += spare * share;
        }
        return w;
    }
    // Too wide: the columns of the first rank give up room, the widest first, down to a common
    // width (found by halving) but none below its widest word; then those of the next rank.
    for (int rank = 1; rank <= 2; ++rank) {
        auto width = [&](std::size_t c, double cap) {
            if (needs[c].yields != rank) return w[c];
            return std::max(needs[c].least, std::min(needs[c].natural, cap));
        };
        auto sum = [&](double cap) {
            double s = 0;
            for (std::size_t c = 0; c < needs.size(); ++c)
                s += width(c, cap);
            return s;
        };
        double lo = 0, hi = 0;
        for (const ColumnNeed& n : needs)
            hi = std::max(hi, n.natural);
        if (sum(hi) <= total) break;
        for (int i = 0; i < 50; ++i) {
            const double mid = (lo + hi) / 2;
            (sum(mid) <= total ? lo : hi) = mid;
        }
        for (std::size_t c = 0; c < needs.size(); ++c)
            w[c] = width(c, lo);
        if (sum(lo) <= total + 1e-6) break;
    }
    return w;
}

std::vector<Page> buildJobFrontPages(QPdfWriter& writer, const ReportTemplate& tmpl,
                                     const JobData& job, const std::vector<JobRow>& rows,
                                     Images& images,
                                     std::shared_ptr<const std::vector<int>> firstPages) {
    return FrontPages(writer, tmpl, job, rows, images, std::move(firstPages)).build();
}

} // namespace lumo::reportgen
