// The window's speed: start-up to a shown record, one repaint of a report page, and the Open
// Test dialog on a folder of 500 records. Offscreen platform unless the environment names one.

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/COdoView.h"
#include "app/ZedOpenFileDlg.h"
#include "app/settings/SettingsStore.h"
#include "app/ui/QtDialogRunner.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumo_bench_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

const std::string kSample = std::string(LUMO_SAMPLES_DIR) + "/three-taps.tst-lumo";

struct Folder {
    lumo::test::TempDir dir;
    lumo::MemorySettingsStore store;
    Folder() {
        store.writeString("Settings", "FilePath", dir.path().string());
        fs::copy_file(kSample, dir.file("three-taps.tst-lumo"));
    }
};

// From the application object to the record's first page painted in a maximised window.
void BM_StartupToShownRecord(benchmark::State& state) {
    ensureApplication();
    lumo::test::ScriptedUserInterface ui;
    const fs::path cwd = fs::current_path();
    Folder folder;
    int painted = 0;
    for (auto _ : state) {
        lumo::QtDialogRunner dialogs; // no dialog opens here
        lumo::COdoApp app(folder.store, dialogs, ui);
        app.versionQuery = [](std::string&) { return false; };
        if (!app.InitInstance({folder.dir.file("three-taps.tst-lumo")}))
            state.SkipWithError("open failed");
        // The offscreen platform exposes no window: the view paints into an image the size
        // it has in the maximised window.
        lumo::COdoView* view = app.mainFrame()->view();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        painted += view->pagesPainted();
        app.mainFrame()->hide();
    }
    state.counters["painted"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
    fs::current_path(cwd);
}
BENCHMARK(BM_StartupToShownRecord)->Unit(benchmark::kMillisecond);

// One repaint of the view at 1920 x 1080 (into an image, as the offscreen platform shows
// nothing): arg 0 the first test page, 1 the summary.
void BM_RepaintPage(benchmark::State& state) {
    ensureApplication();
    lumo::test::ScriptedUserInterface ui;
    const fs::path cwd = fs::current_path();
    Folder folder;
    lumo::QtDialogRunner dialogs;
    lumo::COdoApp app(folder.store, dialogs, ui);
    app.versionQuery = [](std::string&) { return false; };
    app.InitInstance({folder.dir.file("three-taps.tst-lumo")});
    app.mainFrame()->showNormal();
    lumo::COdoView* view = app.mainFrame()->view();
    view->setFixedSize(1920, 1080);
    lumo::COdoDoc& doc = app.document();
    doc.currentPage = state.range(0) == 0 ? 0 : doc.pageCount() - 1;
    QApplication::processEvents();
    const int before = view->pagesPainted();
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view->render(&image);
    state.counters["painted"] =
        benchmark::Counter(view->pagesPainted() - before, benchmark::Counter::kAvgIterations);
    app.mainFrame()->hide();
    fs::current_path(cwd);
}
BENCHMARK(BM_RepaintPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The Open Test dialog listing, reading and sorting 500 records, shown and closed.
void BM_OpenTestDialog500(benchmark::State& state) {
    ensureApplication();
    lumo::test::ScriptedUserInterface ui;
    const fs::path cwd = fs::current_path();
    Folder folder;
    for (int i = 0; i < 500; ++i)
        fs::copy_file(kSample, folder.dir.file("rec" + std::to_string(1000 + i) + ".tst-lumo"));
    fs::current_path(folder.dir.path());
    lumo::CAppInfo info;
    info.filePath = folder.dir.path().string();
    for (auto _ : state) {
        lumo::ZedOpenFileDlg dlg(folder.store, info);
        dlg.show();
        benchmark::DoNotOptimize(dlg.listedNames().size());
        dlg.reject();
    }
    fs::current_path(cwd);
}
BENCHMARK(BM_OpenTestDialog500)->Unit(benchmark::kMillisecond);

} // namespace
