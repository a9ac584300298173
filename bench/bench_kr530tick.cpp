// The older window's display tick, offscreen, in a sysroot laid by
// scripts/lay-sysroot.sh: one pass of kr530::MainWidget::slot_timerUpdate
// with a fresh spectrum waiting (meters, status text, band scope and the
// CI-V line fed, then the store-to-screen steps and the register block),
// and an idle pass without one. Its timers are held still, so each
// iteration is exactly one pass. Reports the median of the repetitions.
#include "benchwindow.h"
#include "mainwidget.h"
#include "spectrumproc.h"
#include "vlook.h"
#include "vradio.h"

#include <QTimer>

#include <cmath>
#include <complex>
#include <vector>

namespace {

kr530::MainWidget* g_window = nullptr;

// One block of samples: a tone over a little noise, as the frame reader
// hands the processor.
std::vector<std::complex<float>> block(int seed)
{
    std::vector<std::complex<float>> b(kr530::kSpectrumPoints);
    QRandomGenerator rng{quint32(seed)};
    for (size_t i = 0; i < b.size(); ++i) {
        const double ph = 2.0 * M_PI * 40.0 * double(i) / double(b.size());
        b[i] = {float(0.01 * std::cos(ph) + 1e-4 * rng.generateDouble()),
                float(0.01 * std::sin(ph) + 1e-4 * rng.generateDouble())};
    }
    return b;
}

void BM_Kr530TickWithSpectrum(benchmark::State& st)
{
    const std::vector<std::complex<float>> samples = block(7);
    for (auto _ : st) {
        kr530::spectrum_proc_process(g_window->radio->spectrumProc, samples.data(), uint32_t(samples.size()));
        g_window->slot_timerUpdate();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_Kr530TickWithSpectrum)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_Kr530TickIdle(benchmark::State& st)
{
    for (auto _ : st)
        g_window->slot_timerUpdate();
}
BENCHMARK(BM_Kr530TickIdle)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return krbench::windowTickMain(
        argc, argv, g_window, [] { QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true); },
        [] {
            VLook::setCurrent(VLook::older());
            auto* window = new kr530::MainWidget;
            window->displayTimer->stop();
            if (window->clockTimer)
                window->clockTimer->stop();
            return window;
        });
}
