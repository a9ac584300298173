// One band-scope repaint (spectrum curve with fill and peak, waterfall row,
// ticks, grid, band-plan strips, marker) at the main window's scope size,
// 800 x 250, fed with a 512-bin line per repaint as the display tick does.
// Run with QT_QPA_PLATFORM=offscreen; reports the median of the repetitions.
#include "vbandscope.h"

#include "benchqt.h"

#include <QImage>
#include <QResizeEvent>

namespace {

void sizeScope(VBandScope& scope, int w, int h)
{
    scope.resize(w, h);
    QResizeEvent ev(QSize(w, h), QSize());
    QCoreApplication::sendEvent(&scope, &ev);
    scope.setAttribute(Qt::WA_PendingResizeEvent, false);
}

void BM_BandScopeRepaint(benchmark::State& state)
{
    VBandScope scope;
    sizeScope(scope, 800, 250);
    scope.setCenter(7074000);
    scope.fillPeak = true;
    scope.regionMap0 = {VBandRegionMap(VBandEdge(7000000, 7124999), 3),
                        VBandRegionMap(VBandEdge(7125000, 7300000), 0)};
    scope.regionMap3 = {VBandRegionMap(VBandEdge(7025000, 7125000), 5)};
    scope.setBandwidthMarker(300, 2700);

    QVector<QVector<float>> lines = krbench::noisySpectra(64, 512, 200, 300);
    QImage target(scope.size(), QImage::Format_RGB32);
    int i = 0;
    for (auto _ : state) {
        scope.setSamples(lines[i++ % lines.size()]);
        scope.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_BandScopeRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

KR_BENCH_QT_MAIN()
