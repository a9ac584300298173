// The UDP audio server's work per pass: converting one capture period
// (1024 stereo frames, left and right times 50, the left queued) and
// encoding one 320-sample Speex wide-band frame at quality 8. A frame is
// 20 ms of audio; BM_Per20ms's time is the work one frame costs (its
// encoding plus its share of a period's conversion), to set against the
// 20 ms it covers and the loop's 10 ms pass.

#include "audioworker.h"
#include "vspeexwbencoder.h"

#include <QLoggingCategory>
#include <QVector>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

QByteArray capturePeriod()
{
    QByteArray raw(int(AudioWorker::Period * 4), '\0');
    for (unsigned i = 0; i < AudioWorker::Period; ++i) {
        const qint16 left = qint16(200 * std::sin(2 * M_PI * 1000.0 * i / 16000.0));
        const qint16 right = qint16(200 * std::sin(2 * M_PI * 2500.0 * i / 16000.0));
        raw[int(4 * i)] = char(left & 0xFF);
        raw[int(4 * i + 1)] = char((left >> 8) & 0xFF);
        raw[int(4 * i + 2)] = char(right & 0xFF);
        raw[int(4 * i + 3)] = char((right >> 8) & 0xFF);
    }
    return raw;
}

void BM_ConvertPeriod(benchmark::State& state)
{
    const QByteArray raw = capturePeriod();
    std::vector<float> left(AudioWorker::Period);
    std::vector<float> right(AudioWorker::Period);
    QVector<float> queue;
    for (auto _ : state) {
        queue.resize(0);
        AudioWorker::convertPeriod(raw.constData(), AudioWorker::Period, left.data(), right.data(), queue);
        benchmark::DoNotOptimize(queue.constData());
    }
    state.SetItemsProcessed(state.iterations() * AudioWorker::Period);
}
BENCHMARK(BM_ConvertPeriod);

void BM_EncodeFrame(benchmark::State& state)
{
    VSpeexWbEncoder encoder;
    if (!encoder.open(AudioWorker::Quality)) {
        state.SkipWithError("no Speex encoder");
        return;
    }
    const int n = encoder.frameSize();
    std::vector<float> source(size_t(n) * 50);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(10000 * std::sin(2 * M_PI * 1000.0 * double(i) / 16000.0));
    std::vector<float> frame(static_cast<size_t>(n));
    char bits[VSpeexWbEncoder::MaxBytes];
    size_t at = 0;
    for (auto _ : state) {
        std::copy(source.begin() + long(at), source.begin() + long(at) + n, frame.begin());
        at = (at + size_t(n)) % source.size();
        benchmark::DoNotOptimize(encoder.encode(frame.data(), bits, int(sizeof bits)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeFrame);

// One 20 ms frame's share of the whole path, as one measurement.
void BM_Per20ms(benchmark::State& state)
{
    const QByteArray raw = capturePeriod();
    std::vector<float> left(AudioWorker::Period);
    std::vector<float> right(AudioWorker::Period);
    QVector<float> queue;
    VSpeexWbEncoder encoder;
    if (!encoder.open(AudioWorker::Quality)) {
        state.SkipWithError("no Speex encoder");
        return;
    }
    const int n = encoder.frameSize();
    std::vector<float> frame(static_cast<size_t>(n));
    char bits[VSpeexWbEncoder::MaxBytes];
    // 16 periods make 51.2 frames: convert a period whenever the queue runs
    // short, encode one frame per iteration.
    for (auto _ : state) {
        if (queue.size() < n)
            AudioWorker::convertPeriod(raw.constData(), AudioWorker::Period, left.data(), right.data(), queue);
        std::copy(queue.constBegin(), queue.constBegin() + n, frame.begin());
        queue.remove(0, n);
        benchmark::DoNotOptimize(encoder.encode(frame.data(), bits, int(sizeof bits)));
    }
}
BENCHMARK(BM_Per20ms);

} // namespace

int main(int argc, char** argv)
{
    // The encoder's set-up lines are not part of the measurement.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
