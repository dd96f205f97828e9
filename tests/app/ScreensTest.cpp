// Pictures of the main window on every page kind and of the Open Test dialog, saved in the
// build tree (screens/) for people to look at.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoView.h"
#include "app/CSortListCtrl.h"
#include "app/ZedOpenFileDlg.h"
#include "records/luTestPlan.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>

#include <gtest/gtest.h>

#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Sends only the release of Page Down, straight to the view. sendEvent delivers it before it
// returns, so a grab that follows shows the window after the view has handled the key.
void pageDown(QWidget* view) {
    QKeyEvent e(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

class Screens : public test::AppFixture {};

TEST_F(Screens, MainWindowOnEveryPageKindAndTheOpenTestDialog) {
    const QString out = QStringLiteral(LUMO_SCREENS_DIR);
    QDir().mkpath(out);

    // The sample with its plan embedded: test, error-table, summary and plan pages.
    luTest r = test::sampleRecord();
    luTestPlan plan;
    // If the plan does not load, the record is saved without it and the test goes on; the loop
    // below follows the document's own page list, so it then just takes fewer pictures.
    if (plan.load(std::string(LUMO_SAMPLES_DIR) + "/three-taps.plan")) {
        r.plan = plan;
        r.hasPlan = 1;
    }
    ASSERT_TRUE(r.save(dir.file("SUB12-FDR4-001.tst-lumo")));
    // These two give the Open Test dialog more rows, with different companies for the sort by
    // company; the second is also the other file of the overlay.
    ASSERT_TRUE(test::writeRecord(dir.file("SUB12-FDR4-002.tst-lumo"), 0x11, 0x25, 0x26, 0x09, 0x12,
                                  0x44, "Northfield Utility"));
    ASSERT_TRUE(test::writeRecord(dir.file("SUB3-T1-017.tst-lumo"), 0x03, 0x02, 0x26, 0x15, 0x01,
                                  0x10, "Eastern Grid Co"));

    ASSERT_TRUE(startApp({dir.file("SUB12-FDR4-001.tst-lumo")}));
    COdoApp& app = *this->app;
    CMainFrame& frame = this->frame();
    frame.showNormal();
    frame.resize(1280, 860);
    QApplication::processEvents();

    int shots = 0;
    // A copy of the page list. Picture i is taken before the key is sent, so i = 0 is the page the
    // window opens on.
    const std::vector<PageEntry> pages = app.document().pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QImage image = frame.grab().toImage();
        // grab() gives device pixels, so the sizes agree at a device pixel ratio of 1.
        EXPECT_EQ(image.size(), frame.size());
        image.save(
            QStringLiteral("%1/window-page%2-kind%3.png").arg(out).arg(i).arg(pages[i].kind));
        ++shots;
        pageDown(frame.view());
    }
    // The overlay is set before the open that uses it and switched off right after.
    app.overlay = {
        true, 2, {dir.file("SUB12-FDR4-001.tst-lumo"), dir.file("SUB3-T1-017.tst-lumo")}};
    ASSERT_TRUE(app.OpenDocumentFile(app.overlay.files[0]));
    app.overlay.on = false;
    for (int i = 0; i < 2; ++i) {
        frame.grab().save(QStringLiteral("%1/window-overlay%2.png").arg(out).arg(i));
        pageDown(frame.view());
    }
    app.OnFileNew();
    frame.grab().save(QStringLiteral("%1/window-empty.png").arg(out));

    ZedOpenFileDlg dlg(app.store(), app.appInfo, &frame);
    dlg.show();
    dlg.list()->topLevelItem(0)->setSelected(true);
    QApplication::processEvents();
    dlg.grab().save(QStringLiteral("%1/open-test.png").arg(out));
    dlg.list()->SortColumn(3, true);
    dlg.grab().save(QStringLiteral("%1/open-test-by-company.png").arg(out));
    dlg.reject();
    EXPECT_EQ(shots, static_cast<int>(pages.size()));
}

} // namespace
} // namespace lumo
