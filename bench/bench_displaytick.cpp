// One display tick's own work, offscreen: with a fresh report (decoded into
// the live values and the store, warning line, meter values, the band scope
// fed with the report's spectrum and repainted at the window's scope size
// 600 x 250 with its waterfall row, the CI-V line, change detection and the
// mirroring step) and without one (warning line, change detection and
// mirroring only). The store is a real one in a temporary sysroot.
// Run with QT_QPA_PLATFORM=offscreen; reports the median of the repetitions.
#include "vbandscope.h"
#include "vbasebandstate.h"
#include "vdisplaywatch.h"
#include "vparamadmin.h"
#include "vparammirror.h"
#include "vpaths.h"
#include "benchreports.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

VParamAdmin* g_store = nullptr;

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(dst);
        else
            QFile::copy(src, dst);
    }
}

struct Tick
{
    VParamMirror mirror;
    VBasebandState state{g_store, &mirror};
    VDisplayWatch watch;
    disp_item_t dispItem;
    VBandScope scope;
    QImage target{600, 250, QImage::Format_RGB32};
    int posts = 0;

    Tick()
    {
        QObject::connect(&mirror, &VParamMirror::sig_postParamItem, [this](const QString&, const QVariant&) { ++posts; });
        QObject::connect(&watch, &VDisplayWatch::sig_postParamItem, [this](const QString&, const QVariant&) { ++posts; });
        scope.resize(600, 250);
        QResizeEvent ev(QSize(600, 250), QSize());
        QCoreApplication::sendEvent(&scope, &ev);
        scope.setAttribute(Qt::WA_PendingResizeEvent, false);
        scope.setCenter(7074000);
        scope.setBandwidthMarker(300, 2700);
        // Settle the caches and the forced first mirroring, as after start-up.
        run();
        run();
    }

    void run()
    {
        benchmark::DoNotOptimize(state.warningStep());
        const bool txChanged = state.updateTxState(dispItem.tx);
        const VBasebandState::report_step_t r = state.useReport(dispItem.tx, 100, dispItem.wf_speed, true);
        if (r.used && r.feedScope) {
            scope.setSamples(state.scopeLine);
            scope.render(&target);
        }
        benchmark::DoNotOptimize(watch.watchVfo(*g_store, dispItem, txChanged, {}));
        benchmark::DoNotOptimize(VDisplayWatch::watchFunctionKeys(*g_store, dispItem));
        benchmark::DoNotOptimize(VDisplayWatch::watchSettings(*g_store, dispItem));
        mirror.mirror(*g_store);
    }
};

void BM_DisplayTickWithReport(benchmark::State& st)
{
    Tick tick;
    const QVector<basecomm_pack> reports = makeBenchReports(11);
    int i = 0;
    for (auto _ : st) {
        tick.state.takeReport(reports[i++ % reports.size()], 384000);
        tick.run();
        benchmark::DoNotOptimize(tick.target.constBits());
    }
}
BENCHMARK(BM_DisplayTickWithReport)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_DisplayTickIdle(benchmark::State& st)
{
    Tick tick;
    for (auto _ : st)
        tick.run();
}
BENCHMARK(BM_DisplayTickIdle)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_ReportDecode(benchmark::State& st)
{
    VParamMirror mirror;
    VBasebandState state(g_store, &mirror);
    const QVector<basecomm_pack> reports = makeBenchReports(11);
    int i = 0;
    for (auto _ : st) {
        state.takeReport(reports[i++ % reports.size()], 384000);
        benchmark::DoNotOptimize(state.useReport(0, 100, 0, true));
    }
}
BENCHMARK(BM_ReportDecode)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_MirrorStepUnchanged(benchmark::State& st)
{
    VParamMirror mirror;
    mirror.mirror(*g_store);
    for (auto _ : st)
        benchmark::DoNotOptimize(mirror.mirror(*g_store));
}
BENCHMARK(BM_MirrorStepUnchanged)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A sysroot of its own: the store's database and files stay inside it.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    copyTree(QStringLiteral(KR_SYSROOT_TEMPLATE), root.path());
    QDir(root.path()).mkpath(QStringLiteral("app"));
    VPaths::setSysrootOverride(root.path());
    qputenv("KR_SYSROOT", root.path().toLocal8Bit());
    qputenv("TMPDIR", (root.path() + QStringLiteral("/tmp")).toLocal8Bit());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    std::unique_ptr<VParamAdmin> store(new VParamAdmin);
    g_store = store.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_store = nullptr;
    return 0;
}
