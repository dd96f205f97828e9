#include "tools/clReportExport/PdfReport.h"

#include "tools/clReportExport/VectorGraph.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

namespace lumo::reportgen {
namespace {

// The summary graph's curves: the positions the summary colours.
constexpr std::size_t kSummaryCurves = 10;

// The side of a graph's square in a job report, in millimetres: two tests to a page.
constexpr double kJobGraphMm = 70;

// A device pads its texts with spaces: a note of spaces is none.
bool hasText(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") != std::string::npos;
}

// A knee the curve does not reach is 0 V and 0 A in the data: "none" on the page.
// suffix: "30", "45" or "10".
bool kneeFound(const TestData& test, const std::string& suffix) {
    return numberOf(test.get("fKneeVtg" + suffix)) != 0 ||
           numberOf(test.get("fKneeCur" + suffix)) != 0;
}
std::string kneeVolts(const TestData& test, const std::string& suffix) {
    return kneeFound(test, suffix) ? test.get("fKneeVtg" + suffix) : "none";
}
std::string kneeVoltsAndAmps(const TestData& test, const std::string& suffix) {
    return kneeFound(test, suffix)
               ? test.get("fKneeVtg" + suffix) + " / " + test.get("fKneeCur" + suffix)
               : "none";
}

class Builder : public PageComposer {
  public:
    Builder(QPdfWriter& w, const ReportData& d, const ReportTemplate& t, Images& images,
            ReportForm form)
        : PageComposer(w, t), d_(d), images_(images), job_(form == ReportForm::Job) {}

    std::vector<Page> build() {
        if (job_) {
            recordTitle();
            headerBlock();
            summary();
            editNotes();
            for (const TestData& test : d_.tests)
                compactTest(test);
            errorTables();
        } else {
            logoBand();
            headerBlock();
            summary();
            editNotes();
            burdenAndInsulation();
            for (const TestData& test : d_.tests)
                testSection(test);
        }
        notePad();
        if (d_.assessment) assessmentPage(*d_.assessment);
        // A job's compact form leaves the Accuracy page to the record's own PDF.
        if (d_.accuracy && !job_) accuracyPage(*d_.accuracy);
        const QString footer = qs(d_.get("filename") + "   " + d_.get("testdatetime"));
        for (Page& page : doc_.pages)
            page.footer = footer;
        return std::move(doc_.pages);
    }

  private:
    // A graph is drawn where the data names its page image; the image itself is not used,
    // and a job report, which has none, draws every graph from the data alone.
    bool hasGraph(const std::string& imagePath) { return job_ || images_.check(imagePath); }

    // An excitation graph drawn into the box as vector graphics, with a grey border round
    // its square.
    void graph(double x, double y, double w, double h,
               std::function<void(QPainter&, const QRectF&)> draw) {
        // draw is called only when the page is painted, after the builder is gone, so what it
        // captures has to live until then.
        const Layout& L = L_;
        doc_.add([=](QPainter& p) {
            const QRectF box(L.u(x), L.u(y), L.u(w), L.u(h));
            draw(p, box);
            // The border goes over the finished graph as a square at the top of the box, centred
            // across it: in a box of 190 by 80 mm its side is 80 mm and it starts (190 - 80) / 2 =
            // 55 mm from the left.
            const double side = std::min(box.width(), box.height());
            p.setPen(QPen(QColor(160, 160, 160), L.u(0.2)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(box.left() + (box.width() - side) / 2, box.top(), side, side));
        });
    }
    // A filled colour swatch with a grey border.
    void swatch(QColor colour, double x, double y, double w, double h) {
        if (!colour.isValid()) return;
        const Layout& L = L_;
        doc_.add([=](QPainter& p) {
            p.setPen(QPen(QColor(160, 160, 160), L.u(0.2)));
            p.setBrush(colour);
            p.drawRect(QRectF(L.u(x), L.u(y), L.u(w), L.u(h)));
        });
    }
    int kneeType() const { return static_cast<int>(numberOf(d_.get("kneetype"))); }

    void logoBand() {
        // A height of 0 leaves out the whole band, with the report date and file name in it, and
        // the rule then lies at the top of the page.
        const double h = t_.logoHeightMm;
        if (h > 0) {
            // Without its logo the band stays empty, as on screen; the PDF is made.
            const QImage* logo = images_.get(d_.get("reportlogo"), true);
            if (logo) {
                const double w =
                    std::min(L_.width(), h * logo->width() / std::max(1, logo->height()));
                double x = 0;
                if (t_.logoAlign == "center") x = (L_.width() - w) / 2;
                if (t_.logoAlign == "right") x = L_.width() - w;
                image(logo, x, 0, w, h);
            }
            // The two lines go to the side away from the logo: left when it is on the right,
            // otherwise right. One is set at the foot of the upper half and one at the head of the
            // lower, so they meet in the middle of the band.
            const int align = t_.logoAlign == "right" ? Qt::AlignLeft : Qt::AlignRight;
            text(0, 0, L_.width(), h / 2,
                 QStringLiteral("Report date: ") + qs(d_.get("reportdatetime")), small_,
                 align | Qt::AlignBottom, QColor(80, 80, 80));
            text(0, h / 2, L_.width(), h / 2, qs(d_.get("filename")), small_, align | Qt::AlignTop,
                 QColor(80, 80, 80));
            doc_.y = h + 1;
        }
        rule(doc_.y, 0.8);
        doc_.y += 2;
        const double th = L_.lineMm(title_, &w_);
        text(0, doc_.y, L_.width(), th, qs(t_.title), title_);
        doc_.y += th + 2;
    }

    // The record's name where the single report has its logo band: the job's cover has the
    // logo. Station and circuit, with the file name and date at the right.
    void recordTitle() {
        QString name = qs(d_.get("station"));
        if (!d_.get("circuit").empty())
            name +=
                (name.isEmpty() ? QString() : QStringLiteral("  \u2013  ")) + qs(d_.get("circuit"));
        if (name.isEmpty()) name = qs(d_.get("filename"));
        const double th = L_.lineMm(title_, &w_);
        text(0, 0, L_.width() * 0.65, th, name, title_, Qt::AlignLeft | Qt::AlignVCenter,
             L_.accent());
        text(L_.width() * 0.65, 0, L_.width() * 0.35, th,
             qs(d_.get("filename") + "   " + d_.get("testdatetime")), small_,
             Qt::AlignRight | Qt::AlignVCenter, QColor(80, 80, 80));
        doc_.y = th + 0.5;
        rule(doc_.y, 0.8);
        doc_.y += 2;
    }

    // A heading in the body's bold with a fine rule under it: the parts of a job's record.
    void subHeading(const QString& s, double x = 0, double w = -1) {
        if (w < 0) w = L_.width() - x;
        text(x, doc_.y, w, line_, s, bold_, Qt::AlignLeft | Qt::AlignVCenter, L_.accent());
        const Layout& L = L_;
        const QColor c = L.accent();
        const double y = doc_.y + line_ + 0.3;
        doc_.add([=](QPainter& p) {
            p.setPen(QPen(c, L.u(0.2)));
            p.drawLine(QPointF(L.u(x), L.u(y)), QPointF(L.u(x + w), L.u(y)));
        });
    }
    static constexpr double kSubHeadingMm = 1.5; // below a sub-heading's line

    // A test in a job: its name over its graph, with its figures and data points beside it,
    // kept on one page.
    void compactTest(const TestData& test) {
        QString title = testName(test);
        if (hasText(test.get("szTestNote")))
            title += QStringLiteral("  \u2013  ") + qs(test.get("szTestNote"));
        const auto [left, right] = testFigures(test, true);
        const double x = kJobGraphMm + 5, width = L_.width() - x;
        const double figuresH = std::max(left.size(), right.size()) * line_;
        const double rowH = L_.lineMm(small_, &w_);
        const std::size_t points = test.dataPoints.size();
        const std::size_t perColumn = (points + 1) / 2;
        const double pointsH = points ? (2 + perColumn) * rowH : 0;
        const double bodyH = std::max(kJobGraphMm, figuresH + 2 + pointsH);
        ensure(line_ + kSubHeadingMm + bodyH + 3);

        subHeading(title);
        doc_.y += line_ + kSubHeadingMm;
        const double top = doc_.y;
        const TestData* t = &test;
        const int knee = kneeType();
        graph(0, top, kJobGraphMm, kJobGraphMm,
              [=](QPainter& p, const QRectF& box) { drawTestGraph(p, box, *t, knee); });
        const double half = width * 0.47, labelL = 25, labelR = 27;
        for (std::size_t i = 0; i < left.size(); ++i) {
            const double y = top + i * line_;
            text(x, y, labelL, line_, QString::fromUtf8(left[i].first) + ":", bold_);
            text(x + labelL, y, half - labelL, line_, qs(left[i].second), body_);
        }
        for (std::size_t i = 0; i < right.size(); ++i) {
            const double y = top + i * line_;
            text(x + half, y, labelR, line_, QString::fromUtf8(right[i].first) + ":", bold_);
            text(x + half + labelR, y, width - half - labelR, line_, qs(right[i].second), body_);
        }
        if (points) {
            double y = top + figuresH + 2;
            // The number's column is narrow; the three figures share the rest.
            const double numW = 7, colW = ((width - 4) / 2 - numW) / 3;
            const double second = x + numW + 3 * colW + 4;
            auto cellX = [&](double at, int c) { return c == 0 ? at : at + numW + (c - 1) * colW; };
            auto cellW = [&](int c) { return c == 0 ? numW : colW; };
            text(x, y, width, rowH, QStringLiteral("Data points"), bold_);
            y += rowH;
            const char* heads[] = {"#", "Current (A)", "Voltage (V)", "Z (ohms)"};
            for (int c = 0; c < 4; ++c)
                for (const double at : {x, second})
                    if (at == x || points > 1)
                        text(cellX(at, c), y, cellW(c), rowH, heads[c], small_,
                             Qt::AlignRight | Qt::AlignVCenter, QColor(80, 80, 80));
            y += rowH;
            for (std::size_t i = 0; i < points; ++i) {
                const PointRow& r = test.dataPoints[i];
                const double at = i < perColumn ? x : second;
                const double ry = y + (i % perColumn) * rowH;
                const std::string cells[] = {r.number, r.amps, r.volts, r.resistance};
                for (int c = 0; c < 4; ++c)
                    text(cellX(at, c), ry, cellW(c), rowH, qs(cells[c]), small_,
                         Qt::AlignRight | Qt::AlignVCenter);
            }
        }
        doc_.y = top + bodyH + 3;
    }

    // Every test's error tables in a job, after the tests: two side by side where they fit
    // half the width, each kept whole, with the note on estimated values once at the end.
    void errorTables() {
        struct Table {
            QString title;
            QStringList lines;
            double width = 0;
        };
        std::vector<Table> tables;
        const QFontMetricsF fm(mono_, &w_);
        for (const TestData& test : d_.tests) {
            const std::string text = test.get("burdentable");
            if (text.find_first_not_of(" \r\n") == std::string::npos) continue;
            Table t{testName(test), {}, 0};
            for (QString line : qs(text).split(QLatin1Char('\n'))) {
                if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
                // One blank line between the ratio and the phase table is enough.
                if (line.trimmed().isEmpty() && !t.lines.isEmpty() &&
                    t.lines.back().trimmed().isEmpty())
                    continue;
                t.width = std::max(t.width, fm.horizontalAdvance(line) / L_.u(1));
                t.lines.push_back(line);
            }
            while (!t.lines.isEmpty() && t.lines.back().trimmed().isEmpty())
                t.lines.pop_back();
            tables.push_back(std::move(t));
        }
        if (tables.empty()) return;
        const double rowH = L_.lineMm(mono_, &w_), half = (L_.width() - 6) / 2;
        auto height = [&](const Table& t) {
            return line_ + kSubHeadingMm + t.lines.size() * rowH + 2;
        };
        ensure(L_.lineMm(heading_, &w_) + 5 + height(tables.front()));
        heading(QStringLiteral("Current ratio and phase error tables"));
        for (std::size_t i = 0; i < tables.size();) {
            const bool pair =
                i + 1 < tables.size() && tables[i].width <= half && tables[i + 1].width <= half;
            const std::size_t n = pair ? 2 : 1;
            double h = 0;
            for (std::size_t k = 0; k < n; ++k)
                h = std::max(h, height(tables[i + k]));
            ensure(h);
            const double top = doc_.y;
            for (std::size_t k = 0; k < n; ++k) {
                const Table& t = tables[i + k];
                const double x = k * (half + 6), w = pair ? half : L_.width();
                doc_.y = top;
                subHeading(t.title, x, w);
                double y = top + line_ + kSubHeadingMm;
                for (const QString& line : t.lines) {
                    text(x, y, w, rowH, line, mono_);
                    y += rowH;
                }
            }
            doc_.y = top + h;
            i += n;
        }
        ensure(line_);
        text(0, doc_.y, L_.width(), line_, QStringLiteral("Note: \"*\" Estimated value"), small_);
        doc_.y += line_ + 2;
    }

    // Two columns of label and value. The loop counts to 5 on its own, so a new row needs an entry
    // in both arrays and a higher count.
    void headerBlock() {
        const std::pair<const char*, std::string> left[] = {
            {"Company", d_.get("company")},        {"Station", d_.get("station")},
            {"Circuit", d_.get("circuit")},        {"Operator", d_.get("operatorname")},
            {"Test date", d_.get("testdatetime")},
        };
        const std::pair<const char*, std::string> right[] = {
            {"Manufacturer", d_.get("manufacturer")},  {"Model", d_.get("model")},
            {"Serial number", d_.get("serialnumber")}, {"Knee method", d_.get("kneetypestr")},
            {"Frequency", d_.get("frequencystr")},
        };
        // On a page 196 mm wide, col is 98: the left values start at 24 and are 72 wide, the right
        // labels start at 98 with 28 mm, and the right values start at 126 and are 70 wide.
        const double col = L_.width() / 2, label = 24;
        for (int i = 0; i < 5; ++i) {
            text(0, doc_.y, label, line_, QString(left[i].first) + ":", bold_);
            text(label, doc_.y, col - label - 2, line_, qs(left[i].second), body_);
            text(col, doc_.y, label + 4, line_, QString(right[i].first) + ":", bold_);
            text(col + label + 4, doc_.y, col - label - 4, line_, qs(right[i].second), body_);
            doc_.y += line_;
        }
        if (!d_.get("comment").empty()) {
            text(0, doc_.y, label, line_, QStringLiteral("Comment:"), bold_);
            text(label, doc_.y, L_.width() - label, line_, qs(d_.get("comment")), body_);
            doc_.y += line_;
        }
        doc_.y += 1;
    }

    void summary() {
        heading(QStringLiteral("Summary"));
        struct Col {
            const char* title;
            double width;
        };
        const Col cols[] = {{"#", 7},           {"", 9},
                            {"Tap", 16},        {"Nameplate", 22},
                            {"Ratio", 20},      {"Error %", 18},
                            {"Phase", 26},      {"IEEE 30 Vk", 21},
                            {"IEEE 45 Vk", 21}, {"IEC 10/50 Vk", 0}};
        const double rowH = line_ * 1.25;
        double x = 0;
        std::vector<double> xs;
        for (const Col& c : cols) {
            xs.push_back(x);
            const double w = c.width > 0 ? c.width : L_.width() - x;
            text(x, doc_.y, w, rowH, c.title, bold_, Qt::AlignLeft | Qt::AlignVCenter);
            x += c.width;
        }
        doc_.y += rowH;
        rule(doc_.y, 0.2);
        for (const TestData& test : d_.tests) {
            ensure(rowH);
            const std::string values[] = {testNumber(test),       "",
                                          test.get("tapstr"),     test.get("nameplateratio"),
                                          measuredRatio(test),    test.get("percenterror"),
                                          test.get("phaseangle"), kneeVolts(test, "30"),
                                          kneeVolts(test, "45"),  kneeVolts(test, "10")};
            for (std::size_t i = 0; i < std::size(values); ++i) {
                const double w = cols[i].width > 0 ? cols[i].width : L_.width() - xs[i];
                if (i == 1)
                    swatch(images_.swatch(test.get("testimagecolorfile")), xs[i],
                           doc_.y + rowH * 0.2, 6, rowH * 0.6);
                else
                    text(xs[i], doc_.y, w, rowH, qs(values[i]), body_);
            }
            doc_.y += rowH;
        }
        doc_.y += 2;
        if (hasGraph(d_.get("imagefile"))) {
            // In a job the graph is smaller, with the burden and insulation results beside it.
            double h = job_ ? kJobGraphMm : std::min(t_.imageHeightMm, L_.width());
            const double w = job_ ? kJobGraphMm : L_.width();
            ensure(h);
            // The summary graph holds the positions the summary colours: the first ten.
            std::vector<QColor> colours;
            for (std::size_t i = 0; i < d_.tests.size() && i < kSummaryCurves; ++i)
                colours.push_back(images_.swatch(d_.tests[i].get("testimagecolorfile")));
            const std::vector<TestData>* tests = &d_.tests;
            const int knee = kneeType();
            graph(0, doc_.y, w, h, [=](QPainter& p, const QRectF& box) {
                drawSummaryGraph(p, box, *tests, knee, colours);
            });
            if (job_) {
                const double x = w + 6, labelW = 46;
                double y = doc_.y;
                const auto rows = burdenRows();
                if (!rows.empty()) {
                    text(x, y, L_.width() - x, line_, QStringLiteral("Burden and insulation"),
                         bold_, Qt::AlignLeft | Qt::AlignVCenter, L_.accent());
                    y += line_ + 1;
                }
                for (const auto& [label, value] : rows) {
                    text(x, y, labelW, line_, label + ":", bold_);
                    text(x + labelW, y, L_.width() - x - labelW, line_, qs(value), body_);
                    y += line_;
                }
                h = std::max(h, y - doc_.y);
            }
            doc_.y += h + 2;
        }
    }

    std::vector<std::pair<QString, std::string>> burdenRows() const {
        std::vector<std::pair<QString, std::string>> rows;
        if (d_.info.count("X400fBurdenReqCur")) {
            rows.push_back(
                {QStringLiteral("Burden test current (A)"), d_.get("X400fBurdenReqCur")});
            rows.push_back({QStringLiteral("Measured current (A)"), d_.get("X400fBurdenMeasCur")});
            rows.push_back({QStringLiteral("Measured voltage (V)"), d_.get("X400fBurdenTestVtg")});
            rows.push_back({QStringLiteral("Phase (deg)"), d_.get("X400fBurdenPhase")});
            rows.push_back({QStringLiteral("Impedance (ohms)"), d_.get("X400fBurdenZ")});
            rows.push_back({QStringLiteral("Burden (VA)"), d_.get("X400fBurdenMeasVA")});
            rows.push_back({QStringLiteral("Power factor"), d_.get("X400fBurdenCosPhi")});
        }
        if (d_.info.count("X400fMeggerReqV")) {
            rows.push_back(
                {QStringLiteral("Insulation test voltage (V)"), d_.get("X400fMeggerReqV")});
            rows.push_back({QStringLiteral("Measured voltage (V)"), d_.get("X400fMeggerMeasV")});
            rows.push_back({QStringLiteral("Leakage current (uA)"), d_.get("X400fMeggerL")});
            rows.push_back({QStringLiteral("Resistance"), d_.get("X400fMeggerOhms")});
        }
        return rows;
    }

    void burdenAndInsulation() {
        const auto rows = burdenRows();
        if (rows.empty()) return;
        heading(QStringLiteral("Burden and insulation"));
        for (const auto& [label, value] : rows) {
            ensure(line_);
            text(0, doc_.y, 60, line_, label + ":", bold_);
            text(60, doc_.y, L_.width() - 60, line_, qs(value), body_);
            doc_.y += line_;
        }
    }

    // A test run without a ratio step still carries the ratio the device measured.
    static std::string measuredRatio(const TestData& test) {
        std::string ratio = test.get("fTestRatio");
        if (ratio == "N/A" && test.get("measuredratio") != "0.000")
            ratio = test.get("measuredratio");
        return ratio;
    }

    // A test's figures as label and value: its ratio, phase and excitation (left), its knees
    // and winding resistance (right). compact: the job's shorter labels, in its own order.
    using Figures = std::vector<std::pair<const char*, std::string>>;
    static std::pair<Figures, Figures> testFigures(const TestData& test, bool compact) {
        Figures left = {{"Nameplate ratio", test.get("nameplateratio")},
                        {"Measured ratio", measuredRatio(test)},
                        {"Ratio error (%)", test.get("percenterror")}};
        const Figures more = compact
                                 ? Figures{{"Phase (deg)", test.get("phaseangle")},
                                           {"Excitation (V)", test.get("fTestRatioVtg")},
                                           {"Excitation (A)", test.get("fTestRatioCur")}}
                                 : Figures{{"Excitation voltage (V)", test.get("fTestRatioVtg")},
                                           {"Excitation current (A)", test.get("fTestRatioCur")},
                                           {"Phase angle (deg)", test.get("phaseangle")}};
        left.insert(left.end(), more.begin(), more.end());
        Figures right = {
            {compact ? "IEEE 30\u00b0 (V / A)" : "IEEE 30\u00b0 knee (V / A)",
             kneeVoltsAndAmps(test, "30")},
            {compact ? "IEEE 45\u00b0 (V / A)" : "IEEE 45\u00b0 knee (V / A)",
             kneeVoltsAndAmps(test, "45")},
            {compact ? "IEC 10/50 (V / A)" : "IEC 10/50 knee (V / A)",
             kneeVoltsAndAmps(test, "10")},
        };
        if (!test.get("windingres").empty())
            right.push_back({"Winding resistance", test.get("windingres")});
        return {left, right};
    }

    // The record's own number of a test: its index in the record (testorder) and 1, as the
    // window, the text export and the assessment call it, whatever its place in the report.
    static std::string testNumber(const TestData& test) {
        const std::string order = test.get("testorder");
        int index = 0;
        const auto [end, ec] = std::from_chars(order.data(), order.data() + order.size(), index);
        if (ec != std::errc{} || end != order.data() + order.size() || index < 0)
            return test.get("testnum"); // report data without it: its place
        return std::to_string(index + 1);
    }

    // "Test n  -  Tap X1-X2": what names a test on every page that shows one of its parts.
    static QString testName(const TestData& test) {
        QString name = QStringLiteral("Test %1").arg(qs(testNumber(test)));
        if (!test.get("tapstr").empty())
            name += QStringLiteral("  \u2013  Tap ") + qs(test.get("tapstr"));
        return name;
    }

    void testSection(const TestData& test) {
        doc_.newPage();
        QString title = testName(test);
        if (hasText(test.get("szTestNote")))
            title += QStringLiteral("  \u2013  ") + qs(test.get("szTestNote"));
        heading(title);

        const auto [left, right] = testFigures(test, false);
        const double col = L_.width() / 2, label = 40;
        const std::size_t rows = std::max(std::size(left), right.size());
        for (std::size_t i = 0; i < rows; ++i) {
            if (i < std::size(left)) {
                text(0, doc_.y, label, line_, QString::fromUtf8(left[i].first) + ":", bold_);
                text(label, doc_.y, col - label, line_, qs(left[i].second), body_);
            }
            if (i < right.size()) {
                text(col, doc_.y, label, line_, QString::fromUtf8(right[i].first) + ":", bold_);
                text(col + label, doc_.y, col - label, line_, qs(right[i].second), body_);
            }
            doc_.y += line_;
        }
        doc_.y += 2;

        if (hasGraph(test.get("testimagefile"))) {
            const double h = std::min(t_.imageHeightMm, L_.bottom() - doc_.y);
            const TestData* t = &test;
            const int knee = kneeType();
            graph(0, doc_.y, L_.width(), h,
                  [=](QPainter& p, const QRectF& box) { drawTestGraph(p, box, *t, knee); });
            doc_.y += h + 2;
        }
        if (t_.pointTables) pointTables(test);
        burdenTable(test);
    }

    // Data points and graph points side by side, continued on the next page when long.
    void pointTables(const TestData& test) {
        // With only one of the lists filled, the other side of the page stays free; the graph
        // points keep their place on the right.
        if (test.dataPoints.empty() && test.graphPoints.empty()) return;
        heading(QStringLiteral("Excitation data"));
        const double rowH = L_.lineMm(small_, &w_);
        const double colW = 16;
        const char* heads[] = {"#", "Current (A)", "Voltage (V)", "Z (ohms)"};
        // A table is four columns of 16 mm, so the right one starts at 64 + 12 = 76 mm and ends at
        // 140.
        const double gx = 4 * colW + 12;
        // On a continuation page only the tables that still have rows get their heads.
        auto headRow = [&](bool data, bool graph, bool continued) {
            const QString more = continued ? QStringLiteral(" (continued)") : QString();
            if (data) text(0, doc_.y, 4 * colW, rowH, QStringLiteral("Data points") + more, bold_);
            if (graph)
                text(gx, doc_.y, 4 * colW, rowH, QStringLiteral("Graph points") + more, bold_);
            doc_.y += rowH;
            for (int i = 0; i < 4; ++i) {
                if (data)
                    text(i * colW, doc_.y, colW, rowH, heads[i], small_,
                         Qt::AlignRight | Qt::AlignVCenter, QColor(80, 80, 80));
                if (graph)
                    text(gx + i * colW, doc_.y, colW, rowH, heads[i], small_,
                         Qt::AlignRight | Qt::AlignVCenter, QColor(80, 80, 80));
            }
            doc_.y += rowH;
        };
        // Room for the two head lines and two rows, so that the heads do not stand alone at the
        // foot of a page.
        ensure(4 * rowH);
        headRow(!test.dataPoints.empty(), !test.graphPoints.empty(), false);
        const std::size_t n = std::max(test.dataPoints.size(), test.graphPoints.size());
        for (std::size_t i = 0; i < n; ++i) {
            // One check serves both tables, as they share each row. A table with no row i left has
            // ended: with 20 data points and 90 graph points, a break at i = 45 brings back only
            // the heads of the graph points.
            if (doc_.y + rowH > L_.bottom()) {
                doc_.newPage();
                headRow(i < test.dataPoints.size(), i < test.graphPoints.size(), true);
            }
            auto row = [&](const PointRow& r, double x) {
                const std::string cells[] = {r.number, r.amps, r.volts, r.resistance};
                for (int c = 0; c < 4; ++c)
                    text(x + c * colW, doc_.y, colW, rowH, qs(cells[c]), small_,
                         Qt::AlignRight | Qt::AlignVCenter);
            };
            if (i < test.dataPoints.size()) row(test.dataPoints[i], 0);
            if (i < test.graphPoints.size()) row(test.graphPoints[i], gx);
            doc_.y += rowH;
        }
        doc_.y += 2;
    }

    void burdenTable(const TestData& test) {
        const std::string table = test.get("burdentable");
        // A text of blanks and line ends counts as no table, so neither heading nor note is
        // printed.
        if (table.find_first_not_of(" \r\n") == std::string::npos) return;
        // Named by its test and tap, also where the tables go on over a page break, so a
        // printed page can be matched to its test.
        const QString title =
            testName(test) + QStringLiteral("  \u2013  Current ratio and phase error tables");
        heading(title);
        const double rowH = L_.lineMm(mono_, &w_);
        // Does the work of ensure(), but begins the new page with the heading again, so it has to
        // be called before each line and before the note.
        auto room = [&] {
            if (doc_.y + rowH <= L_.bottom()) return;
            doc_.newPage();
            heading(title + QStringLiteral(" (continued)"));
        };
        std::size_t pos = 0;
        while (pos < table.size()) {
            // Takes one line a turn, up to the line feed or the end of the text, and drops a
            // carriage return before it. Empty lines inside the text keep their height, but a line
            // feed at its very end adds none, because pos then equals the size and the loop stops.
            std::size_t end = table.find('\n', pos);
            if (end == std::string::npos) end = table.size();
            std::string line = table.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pos = end + 1;
            room();
            text(0, doc_.y, L_.width(), rowH, qs(line), mono_);
            doc_.y += rowH;
        }
        room();
        text(0, doc_.y, L_.width(), rowH, QStringLiteral("Note: \"*\" Estimated value"), small_);
        doc_.y += rowH + 2;
    }

    // An edited record says so under its summary: what was typed in after the measurement.
    void editNotes() {
        if (d_.editNotes.empty()) return;
        heading(QStringLiteral("Edits"));
        for (const std::string& note : d_.editNotes)
            paragraph(qs(note));
    }

    // A text wrapped at blanks over the page's width, on a new page when it does not fit.
    void paragraph(const QString& para) {
        const QFontMetricsF fm(body_, &w_);
        const QRectF need = fm.boundingRect(QRectF(0, 0, L_.u(L_.width()), 1e6), Qt::TextWordWrap,
                                            para.isEmpty() ? " " : para);
        const double h = need.height() / L_.u(1) + 0.5;
        ensure(std::min(h, L_.bottom()));
        text(0, doc_.y, L_.width(), h, para, body_,
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
        doc_.y += h;
    }

    void notePad() {
        const std::string note = d_.get("testnote");
        if (note.find_first_not_of(" \r\n") == std::string::npos) return;
        heading(QStringLiteral("Notes"));
        const QString s = qs(note).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& para : s.split('\n'))
            paragraph(para);
    }

    // The last page: the verdict and every check line as the window's assessment page shows
    // them, as text (FAIL lines and a NOT OK verdict in red).
    void assessmentPage(const AssessmentData& a) {
        // In a job the assessment follows on the record's last page where it has room.
        if (!job_) doc_.newPage();
        heading(QStringLiteral("Assessment"));
        const QColor red(200, 0, 0);
        const double vh = L_.lineMm(heading_, &w_) + 1;
        text(0, doc_.y, L_.width(), vh, qs(a.verdict), heading_, Qt::AlignLeft | Qt::AlignVCenter,
             a.verdict.find("NOT OK") != std::string::npos ? red : QColor(Qt::black));
        doc_.y += vh + 1;
        // A job's check lines in the small font: the assessment of five taps stays on the
        // record's last page with its error tables.
        const QFont& font = job_ ? small_ : body_;
        const double lineH = L_.lineMm(font, &w_);
        const QFontMetricsF fm(font, &w_);
        for (const auto& [line, fail] : a.lines) {
            // A long check line wraps inside the page rather than running off it.
            const QString s = line.empty() ? QStringLiteral(" ") : qs(line);
            const double h = std::max(
                lineH,
                fm.boundingRect(QRectF(0, 0, L_.u(L_.width()), 1e6), Qt::TextWordWrap, s).height() /
                    L_.u(1));
            ensure(h);
            text(0, doc_.y, L_.width(), h, s, font, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 fail ? red : QColor(Qt::black));
            doc_.y += h;
        }
    }

    // After the assessment: the class line, then each tap's lines and its table of errors at
    // each current, as the window's Accuracy page shows them (FAIL results in red,
    // INCONCLUSIVE ones amber). Every table has the same columns, each as wide as its widest
    // cell, in the largest font up to the text's with which they fit across the page; a table
    // is kept on one page where it fits one, else its headings come again on the next.
    void accuracyPage(const std::vector<AccuracyLine>& lines) {
        doc_.newPage();
        heading(QStringLiteral("Accuracy"));
        const QFont& textFont = body_;
        const double textH = L_.lineMm(textFont, &w_);
        const double gap = 2.5, pad = 1; // between the columns; inside the box

        std::vector<double> widths;
        QFont cell = textFont, cellBold = textFont;
        const double startPt = textFont.pointSizeF();
        for (double pt = startPt; pt >= 4; pt -= 0.25) {
            cell = L_.font(pt);
            cellBold = L_.font(pt, true);
            widths.assign(widths.size(), 0);
            const QFontMetricsF fm(cell, &w_), fmBold(cellBold, &w_);
            for (const AccuracyLine& l : lines) {
                if (l.kind == AccuracyLine::Kind::Text) continue;
                if (widths.size() < l.cells.size()) widths.resize(l.cells.size(), 0);
                for (std::size_t c = 0; c < l.cells.size(); ++c) {
                    const QFontMetricsF& m = l.kind == AccuracyLine::Kind::Headings ? fmBold : fm;
                    widths[c] = std::max(widths[c], m.horizontalAdvance(qs(l.cells[c])) / L_.u(1));
                }
            }
            double total = 2 * pad;
            for (const double w : widths)
                total += w;
            if (!widths.empty()) total += gap * (widths.size() - 1);
            if (total <= L_.width()) break;
        }
        std::vector<double> columns;
        double x = pad, right = pad;
        for (const double w : widths) {
            columns.push_back(x);
            right = x + w + pad;
            x += w + gap;
        }
        const double rowH = L_.lineMm(cell, &w_);
        const double ruleRoom = rowH / 3; // the rule under the headings stands in its middle

        const Layout& L = L_;
        const QColor accent = L.accent();
        auto box = [&](double top, double bottom) {
            doc_.add([=](QPainter& p) {
                p.setPen(QPen(accent, L.u(0.25)));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(0, L.u(top), L.u(right), L.u(bottom - top)));
            });
        };
        auto headings = [&](const AccuracyLine& h) {
            for (std::size_t c = 0; c < h.cells.size() && c < columns.size(); ++c)
                text(columns[c], doc_.y, widths[c] + gap, rowH, qs(h.cells[c]), cellBold);
            const double y = doc_.y + rowH + ruleRoom / 2;
            doc_.add([=](QPainter& p) {
                p.setPen(QPen(accent, L.u(0.2)));
                p.drawLine(QPointF(0, L.u(y)), QPointF(L.u(right), L.u(y)));
            });
            doc_.y += rowH + ruleRoom;
        };
        const QColor red(200, 0, 0), amber(200, 120, 0);

        for (std::size_t i = 0; i < lines.size();) {
            const AccuracyLine& l = lines[i];
            if (l.kind == AccuracyLine::Kind::Text) {
                const QString s = l.text.empty() ? QStringLiteral(" ") : qs(l.text);
                const double h = std::max(textH, wrappedHeight(s, textFont, L_.width()));
                ensure(h);
                text(0, doc_.y, L_.width(), h, s, textFont,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
                doc_.y += h;
                ++i;
                continue;
            }
            // A table: its headings and the rows after them.
            const AccuracyLine* head = l.kind == AccuracyLine::Kind::Headings ? &l : nullptr;
            std::size_t end = head ? i + 1 : i;
            while (end < lines.size() && lines[end].kind == AccuracyLine::Kind::Row)
                ++end;
            const std::size_t first = head ? i + 1 : i;
            const double headH = head ? rowH + ruleRoom : 0;
            ensure(std::min(0.5 + headH + (end - first) * rowH + 0.5, L_.bottom()));
            doc_.y += 0.5;
            double top = doc_.y;
            if (head) headings(*head);
            for (std::size_t r = first; r < end; ++r) {
                if (doc_.y + rowH > L_.bottom()) {
                    box(top, doc_.y);
                    doc_.newPage();
                    top = doc_.y;
                    if (head) headings(*head);
                }
                const AccuracyLine& row = lines[r];
                for (std::size_t c = 0; c < row.cells.size() && c < columns.size(); ++c) {
                    const bool resultCell = c + 1 == row.cells.size();
                    QColor colour = Qt::black;
                    if (resultCell && row.result == "FAIL") colour = red;
                    if (resultCell && row.result == "INCONCLUSIVE") colour = amber;
                    text(columns[c], doc_.y, widths[c] + gap, rowH, qs(row.cells[c]), cell,
                         Qt::AlignLeft | Qt::AlignVCenter, colour);
                }
                doc_.y += rowH;
            }
            doc_.y += 0.3;
            box(top, doc_.y);
            doc_.y += 0.5;
            i = end;
        }
    }

    const ReportData& d_;
    Images& images_;
    bool job_ = false; // ReportForm::Job
};

} // namespace

std::vector<Page> buildReportPages(QPdfWriter& writer, const ReportData& data,
                                   const ReportTemplate& tmpl, Images& images, ReportForm form) {
    return Builder(writer, data, tmpl, images, form).build();
}

PdfError writePdfReport(const ReportData& data, const ReportTemplate& tmpl,
                        const std::string& pdfPath, std::string& message) {
    // The report is made in memory and written with the checked atomic write: a failed write
    // (a full disk) removes its temporary file, leaves the old PDF as it was and says why.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    Images images;
    {
        QPdfWriter writer(&pdf);
        setUpWriter(writer, tmpl, qs(tmpl.title + " - " + data.get("filename")));
        const std::vector<Page> pages =
            buildReportPages(writer, data, tmpl, images, ReportForm::Single);
        if (!images.missing.empty()) {
            message = "cannot read the image " + images.missing;
            return PdfError::ImageMissing;
        }
        if (!paintPages(writer, tmpl, pages)) {
            message = "cannot write the PDF " + pdfPath;
            return PdfError::WriteFailed;
        }
    }
    return savePdf(pdf.data(), pdfPath, message) ? PdfError::None : PdfError::WriteFailed;
}

} // namespace lumo::reportgen
