#pragma once

// Helpers of the widget benchmarks: spectra to feed and a main that runs
// them on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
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

#ifdef KR_SOURCE_DIR
// Lays the program's own sysroot into `root`, as scripts/run.sh does, and
// points KR_SYSROOT and TMPDIR at it (before the application exists).
inline bool layProgramSysroot(const QString& root)
{
    QProcess lay;
    lay.start(QStringLiteral("bash"), {QStringLiteral(KR_SOURCE_DIR "/scripts/lay-sysroot.sh"), root});
    if (!lay.waitForFinished(60000) || lay.exitStatus() != QProcess::NormalExit || lay.exitCode() != 0)
        return false;
    qputenv("KR_SYSROOT", root.toLocal8Bit());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toLocal8Bit());
    return true;
}
#endif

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
