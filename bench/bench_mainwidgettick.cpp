// The main window's own display tick, offscreen, in a sysroot laid by
// scripts/lay-sysroot.sh: one pass of MainWidget::slot_timerUpdate with a
// fresh report waiting (warning line, meters, level text, band scope and
// CI-V line fed, tag buttons, change detection of the VFO, filter, knob,
// function-key and scope values, mirroring), with and without painting what
// it scheduled (band scope with its waterfall row, meters, label) in the
// shown 800 x 480 window; and an idle pass without a report. Its timers are
// held still, so each iteration is exactly one pass.
// Run with QT_QPA_PLATFORM=offscreen; reports the median of the repetitions.
#include "basecommtypes.h"
#include "mainwidget.h"
#include "vpaths.h"
#include "benchqt.h"
#include "benchreports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

MainWidget* g_window = nullptr;

void BM_WindowTickWithReport(benchmark::State& st)
{
    const QVector<basecomm_pack> reports = makeBenchReports(7);
    int i = 0;
    for (auto _ : st) {
        g_window->slot_slaveReportMessage(reports[i++ % reports.size()]);
        g_window->slot_timerUpdate();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_WindowTickWithReport)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_WindowTickWithReportPainted(benchmark::State& st)
{
    const QVector<basecomm_pack> reports = makeBenchReports(7);
    int i = 0;
    for (auto _ : st) {
        g_window->slot_slaveReportMessage(reports[i++ % reports.size()]);
        g_window->slot_timerUpdate();
        // The paints the pass scheduled, as the event loop runs them after it.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_WindowTickWithReportPainted)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_WindowTickIdle(benchmark::State& st)
{
    for (auto _ : st)
        g_window->slot_timerUpdate();
}
BENCHMARK(BM_WindowTickIdle)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    if (!krbench::layProgramSysroot(root.path()))
        return 1;

    QApplication app(argc, argv);
    VPaths::setSysrootOverride(root.path());
    // The hidden 3-D spectrogram asks for GL composition, which the offscreen
    // platform cannot give; the widgets still paint into the backing store.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.qpa.backingstore.warning=false"));

    std::unique_ptr<MainWidget> window(new MainWidget);
    window->displayTimer->stop();
    window->clockTimer->stop();
    if (window->delayInitTimer)
        window->delayInitTimer->stop();
    window->show();
    QCoreApplication::processEvents();
    // Settle: the meter reset, the first full pass with its forced posts.
    window->slot_timerUpdate();
    window->slot_timerUpdate();
    QCoreApplication::processEvents();
    g_window = window.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window = nullptr;
    window.reset();
    return 0;
}
