/*
 * Shows one CT's history in a dialog and sends the same page to a printer or a PDF. The dialog's
 * data_ is the shared state: the tap and baseline boxes change it, and the page widget, which
 * holds a reference to it, is then measured and painted again. Screen, print and PDF go through
 * drawCtHistoryPage, the screen as one endless page of the chosen tap, paper as the numbered pages
 * of every tap. The command runs in three steps: ctHistoryRequest on the document,
 * readCtHistoryAnswer on the library, then showCtHistory with both results.
 */
#include "app/CtHistoryDlg.h"

#include "app/COdoDoc.h"
#include "app/DialogRunner.h"
#include "app/PrintJob.h"
#include "app/PrinterSettings.h"
#include "app/ScreenFit.h"
#include "app/SisterUnitsTab.h"
#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
#include "library/PlaceState.h"
#include "library/RecordLibrary.h"
#include "records/PlanJson.h"
#include "records/TapNames.h"
#include "report/PageList.h"
#include "report/PainterCanvas.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace lumo {
namespace {

// The page on the screen: as wide as the scroll area, as tall as its table needs.
class PageView : public QWidget {
  public:
    explicit PageView(const CtHistoryPageData& data, QWidget* parent)
        : QWidget(parent), data_(data) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }
    // The height the page needs at a width.
    int heightAt(int width) {
        // Measuring text needs a painter, and a painter needs a device: a one-pixel image serves,
        // and what falls outside it is clipped.
        QImage probe(1, 1, QImage::Format_RGB32);
        QPainter painter(&probe);
        PainterCanvas canvas(painter);
        int bottom = 0;
        drawCtHistoryPage(canvas, {kMargin, kMargin, width - kMargin, width * 3 / 4}, data_, false,
                          -1, true, &bottom);
        // Counting draws nothing: the table's bottom comes from a draw on the probe.
        drawCtHistoryPage(canvas, {kMargin, kMargin, width - kMargin, width * 3 / 4}, data_, false,
                          0, true, &bottom);
        // The page is never lower than three quarters of its width. At width 960 that is 720; a
        // table ending at 900 makes it 910 with the margin.
        return std::max(width * 3 / 4, bottom + kMargin);
    }
    void fit(int width) { setFixedSize(width, heightAt(width)); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PainterCanvas canvas(painter);
        // The rectangle and the endless layout must be those of heightAt, or the painted table
        // would not end where the measured height says.
        drawCtHistoryPage(canvas, {kMargin, kMargin, width() - kMargin, width() * 3 / 4}, data_,
                          false, 0, true);
    }

  private:
    static constexpr int kMargin = 10;
    // The dialog's own data, not a copy: a new tap or baseline is seen at the next paint, and the
    // data must outlive this widget.
    const CtHistoryPageData& data_;
};

// Keeps the page as wide as the visible part of the scroll area.
class PageScroll : public QScrollArea {
  public:
    PageScroll(PageView* view, QWidget* parent) : QScrollArea(parent), view_(view) {
        setWidget(view);
        // The page sets its own fixed size in fit, so the scroll area must not stretch it to the
        // viewport.
        setWidgetResizable(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The page is laid out at least 480 pixels wide, however narrow the viewport is.
    void refit() { view_->fit(std::max(480, viewport()->width())); }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        refit();
    }

  private:
    PageView* view_;
};

// Every page of every line, one after another.
template <class NewPage>
void drawAllPages(Canvas& canvas, const Rect& r, const CtHistoryPageData& data, NewPage newPage) {
    // A copy, because line and signOff change from tap to tap while the dialog keeps the tap the
    // user chose.
    CtHistoryPageData each = data;
    bool first = true;
    // A history without lines still gives one pass, so the output has a page with its heading.
    const std::size_t lines = std::max<std::size_t>(1, data.history.lines.size());
    for (std::size_t l = 0; l < lines; ++l) {
        each.line = static_cast<int>(l);
        // The signature line goes on the last tap's pages alone, as one signature closes the whole
        // report.
        each.signOff = l + 1 == lines;
        // Page -1 counts without drawing. The count is asked again for each tap, since the number
        // of tests and the column widths differ.
        const int pages = drawCtHistoryPage(canvas, r, each, true, -1);
        for (int p = 0; p < pages; ++p) {
            // The device already stands on its first sheet, so that one needs no newPage. Two taps
            // of one and two pages make two calls and three sheets.
            if (!first) newPage();
            first = false;
            drawCtHistoryPage(canvas, r, each, true, p);
        }
    }
}

} // namespace

CtHistoryDlg::CtHistoryDlg(CtHistoryPageData history, DialogRunner& dialogs,
                           PrinterSettings& printer, QWidget* parent)
    : QDialog(parent), data_(std::move(history)), dialogs_(dialogs), printer_(printer) {
    // The parameter history has been moved from by now: the body reads data_ instead.
    setWindowTitle(
        QString::fromStdString("CT History - " + data_.manufacturer + " " + data_.serial));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    auto* historyTab = new QWidget(tabs_);
    auto* historyLayout = new QVBoxLayout(historyTab);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Tap:"), this));
    taps_ = new QComboBox(this);
    for (std::size_t l = 0; l < data_.history.lines.size(); ++l)
        taps_->addItem(QString::fromStdString(data_.history.lines[l].name), static_cast<int>(l));
    top->addWidget(taps_);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Baseline:"), this));
    baselines_ = new QComboBox(this);
    // A record this PC keeps in a folder that is not there now (a drive away) is marked.
    const std::string thisHost = localHostName();
    for (const HistoryEntry& e : data_.history.records)
        baselines_->addItem(QString::fromStdString(
            (e.found.date.empty() ? std::string("(no date)") : e.found.date) + "  " +
            std::filesystem::path(e.found.path).filename().string() +
            (e.found.host == thisHost && placeState(e.found.path) == PlaceState::Offline
                 ? " (offline)"
                 : "")));
    // Set before the signals are connected further down, so that opening the dialog does not
    // compute the history a second time.
    baselines_->setCurrentIndex(static_cast<int>(data_.history.baseline));
    baselines_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the size policy above, the box's width follows this length and not the longest file
    // name.
    baselines_->setMinimumContentsLength(20);
    top->addWidget(baselines_);
    top->addStretch();
    historyLayout->addLayout(top);
    pageView_ = new PageView(data_, this);
    scroll_ = new PageScroll(static_cast<PageView*>(pageView_), historyTab);
    historyLayout->addWidget(scroll_, 1);
    tabs_->addTab(historyTab, QStringLiteral("History"));
    sisters_ = new SisterUnitsTab(tabs_);
    tabs_->addTab(sisters_, QStringLiteral("Sister units"));
    layout->addWidget(tabs_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* print =
        buttons->addButton(QStringLiteral("Print..."), QDialogButtonBox::ActionRole);
    QPushButton* pdf =
        buttons->addButton(QStringLiteral("Export PDF..."), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(pdf, &QPushButton::clicked, this, [this] { onExportPdf(); });
    // The page opens on the line it was asked for (the test shown in the window), else on the
    // first line that has a tap name: tests without one are seldom what the user came for.
    int first = data_.line >= 0 && data_.line < taps_->count() ? data_.line : -1;
    // Runs only while no line is chosen. With taps 0, 0, 5 and no line asked for, it stops at
    // index 2.
    for (int i = 0; first < 0 && i < taps_->count(); ++i)
        if (data_.history.lines[static_cast<std::size_t>(i)].tap != 0) first = i;
    // When no line has a tap, the first one is taken; on an empty box this selects nothing and the
    // index stays -1.
    taps_->setCurrentIndex(std::max(first, 0));
    connect(taps_, &QComboBox::currentIndexChanged, this, [this](int i) { chooseTap(i); });
    connect(baselines_, &QComboBox::currentIndexChanged, this,
            [this](int i) { chooseBaseline(i); });
    // Called by hand, because the index was set before the connection: this puts the chosen line
    // into data_ and sizes the page.
    chooseTap(taps_->currentIndex());
    // The page wants room, but the dialog never grows past the screen: the buttons stay on it.
    fitToScreen(screenRoom(parent));
}

void CtHistoryDlg::setSisterUnits(const std::optional<SisterUnits>& units,
                                  const std::string& error) {
    sisters_->showUnits(units, error);
}

void CtHistoryDlg::fitToScreen(const QRect& room) {
    fitDialogToRoom(*this, QSize(960, 800), room);
}

// Each tap has its own number of tests, so the page is measured again. update is needed as well:
// when the new height equals the old one, the resize alone brings no repaint. Index -1, from an
// empty box, is ignored.
void CtHistoryDlg::chooseTap(int index) {
    if (index < 0 || index >= taps_->count()) return;
    data_.line = taps_->itemData(index).toInt();
    static_cast<PageScroll*>(scroll_)->refit();
    pageView_->update();
}

void CtHistoryDlg::chooseBaseline(int index) {
    if (index < 0 || data_.records.empty()) return;
    // The tap is read before the history is replaced, because data_.line is an index into the old
    // lines.
    const int tap = data_.line >= 0 && data_.line < static_cast<int>(data_.history.lines.size())
                        ? data_.history.lines[static_cast<std::size_t>(data_.line)].tap
                        : 0;
    // index came from the box filled from history.records, so data_.records must keep the same
    // order. The limits in force are carried over to the new history.
    data_.history = ctHistory(data_.records, data_.history.limits, static_cast<std::size_t>(index));
    // The lines may come out otherwise against another baseline: keep the tap shown.
    const QSignalBlocker quiet(taps_);
    // Without the blocker, clearing and refilling would call chooseTap with passing indexes and
    // lose the line being shown.
    taps_->clear();
    for (std::size_t l = 0; l < data_.history.lines.size(); ++l)
        taps_->addItem(QString::fromStdString(data_.history.lines[l].name), static_cast<int>(l));
    // Tap 0 means no tap name and is not looked up. That case, and a tap missing from the new
    // lines, falls back to the first line.
    const int line = tap != 0 ? ctHistoryLineOfTap(data_.history, tap) : -1;
    taps_->setCurrentIndex(std::max(line, 0));
    data_.line = std::max(line, 0);
    static_cast<PageScroll*>(scroll_)->refit();
    pageView_->update();
}

bool CtHistoryDlg::exportPdf(const std::string& path, std::string& error) const {
    // The PDF is built in memory first, so the file is written in one step once its bytes are
    // complete.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // This block must end before the buffer is read: the painter is destroyed first, then the
        // writer, and the PDF is finished by then.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setResolution(300);
        // A printer cannot reach the sheet's edge: the page keeps a margin of its own.
        writer.setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
        writer.setTitle(
            QString::fromStdString("CT History " + data_.manufacturer + " " + data_.serial));
        QPainter painter(&writer);
        PainterCanvas canvas(painter);
        // width and height are those of the area inside the margins. Letter landscape less half an
        // inch a side is 10 by 7.5 inches, or 3000 by 2250 units at 300 a inch.
        drawAllPages(canvas, {0, 0, writer.width(), writer.height()}, data_,
                     [&] { writer.newPage(); });
    }
    const QByteArray& bytes = buffer.data();
    if (!writeFileAtomic(
            path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        error = "The PDF " + fileNameToUtf8(path) + " cannot be written: " + systemErrorText(errno);
        return false;
    }
    return true;
}

void CtHistoryDlg::onExportPdf() {
    const std::string suggested = data_.serial + " history.pdf";
    std::string path;
    // A function set here replaces the file dialog; both ways give an empty path for Cancel.
    if (askPdfName) {
        path = askPdfName(suggested);
    } else {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"),
                                            QString::fromStdString(suggested),
                                            QStringLiteral("PDF (*.pdf)"))
                   .toStdString();
    }
    if (path.empty()) return;
    std::string error;
    if (exportPdf(path, error))
        ui().ShowMessage("The CT history was written to " + fileNameToUtf8(path));
    else
        ui().ShowWarning(error);
}

void CtHistoryDlg::print() {
    const std::unique_ptr<QPrinter> job = printer_.makePrinter();
    QPrinter& printer = *job;
    if (!dialogs_.print(printer, 1, this)) return;
    // The choices made in the print dialog are kept before painting starts, so they last even if
    // the job cannot begin.
    printer_.keep(printer);
    // Declared after the printer, so it is destroyed first and ends its painting while the printer
    // still exists.
    QPainter painter;
    if (!painter.begin(&printer)) {
        ui().ShowWarning(printFailureText(printer, "the CT history"));
        return;
    }
    PainterCanvas canvas(painter);
    // Only the size of the printable area is used; the pages are laid out from the painter's
    // origin.
    const QRect r = printer.pageLayout().paintRectPixels(printer.resolution());
    drawAllPages(canvas, {0, 0, r.width(), r.height()}, data_, [&] { printer.newPage(); });
}

std::optional<CtHistoryPageData> ctHistoryRequest(const COdoDoc& doc) {
    // With no record loaded, or with overlays, there is no single CT to ask about: the answer is
    // nullopt without a message.
    if (!doc.recordsLoaded || doc.overlayCount() != 0) return std::nullopt;
    const luTest& record = doc.records[0];
    CtHistoryPageData data;
    data.manufacturer = trimmedText(codePageToUtf8(record.manufacturer));
    data.serial = trimmedText(codePageToUtf8(record.serialnumber));
    if (data.serial.empty()) {
        ui().ShowMessage("The test has no serial number: the record library keeps a CT's history "
                         "by its manufacturer and serial number.");
        return std::nullopt;
    }
    // The tap of the test in view, when the page shows one.
    if (doc.currentPage >= 0 && doc.currentPage < doc.pageCount()) {
        const PageEntry& page = doc.pages[static_cast<std::size_t>(doc.currentPage)];
        const int test = page.test;
        // These four kinds of page do not show one test, so page.test is not used for them and
        // data.tap keeps its initial value.
        const bool ofOneTest = page.kind != kPageSummary && page.kind != kPagePlan &&
                               page.kind != kPageAssessment && page.kind != kPageAccuracy;
        // The record's own count is capped at kMaxTests before a test number is used as an index.
        if (ofOneTest && test >= 0 && test < std::min(record.numtests, kMaxTests))
            data.tap = record.tests[static_cast<std::size_t>(test)].nTapConnection;
    }
    return data;
}

std::optional<CtHistoryAnswer> readCtHistoryAnswer(RecordLibrary& library,
                                                   const std::string& manufacturer,
                                                   const std::string& serial, std::string& error) {
    auto history = readCtHistory(library, manufacturer, serial, {}, error);
    if (!history) return std::nullopt;
    CtHistoryAnswer answer{std::move(*history), std::nullopt, {}};
    // Failing here does not fail the answer: sisters stays empty and sistersError goes to the
    // dialog with it.
    answer.sisters = readSisterUnits(library, manufacturer, serial, answer.sistersError);
    return answer;
}

void showCtHistory(CtHistoryPageData request, CtHistoryAnswer read, DialogRunner& dialogs,
                   PrinterSettings& printer, QWidget* parent) {
    // request brings the manufacturer, serial number and tap from the document; the rest is moved
    // in from what the library read.
    request.records = std::move(read.history.records);
    request.history = std::move(read.history.history);
    request.possiblySame = std::move(read.history.possiblySame);
    request.editNotes = std::move(read.history.editNotes);
    // Looked up only now that the history is in place. -1 lets the dialog choose the first line
    // that has a tap name.
    request.line = request.tap != 0 ? ctHistoryLineOfTap(request.history, request.tap) : -1;
    CtHistoryDlg dlg(std::move(request), dialogs, printer, parent);
    dlg.setSisterUnits(read.sisters, read.sistersError);
    dialogs.run(dlg);
}

} // namespace lumo
