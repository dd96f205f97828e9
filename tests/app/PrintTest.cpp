// Printing, preview and print setup through the main window's commands, printed to PDF files
// (no printer needed): page counts, page ranges, orientation, the logo band, the header text.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/CommandIds.h"
#include "app/CtHistoryDlg.h"
#include "app/PrintJob.h"
#include "app/settings/SettingsStore.h"
#include "records/RecordSettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Page objects of a PDF ("/Type /Page", not the "/Type /Pages" of the page tree).
int pdfPageCount(const std::string& path) {
    const std::string pdf = readAll(path);
    int n = 0;
    const std::string key = "/Type /Page";
    for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
        if (at + key.size() < pdf.size() && pdf[at + key.size()] != 's') ++n;
    return n;
}

// Output of a poppler tool; empty when it is not installed or fails.
std::string runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput().toStdString();
}

class PrintTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The print dialog answers OK with the range the test asks for, printing to a file.
        dialogs.printAnswer = [this](QPrinter& printer, int pages, QWidget*) {
            ++printDialogRuns;
            dialogPages = pages;
            dialogOrientation = printer.pageLayout().orientation();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            printer.setPrintRange(range);
            if (range == QPrinter::PageRange) printer.setFromTo(from, to);
            return true;
        };
    }
    COdoApp& start() {
        makeApp();
        startApp();
        return *app;
    }
    std::string openSample() {
        const std::string path = dir.file("three-taps.tst-lumo");
        fs::copy_file(test::sampleRecordPath(), path, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(app->OpenDocumentFile(path));
        return path;
    }
    int pageCount() { return app->document().pageCount(); }

    std::string pdf = dir.file("report.pdf");
    QPrinter::PrintRange range = QPrinter::AllPages;
    int from = 0, to = 0;
    int printDialogRuns = 0;
    int dialogPages = 0;
    QPageLayout::Orientation dialogOrientation = QPageLayout::Portrait;
};

TEST_F(PrintTest, PrintsEveryPageOrTheChosenRangeOnePdfPageEach) {
    start();
    openSample();
    const int pages = pageCount();
    ASSERT_GE(pages, 4);

    frame().OnCommand(cmd::Print);
    EXPECT_EQ(printDialogRuns, 1);
    EXPECT_EQ(dialogPages, pages);
    EXPECT_EQ(pdfPageCount(pdf), pages);

    // A range of the dialog, then the page shown in the view.
    range = QPrinter::PageRange;
    from = 2;
    to = 3;
    fs::remove(pdf);
    frame().OnCommand(cmd::Print);
    EXPECT_EQ(pdfPageCount(pdf), 2);

    range = QPrinter::CurrentPage;
    fs::remove(pdf);
    frame().OnCommand(cmd::Print);
    EXPECT_EQ(pdfPageCount(pdf), 1);

    // A range of the previous job does not stick; the direct print asks nothing.
    fs::remove(pdf);
    frame().OnCommand(cmd::PrintDirect);
    EXPECT_EQ(printDialogRuns, 3);
    EXPECT_EQ(pdfPageCount(pdf), pages);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PrintTest, PrintedPagesCarryTheRecordHeaderAndTheFooter) {
    start();
    openSample();
    frame().OnCommand(cmd::Print);
    const std::string text = runTool("pdftotext", {QString::fromStdString(pdf), "-"});
    if (text.empty()) GTEST_SKIP() << "pdftotext is not installed";
    const luTest& r = app->document().records[0];
    for (const std::string& field : {r.company, r.station, r.serialnumber, r.manufacturer}) {
        if (!field.empty()) {
            EXPECT_NE(text.find(field), std::string::npos) << field;
        }
    }
    EXPECT_EQ(text.find("Double click"), std::string::npos);
}

TEST_F(PrintTest, OrientationFollowsTheSettingAndPrintSetupForTheSession) {
    store.writeInt("Settings", "Orientation", 0);
    start();
    openSample();
    EXPECT_EQ(app->printerSettings().orientation(), 1);
    frame().OnCommand(cmd::Print);
    const std::string info = runTool("pdfinfo", {QString::fromStdString(pdf)});
    EXPECT_EQ(dialogOrientation, QPageLayout::Landscape);

    // Print Setup's choice holds for the following jobs.
    int setups = 0;
    dialogs.pageSetupAnswer = [&setups](QPrinter& printer, QWidget*) {
        ++setups;
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    };
    frame().OnCommand(cmd::PrintSetup);
    EXPECT_EQ(setups, 1);
    fs::remove(pdf);
    frame().OnCommand(cmd::Print);
    EXPECT_EQ(dialogOrientation, QPageLayout::Portrait);
    if (!info.empty()) {
        const std::string portrait = runTool("pdfinfo", {QString::fromStdString(pdf)});
        // "Page size:      595 x 842 pts (A4)": width before height.
        auto size = [](const std::string& s) {
            const auto at = s.find("Page size:");
            double w = 0, h = 0;
            if (at != std::string::npos)
                std::sscanf(s.c_str() + at, "Page size: %lf x %lf", &w, &h);
            return std::pair{w, h};
        };
        EXPECT_GT(size(info).first, size(info).second);
        EXPECT_LT(size(portrait).first, size(portrait).second);
    }
}

TEST_F(PrintTest, TheLogoFillsTheBandAtTheTopOfEveryPrintedPage) {
    QImage logo(1000, 100, QImage::Format_RGB32);
    logo.fill(QColor(200, 0, 0));
    const std::string logoFile = dir.file("logo.bmp");
    ASSERT_TRUE(logo.save(QString::fromStdString(logoFile), "BMP"));
    store.writeString("Settings", "LogoFile", logoFile);
    start();
    openSample();
    range = QPrinter::PageRange;
    from = to = 1;
    frame().OnCommand(cmd::Print);
    const std::string prefix = dir.file("page");
    runTool("pdftoppm", {"-r", "30", "-png", "-singlefile", QString::fromStdString(pdf),
                         QString::fromStdString(prefix)});
    const QImage page(QString::fromStdString(prefix + ".png"));
    if (page.isNull()) GTEST_SKIP() << "pdftoppm is not installed";
    ASSERT_GT(page.width(), page.height());
    // The band is 7 % of the page's height; the logo keeps its 10:1 shape from the left.
    const int band = page.height() * 7 / 100;
    const QColor inLogo = page.pixelColor(band * 5, band / 2);
    EXPECT_GT(inLogo.red(), 150);
    EXPECT_LT(inLogo.green(), 60);
    const QColor rightOfLogo = page.pixelColor(band * 10 + band * 2, band / 2);
    EXPECT_EQ(rightOfLogo, QColor(Qt::white));
}

TEST_F(PrintTest, PreviewShowsEveryPageAndNothingPrintsWithoutARecord) {
    start();
    // Print, Print Preview and Print Setup are on in both menus; without a record the print
    // commands have nothing to show.
    for (int id : {cmd::Print, cmd::PrintPreview, cmd::PrintSetup})
        EXPECT_TRUE(frame().isCommandEnabled(id)) << id;
    EXPECT_TRUE(frame().accelerator(cmd::Print)->isEnabled());
    int previews = 0;
    std::string previewTitle; // the preview's title comes from the printer's job name
    dialogs.previewAnswer = [&](QPrinter& shown, const std::function<void(QPrinter*)>& paint,
                                QWidget*) {
        ++previews;
        previewTitle = shown.docName().toStdString();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        paint(&printer);
    };
    frame().OnCommand(cmd::Print);
    frame().OnCommand(cmd::PrintPreview);
    EXPECT_EQ(printDialogRuns, 0);
    EXPECT_EQ(previews, 0);

    openSample();
    frame().OnCommand(cmd::PrintPreview);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(previewTitle, "three-taps.tst-lumo");
    EXPECT_EQ(pdfPageCount(pdf), pageCount());
}

TEST_F(PrintTest, APrintFileThatCannotBeWrittenIsReported) {
    start();
    openSample();
    pdf = dir.file("no-such-folder/report.pdf");
    frame().OnCommand(cmd::Print);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "Unable to print the report to " + pdf + ": the file cannot be written.");

    // A machine without a printer: the printer is a PDF without a file.
    pdf.clear();
    frame().OnCommand(cmd::Print);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "Unable to print the report: no printer is installed. Print "
                                   "(Ctrl+P) can print to a PDF file instead.");

    // The failed jobs leave nothing behind: the next print, with the dialog and without it,
    // works.
    pdf = dir.file("after.pdf");
    frame().OnCommand(cmd::Print);
    EXPECT_EQ(pdfPageCount(pdf), pageCount());
    fs::remove(pdf);
    frame().OnCommand(cmd::PrintDirect);
    EXPECT_EQ(pdfPageCount(pdf), pageCount());
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(PrintTest, TheCtHistoryPrintsOnAPrinterOfItsOwnWithTheSessionsSettings) {
    store.writeInt("Settings", "Orientation", 0);
    start();
    CtHistoryDlg dlg({"Voltran", "CT-1001", 0, {}}, dialogs, app->printerSettings());
    pdf.clear(); // a PDF without a file: the job cannot start
    dlg.print();
    ASSERT_EQ(ui.messages.size(), 1u);
    pdf = dir.file("history.pdf");
    dlg.print();
    EXPECT_EQ(pdfPageCount(pdf), 1);
    EXPECT_EQ(dialogOrientation, QPageLayout::Landscape);
    EXPECT_EQ(ui.messages.size(), 1u);
}

} // namespace
} // namespace lumo
