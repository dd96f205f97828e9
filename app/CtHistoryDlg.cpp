#include "app/CtHistoryDlg.h"

#include "app/COdoDoc.h"
#include "app/DialogRunner.h"
#include "app/PrintJob.h"
#include "app/PrinterSettings.h"
#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"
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
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace lumo {
namespace {

class PageView : public QWidget {
  public:
    explicit PageView(const CtHistoryPageData& data, QWidget* parent)
        : QWidget(parent), data_(data) {
        setMinimumSize(760, 640);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PainterCanvas canvas(painter);
        const int m = 10;
        drawCtHistoryPage(canvas, {m, m, width() - m, height() - m}, data_, false);
    }

  private:
    const CtHistoryPageData& data_;
};

} // namespace

CtHistoryDlg::CtHistoryDlg(CtHistoryPageData history, DialogRunner& dialogs,
                           PrinterSettings& printer, QWidget* parent)
    : QDialog(parent), data_(std::move(history)), dialogs_(dialogs), printer_(printer) {
    setWindowTitle(
        QString::fromStdString("CT History - " + data_.manufacturer + " " + data_.serial));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Tap:"), this));
    taps_ = new QComboBox(this);
    for (const int tap : historyTaps(data_.history))
        taps_->addItem(QString::fromStdString(tap ? tapName(tap) : "(no tap)"), tap);
    top->addWidget(taps_);
    top->addStretch();
    layout->addLayout(top);
    pageView_ = new PageView(data_, this);
    layout->addWidget(pageView_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* print =
        buttons->addButton(QStringLiteral("Print..."), QDialogButtonBox::ActionRole);
    QPushButton* pdf =
        buttons->addButton(QStringLiteral("Export PDF..."), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(pdf, &QPushButton::clicked, this, [this] { onExportPdf(); });
    // The page opens on the tap it was asked for (the test shown in the window), else on the
    // first tap that has a name: tests without one are seldom what the user came for.
    int first = data_.tap != 0 ? taps_->findData(data_.tap) : -1;
    for (int i = 0; first < 0 && i < taps_->count(); ++i)
        if (taps_->itemData(i).toInt() != 0) first = i;
    taps_->setCurrentIndex(std::max(first, 0));
    connect(taps_, &QComboBox::currentIndexChanged, this, [this](int i) { chooseTap(i); });
    chooseTap(taps_->currentIndex());
}

void CtHistoryDlg::chooseTap(int index) {
    if (index < 0 || index >= taps_->count()) return;
    data_.tap = taps_->itemData(index).toInt();
    pageView_->update();
}

bool CtHistoryDlg::exportPdf(const std::string& path, std::string& error) const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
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
        drawCtHistoryPage(canvas, {0, 0, writer.width(), writer.height()}, data_, true);
    }
    const QByteArray& bytes = buffer.data();
    if (!writeFileAtomic(
            path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        error = "The PDF " + path + " cannot be written: " + systemErrorText(errno);
        return false;
    }
    return true;
}

void CtHistoryDlg::onExportPdf() {
    const std::string suggested = data_.serial + " history.pdf";
    std::string path;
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
        ui().ShowMessage("The CT history was written to " + path);
    else
        ui().ShowWarning(error);
}

void CtHistoryDlg::print() {
    const std::unique_ptr<QPrinter> job = printer_.makePrinter();
    QPrinter& printer = *job;
    if (!dialogs_.print(printer, 1, this)) return;
    printer_.keep(printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        ui().ShowWarning(printFailureText(printer, "the CT history"));
        return;
    }
    PainterCanvas canvas(painter);
    const QRect r = printer.pageLayout().paintRectPixels(printer.resolution());
    drawCtHistoryPage(canvas, {0, 0, r.width(), r.height()}, data_, true);
}

std::optional<CtHistoryPageData> ctHistoryRequest(const COdoDoc& doc) {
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
        const bool ofOneTest =
            page.kind != kPageSummary && page.kind != kPagePlan && page.kind != kPageAssessment;
        if (ofOneTest && test >= 0 && test < std::min(record.numtests, kMaxTests))
            data.tap = record.tests[static_cast<std::size_t>(test)].nTapConnection;
    }
    return data;
}

void showCtHistory(CtHistoryPageData request, const std::vector<HistoryRecord>& records,
                   const ChangeLimits& limits, DialogRunner& dialogs, PrinterSettings& printer,
                   QWidget* parent) {
    request.history = ctHistory(records, limits);
    CtHistoryDlg dlg(std::move(request), dialogs, printer, parent);
    dialogs.run(dlg);
}

} // namespace lumo
