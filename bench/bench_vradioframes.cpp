// The older board's frames found and checked per second, against what the
// line carries: at 1,152,000 baud (10 bits a byte) about 27.9 frames of 4136
// bytes a second. Frames arrive back to back, read in the reader's 8272-byte
// reads (and in small reads, the worst case for the search). "frames_per_s"
// is the rate; "line_x" how many times faster than the line the search is.

#include "vcrc.h"
#include "vradioframe.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtEndian>

namespace {

constexpr double kLineFramesPerSecond = 1152000.0 / 10.0 / 4136.0;

QByteArray stream(int count)
{
    QByteArray out;
    for (int n = 0; n < count; ++n) {
        kr530::vradio_frame_t f;
        uchar* p = f.bytes;
        qToLittleEndian<quint32>(kr530::vradio_frame_t::kHeaderWord, p);
        for (int i = 4; i < kr530::vradio_frame_t::kCrc; ++i)
            p[i] = uchar((i * 7 + n) & 0x7F);
        qToLittleEndian<quint32>(vcrc::calCRC32_STM32(p, kr530::vradio_frame_t::kCrc), p + kr530::vradio_frame_t::kCrc);
        out.append(reinterpret_cast<const char*>(p), kr530::vradio_frame_t::kSize);
    }
    return out;
}

void runSearch(benchmark::State& state, int chunk, bool everyOtherBad)
{
    QByteArray wire = stream(32);
    if (everyOtherBad) {
        for (int n = 1; n < 32; n += 2)
        {
            const int at = n * kr530::vradio_frame_t::kSize + kr530::vradio_frame_t::kCrc;
            wire[at] = char(wire.at(at) ^ 1);
        }
    }
    kr530::VRadioFrameSync sync;
    kr530::vradio_frame_t out;
    qint64 good = 0;
    for (auto _ : state) {
        for (int pos = 0; pos < wire.size(); pos += chunk) {
            sync.append(reinterpret_cast<const uint8_t*>(wire.constData() + pos),
                        size_t(qMin(chunk, wire.size() - pos)));
            while (sync.next(&out))
                ++good;
        }
    }
    benchmark::DoNotOptimize(good);
    state.SetItemsProcessed(good);
    state.SetBytesProcessed(qint64(state.iterations()) * wire.size());
    state.counters["frames_per_s"] = benchmark::Counter(double(good), benchmark::Counter::kIsRate);
    state.counters["line_x"] = benchmark::Counter(double(good) / kLineFramesPerSecond, benchmark::Counter::kIsRate);
}

void BM_FramesBackToBack8272(benchmark::State& s) { runSearch(s, 8272, false); }
void BM_FramesBackToBack115(benchmark::State& s) { runSearch(s, 115, false); }
void BM_FramesHalfBadCrc8272(benchmark::State& s) { runSearch(s, 8272, true); }

} // namespace

BENCHMARK(BM_FramesBackToBack8272);
BENCHMARK(BM_FramesBackToBack115);
BENCHMARK(BM_FramesHalfBadCrc8272);
BENCHMARK_MAIN();
