// FT8 decoder quality and speed on generated windows (the codec's encoder,
// continuous-phase 8-FSK and seeded white noise; SNR against 2500 Hz):
//  1. decode rate against SNR: random standard messages at 200-2800 Hz,
//     starting 0-1 s into the window; the share decoded with the sent text
//     and every text decoded that was not sent;
//  2. the time of one window's pass (power map, sync search, decodes) with
//     1 and with 20 signals at -10 dB: medians.
//   bench_ft8decode [--trials N] [--repeats N]
#include "ft8decode.h"
#include "ft8signal.h"
#include "ft8wavfile.h"
#include "ftxmodemworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr unsigned kRate = ft8wav::kRate;
constexpr double kAmplitude = 0.05;

// Takes what follows the four-character separator. A line without it gives a null string, which
// rateTable then counts as a false decode because it cannot equal the sent text.
QString lineText(const QString& line)
{
    const int at = line.indexOf(QLatin1String(" ~  "));
    return at < 0 ? QString() : line.mid(at + 4);
}

struct Placed {
    std::string text;
    double hz;
    double start;
};

// The noise level is derived from the amplitude of one signal, so snrDb holds for each placed
// signal by itself, not for their sum. The same arguments give the same window.
QVector<float> makeWindow(const std::vector<Placed>& placed, double snrDb, uint32_t seed)
{
    std::vector<double> samples(size_t(ft8wav::kWindowSamples), 0.0);
    for (const Placed& p : placed)
        ft8signal::Ft8Signal::fromText(p.text, p.hz, p.start, kAmplitude).render(samples.data(), 0, samples.size(), kRate);
    ft8signal::addWhiteNoise(samples.data(), samples.size(), ft8signal::noiseSigmaForSnr(kAmplitude, snrDb, kRate), seed);
    QVector<float> out(ft8wav::kWindowSamples);
    std::copy(samples.begin(), samples.end(), out.begin());
    return out;
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count averages the two
// middle values: 1, 2, 3, 10 gives 2.5. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Each trial is a separate window holding one signal. With 15 SNR steps, the default 20 trials
// decode 300 windows.
void rateTable(int trials)
{
    std::printf("Decode rate against SNR (2500 Hz), %d trials per point\n", trials);
    std::printf("%6s %9s %7s %14s\n", "SNR dB", "decoded", "share", "false decodes");
    std::vector<std::string> falseTexts;
    for (int snr = -10; snr >= -24; --snr) {
        int decoded = 0;
        int falseCount = 0;
        for (int t = 0; t < trials; ++t) {
            // Adding 100 keeps the value positive before the unsigned cast: -10 dB, trial 3 gives
            // 90003. Neighbouring SNR steps are 1000 apart, so seeds repeat between them once
            // trials exceeds 1000.
            const uint32_t seed = uint32_t((snr + 100) * 1000 + t);
            std::mt19937 rng(seed);
            const std::string text = ft8signal::randomStandardMessage(seed);
            // Frequency and start come from one generator, so swapping these two draws would
            // change every test case.
            const double hz = std::uniform_real_distribution<double>(200, 2800)(rng);
            const double start = std::uniform_real_distribution<double>(0, 1)(rng);
            const QStringList lines = ft8wav::decodeWindow(makeWindow({ { text, hz, start } }, snr, seed));
            bool found = false;
            for (const QString& l : lines) {
                if (lineText(l) == QString::fromStdString(text)) {
                    found = true;
                } else {
                    // Counts lines, not windows, so one trial can add several and the column can
                    // exceed the number of trials.
                    ++falseCount;
                    falseTexts.push_back(lineText(l).toStdString());
                }
            }
            decoded += found ? 1 : 0;
        }
        std::printf("%6d %6d/%-2d %6.0f%% %14d\n", snr, decoded, trials, 100.0 * decoded / trials, falseCount);
        std::fflush(stdout);
    }
    for (const std::string& f : falseTexts)
        std::printf("  not sent: %s\n", f.c_str());
}

// Times the worker's whole pass, then its stages separately on the same window.
void timeTable(int repeats)
{
    std::printf("\nTime of one 15 s window's pass, median of %d (ms)\n", repeats);
    std::printf("%8s %10s %10s %10s %10s %6s\n", "signals", "pass", "power map", "sync", "decodes", "lines");
    for (int count : { 1, 20 }) {
        std::vector<Placed> placed;
        // Spacing keeps 20 signals inside the band: the last sits at 250 + 125 * 19 = 2625 Hz and
        // starts at 0.77 s.
        for (int i = 0; i < count; ++i)
            placed.push_back({ ft8signal::randomStandardMessage(uint32_t(500 + i)), 250.0 + 125.0 * i, 0.2 + 0.03 * i });
        const QVector<float> window = makeWindow(placed, -10, 99);

        std::vector<double> pass, power, sync, decodes;
        int lineCount = 0;
        FTxModemWorker worker(nullptr, kRate);
        // The direct connection runs the lambda inside decodeProcess, so the count arrives without
        // an event loop.
        QObject::connect(&worker, &FTxModemWorker::decodeMessage, &worker,
            [&lineCount](const QStringList& l) { lineCount = l.size(); }, Qt::DirectConnection);
        for (int r = 0; r < repeats; ++r) {
            QElapsedTimer t;
            // Handed over before the timer starts, so this cost stays out of the pass time.
            worker.dataSink(window);
            t.start();
            worker.decodeProcess();
            pass.push_back(t.nsecsElapsed() / 1e6);

            // The same stages again, one by one.
            std::vector<uint8_t> mag(size_t(92) * 2 * 2 * 1280);
            // Only points into mag, which must outlive it and hold 92 * 2 * 2 * 1280 = 471040
            // bytes.
            ft8::waterfall_t wf { 92, 1280, 2, 2, mag.data() };
            t.restart();
            worker.extract_power_ex(window.constData(), &wf, 2560);
            power.push_back(t.nsecsElapsed() / 1e6);
            ft8::sync_candidate_t cand[FTxModemWorker::kMaxCandidates];
            t.restart();
            const int n = ft8::find_sync(&wf, FTxModemWorker::kMaxCandidates, cand, FTxModemWorker::kMinScore);
            sync.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            // Tries every candidate and ignores the outcome, so failed attempts are timed too.
            for (int i = 0; i < n; ++i) {
                ft8::decoded_message_t m;
                ft8::decode_result_t s;
                ft8::decode(&wf, &cand[i], &m, FTxModemWorker::kLdpcIterations, &s);
            }
            decodes.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%8d %10.1f %10.1f %10.1f %10.1f %6d\n", count, median(pass), median(power), median(sync),
            median(decodes), lineCount);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int trials = 20;
    int repeats = 9;
    // Arguments are read in pairs: a trailing flag without a value is ignored, and so is an
    // unknown pair. Non-numeric values become 0 and are raised to 1, which keeps rateTable from
    // dividing by zero.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--trials") == 0)
            trials = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::max(1, std::atoi(argv[i + 1]));
    }
    rateTable(trials);
    timeTable(repeats);
    return 0;
}
