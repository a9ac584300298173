// The older model's spectrum processor: microseconds per 512-sample frame at
// zoom 1 (one 512-point FFT) and zoom 8 (decimation, then 64 points), as the
// frame reader feeds it; the spectrum is taken after each frame so that no
// frame is dropped. Reports the median of the repetitions.
#include "spectrumproc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

void BM_SpectrumProcFrame(benchmark::State& state)
{
    const int zoom = int(state.range(0));
    kr530::spectrum_proc_t* p = kr530::spectrum_proc_create(512, 100000.0f);
    kr530::spectrum_proc_set_zoom(p, zoom);
    std::vector<std::vector<std::complex<float>>> frames(16, std::vector<std::complex<float>>(512));
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1e-4f);
    uint64_t n = 0;
    for (auto& f : frames)
        for (auto& s : f) {
            const double ph = 2.0 * M_PI * 0.0123 * double(n++);
            s = {float(0.01 * std::cos(ph)) + noise(rng), float(0.01 * std::sin(ph)) + noise(rng)};
        }
    std::vector<float> out(512);
    uint32_t count = 0;
    float level = 0.0f;
    size_t i = 0;
    for (auto _ : state) {
        const auto& f = frames[i++ % frames.size()];
        kr530::spectrum_proc_process(p, f.data(), 512);
        kr530::spectrum_proc_take(p, out.data(), 512, &count, &level);
        benchmark::DoNotOptimize(out.data());
    }
    kr530::spectrum_proc_destroy(p);
}
BENCHMARK(BM_SpectrumProcFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
