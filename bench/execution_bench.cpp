// The plan editor's speed: from a ten-row plan file to the Test Plan dialog shown, and the
// same with its first paint. Offscreen platform unless the environment names one.

#include "execution/dlgTestPlan.h"
#include "records/TapNames.h"
#include "records/luTestPlan.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumo_bench_execution";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A plan with all ten taps, notes, and one voltage the lists do not hold.
struct TenRowPlan {
    lumo::test::TempDir dir;
    std::string path = dir.file("ten.plan");
    TenRowPlan() {
        lumo::luTestPlan plan;
        plan.company = "Northfield Utility";
        plan.station = "Harbor Rd";
        plan.nTests = lumo::kMaxPlanTests;
        for (int i = 0; i < plan.nTests; ++i) {
            lumo::PlanTest& t = plan.rows[static_cast<std::size_t>(i)];
            t.nTapConnection = i;
            t.uTestType = 5;
            t.nNamePlateNum = 200 * (i + 1);
            t.fNamePlateDen = 5;
            t.fVoltageRange = i == 0 ? 500 : 200;
            t.szTestNote = "TAP " + lumo::tapName(i + 1);
        }
        plan.save(path);
    }
};

// Modify Test Plan after the file choice: the plan read, the dialog built on it and shown.
// arg 1 also paints the dialog once (into an image: the offscreen platform shows nothing).
void BM_OpenPlanEditorTenRows(benchmark::State& state) {
    ensureApplication();
    lumo::test::ScriptedUserInterface ui;
    const TenRowPlan file;
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        lumo::luTestPlan plan;
        if (!plan.load(file.path)) state.SkipWithError("plan not read");
        lumo::dlgTestPlan dlg(plan, file.dir.path().string(), ui);
        dlg.show();
        QApplication::processEvents();
        if (paint) {
            QImage image(dlg.size(), QImage::Format_ARGB32_Premultiplied);
            dlg.render(&image);
            benchmark::DoNotOptimize(image.constBits());
        }
        dlg.reject();
    }
}
BENCHMARK(BM_OpenPlanEditorTenRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
