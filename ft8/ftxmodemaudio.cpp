/*
 * Reads PCM audio in a blocking loop and emits overlapping 15 s windows of float samples. init has
 * to come first, because it opens the ALSA handle, sizes the period buffer and sets the window
 * geometry that the loop in start uses without a lock. Bytes go from the capture reader into
 * accumulator; once a full window is there, its first channel is filtered and emitted, and the
 * oldest quarter is removed. stop may be called from another thread, as it touches only the stop
 * flag and its condition variable. start closes the handle on its way out.
 */
#include "ftxmodemaudio.h"

#include "vcapturereader.h"
#include "vlogcategories.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// A read that really failed is tried again after this long (the first of a
// run of failures is logged).
constexpr int kRetryMs = 100;

void logLine(const QString& text)
{
    qDebug().noquote() << text;
}

} // namespace

FTxModemAudio::FTxModemAudio(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("FT8 Audio Worker"));
    // The windows cross to the GUI thread by a queued connection.
    qRegisterMetaType<QVector<float>>("QVector<float>");
}

FTxModemAudio::~FTxModemAudio()
{
    delete[] periodBuffer;
    qDebug() << "[DEBUG]" << this << "destroyed";
}

// Each step runs only if the one before it succeeded, so err keeps the code of the first failure
// and a single block below cleans up. The format has to be a 16-bit one, since the sample size is
// fixed at two bytes and start reads int16_t.
qint32 FTxModemAudio::init(const QString& name, snd_pcm_stream_t stream, snd_pcm_format_t format, quint32 rate,
    quint32 ch, snd_pcm_uframes_t period)
{
    channels = ch;
    bytesPerSample = 2;
    const QByteArray device = name.toLocal8Bit();
    const char* dev = device.constData();
    int err = 0;

    snd_pcm_hw_params_t* params = nullptr;
    if ((err = snd_pcm_hw_params_malloc(&params)) < 0) {
        logLine(QStringLiteral("[ERR] cannot alloc memory for hw params"));
    } else if ((err = snd_pcm_open(&handle, dev, stream, 0)) < 0) {
        // Nothing was opened, so the cleanup below must not find a handle to close.
        handle = nullptr;
        logLine(QString::asprintf("[ERR] cannot open device (%s), %s\n", dev, snd_strerror(err)));
    } else if ((err = snd_pcm_hw_params_any(handle, params)) < 0) {
        logLine(QString::asprintf("[ERR] cannot get any hw_params for device (%s), %s\n", dev, snd_strerror(err)));
    } else if ((err = snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
        logLine(QString::asprintf("[ERR] cannot set access mode for device (%s), %s\n", dev, snd_strerror(err)));
    } else if ((err = snd_pcm_hw_params_set_format(handle, params, format)) < 0) {
        logLine(QString::asprintf("[ERR] cannot set format for device (%s), %s\n", dev, snd_strerror(err)));
    } else if ((err = snd_pcm_hw_params_set_channels(handle, params, ch)) < 0) {
        logLine(QString::asprintf("[ERR] cannot set channel num for device (%s), %s\n", dev, snd_strerror(err)));
    } else {
        unsigned int granted = rate;
        int dir = 0;
        if ((err = snd_pcm_hw_params_set_rate_near(handle, params, &granted, &dir)) < 0) {
            logLine(QString::asprintf("[ERR] cannot set sampling rate for device (%s), %s\n", dev, snd_strerror(err)));
        } else {
            if (granted != rate)
                logLine(QString::asprintf("[WARN] rate doesn't match (requested %uHz, get %iHz)", rate, int(granted)));
            const snd_pcm_uframes_t wanted = snd_pcm_uframes_t(bytesPerSample) * period * ch;
            snd_pcm_uframes_t frames = wanted;
            dir = 0;
            if ((err = snd_pcm_hw_params_set_period_size_near(handle, params, &frames, &dir)) < 0) {
                logLine(QString::asprintf("[ERR] cannot set periods for device (%s), %s\n", dev, snd_strerror(err)));
            } else {
                if (frames != wanted) {
                    logLine(QString::asprintf("[WARN] desired period_size=%li,actual period_size=%li,dir=%d",
                        long(wanted), long(frames), dir));
                }
                // A ring of four periods: enough slack for one late read,
                // without the device holding on to audio that is long gone.
                snd_pcm_uframes_t ring = frames * 4;
                // A preference only: its result is not checked, and the call below settles what
                // the device really uses.
                snd_pcm_hw_params_set_buffer_size_near(handle, params, &ring);
                if ((err = snd_pcm_hw_params(handle, params)) < 0) {
                    logLine(QString::asprintf("[ERR] cannot write hw params to device (%s), %s\n", dev,
                        snd_strerror(err)));
                }
            }
        }
    }

    if (err >= 0 && handle) {
        // The device may have picked another period than the one asked for, so the buffer is sized
        // from the value read back. 1024 frames of two channels take 2 * 1024 * 2 = 4096 bytes.
        snd_pcm_uframes_t granted = 0;
        int dir = 0;
        snd_pcm_hw_params_get_period_size(params, &granted, &dir);
        periodBytes = static_cast<unsigned int>(2 * granted * channels);
        delete[] periodBuffer;
        periodBuffer = new char[periodBytes];
        qDebug() << "[INFO] pcm record buffer size:" << periodBytes;
        err = 0;
    } else {
        if (handle)
            snd_pcm_close(handle);
        handle = nullptr;
    }
    if (params)
        snd_pcm_hw_params_free(params);

    // At 12000 Hz a window is 180000 samples, or 720000 bytes with two channels. These sizes are
    // set even when opening failed.
    windowSamples = rate * 15;
    window.resize(static_cast<int>(windowSamples));
    windowBytes = bytesPerSample * channels * windowSamples;
    return err;
}

void FTxModemAudio::waitUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> lock(stopLock);
    // The condition is tested before sleeping and after each wake, so a stop that came earlier
    // returns at once and a spurious wake does not cut the wait short.
    stopWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopFlag.load(); });
}

void FTxModemAudio::stop()
{
    {
        // Setting the flag under the lock closes the gap between the waiter's test and its sleep;
        // a notify falling in that gap would be lost and the wait would run its full time.
        std::lock_guard<std::mutex> lock(stopLock);
        stopFlag.store(true);
    }
    stopWake.notify_all();
}

// Does not return until stop is called, so it occupies the event loop of the thread it runs on.
// The handle is used, dropped and closed here, and is null again afterwards.
void FTxModemAudio::start()
{
    qDebug() << "[INFO]" << this << QThread::currentThreadId() << static_cast<void*>(handle) << "started";
    VCaptureReader reader(QStringLiteral("FT8"));
    reader.attach(handle);
    if (handle)
        reader.start();
    // Remembers the count as a baseline, so that only a later restart clears the accumulator.
    unsigned long restarts = reader.stallRestarts();

    const unsigned int frameBytes = channels * bytesPerSample;
    while (!stopFlag.load()) {
        // Without a device the loop idles in long waits rather than ending; stop still gets
        // through at once, as the wait is interruptible.
        if (!handle || !periodBuffer || frameBytes == 0) {
            qDebug() << "[ERR]" << this << "no pcm record device";
            waitUnlessStopped(10000);
            continue;
        }

        // Waits at most a fraction of a period, so stop is seen in time
        // whatever the device does; over-runs, suspends and stalls are
        // recovered inside.
        const snd_pcm_sframes_t n = reader.read(periodBuffer, periodBytes / frameBytes);
        if (reader.stallRestarts() != restarts) {
            // Audio before the gap would be spliced to audio after it, the
            // messages' times shifted by the gap: start a fresh window.
            restarts = reader.stallRestarts();
            accumulator.clear();
        }
        if (n < 0) {
            if (!readFailing)
                qCWarning(logAudio).noquote()
                    << QStringLiteral("[ERR] pcm capture error %1").arg(QString::fromLocal8Bit(snd_strerror(int(n))));
            readFailing = true;
            waitUnlessStopped(kRetryMs);
            continue;
        }
        // No audio in this wait is not an error; going round again tests the stop flag.
        if (n == 0)
            continue;
        readFailing = false;
        // The reader counts frames while the accumulator holds bytes, all channels interleaved.
        accumulator.append(periodBuffer, static_cast<int>(n * frameBytes));

        // The second test keeps a window size of zero from counting as full on each pass.
        if (static_cast<unsigned int>(accumulator.size()) >= windowBytes && windowBytes > 0) {
            const char* frames = accumulator.constData();
            // Each window in a buffer of its own: the decoder may still be
            // reading the one emitted before, and Qt tells a shared buffer
            // free by a relaxed count, which orders nothing with its reads.
            window = QVector<float>(static_cast<int>(windowSamples));
            float* out = window.data();
            for (unsigned int i = 0; i < windowSamples; ++i) {
                int16_t s;
                // Copied because a char buffer promises no alignment for int16_t. Stepping by
                // whole frames picks the first channel.
                std::memcpy(&s, frames + size_t(i) * frameBytes, sizeof s);
                const float x = s * (1.0f / 32768.0f);
                // A one-pole high-pass filter: a constant 0.5 comes out as 0.5, 0.4975, 0.495 and
                // so on towards zero, while the audio band passes nearly unchanged. Its two state
                // values live in members and carry over from window to window.
                const float y = (x - dcPrevIn) + 0.995f * dcPrevOut;
                out[i] = y;
                dcPrevIn = x;
                dcPrevOut = y;
            }
            emit decoderDataSource(window);
            // Three quarters stay behind, so the next window is due after another 3.75 s of audio.
            accumulator.remove(0, std::min(accumulator.size(), static_cast<int>(windowBytes / advanceDivisor)));
        }

        // A pass takes off at most a quarter window, so a backlog could grow. At ten windows, 150
        // s of audio, it is thrown away whole and collection starts over.
        if (static_cast<unsigned int>(accumulator.size()) >= 10 * windowBytes) {
            qDebug() << "[WARN] FT8 data buffer too large" << accumulator.size();
            accumulator.clear();
            continue;
        }
        QThread::msleep(2);
    }

    // Drop stops the device at once and discards pending frames, which no one would read any more.
    if (handle) {
        snd_pcm_drop(handle);
        snd_pcm_close(handle);
        handle = nullptr;
    }
    qDebug() << "[INFO]" << this << QThread::currentThreadId() << "exited";
}
