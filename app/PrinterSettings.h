#pragma once
// The printer settings the application keeps for the session: the orientation its settings
// ask for, and what Print Setup and the print dialogs chose (the printer or PDF file, the
// page, copies, colour, duplex). A plain value the application owns: every print job makes
// its own printer from it, so a job that failed (a PDF file that cannot be written, a printer
// gone) leaves nothing behind for the jobs after it.

#include <QPageLayout>
#include <QPrinter>
#include <QString>

#include <memory>
#include <optional>

namespace lumo {

// The page layout's fixed line widths and marker sizes (curve lines 5 units wide, knee
// markers 20 units across) are sized for a printer of 300 dots per inch: at the 1200 of a
// high-resolution job the curve would be as thin as the grid and the knee markers specks.
inline constexpr int kPrintResolution = 300;

class PrinterSettings {
  public:
    // Landscape when the flag is nonzero, portrait otherwise.
    void setOrientation(int landscape);
    // The orientation last asked for: 1 landscape, 0 portrait, -1 none yet (a printer keeps
    // its own default).
    int orientation() const { return orientation_; }

    // A new printer with these settings.
    std::unique_ptr<QPrinter> makePrinter() const;
    // Keeps what a dialog the user accepted chose on printer, for the jobs after it. Not the
    // page range: a range belongs to one job.
    void keep(const QPrinter& printer);

  private:
    int orientation_ = -1;
    // Set once a dialog chose them; before, a printer is the system's default.
    bool chosen_ = false;
    QPrinter::OutputFormat format_ = QPrinter::NativeFormat;
    QString printerName_;
    QString outputFile_;
    std::optional<QPageLayout> layout_;
    int copies_ = 1;
    bool collate_ = true;
    QPrinter::ColorMode colour_ = QPrinter::Color;
    QPrinter::DuplexMode duplex_ = QPrinter::DuplexNone;
};

} // namespace lumo
