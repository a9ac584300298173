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
#include "benchreports.h"
#include "benchwindow.h"

#include <benchmark/benchmark.h>

#include <QTimer>

#include <cstring>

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
    return krbench::windowTickMain(argc, argv, g_window, [] {}, [] {
        auto* window = new MainWidget;
        window->displayTimer->stop();
        window->clockTimer->stop();
        if (window->delayInitTimer)
            window->delayInitTimer->stop();
        return window;
    });
}
