// The modem engine's margin in its 2 ms loop: the time to process one
// 2048-sample block in each mode (mixer, decimator, level and AFC,
// demodulator) and to fill one transmit period (4096 samples, half the
// granted 8192) in BPSK and RTTY, modulator and conversion. Medians.

#include "modemsignals.h"
#include "rtty_mod.h"
#include "vmodempskmod.h"
#include "vnmodem.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Writes each mono sample to both channels of an interleaved buffer. Clamping comes first because
// converting an out-of-range float to int16_t is undefined: 40000 becomes 32767 in both channels.
std::vector<int16_t> stereo(const std::vector<float>& mono)
{
    std::vector<int16_t> v(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        v[2 * i] = v[2 * i + 1] = int16_t(std::min(std::max(mono[i], -32768.0f), 32767.0f));
    return v;
}

void BM_ReceiveBlock(benchmark::State& state)
{
    const int mode = int(state.range(0));
    std::vector<float> sig = mode == 2 ? modemsig::cwSignal("PARIS PARIS", 20)
                             : mode == 1 ? modemsig::rttySignal("RYRY TEST", 45.45f, 170.0f)
                                         : modemsig::pskSignal("cq test", 0);
    // The CW signal is used at the level it is generated with; only the other two are scaled. The
    // 5000 matches the noise call below, where 5000 * 5000 / 2 is the mean power of a sine of that
    // amplitude.
    if (mode != 2)
        modemsig::scale(sig, 5000.0f);
    modemsig::addNoise(sig, 5000.0 * 5000.0 / 2, 10.0, 1u);
    const std::vector<int16_t> frames = stereo(sig);
    // Whole blocks only, at two values a frame: 10000 frames are 20000 values, which gives 4
    // blocks and drops the last 1808 frames. The signal must fill at least one block, or the
    // modulo in the loop divides by zero.
    const size_t blocks = frames.size() / (2048 * 2);
    VNModem m(16000.0f, 2048, mode == 2 ? 800 : 1000);
    m.mode = mode;
    size_t b = 0;
    for (auto _ : state) {
        // The offset counts int16_t values, two per frame, while the second argument counts
        // frames.
        m.receive(reinterpret_cast<const char*>(frames.data() + b * 2048 * 2), 2048);
        b = (b + 1) % blocks;
    }
}
BENCHMARK(BM_ReceiveBlock)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"mode"})->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);

void BM_TransmitPeriod(benchmark::State& state)
{
    const int mode = int(state.range(0));
    constexpr int n = 4096;
    std::vector<float> tx(n);
    std::vector<int16_t> out(n * 2);
    VModemPSKMod psk(nullptr, 16000.0f, 1000.0f);
    rtty_mod_t* rtty = rtty_mod_create(16000.0f, 1000.0f, 2048);
    const std::string text(400, 'E');
    for (auto _ : state) {
        if (mode == 0) {
            // A new message is posted only once the last has finished, so the modulator has text
            // to send however many iterations run.
            if (psk.finished.load())
                psk.slot_modMsgReceiver(QString::fromStdString(text));
            psk.exec(tx.data(), n);
        } else {
            if (rtty_mod_is_finish(rtty))
                rtty_mod_post_message(rtty, text.data(), int(text.size()));
            rtty_mod_process_block(rtty, tx.data(), n);
        }
        // The conversion is timed too. A modulator sample of 0.5 becomes 2500 in both channels;
        // beyond about 6.55 it is clamped.
        for (int i = 0; i < n; ++i) {
            const float v = std::min(std::max(tx[size_t(i)] * 5000.0f, -32768.0f), 32767.0f);
            out[size_t(2 * i)] = out[size_t(2 * i + 1)] = int16_t(v);
        }
        benchmark::DoNotOptimize(out.data());
    }
    rtty_mod_destroy(rtty);
}
BENCHMARK(BM_TransmitPeriod)->Arg(0)->Arg(1)->ArgNames({"mode"})->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quiet);
    // No host audio configuration is read: the engine is measured without
    // its devices.
    QTemporaryFile emptyConfig;
    // The name exists only once the file is open. The object lives until main returns, so the path
    // stays valid for every benchmark.
    emptyConfig.open();
    qputenv("ALSA_CONFIG_PATH", emptyConfig.fileName().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
