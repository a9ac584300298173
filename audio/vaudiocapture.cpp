/*
 * Captures audio on a thread of its own and prepares it for display. capture_loop() opens the
 * device when needed and reads it, accept_frames() gathers the bytes into a block, process_block()
 * filters that block into left_block, and do_fft() turns it into a spectrum. The thread writes
 * `sample_block` and `published` only while their ready flags are down, and the reader lowers a
 * flag once it is done. Failures are counted along the way until capture_dead is raised.
 */
#include "vaudiocapture.h"

#include "vcapturereader.h"
#include "vlogcategories.h"

#include <QDebug>
#include <QThread>

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {
constexpr unsigned kChannels = 2;
constexpr unsigned kFrameBytes = 4;
constexpr int kPassSleepUs = 4000;
constexpr int kReopenStepMs = 50;
constexpr int kReopenMs = 1000;
}

vaudio_t::vaudio_t(unsigned rate, int period_frames)
    : sample_rate(float(rate)), period(period_frames)
{
    playback_device = new vaudio_pcm_t("mixplayback", SND_PCM_STREAM_PLAYBACK, SND_PCM_FORMAT_S16_LE, rate,
                                       kChannels, snd_pcm_uframes_t(period_frames), 4096);
    capture_device = new vaudio_pcm_t("mixcapture", SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE, rate, kChannels,
                                      snd_pcm_uframes_t(period_frames), 4096);
    sample_block = new float[kSampleLength]();
    fft_in = new std::complex<float>[kFftSize]();
    fft_ring = new std::complex<float>[kFftSize]();
    fft_out = new std::complex<float>[kFftSize]();
    window = new std::complex<float>[kFftSize];
    // Both parts get the same weight, but do_fft() uses only the real one.
    for (int k = 0; k < kFftSize; ++k) {
        const float w = liquid_hamming(unsigned(k), unsigned(kFftSize));
        window[k] = std::complex<float>(w, w);
        magnitudes[k] = kFloor;
        published[k] = kFloor;
    }
    // The plan is bound to these two arrays: each run reads fft_in and writes fft_out.
    fft_plan = fft_create_plan(unsigned(kFftSize), fft_in, fft_out, LIQUID_FFT_FORWARD, 0);
    qDebug() << "vaudio_t" << static_cast<void*>(this) << " created.";
}

vaudio_t::~vaudio_t()
{
    // Only a thread that was really created may be joined. The join comes before the deletes,
    // since the thread uses the devices and buffers until it returns.
    if (capture_thread_started) {
        capture_stop.store(true, std::memory_order_release);
        usleep(10000);
        void* ret = nullptr;
        pthread_join(capture_thread, &ret);
        qDebug() << "capture thread joined." << ret;
    }
    delete playback_device;
    delete capture_device;
    accumulator.clear();
    delete[] sample_block;
    delete[] fft_in;
    delete[] fft_ring;
    delete[] fft_out;
    delete[] window;
    if (fft_plan)
        fft_destroy_plan(fft_plan);
    qDebug() << "vaudio_t" << static_cast<void*>(this) << " destroyed.";
}

bool vaudio_t::start()
{
    const int err = pthread_create(&capture_thread, nullptr, &vaudio_t::thread_capture, this);
    if (err != 0) {
        qDebug("create capture thread error!,%d", err);
        return false;
    }
    capture_thread_started = true;
    return true;
}

void vaudio_t::count_failure()
{
    ++failures;
    // The eleventh failure in a row raises the flag. With the device missing that is about ten
    // seconds after the first, at one try a second. A later good read resets the count but not the
    // flag.
    if (failures > kFailureLimit && !capture_dead.load(std::memory_order_acquire))
        capture_dead.store(true, std::memory_order_release);
}

void vaudio_t::process_block(const qint16* frames)
{
    // Looked at once per block: while the last waveform is not yet taken, the samples are still
    // filtered for the spectrum but not copied. Otherwise one block of 1024 frames fills all 800
    // places and its last 224 are left out.
    bool fillSamples = !samples_ready.load(std::memory_order_acquire);
    for (int i = 0; i < block_size; ++i) {
        // Frame 3 is read at index 6, its first channel. Full scale becomes 0.1, so 16384 gives
        // 0.05.
        const float x = float(frames[i * kChannels]) / 327680.0f;
        // A constant input dies away: a step to 0.1 gives 0.1, then 0.0995, then about 0.099. The
        // two previous values are kept from block to block, so there is no jump at the seam.
        const float y = (x - dc_prev_in) + dc_coefficient * dc_prev_out;
        dc_prev_in = x;
        dc_prev_out = y;
        left_block[i] = y;
        if (fillSamples) {
            sample_block[sample_index] = y;
            sample_index = (sample_index + 1) % sample_length;
            if (sample_index == 0) {
                // Filled once, 0 to 799; the GUI owns it until it is taken.
                samples_ready.store(true, std::memory_order_release);
                fillSamples = false;
            }
        }
    }
}

void vaudio_t::do_fft()
{
    for (int i = 0; i < block_size; ++i) {
        fft_ring[ring_index] = std::complex<float>(left_block[i], 0.0f);
        ring_index = (ring_index + 1) % fft_size;
        // A block is as long as the ring, so the index wraps at the block's last sample and each
        // call makes one transform.
        if (ring_index != 0)
            continue;
        // The ring has just wrapped, so index 0 holds the oldest sample and the window fits
        // without turning the data.
        for (int k = 0; k < fft_size; ++k)
            fft_in[k] = std::complex<float>(window[k].real() * fft_ring[k].real(), 0.0f);
        fft_execute(fft_plan);
        for (int k = 0; k < fft_size; ++k) {
            const float m = std::abs(fft_out[k]);
            // A magnitude of 10 gives 20 dB. Zero has no logarithm and takes the floor instead.
            magnitudes[k] = db_mode ? (m > 0.0f ? 20.0f * std::log10(m) : floor_db) : m;
        }
        // A spectrum that finds the last one not yet taken is not published. The copy comes before
        // the release store, so whoever sees the flag sees the whole array.
        if (!spectrum_ready.load(std::memory_order_acquire)) {
            std::memcpy(published, magnitudes, sizeof published);
            spectrum_ready.store(true, std::memory_order_release);
        }
        return;
    }
}

void vaudio_t::accept_frames(const char* data, long frames)
{
    accumulator.append(data, int(frames * kFrameBytes));
    // A block is 1024 x 4 = 4096 bytes; shorter reads add up here until it is there.
    if (accumulator.size() >= block_size * int(kFrameBytes)) {
        process_block(reinterpret_cast<const qint16*>(accumulator.constData()));
        do_fft();
        // Frames beyond the first block are dropped: the display needs
        // fresh spectra, not every one.
        accumulator.clear();
    }
    if (accumulator.size() >= accumulator_limit) {
        qDebug() << "pcm capture buffer full.";
        accumulator.clear();
    }
    failures = 0;
}

bool vaudio_t::ensure_capture_device()
{
    if (capture_device && capture_device->opened())
        return true;
    // Without a device the pass fails; it is opened again once a second,
    // each failed try counting toward the watchdog.
    qDebug() << "pcm capture device not opened, retrying in 1 s";
    count_failure();
    // Waits in 50 ms steps, so that a stop request, and the destructor's join with it, is not held
    // up for the whole second.
    for (int waited = 0; waited < kReopenMs && !capture_stop.load(std::memory_order_acquire); waited += kReopenStepMs)
        QThread::msleep(kReopenStepMs);
    if (capture_stop.load(std::memory_order_acquire))
        return false;
    // A record whose set-up failed half-way can still hold an open handle; deleting it closes that
    // before the same device is opened again.
    delete capture_device;
    capture_device = new vaudio_pcm_t("mixcapture", SND_PCM_STREAM_CAPTURE, SND_PCM_FORMAT_S16_LE,
                                      unsigned(sample_rate), kChannels, snd_pcm_uframes_t(period), 4096);
    return capture_device->opened();
}

void vaudio_t::capture_loop()
{
    VCaptureReader reader(QStringLiteral("receive audio"));
    snd_pcm_t* attached = nullptr;
    while (!capture_stop.load(std::memory_order_acquire)) {
        if (!capture_device || !capture_device->opened()) {
            // A device opened again is attached afresh, even if ALSA hands
            // out the old handle's address.
            attached = nullptr;
            // Comes before ensure_capture_device(), which deletes the record and closes its
            // handle.
            reader.attach(nullptr);
            if (!ensure_capture_device())
                continue;
        }
        // True on the first pass and after each reopening.
        if (capture_device->handle != attached) {
            attached = capture_device->handle;
            reader.attach(attached);
            reader.start();
        }
        // At most a quarter period a pass. The wait inside is bounded, so
        // a stop request is seen whatever the device does; over-runs,
        // suspends and stalls are recovered there and cost only frames.
        const snd_pcm_sframes_t n = reader.read(capture_device->buffer, capture_device->period / 4);
        // A result of 0 takes neither branch: it does not count as a failure, nor does it reset
        // the count.
        if (n > 0) {
            accept_frames(capture_device->buffer, long(n));
        } else if (n < 0) {
            // Only reads that really failed count toward the watchdog.
            ++error_count;
            qCWarning(logAudio) << "pcm capture error, count =" << error_count << snd_strerror(int(n));
            count_failure();
        }
        // Short beside the 64 ms that 1024 frames last at 16 kHz.
        usleep(kPassSleepUs);
    }
    // Drops what is still pending; the handle is closed by the destructor, after the join.
    if (capture_device && capture_device->handle)
        snd_pcm_drop(capture_device->handle);
}

void* vaudio_t::thread_capture(void* record)
{
    auto* self = static_cast<vaudio_t*>(record);
    qDebug() << "capture thread created, id=" << quintptr(pthread_self());
    self->capture_loop();
    qDebug() << "capture thread exited.";
    return nullptr;
}
