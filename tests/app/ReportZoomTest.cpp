// Zooming the report in the window: the levels and the steps between them, and through the
// window the keys, the View menu and Ctrl with the mouse wheel, with scroll bars for a page
// larger than the window. The fitted page stays the default.
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoView.h"
#include "app/CommandIds.h"
#include "app/PageZoom.h"
#include "app/ReportScrollArea.h"
#include "app/settings/SettingsStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Mode = PageZoom::Mode;

TEST(PageZoom, SizesAndStepsFromWhatIsShown) {
    const PageSize narrow{520, 900}; // a fitted page shown at about 49 %
    const struct {
        const char* name;
        PageZoom zoom;
        PageSize area;
        PageSize size;
        int in, out; // the levels Zoom In and Zoom Out go to
    } cases[] = {
        {"fit page, narrow", {Mode::FitPage}, narrow, narrow, 50, 25},
        {"fit page at 100 %", {Mode::FitPage}, {1056, 900}, {1056, 900}, 125, 75},
        {"fit width", {Mode::FitWidth}, {1584, 300}, {1584, 1224}, 200, 125},
        {"level 100", {Mode::Level, 100}, narrow, {1056, 816}, 125, 75},
        {"largest level", {Mode::Level, 400}, narrow, {4224, 3264}, 400, 300},
        {"smallest level", {Mode::Level, 25}, narrow, {264, 204}, 50, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zoomedPageSize(c.zoom, c.area), c.size);
        EXPECT_EQ(zoomedIn(c.zoom, c.area), (PageZoom{Mode::Level, c.in}));
        EXPECT_EQ(zoomedOut(c.zoom, c.area), (PageZoom{Mode::Level, c.out}));
    }
}

class ReportZoom : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        const std::string file = dir.file("three-taps.tst-lumo");
        fs::copy_file(test::sampleRecordPath(), file);
        ASSERT_TRUE(startApp({file}));
        // The narrow, tall window in which the fitted page is hard to read.
        frame().showNormal();
        frame().resize(520, 980);
        QApplication::setActiveWindow(&frame());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
        QCoreApplication::processEvents();
    }

    ReportScrollArea& area() { return *frame().viewArea(); }
    QSize page() { return frame().view()->size(); }
    QSize whole() { return {area().area().width, area().area().height}; }
    std::string zoomPane() {
        const QLabel* pane = frame().zoomPane();
        return pane->isVisible() ? pane->text().toStdString() : "(hidden)";
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(&frame(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }
    // A wheel turned over the page, as it reaches the area once the view has passed it on
    // (a sent event goes to its receiver only).
    void wheel(int degreesEighths) {
        QWidget* viewport = area().viewport();
        const QPointF at(10, 10);
        QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, degreesEighths),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
        QCoreApplication::processEvents();
    }
};

TEST_F(ReportZoom, KeysMenuAndWheelSizeThePageWithScrollBarsWhenLarger) {
    ASSERT_LT(whole().width(), 528) << "the window must be narrower than the page at 50 %";
    EXPECT_EQ(page(), whole()) << "the fitted page is the default";
    EXPECT_FALSE(area().horizontalScrollBar()->isVisible());
    // The status bar says how large the page is drawn, the fitted page by its scale.
    const int fitted = static_cast<int>(std::lround(100.0 * whole().width() / 1056));
    EXPECT_EQ(zoomPane(), "Fit Page " + std::to_string(fitted) + "%");

    press(Qt::Key_Plus); // from about 49 % to the next level
    EXPECT_EQ(page(), QSize(528, 408));
    EXPECT_EQ(zoomPane(), "50%");
    press(Qt::Key_Plus);
    EXPECT_EQ(page(), QSize(792, 612));
    EXPECT_EQ(zoomPane(), "75%");
    EXPECT_TRUE(area().horizontalScrollBar()->isVisible());
    press(Qt::Key_Minus);
    EXPECT_EQ(page(), QSize(528, 408));
    wheel(120); // Ctrl and one notch up
    EXPECT_EQ(page(), QSize(792, 612));
    wheel(-60); // half a notch waits for the other half
    EXPECT_EQ(page(), QSize(792, 612));
    wheel(-60);
    EXPECT_EQ(page(), QSize(528, 408));

    // The paging keys still turn pages, and their presses do not scroll the zoomed page.
    area().horizontalScrollBar()->setValue(0);
    QTest::keyClick(frame().view(), Qt::Key_PageDown);
    EXPECT_EQ(app->document().currentPage, 1);
    EXPECT_EQ(area().verticalScrollBar()->value(), 0);

    // Fit Width from the View menu: the window's width with the page's own shape.
    const auto fitWidth = frame().menuActions(cmd::FitWidth);
    ASSERT_EQ(fitWidth.size(), 1u);
    EXPECT_EQ(fitWidth.front()->text().toStdString(), "Fit Width");
    fitWidth.front()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(page().width(), whole().width());
    EXPECT_EQ(page().height(), whole().width() * 816 / 1056);
    EXPECT_EQ(zoomPane(), "Fit Width " + std::to_string(fitted) + "%");

    press(Qt::Key_0); // Ctrl+0: back to the fitted page
    EXPECT_EQ(page(), whole());
    EXPECT_FALSE(area().horizontalScrollBar()->isVisible());

    // Without a record the zoom has nothing to act on; the empty window fills the area.
    press(Qt::Key_Plus);
    frame().OnCommand(cmd::FileNew);
    QCoreApplication::processEvents();
    EXPECT_EQ(page(), whole());
    EXPECT_FALSE(frame().isCommandEnabled(cmd::ZoomIn));
    EXPECT_EQ(zoomPane(), "(hidden)");
}

// At the smallest level the page is still a page: its grid and rules do not turn into black
// blocks (lines of a pixel, packed closer than a pixel, would blacken the plot).
TEST_F(ReportZoom, TheSmallestLevelKeepsThePageLight) {
    for (int i = 0; i < 12; ++i)
        press(Qt::Key_Minus);
    ASSERT_EQ(page(), QSize(264, 204));
    const QImage shot = frame().view()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QColor c = shot.pixelColor(x, y);
                std::max({c.red(), c.green(), c.blue()}) < 80)
                ++dark; // near black (the screen page's blue frame is not)
    const double share = static_cast<double>(dark) / (shot.width() * shot.height());
    EXPECT_LT(share, 0.10);
}

} // namespace
} // namespace lumo
