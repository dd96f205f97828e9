// The empty window: with no record shown, the view says in one line how to get one.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoView.h"
#include "app/settings/SettingsStore.h"
#include "report/RecordingCanvas.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace lumo {
namespace {

class EmptyView : public test::AppFixture {
  protected:
    COdoView& start(const std::vector<std::string>& args) {
        makeApp();
        EXPECT_TRUE(startApp(args));
        return *app->mainFrame()->view();
    }
};

// Columns of an image whose middle row band holds pixels darker than its corner.
int inkedColumns(const QImage& image) {
    const int corner = image.pixelColor(2, 2).lightness();
    int columns = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = image.height() / 2 - 20; y < image.height() / 2 + 20; ++y)
            if (image.pixelColor(x, y).lightness() < corner - 60) {
                ++columns;
                break;
            }
    return columns;
}

TEST_F(EmptyView, ShowsOneCentredLineOfHintThatFitsTheWindow) {
    COdoView& view = start({});
    for (const Rect r : {Rect{0, 0, 1400, 1000}, Rect{0, 0, 640, 480}, Rect{0, 0, 300, 600}}) {
        SCOPED_TRACE(r.right);
        RecordingCanvas c;
        view.DrawEmptyHint(c, r);
        const auto texts = c.ofKind(DrawOp::TextOut);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Open a test record (Ctrl+O) or retrieve one from the device");
        ASSERT_EQ(texts[0].lines.size(), 1u);
        const Rect ink = texts[0].lines[0];
        EXPECT_GE(ink.left, r.left);
        EXPECT_LE(ink.right, r.right);
        EXPECT_LE(std::abs((ink.left - r.left) - (r.right - ink.right)), 1);
        EXPECT_LE(std::abs((ink.top - r.top) - (r.bottom - ink.bottom)), 1);
    }

    // Painted in the window while it is empty, in place of a page.
    view.resize(800, 600);
    QImage empty(view.size(), QImage::Format_RGB32);
    view.render(&empty);
    EXPECT_GT(inkedColumns(empty), 200);
    EXPECT_EQ(view.pagesPainted(), 0);
}

} // namespace
} // namespace lumo
