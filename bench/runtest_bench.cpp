// The Run Test dialog on the simulator: the processor time the process takes while the
// dialog waits 5 s for the operator and 5 s for a silent device (target: under 1 % of a
// core), and how often the readings are painted while the device streams 100 reading lines a
// second (target: at most 25 a second). Offscreen platform unless the environment names one.

#include "app/ui/QtUserInterface.h"
#include "core/CFormat.h"
#include "execution/dlgRunTest.h"
#include "records/luTestPlan.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumo_bench_runtest";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The simulator on a pseudo-terminal, a ZedDevice on it and a one-row ratio plan.
struct Bench {
    lumo::test::TempDir dir;
    lumo::test::SimulatorLink link{lumo::sim::simulatedModel("M400X")};
    lumo::sim::DeviceEngine& engine = link.engine;
    lumo::sim::PtyServer& server = link.server;
    lumo::ZedDevice& zed = link.zed;
    lumo::luTestPlan plan;

    bool start() {
        std::string error;
        if (!link.start(error, (dir.path() / "no-trace").string())) return false;
        plan.nTests = 1;
        plan.rows[0].nTapConnection = 3;
        plan.rows[0].uTestType = lumo::kTestRatio;
        plan.rows[0].nNamePlateNum = 1200;
        plan.rows[0].fNamePlateDen = 5;
        plan.encode(plan.image);
        return true;
    }
};

// arg 0: waiting for the operator (no Start Test); arg 1: a test started, the device silent.
void BM_RunTestIdleCpu(benchmark::State& state) {
    ensureApplication();
    lumo::QtUserInterface ui;
    Bench b;
    if (!b.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const bool deviceSilent = state.range(0) == 1;
    if (deviceSilent) b.engine.SetReplyOverride('t', ""); // the test never says a word
    constexpr int kIdleMs = 5000;
    for (auto _ : state) {
        lumo::dlgRunTest dlg(b.plan, b.zed);
        dlg.savePath = b.dir.file("RunTest.tst-lumo");
        // The operator's actions return at once: the run itself waits inside the dialog.
        double cpu = 0;
        QTimer::singleShot(400, &dlg, [&] {
            if (deviceSilent) dlg.startButton()->click();
            cpu = -processCpuSeconds();
            QTimer::singleShot(kIdleMs, &dlg, [&] {
                cpu += processCpuSeconds();
                if (dlg.exitButton()->isEnabled())
                    dlg.exitButton()->click();
                else
                    dlg.abortButton()->click();
            });
        });
        dlg.exec();
        state.SetIterationTime(kIdleMs / 1000.0);
        state.counters["cpu_percent"] = 100.0 * cpu / (kIdleMs / 1000.0);
    }
}
BENCHMARK(BM_RunTestIdleCpu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The device streams reading lines at 100 a second (paced by the simulator's link) for 3 s.
void BM_RunTestReadingRepaints(benchmark::State& state) {
    ensureApplication();
    lumo::QtUserInterface ui;
    Bench b;
    if (!b.start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    constexpr int kLines = 300;
    std::string stream;
    for (int i = 0; i < kLines; ++i)
        stream += lumo::cformat("I=%.4f A V=%05.1f V\r\n", 0.0001 * i, 0.3 * i);
    const int lineBytes = static_cast<int>(stream.size() / kLines);
    b.engine.SetReplyOverride('t', stream);
    lumo::sim::Faults pace;
    pace.onlyFor = 't';
    pace.bytesPerSecond = 100 * lineBytes;
    b.server.SetFaults(pace);
    for (auto _ : state) {
        lumo::dlgRunTest dlg(b.plan, b.zed);
        dlg.savePath = b.dir.file("RunTest.tst-lumo");
        PaintCounter counter;
        dlg.voltageField()->installEventFilter(&counter);
        int shownAfter = 0, paintsAfter = 0;
        constexpr int kStreamMs = 3000;
        int shownBefore = 0, paintsBefore = 0;
        QTimer::singleShot(400, &dlg, [&] {
            shownBefore = dlg.readingsShown();
            paintsBefore = counter.paints;
            dlg.startButton()->click();
            QTimer::singleShot(kStreamMs, &dlg, [&] {
                shownAfter = dlg.readingsShown();
                paintsAfter = counter.paints;
                dlg.abortButton()->click();
            });
        });
        dlg.show();
        dlg.exec();
        const double seconds = kStreamMs / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["readings_shown_per_s"] = (shownAfter - shownBefore) / seconds;
        state.counters["voltage_paints_per_s"] = (paintsAfter - paintsBefore) / seconds;
        state.counters["lines_per_s_sent"] = 100;
    }
}
BENCHMARK(BM_RunTestReadingRepaints)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
