// The window's speed: start-up to a shown record, one repaint of a report page, and the Open
// Test dialog on a folder of 500 records. Offscreen platform unless the environment names one.

#include "CMainFrame.h"
#include "COdoApp.h"
#include "COdoView.h"
#include "ScriptedUserInterface.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "ZedOpenFileDlg.h"

#include <QApplication>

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
    for (auto _ : state) {
        lumo::COdoApp app(folder.store);
        app.versionQuery = [](std::string&) { return false; };
        if (!app.InitInstance({folder.dir.file("three-taps.tst-lumo")}))
            state.SkipWithError("open failed");
        app.mainFrame()->view()->repaint();
        benchmark::DoNotOptimize(app.document().pageCount());
        app.mainFrame()->hide();
    }
    fs::current_path(cwd);
}
BENCHMARK(BM_StartupToShownRecord)->Unit(benchmark::kMillisecond);

// One repaint of the view at 1920 x 1080: arg 0 the first test page, 1 the summary.
void BM_RepaintPage(benchmark::State& state) {
    ensureApplication();
    lumo::test::ScriptedUserInterface ui;
    const fs::path cwd = fs::current_path();
    Folder folder;
    lumo::COdoApp app(folder.store);
    app.versionQuery = [](std::string&) { return false; };
    app.InitInstance({folder.dir.file("three-taps.tst-lumo")});
    app.mainFrame()->showNormal();
    lumo::COdoView* view = app.mainFrame()->view();
    view->setFixedSize(1920, 1080);
    lumo::COdoDoc& doc = app.document();
    doc.currentPage = state.range(0) == 0 ? 0 : doc.pageCount() - 1;
    QApplication::processEvents();
    for (auto _ : state)
        view->repaint();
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
