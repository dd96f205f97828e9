// The pictures of the user guide (docs/guide.md): the main window on every page kind of the
// sample with a CT rating, an overlay, the Open Test dialog, the Device Directory, the plan
// editor and the Run Test dialog in the middle of a test, all drawn offscreen against the
// simulator. scripts/screenshots writes them into docs/images (LUMO_GUIDE_SCREENS_DIR); the test
// run writes them into the build tree, so a dialog that no longer opens fails here.

#include "app/COdoView.h"
#include "app/CommandIds.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/RatingLibrary.h"
#include "execution/CTestDlg.h"
#include "execution/dlgRunTest.h"
#include "execution/dlgTestPlan.h"
#include "records/CtRating.h"
#include "records/luTest.h"
#include "report/PageList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppOnSimulator.h"
#include "tools/lumo-devsim/SimRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace lumo::test {
namespace {

QString outputFolder() {
    const char* chosen = std::getenv("LUMO_GUIDE_SCREENS_DIR");
    return QString::fromLocal8Bit(chosen && *chosen ? chosen : LUMO_GUIDE_SCREENS_DEFAULT_DIR);
}

// Saves a picture of `w` as NAME.png in the output folder and checks that it holds one.
void shoot(QWidget& w, const char* name) {
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size(), w.size()) << name;
    const QString file = QStringLiteral("%1/%2.png").arg(outputFolder(), QString::fromLatin1(name));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
}

class GuideScreens : public AppOnSimulator {
  protected:
    void configure() override {
        // The rating library of this run only: the sample's CT rated C200 with its winding
        // resistances, so the report has its Assessment page.
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedData_ = old;
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        luTest sample;
        ASSERT_TRUE(sample.load(std::string(LUMO_SAMPLES_DIR) + "/feeder4-planned.tst-lumo",
                                RecordSettings{}));
        CtRating rating;
        for (const char* field :
             {"class=C200", "rct.X1-X5=0.30", "rct.X2-X5=0.21", "rct.X3-X5=0.16"})
            ASSERT_EQ(setRatingField(rating, field), "") << field;
        RatingLibrary library;
        ASSERT_TRUE(library.load()) << library.error();
        ASSERT_TRUE(library.set(sample.manufacturer, sample.serialnumber, rating))
            << library.error();
        ASSERT_TRUE(library.save()) << library.error();
        engine.AddRecord(1, sim::makeRecord(1, 3));
        engine.AddRecord(2, sim::makeRecord(2, 2));
        engine.AddRecord(4, sim::makeRecord(4, 1));
    }
    void TearDown() override {
        AppOnSimulator::TearDown();
        if (savedData_)
            setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    void pageDown() {
        QKeyEvent e(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(frame().view(), &e);
    }
    std::string sample(const char* name) { return std::string(LUMO_SAMPLES_DIR) + "/" + name; }

  private:
    std::optional<std::string> savedData_;
};

TEST_F(GuideScreens, EveryScreenOfTheGuide) {
    ASSERT_TRUE(QDir().mkpath(outputFolder()));
    ui.onPump = [] { QCoreApplication::processEvents(); };
    frame().showNormal();
    frame().resize(1280, 860);

    // The record with its plan and rating: the first page of every kind it has.
    ASSERT_TRUE(app->OpenDocumentFile(sample("feeder4-planned.tst-lumo")));
    // The rating comes from the record library's thread.
    ASSERT_TRUE(test::waitUntil([&] { return !app->document().ratingPending(); }));
    const std::vector<PageEntry> pages = app->document().pages;
    std::set<int> kinds;
    for (const PageEntry& page : pages) {
        if (kinds.insert(page.kind).second) {
            const std::string name = std::string("window-") + pageKindName(page.kind);
            shoot(frame(), name.c_str());
        }
        pageDown();
    }
    EXPECT_EQ(kinds, (std::set<int>{kPageTest, kPageErrorTable, kPageSummary, kPagePlan,
                                    kPageAssessment, kPageAccuracy}));

    // Two records, their curves together.
    // The second record is another CT from the simulator, so both curves show.
    luTest second;
    second.parseDeviceText(sim::recordText(sim::makeRecord(7, 3)), false, RecordSettings{});
    ASSERT_TRUE(second.save(dir.file("second.tst-lumo")));
    app->overlay = {true, 2, {sample("feeder4-planned.tst-lumo"), dir.file("second.tst-lumo")}};
    ASSERT_TRUE(app->OpenDocumentFile(app->overlay.files[0]));
    app->overlay.on = false;
    shoot(frame(), "window-overlay");

    // Open Test on a folder of the samples.
    {
        const std::filesystem::path folder = dir.path() / "records";
        std::filesystem::create_directories(folder);
        for (const char* name : {"feeder4-planned.tst-lumo", "three-taps.tst-lumo"})
            std::filesystem::copy_file(sample(name), folder / name);
        std::filesystem::current_path(folder);
        ZedOpenFileDlg dlg(app->store(), app->appInfo, &frame());
        dlg.show();
        ASSERT_GT(dlg.list()->topLevelItemCount(), 0);
        dlg.list()->topLevelItem(0)->setSelected(true);
        shoot(dlg, "open-test");
        dlg.reject();
    }

    // The Device Directory of the simulated test set.
    int rows = 0;
    dialogs.answer<CTestDlg>([&](CTestDlg& dlg) {
        dlg.show();
        rows = dlg.list()->topLevelItemCount();
        if (rows > 1) dlg.list()->topLevelItem(1)->setSelected(true);
        shoot(dlg, "device-directory");
        return false;
    });
    app->commands().run(cmd::RetrieveTest);
    EXPECT_EQ(rows, 3);

    // The plan editor on the sample plan.
    bool planShown = false;
    planCommands->choosePlanFile = [&](const std::string&) {
        return std::optional<std::string>(sample("three-taps.plan"));
    };
    dialogs.answer<dlgTestPlan>([&](dlgTestPlan& dlg) {
        dlg.show();
        planShown = true;
        shoot(dlg, "plan-editor");
    });
    app->commands().run(cmd::ModifyPlan);
    EXPECT_TRUE(planShown);

    // Run Test: the first row under way, its readings on the screen, then Abort.
    bool runShown = false;
    runTestCommand->choosePlanFile = planCommands->choosePlanFile;
    runTestCommand->askRunHeader = [](const RunHeaderTexts&) {
        return std::optional<RunHeaderTexts>(RunHeaderTexts{"SN 48213-7", "R. Alvarez"});
    };
    dialogs.answer<dlgRunTest>([&](dlgRunTest& dlg) {
        QTimer operatorTimer;
        QElapsedTimer promptSince;
        QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
            if (!dlg.isVisible()) return;
            if (runShown) {
                if (dlg.exitButton()->isEnabled()) dlg.exitButton()->click();
                return;
            }
            // The operator: Start Test, then OK at each prompt; the dialog waits there.
            if (dlg.startButton()->isEnabled()) dlg.startButton()->click();
            if (!dlg.okButton()->isEnabled() || dlg.promptLabel()->text().isEmpty()) {
                promptSince.invalidate();
                return;
            }
            // A person reads the prompt first: by then the readings that came with it are on
            // the screen (the fields repaint at most every 40 ms).
            if (!promptSince.isValid()) promptSince.start();
            if (promptSince.elapsed() < 120) return;
            promptSince.invalidate();
            // The first row's ratio is in and the excitation test waits for the operator:
            // the dialog as one sees it in the middle of a test.
            if (dlg.headerLabel()->text().startsWith("Test #: 1") &&
                !dlg.ratioField()->text().isEmpty()) {
                runShown = true;
                shoot(dlg, "run-test");
                dlg.abortButton()->click();
                return;
            }
            dlg.okButton()->click();
        });
        operatorTimer.start(20);
        QTimer::singleShot(20000, &dlg,
                           [&] { static_cast<QDialog&>(dlg).reject(); }); // never hangs
        return dlg.exec() == QDialog::Accepted;
    });
    ui.answers = {Answer::Yes, Answer::No, Answer::No};
    app->commands().run(cmd::RunTest);
    EXPECT_TRUE(runShown);
}

} // namespace
} // namespace lumo::test
