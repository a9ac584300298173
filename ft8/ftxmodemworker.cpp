/*
 * Turns windows of audio samples into printable FT8 message lines. dataSink stores a window with
 * its geometry under windowLock and raises a flag; the polling loop in start sees the flag and
 * runs decodeProcess on a copy taken under the same lock. A pass builds a waterfall of spectral
 * power, searches it for sync patterns, tries to decode the candidates, drops repeated messages
 * and emits the remaining lines together. A newer window replaces one not yet taken, so a slow
 * pass skips audio instead of queueing it.
 */
#include "ftxmodemworker.h"

#include <kiss_fftr.h>

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

FTxModemWorker::FTxModemWorker(QObject* parent, unsigned int sampleRate)
    : QObject(parent), sampleRate(sampleRate), clock([] { return QTime::currentTime(); })
{
    setObjectName(QStringLiteral("FT8 Encoder/Decoder"));
    updateBlockSize(static_cast<unsigned int>(sampleRate / symbolRate));
}

FTxModemWorker::~FTxModemWorker()
{
    std::free(fftMemory);
    qDebug() << "[DEBUG]" << this << "destroyed";
}

void FTxModemWorker::setClock(std::function<QTime()> c)
{
    clock = std::move(c);
}

void FTxModemWorker::updateBlockSize(unsigned int block)
{
    // An FFT longer than a symbol by kFreqOsr puts its bins that many times closer together than
    // the tones, which are one symbol rate apart.
    fftSize = static_cast<int>(kFreqOsr * block);
    fftScale = 2.0f / fftSize;

    // A Blackman window over the first 1.8 blocks, zero after.
    const int n = static_cast<int>(block * 1.8);
    fftWindow.assign(static_cast<size_t>(fftSize), 0.0f);
    for (int i = 0; i < n && i < fftSize; ++i) {
        // Uses cos(2x) = 2 * cos(x)^2 - 1, so the window's second cosine term needs no further
        // call.
        const double c = std::cos(2 * M_PI * i / n);
        fftWindow[static_cast<size_t>(i)] = static_cast<float>(0.42 - 0.5 * c + 0.08 * (2 * c * c - 1));
    }

    std::free(fftMemory);
    fftMemory = nullptr;
    fftConfig = nullptr;
    size_t length = 0;
    // Called without memory, kiss_fftr_alloc only reports the size it needs; the second call
    // builds the plan inside our block. fftConfig therefore points into fftMemory and must not be
    // freed by itself. If malloc fails it stays null, and extract_power_ex then does nothing.
    kiss_fftr_alloc(fftSize, 0, nullptr, &length);
    fftMemory = std::malloc(length);
    if (fftMemory)
        fftConfig = kiss_fftr_alloc(fftSize, 0, fftMemory, &length);
    fftIn.assign(static_cast<size_t>(fftSize), 0.0f);
    // A real FFT yields fftSize / 2 + 1 complex values, which is fftSize + 2 floats.
    fftOut.assign(static_cast<size_t>(fftSize + 2), 0.0f);
    powerDb.assign(static_cast<size_t>(fftSize / 2 + 1), 0.0f);
}

FTxModemWorker::Geometry FTxModemWorker::geometryFor(int samples) const
{
    Geometry g;
    g.samples = samples;
    g.bins = static_cast<int>(sampleRate / (2 * symbolRate));
    g.block = static_cast<unsigned int>(sampleRate / symbolRate);
    g.subblock = static_cast<int>(g.block / kTimeOsr);
    g.fftSize = static_cast<int>(g.block * kFreqOsr);
    // Counts only blocks whose last time step still has a full FFT of samples behind it, which
    // keeps extract_power_ex inside the window. With 6.25 symbols a second, both oversampling
    // factors at 2 and 180000 samples at 12000 Hz: (960 + 180000 - 3840) / 1920 gives 92 blocks.
    const int span = g.subblock + samples - g.fftSize;
    g.blocks = span > 0 ? span / static_cast<int>(g.block) : 0;
    return g;
}

void FTxModemWorker::dataSink(const QVector<float>& buf)
{
    {
        QMutexLocker lock(&windowLock);
        window = buf;
        windowGeometry = geometryFor(buf.size());
    }
    // Raised after the window is in place, so the loop cannot see the flag ahead of its data.
    dataReadyFlag.store(true);
}

void FTxModemWorker::start()
{
    qDebug() << "[INFO]" << this << QThread::currentThreadId() << "started";
    while (!stopFlag.load()) {
        // The flag is cleared before the pass, not after it, so a window that arrives during
        // decoding raises it again and gets its own pass.
        if (dataReadyFlag.exchange(false)) {
            bool held;
            {
                QMutexLocker lock(&windowLock);
                held = !window.isEmpty();
            }
            if (held)
                decodeProcess();
        } else {
            QThread::msleep(10);
        }
    }
    qDebug() << "[INFO]" << this << QThread::currentThreadId() << "exited";
}

void FTxModemWorker::stop()
{
    stopFlag.store(true);
}

int FTxModemWorker::snrFromScore(int score)
{
    // Maps the sync score linearly to -20 to 0: a score of 60 gives (60 - 120) / 6 = -10, and
    // scores outside 0 to 120 are clamped first.
    const int s = std::min(std::max(score, 0), 120);
    return (s - 120) / 6;
}

QString FTxModemWorker::formatLine(const QTime& clock, int snr, float timeSec, float freqHz, const char* text)
{
    // Gives a line such as "12:00:15 -10 +0.50 1500 ~  CQ K1ABC JO65".
    return clock.toString(QStringLiteral("hh:mm:ss"))
        + QString::asprintf(" %3d %+4.2f %4.0f ~  %s", snr, static_cast<double>(timeSec),
            static_cast<double>(freqHz), text);
}

void FTxModemWorker::extract_power_ex(const float* signal, ft8::waterfall_t* wf, int block)
{
    // The buffers and the FFT plan are sized for fftSize, so a pass measured for another size must
    // not run through them.
    if (!fftConfig || pass.fftSize != fftSize)
        return;
    uint8_t* out = wf->mag;
    const int step = block / kTimeOsr;
    kiss_fft_cpx* spectrum = reinterpret_cast<kiss_fft_cpx*>(fftOut.data());
    for (int b = 0; b < wf->num_blocks; ++b) {
        for (int t = 0; t < kTimeOsr; ++t) {
            const int start = b * block + t * step;
            for (int k = 0; k < fftSize; ++k)
                fftIn[static_cast<size_t>(k)] = fftWindow[static_cast<size_t>(k)] * signal[start + k];
            kiss_fftr(fftConfig, fftIn.data(), spectrum);
            for (int k = 0; k <= fftSize / 2; ++k) {
                const float re = spectrum[k].r;
                const float im = spectrum[k].i;
                // The small constant keeps the logarithm finite on silence and sets a floor of
                // -120 dB.
                powerDb[static_cast<size_t>(k)] = 10.0f * std::log10(fftScale * fftScale * (re * re + im * im) + 1e-12f);
            }
            // The nesting fixes the layout of mag: block, then time step, then frequency step,
            // then bin. The search and decode calls get the same array, so the order must not
            // change.
            for (int f = 0; f < kFreqOsr; ++f) {
                for (int j = 0; j < wf->num_bins; ++j) {
                    const int index = j * kFreqOsr + f;
                    // Stores half-decibel steps in a byte: -120 dB becomes 0, -60 dB becomes 120
                    // and 0 dB becomes 240, with louder values capped at 255.
                    int v = index <= fftSize / 2 ? static_cast<int>(2 * powerDb[static_cast<size_t>(index)] + 240) : 0;
                    v = std::min(std::max(v, 0), 255);
                    *out++ = static_cast<uint8_t>(v);
                }
            }
        }
    }
}

void FTxModemWorker::decodeProcess()
{
    lines.clear();
    QVector<float> held;
    {
        // Window and geometry are taken together so they match, and the lock is released before
        // the long work, leaving dataSink free to deliver.
        QMutexLocker lock(&windowLock);
        held = window;
        pass = windowGeometry;
    }
    if (held.isEmpty() || pass.blocks <= 0 || pass.fftSize != fftSize)
        return;

    magnitudes.assign(static_cast<size_t>(pass.blocks) * kTimeOsr * kFreqOsr * pass.bins, 0);
    ft8::waterfall_t wf;
    wf.num_blocks = pass.blocks;
    wf.num_bins = pass.bins;
    wf.time_osr = kTimeOsr;
    wf.freq_osr = kFreqOsr;
    wf.mag = magnitudes.data();
    extract_power_ex(held.constData(), &wf, static_cast<int>(pass.block));

    ft8::sync_candidate_t candidates[kMaxCandidates];
    const int count = ft8::find_sync(&wf, kMaxCandidates, candidates, kMinScore);

    ft8::decoded_message_t table[kMaxMessages];
    bool used[kMaxMessages] = {};

    for (int i = 0; i < count; ++i) {
        // A decoder being switched off does not finish its pass: nobody
        // reads its lines, and the switch waits for this thread.
        if (stopFlag.load())
            return;
        const ft8::sync_candidate_t& c = candidates[i];
        if (c.score < kMinScore)
            continue;
        // Whole tones plus a fraction, times the tone spacing: offset 240 at 6.25 Hz is 1500 Hz.
        // Time works the same way in symbols, counted from the start of the window, so offset 5 is
        // 0.8 s.
        const float freq = (c.freq_offset + static_cast<float>(c.freq_sub) / kFreqOsr) * symbolRate;
        const float time = (c.time_offset + static_cast<float>(c.time_sub) / kTimeOsr) / symbolRate;

        ft8::decoded_message_t message;
        ft8::decode_result_t status;
        if (!ft8::decode(&wf, &c, &message, kLdpcIterations, &status))
            continue;

        // Open addressing by CRC; a full table ends the pass's lines rather
        // than searching it for ever.
        int slot = message.hash % kMaxMessages;
        bool duplicate = false;
        bool found = false;
        for (int probe = 0; probe < kMaxMessages; ++probe) {
            if (!used[slot]) {
                found = true;
                break;
            }
            // Different texts can share a hash, so the text decides. The first decode of a message
            // is kept, and later ones are dropped even at another frequency or time.
            if (table[slot].hash == message.hash && std::strcmp(table[slot].text, message.text) == 0) {
                duplicate = true;
                break;
            }
            slot = (slot + 1) % kMaxMessages;
        }
        if (duplicate)
            continue;
        if (!found)
            break;
        used[slot] = true;
        table[slot] = message;

        // The clock is read when the message is decoded, so the printed time is not the start of
        // the window.
        lines.append(formatLine(clock(), snrFromScore(c.score), time, freq, message.text));
    }

    // A pass that decoded nothing emits no signal.
    if (!lines.isEmpty())
        emit decodeMessage(lines);
}
