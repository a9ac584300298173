#pragma once

// Helpers of the widget benchmarks: spectra to feed and a main that runs
// them on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QVector>

namespace krbench {

// `count` lines of n values: noise from -120 to -100 dB with two carriers.
inline QVector<QVector<float>> noisySpectra(int count, int n, int carrierA, int carrierB)
{
    QVector<QVector<float>> lines(count, QVector<float>(n));
    QRandomGenerator rng(7);
    for (QVector<float>& l : lines) {
        for (float& v : l)
            v = -120.0f + float(rng.bounded(20.0));
        l[carrierA] = -40.0f;
        l[carrierB] = -60.0f;
    }
    return lines;
}

} // namespace krbench

#define KR_BENCH_QT_MAIN()                                        \
    int main(int argc, char** argv)                               \
    {                                                             \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))       \
            qputenv("QT_QPA_PLATFORM", "offscreen");              \
        QApplication app(argc, argv);                             \
        benchmark::Initialize(&argc, argv);                       \
        benchmark::RunSpecifiedBenchmarks();                      \
        benchmark::Shutdown();                                    \
        return 0;                                                 \
    }
