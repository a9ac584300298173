// One paint of the older model's band scope at the main window's size,
// 600 x 250 (grid, curve with peak hold, passband box, text, waterfall row,
// labels), fed with a 512-point spectrum per paint as the display tick does.
// Run with QT_QPA_PLATFORM=offscreen; reports the median of the repetitions.
#include "vscopegl.h"

#include "benchqt.h"

#include <QImage>
#include <QPainter>

namespace {

void BM_ScopeGlPaint(benchmark::State& state)
{
    kr530::VScopeGL scope(nullptr, 0, 0, 600, 250);
    for (int i = 1; i <= 9; ++i)
        scope.vGrid.append(i * 600 / 10);
    for (int j = 1; j <= 4; ++j)
        scope.hGrid.append(j * 250 / 5);
    scope.span = 100000.0f;
    scope.mode = 2;
    scope.peakHoldEnabled = 1;
    scope.text = QStringLiteral("-073dBm");
    scope.rebuild();

    const QVector<QVector<float>> lines = krbench::noisySpectra(64, 512, 51, 300);
    QImage target(scope.size(), QImage::Format_RGB32);
    int i = 0;
    for (auto _ : state) {
        scope.setSamples(lines[i++ % lines.size()]);
        QPainter p(&target);
        scope.render(p);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ScopeGlPaint)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

KR_BENCH_QT_MAIN()
