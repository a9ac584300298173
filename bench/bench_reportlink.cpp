// Reports decoded and checked per second, against what the line can carry.
//
// At 1,152,000 baud (10 bits a byte) the line moves 115,200 bytes a second:
// about 208 plain reports (553 bytes with the END) or 104 reports whose
// every byte is escaped. Each benchmark prints reports/s; the counter
// "line_x" is how many times faster than the line's best case the decoder is.

#include "basecommframer.h"
#include "slip.h"
#include "vcrc.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr double kLineBytesPerSecond = 1152000.0 / 10.0;

QByteArray stream(quint8 fill, int reports)
{
    QByteArray out;
    for (int i = 0; i < reports; ++i) {
        basecomm_pack r;
        std::memset(&r, fill, sizeof r);
        r.header = quint32(i);
        out.append(BaseCommFramer::encodeReport(&r));
    }
    return out;
}

void runFramer(benchmark::State& state, quint8 fill, int chunk)
{
    constexpr int kReports = 64;
    const QByteArray wire = stream(fill, kReports);
    const double plainPerSecond = kLineBytesPerSecond / double(sizeof(basecomm_pack) + 1);
    BaseCommFramer framer;
    basecomm_pack out;
    qint64 good = 0;
    for (auto _ : state) {
        for (int pos = 0; pos < wire.size(); pos += chunk) {
            framer.append(wire.constData() + pos, qMin(chunk, wire.size() - pos));
            while (framer.next(&out))
                ++good;
        }
    }
    benchmark::DoNotOptimize(good);
    state.SetItemsProcessed(good);
    state.SetBytesProcessed(qint64(state.iterations()) * wire.size());
    state.counters["reports_per_s"] = benchmark::Counter(double(good), benchmark::Counter::kIsRate);
    state.counters["line_x"] = benchmark::Counter(double(good) / plainPerSecond, benchmark::Counter::kIsRate);
}

void BM_ReportsPlain4176(benchmark::State& s) { runFramer(s, 0x5A, 4176); }
void BM_ReportsEscaped4176(benchmark::State& s) { runFramer(s, 0xC0, 4176); }
void BM_ReportsPlain64(benchmark::State& s) { runFramer(s, 0x5A, 64); }

void BM_Crc32Report(benchmark::State& state)
{
    basecomm_pack r;
    std::memset(&r, 0x5A, sizeof r);
    for (auto _ : state)
        benchmark::DoNotOptimize(vcrc::calCRC32_STM32(reinterpret_cast<const uchar*>(&r), 548));
    state.SetItemsProcessed(state.iterations());
}

void BM_SlipDecodeReport(benchmark::State& state)
{
    basecomm_pack r;
    std::memset(&r, 0xDB, sizeof r);
    char wire[sizeof r * 2 + 1];
    const int n = slip_encode(reinterpret_cast<const char*>(&r), wire, int(sizeof r));
    char out[sizeof r * 2];
    for (auto _ : state)
        benchmark::DoNotOptimize(slip_decode(wire, out, n - 1));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_ReportsPlain4176);
BENCHMARK(BM_ReportsEscaped4176);
BENCHMARK(BM_ReportsPlain64);
BENCHMARK(BM_Crc32Report);
BENCHMARK(BM_SlipDecodeReport);
BENCHMARK_MAIN();
