// The record library in the window: records opened are added to it, CT History is offered
// once the CT has a second record, its page flags a sunken curve and exports to PDF; a
// library that cannot be used never stops a record from opening.

#include "app/CAppSetup.h"
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoDoc.h"
#include "app/CSortListCtrl.h"
#include "app/CommandIds.h"
#include "app/CtHistoryDlg.h"
#include "app/CtHistoryPage.h"
#include "app/LibrarySetupBox.h"
#include "app/SisterUnitsTab.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/SettingsStore.h"
#include "core/AtomicFile.h"
#include "core/CFormat.h"
#include "library/IndexedRecord.h"
#include "library/LibraryLocation.h"
#include "report/PageList.h"
#include "report/RecordingCanvas.h"
#include "tests/app/AppTestSupport.h"
#include "tests/library/LibraryFixtures.h"
#include "tests/support/AppFixture.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Page objects of a PDF ("/Type /Page", not the "/Type /Pages" of the page tree).
int pdfPageCount(const std::string& path) {
    const std::string pdf = *readWholeFile(path);
    int n = 0;
    const std::string key = "/Type /Page";
    for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
        if (at + key.size() < pdf.size() && pdf[at + key.size()] != 's') ++n;
    return n;
}

// The PDF's text by pdftotext; empty where it is not installed.
std::string pdfText(const std::string& path) {
    QProcess p;
    p.start("pdftotext", {QString::fromStdString(path), "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput().toStdString();
}

// Fifty records of a CT over 34 years, two taps, device-shaped curves that sink in the last
// years.
CtHistoryPageData fiftyRecords() {
    std::vector<HistoryRecord> records;
    for (int i = 0; i < 50; ++i) {
        const int year = 1990 + i * 34 / 50;
        const auto bcd = [](int v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); };
        const test::RecordSpec spec{.month = bcd(1 + i % 12),
                                    .year = bcd(year % 100),
                                    .taps = {2, 5},
                                    .voltsScale = i < 44 ? 1.0 : 1.0 - (i - 43) * 0.03,
                                    .deviceShaped = true,
                                    .nameplates = {400, 600},
                                    .ratios = {80, 120}};
        const IndexedRecord r = indexRecord(test::buildRecord(spec));
        HistoryRecord h;
        h.found.date = cformat("%04d", year) + r.testDate.substr(4);
        h.found.path = cformat("/records/ct-%02d.tst-lumo", i);
        h.found.company = "Northfield Utility";
        h.found.station = "Riverside";
        h.found.circuit = "Feeder 4";
        h.kneeType = r.kneeType;
        h.tests = r.tests;
        records.push_back(std::move(h));
    }
    CtHistoryPageData data;
    data.manufacturer = "Voltran";
    data.serial = "CT-1001";
    data.records = records;
    data.history = ctHistory(records, ChangeLimits{});
    data.possiblySame = {{"Voltran", "CT-1O01", 1}};
    return data;
}

class CtHistoryTest : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        startApp();
        ASSERT_TRUE(test::writeRecord(dir.file("2017.tst-lumo"), {.year = 0x17}));
        ASSERT_TRUE(
            test::writeRecord(dir.file("2021.tst-lumo"), {.year = 0x21, .voltsScale = 0.8}));
    }
    bool open(const std::string& name) {
        app->OpenDocumentFile(dir.file(name));
        return settled() && app->document().recordsLoaded;
    }
    // The library's thread has done what it was given and its answers reached the window.
    bool settled() {
        return test::waitUntil([&] {
            frame().updateCommandUI(); // asks what is not known yet
            if (!app->library().feeder().waitIdle(0ms)) return false;
            // Its answers are posted by now: they run, and may ask again.
            QCoreApplication::processEvents();
            return app->library().feeder().waitIdle(0ms);
        });
    }
    // Runs CT History and waits for its dialog; whether it was shown.
    bool runHistory(bool& shown) {
        shown = false;
        if (!app->commands().run(cmd::CtHistory)) return false;
        return test::waitUntil([&] { return shown; });
    }

    // This member is built with the fixture, before SetUp runs, so the application started there
    // finds its data folder inside the temporary one. Setting it after startApp could let the
    // user's own library into the tests.
    test::EnvGuard data{"XDG_DATA_HOME", dir.file("data").c_str()};
};

TEST_F(CtHistoryTest, OpenedRecordsMakeTheHistoryWithItsFlagsAndPdf) {
    ASSERT_TRUE(open("2017.tst-lumo"));
    EXPECT_EQ(app->library().feeder().lastError(), "");
    // A CT tested for the first time: its one record starts the history, and its sister
    // units can be looked at.
    ASSERT_TRUE(app->commands().isEnabled(cmd::CtHistory));
    bool first = false;
    dialogs.answer<CtHistoryDlg>([&](CtHistoryDlg& dlg) {
        first = true;
        const auto table = ctHistoryTable(dlg.page());
        ASSERT_EQ(table.size(), 2u); // titles and the one test
        EXPECT_EQ(table[1][9], "baseline");
        ASSERT_EQ(dlg.tabs()->count(), 2);
        EXPECT_EQ(dlg.tabs()->tabText(1), "Sister units");
    });
    ASSERT_TRUE(runHistory(first));
    ASSERT_TRUE(open("2021.tst-lumo"));
    ASSERT_TRUE(app->commands().isEnabled(cmd::CtHistory));

    bool shown = false;
    dialogs.answer<CtHistoryDlg>([&](CtHistoryDlg& dlg) {
        shown = true;
        ASSERT_EQ(dlg.tapBox()->count(), 1);
        EXPECT_EQ(dlg.tapBox()->currentText(), "X2-X3");
        const auto table = ctHistoryTable(dlg.page());
        ASSERT_EQ(table.size(), 3u); // titles and two tests
        EXPECT_EQ(table[1][0], "2017-05-14");
        EXPECT_EQ(table[1][9], "baseline");
        EXPECT_EQ(table[2][0], "2021-05-14");
        EXPECT_EQ(table[2][9].substr(0, 5), "-20.0"); // device volts are kept in tenths
        EXPECT_EQ(table[2][11], "investigate");
        EXPECT_NE(ctHistoryYearColour(dlg.page(), "2017-05-14"),
                  ctHistoryYearColour(dlg.page(), "2021-05-14"));

        // On a narrow and a wide page every text of the table stays inside its own column,
        // and the columns keep apart.
        for (const int width : {480, 1600}) {
            RecordingCanvas canvas;
            drawCtHistoryPage(canvas, {0, 0, width, width * 11 / 8}, dlg.page(), false);
            const auto heading = canvas.textsContaining("Volts change %");
            ASSERT_EQ(heading.size(), 1u);
            std::vector<DrawOp> row;
            for (const DrawOp& op : canvas.ofKind(DrawOp::Text))
                if (op.rect.top == heading[0].rect.top) row.push_back(op);
            ASSERT_EQ(row.size(), table[0].size()) << width;
            for (std::size_t i = 0; i < row.size(); ++i) {
                EXPECT_LE(RecordingCanvas::modelTextWidth(row[i].font, row[i].text),
                          row[i].rect.width())
                    << row[i].text << " at " << width;
                if (i > 0) {
                    EXPECT_LT(row[i - 1].rect.right, row[i].rect.left) << row[i].text;
                }
            }
        }

        std::string error;
        const std::string pdf = dir.file("history.pdf");
        ASSERT_TRUE(dlg.exportPdf(pdf, error)) << error;
        std::ifstream in(pdf, std::ios::binary);
        std::string head(5, '\0');
        in.read(head.data(), 5);
        EXPECT_EQ(head, "%PDF-");
        EXPECT_FALSE(dlg.exportPdf(dir.file("no-such-folder/history.pdf"), error));
        EXPECT_NE(error.find(dir.file("no-such-folder/history.pdf")), std::string::npos);
    });
    ASSERT_TRUE(runHistory(shown));
}

// The CT's latest test 8 % low against four sister units of its model within 1 %: the Sister
// units tab names it an outlier, in red, read on the library's thread with the history.
TEST_F(CtHistoryTest, TheSisterUnitsTabMarksTheOutlier) {
    const std::pair<const char*, double> sisters[] = {
        {"CT-2", 0.99}, {"CT-3", 0.995}, {"CT-4", 1.005}, {"CT-5", 1.01}};
    for (const auto& [serial, scale] : sisters) {
        const std::string name = std::string(serial) + ".tst-lumo";
        ASSERT_TRUE(test::writeRecord(
            dir.file(name),
            {.serial = serial, .taps = {4}, .voltsScale = scale, .deviceShaped = true}));
        ASSERT_TRUE(open(name));
    }
    ASSERT_TRUE(test::writeRecord(dir.file("ct-2019.tst-lumo"),
                                  {.year = 0x19, .taps = {4}, .deviceShaped = true}));
    ASSERT_TRUE(
        test::writeRecord(dir.file("ct-2022.tst-lumo"),
                          {.year = 0x22, .taps = {4}, .voltsScale = 0.92, .deviceShaped = true}));
    ASSERT_TRUE(open("ct-2019.tst-lumo"));
    ASSERT_TRUE(open("ct-2022.tst-lumo"));

    bool shown = false;
    dialogs.answer<CtHistoryDlg>([&](CtHistoryDlg& dlg) {
        shown = true;
        ASSERT_EQ(dlg.tabs()->count(), 2);
        EXPECT_EQ(dlg.tabs()->tabText(1), "Sister units");
        dlg.tabs()->setCurrentIndex(1);
        const SisterUnitsTab& tab = *dlg.sistersTab();
        EXPECT_NE(tab.summary()->text().toStdString().find("CT-1001 against 4 sister units"),
                  std::string::npos)
            << tab.summary()->text().toStdString();
        // The CT, its four sisters, their median, and the CT's scores.
        const QTableWidget& table = *tab.table();
        ASSERT_EQ(table.rowCount(), 7);
        EXPECT_EQ(table.item(0, 1)->text(), "CT-1001 (this CT)");
        EXPECT_EQ(table.item(0, 2)->text(), "2022-05-14");
        EXPECT_TRUE(table.item(0, 1)->font().bold());
        EXPECT_EQ(table.item(1, 1)->text(), "CT-2");
        const QTableWidgetItem& knee = *table.item(6, 3);
        EXPECT_TRUE(knee.text().endsWith(": outlier")) << knee.text().toStdString();
        EXPECT_EQ(knee.foreground().color(), QColor(200, 0, 0));
        EXPECT_TRUE(table.item(6, 5)->text().startsWith("MAD 0")) << "the ratios are alike";
        EXPECT_NE(table.item(6, 5)->foreground().color(), QColor(200, 0, 0));
    });
    ASSERT_TRUE(runHistory(shown));
}

// The page opens on the tap of the test in view; from a page of no one test (the summary) on
// the first tap with a name, not on the tests without one.
TEST_F(CtHistoryTest, ThePageOpensOnTheTapOfTheTestInView) {
    ASSERT_TRUE(test::writeRecord(dir.file("a.tst-lumo"),
                                  {.serial = "TAPS-1", .year = 0x17, .taps = {0, 5, 7}}));
    ASSERT_TRUE(test::writeRecord(dir.file("b.tst-lumo"),
                                  {.serial = "TAPS-1", .year = 0x21, .taps = {0, 5, 7}}));
    ASSERT_TRUE(open("a.tst-lumo"));
    ASSERT_TRUE(open("b.tst-lumo"));
    COdoDoc& doc = app->document();
    const auto pageOf = [&](int kind, int test) {
        const auto it = std::find(doc.pages.begin(), doc.pages.end(), PageEntry{test, kind});
        return static_cast<int>(it - doc.pages.begin());
    };
    const struct {
        int page;
        int tap;
    } cases[] = {
        {pageOf(kPageTest, 2), 7}, {pageOf(kPageTest, 1), 5}, {pageOf(kPageSummary, 0), 5}};
    for (const auto& c : cases) {
        ASSERT_LT(c.page, doc.pageCount());
        doc.currentPage = c.page;
        int shownTap = -1;
        bool shown = false;
        dialogs.answer<CtHistoryDlg>([&](CtHistoryDlg& dlg) {
            shown = true;
            EXPECT_EQ(dlg.tapBox()->count(), 3) << "no tap, X1-X5 and X2-X3";
            shownTap = dlg.page().history.lines[static_cast<std::size_t>(dlg.page().line)].tap;
            EXPECT_EQ(dlg.tapBox()->currentData().toInt(), dlg.page().line);
        });
        ASSERT_TRUE(runHistory(shown));
        EXPECT_EQ(shownTap, c.tap) << "page " << c.page;
    }
}

// The PDF holds every tap's pages; another baseline sets every test against it; on a
// 1024x600 screen every button of the dialog is on the screen.
// A record this PC keeps on a drive that is away stays in the history, marked offline.
TEST_F(CtHistoryTest, ARecordOfAFolderAwayIsMarkedOffline) {
    CtHistoryPageData data = fiftyRecords();
    data.history.records[0].found.host = localHostName();
    data.history.records[0].found.path = dir.file("2017.tst-lumo");
    data.history.records[1].found.host = localHostName();
    data.history.records[1].found.path = dir.file("unplugged/ct-01.tst-lumo");
    CtHistoryDlg dlg(data, dialogs, app->printerSettings());
    ASSERT_EQ(dlg.baselineBox()->count(), 50);
    EXPECT_TRUE(dlg.baselineBox()->itemText(0).endsWith("  2017.tst-lumo"));
    EXPECT_TRUE(dlg.baselineBox()->itemText(1).endsWith("  ct-01.tst-lumo (offline)"))
        << dlg.baselineBox()->itemText(1).toStdString();
    EXPECT_TRUE(dlg.baselineBox()->itemText(2).endsWith("  ct-02.tst-lumo"))
        << "another PC's record is not looked for here";
}

TEST_F(CtHistoryTest, FiftyRecordsInOnePdfAnotherBaselineAndASmallScreen) {
    CtHistoryDlg dlg(fiftyRecords(), dialogs, app->printerSettings());
    ASSERT_EQ(dlg.tapBox()->count(), 2);
    ASSERT_EQ(dlg.baselineBox()->count(), 50);
    const std::string pdf = dir.file("history.pdf");
    std::string error;
    ASSERT_TRUE(dlg.exportPdf(pdf, error)) << error;
    int pagesOfTaps = 0;
    for (int line = 0; line < 2; ++line) {
        CtHistoryPageData each = dlg.page();
        each.line = line;
        RecordingCanvas c;
        pagesOfTaps += drawCtHistoryPage(c, {0, 0, 3000, 2250}, each, true, -1);
    }
    EXPECT_EQ(pdfPageCount(pdf), pagesOfTaps);
    const std::string text = pdfText(pdf);
    if (!text.empty()) {
        for (const char* part :
             {"CT History: Voltran CT-1001, X1-X3", "CT History: Voltran CT-1001, X2-X3",
              "Engineer:", "Circuit: Feeder 4", "2023-"})
            EXPECT_NE(text.find(part), std::string::npos) << part;
        // One document, signed once: the line follows the last tap only.
        EXPECT_EQ(text.find("Engineer:"), text.rfind("Engineer:"));
        EXPECT_GT(text.find("Engineer:"), text.find("CT History: Voltran CT-1001, X2-X3"));
    }

    dlg.baselineBox()->setCurrentIndex(44);
    EXPECT_EQ(dlg.page().history.baseline, 44u);
    EXPECT_EQ(ctHistoryTable(dlg.page())[45][2], "baseline");

    dlg.fitToScreen(QRect(0, 0, 1024, 600));
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_LE(dlg.height(), 600 - 30);
    EXPECT_LE(dlg.width(), 1024);
    const auto buttons = dlg.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (const QPushButton* b : buttons) {
        const QRect r(b->mapTo(&dlg, QPoint(0, 0)), b->size());
        EXPECT_TRUE(dlg.rect().contains(r)) << b->text().toStdString();
        EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
    }
}

// The library path is occupied by a file that is no SQLite database, and the record must still
// open.
TEST_F(CtHistoryTest, ALibraryThatCannotBeUsedNeverStopsARecordFromOpening) {
    fs::create_directories(dir.path() / "data" / "lumo");
    const std::string library = dir.file("data/lumo/library.sqlite");
    // The stream is a temporary, so it is closed at the end of this statement and the 4096 bytes
    // are on disk before the application reads them.
    std::ofstream(library) << std::string(4096, 'x');
    ASSERT_TRUE(open("2017.tst-lumo"));
    EXPECT_NE(app->library().feeder().lastError().find("The record library " + library),
              std::string::npos)
        << app->library().feeder().lastError();
    EXPECT_EQ(app->library().feeder().pendingCount(), 1u); // tried again with the next add
    EXPECT_FALSE(app->commands().isEnabled(cmd::CtHistory));
    // The unusable file keeps its size: it is neither emptied nor replaced by a new library.
    EXPECT_EQ(fs::file_size(library), 4096u);
    EXPECT_TRUE(ui.messages.empty()) << "no box for the library at an open";
}

TEST_F(CtHistoryTest, OpenTestFindsRecordsOfOtherFoldersInTheLibrary) {
    fs::create_directories(dir.path() / "elsewhere");
    ASSERT_TRUE(test::writeRecord(dir.file("elsewhere/other.tst-lumo"),
                                  {.serial = "ZX-77", .station = "Hilltop"}));
    app->library().feeder().add(dir.file("elsewhere/other.tst-lumo"), RecordSettings{});
    ASSERT_TRUE(open("2017.tst-lumo"));

    std::vector<std::string> listed;
    using Names = std::vector<std::string>;
    dialogs.answer<ZedOpenFileDlg>([&](ZedOpenFileDlg& dlg) {
        dlg.show();
        // The test dates, both ends included, in the folder and in the library; a box that
        // holds no calendar date does not filter.
        dlg.fromEdit()->setText("2021-05-14");
        EXPECT_EQ(dlg.listedNames(), Names{"2021.tst-lumo"});
        dlg.fromEdit()->setText("2021-13-01");
        EXPECT_EQ(dlg.listedNames().size(), 2u);
        dlg.fromEdit()->setText("2017-01-01");
        dlg.toEdit()->setText("2019-12-31");
        EXPECT_EQ(dlg.listedNames(), Names{"2017.tst-lumo"});
        const auto searched = [&] { return test::waitUntil([&] { return !dlg.searching(); }); };
        dlg.scopeBox()->setCurrentIndex(1);
        EXPECT_TRUE(searched());
        Names inLibrary = dlg.listedNames();
        std::sort(inLibrary.begin(), inLibrary.end());
        EXPECT_EQ(inLibrary,
                  (Names{dir.file("2017.tst-lumo"), dir.file("elsewhere/other.tst-lumo")}));
        dlg.toEdit()->setText("2018-12-31");
        EXPECT_TRUE(searched());
        EXPECT_EQ(dlg.listedNames(), Names{dir.file("2017.tst-lumo")});
        dlg.fromEdit()->clear();
        dlg.toEdit()->clear();

        dlg.searchEdit()->setText("hillt");
        EXPECT_TRUE(searched());
        listed = dlg.listedNames();
        dlg.list()->setCurrentItem(dlg.list()->topLevelItem(0));
        dlg.list()->topLevelItem(0)->setSelected(true);
        dlg.OnOK();
        return dlg.result() == dir.file("elsewhere/other.tst-lumo");
    });
    app->mainFrame()->OnCommand(cmd::RecallTest);
    EXPECT_EQ(listed, std::vector<std::string>{dir.file("elsewhere/other.tst-lumo")});
    EXPECT_EQ(app->document().records[0].serialnumber.substr(0, 5), "ZX-77");
}

TEST_F(CtHistoryTest, SetupKeepsASharedServerWithoutAPassword) {
    int shown = 0;
    dialogs.answer<CAppSetup>([&](CAppSetup& dlg) {
        ++shown;
        LibrarySetupBox* box = dlg.libraryBox();
        EXPECT_TRUE(box->thisPcRadio()->isChecked());
        box->serverRadio()->setChecked(true);
        box->urlEdit()->setText("postgresql://lumo:secret@db/lumo");
        dlg.OnOK();
        EXPECT_NE(
            ui.messages.back().text.find("\"postgresql://lumo:****@db/lumo\" holds a password"),
            std::string::npos)
            << ui.messages.back().text;
        EXPECT_EQ(ui.messages.back().text.find("secret"), std::string::npos);
        EXPECT_EQ(app->appInfo.libraryUrl, "") << "nothing changes while the URL is refused";
        box->urlEdit()->setText("postgresql://lumo@db:5433/lumo");
        dlg.OnOK();
        return dlg.result() == QDialog::Accepted;
    });
    app->mainFrame()->OnCommand(cmd::AppSetup);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(app->appInfo.libraryUrl, "postgresql://lumo@db:5433/lumo");
    EXPECT_EQ(store.getString("Settings", "LibraryUrl"), "postgresql://lumo@db:5433/lumo");
}

// Every record is in the table, over as many pages as it needs; the legend of fifty keeps
// beside the graph, above the table; the header names the CT's place, baseline and limits;
// the last page has the notes and the line for the engineer's name and date.
TEST(CtHistoryPageTest, FiftyRecordsFitTheirPages) {
    const CtHistoryPageData data = fiftyRecords();
    const Rect page{0, 0, 3000, 2250}; // landscape Letter at 300 dpi, less the margins
    RecordingCanvas counter;
    const int pages = drawCtHistoryPage(counter, page, data, true, -1);
    ASSERT_GE(pages, 2);
    EXPECT_TRUE(counter.ops().empty()) << "counting draws nothing";
    std::multiset<std::string> datesInTable;
    for (int p = 0; p < pages; ++p) {
        RecordingCanvas c;
        EXPECT_EQ(drawCtHistoryPage(c, page, data, true, p), pages);
        for (const DrawOp& op : c.ofKind(DrawOp::Text)) {
            EXPECT_LE(op.rect.bottom, page.bottom) << op.text << " on page " << p;
            EXPECT_LE(op.rect.right, page.right) << op.text << " on page " << p;
            if (op.text.size() == 10 && op.text[4] == '-') datesInTable.insert(op.text);
        }
        if (p == 0) {
            ASSERT_EQ(c.textsContaining("Volts change %").size(), 1u);
            const int tableTop = c.textsContaining("Volts change %")[0].rect.top;
            const auto trendTitle = c.textsContaining("Volts change against the baseline");
            ASSERT_EQ(trendTitle.size(), 1u);
            const auto legend = c.textsContaining(" test ");
            EXPECT_EQ(legend.size(), 50u);
            for (const DrawOp& op : legend) {
                EXPECT_LT(op.rect.bottom, tableTop) << op.text;
                EXPECT_LE(op.rect.right, trendTitle[0].rect.left) << op.text;
                EXPECT_GE(op.font.cellHeight, 6) << op.text;
            }
            EXPECT_EQ(c.textsContaining("Company: Northfield Utility    Station: Riverside    "
                                        "Circuit: Feeder 4")
                          .size(),
                      1u);
            EXPECT_EQ(c.textsContaining("Baseline: 1990-01-14 ct-00.tst-lumo    Limits: volts "
                                        "10 %, ratio 0.5 % (watch past half a limit)")
                          .size(),
                      1u);
        } else {
            EXPECT_EQ(c.textsContaining(cformat("(page %d of %d)", p + 1, pages)).size(), 1u);
        }
        EXPECT_EQ(c.textsContaining("Engineer: ").size(), p == pages - 1 ? 1u : 0u);
        EXPECT_EQ(c.textsContaining("Possibly the same CT: Voltran CT-1O01 (1 record)").size(),
                  p == pages - 1 ? 1u : 0u);
    }
    std::multiset<std::string> dates;
    for (const HistoryEntry& e : data.history.records)
        dates.insert(e.found.date);
    EXPECT_EQ(datesInTable, dates) << "each record once, none cut off";
    // The sunken years are flagged in the table and the trend follows each tap.
    const auto table = ctHistoryTable(data);
    EXPECT_EQ(table.back().back(), "investigate");
    const auto trend = ctHistoryTrend(data.history);
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_EQ(trend[0].size(), 50u);
    EXPECT_EQ(trend[0].front().percent, 0.0);
    EXPECT_LT(trend[0].back().percent, -15.0);
}

// The trend's time axis names the years at their first day: a history of a few months is
// no span from one year to the next, and thirty-four years are labelled without crowding.
TEST(CtHistoryPageTest, TheTrendNamesTheYearsItSpans) {
    const auto yearLabels = [](const CtHistoryPageData& data) {
        RecordingCanvas c;
        drawCtHistoryPage(c, {0, 0, 3000, 2250}, data, true, 0);
        std::vector<DrawOp> years;
        for (const DrawOp& op : c.ofKind(DrawOp::TextOut))
            if (op.text.size() == 4 && std::all_of(op.text.begin(), op.text.end(), ::isdigit))
                years.push_back(op);
        return years;
    };
    std::vector<HistoryRecord> records(3);
    const char* const dates[] = {"2024-02-02", "2024-03-03", "2024-04-04"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].kneeType = 1;
        records[i].found.date = dates[i];
        records[i].tests = indexRecord(test::buildRecord({.year = 0x24})).tests;
    }
    CtHistoryPageData months;
    months.history = ctHistory(records, ChangeLimits{});
    const auto few = yearLabels(months);
    ASSERT_EQ(few.size(), 1u);
    EXPECT_EQ(few[0].text, "2024");

    const auto many = yearLabels(fiftyRecords());
    ASSERT_GE(many.size(), 3u);
    EXPECT_EQ(many.front().text, "1991") << "the first record is of 1990-01-14";
    for (std::size_t i = 1; i < many.size(); ++i) {
        EXPECT_GT(std::stoi(many[i].text), std::stoi(many[i - 1].text));
        EXPECT_LE(std::stoi(many[i].text), 2023);
        EXPECT_GT(many[i].x1, many[i - 1].x1 + RecordingCanvas::modelTextWidth(many[i - 1].font,
                                                                               many[i - 1].text))
            << many[i].text << " meets " << many[i - 1].text;
    }
}

// A knee the record's curve does not reach reads "none" in the table, never a knee at 0 V.
TEST(CtHistoryPageTest, AKneeNotFoundReadsNone) {
    std::vector<HistoryRecord> records(2);
    for (HistoryRecord& r : records)
        r.kneeType = 1;
    records[0].found.date = "2017-05-14";
    records[0].tests = indexRecord(test::buildRecord({.year = 0x17})).tests;
    records[1].found.date = "2025-05-14";
    records[1].tests = indexRecord(test::buildRecord({.year = 0x25, .points = 6})).tests;
    CtHistoryPageData data;
    data.history = ctHistory(records, ChangeLimits{});
    data.line = 0;
    const auto table = ctHistoryTable(data);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0][7], "Knee V");
    EXPECT_NE(table[1][7], "none");
    EXPECT_EQ(std::vector<std::string>(table[2].begin() + 6, table[2].begin() + 9),
              (std::vector<std::string>{"IEEE 30", "none", "none"}));
    // A record without tests is no row of any tap, and is named under the table.
    records.push_back({});
    records.back().found.date = "2026-05-14";
    records.back().found.path = "/records/empty.tst-lumo";
    data.history = ctHistory(records, ChangeLimits{});
    EXPECT_EQ(ctHistoryNotes(data),
              std::vector<std::string>{"2026-05-14 (empty.tst-lumo): no tests"});
}

} // namespace
} // namespace lumo
