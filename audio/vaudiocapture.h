#pragma once

// vaudio_t: the record behind the always-on receive-audio capture. A plain
// thread reads "mixcapture", keeps the first channel through a DC blocker,
// and turns each 1024-frame block into a 1024-point spectrum (dB) and,
// once per delivery, an 800-sample waveform block. The GUI thread takes
// both through ready flags (release/acquire handshake, no lock).

#include "vaudiopcm.h"

#include <QByteArray>

#include <atomic>
#include <complex>
#include <pthread.h>

#include <liquid/liquid.h>

struct vaudio_t
{
    static constexpr int kSampleLength = 800;
    static constexpr int kFftSize = 1024;
    static constexpr int kBlockSize = 1024;
    static constexpr int kAccumulatorLimit = 10240;
    static constexpr int kFailureLimit = 10;
    static constexpr float kFloor = -100.0f;
    static constexpr float kDcCoefficient = 0.995f;

    // Opens "mixplayback" and "mixcapture" and prepares the FFT; the
    // thread is started by start().
    vaudio_t(unsigned rate, int period);
    // Stops and joins the capture thread, closes both devices.
    ~vaudio_t();
    vaudio_t(const vaudio_t&) = delete;
    vaudio_t& operator=(const vaudio_t&) = delete;

    // Starts the capture thread; false (logged) when it cannot.
    bool start();

    static void* thread_capture(void* record);
    void do_fft();

    // One capture pass's bookkeeping, apart from the device calls.
    // Appends n frames read; processes the first block once one is there and
    // drops the rest. Resets the consecutive-failure count.
    void accept_frames(const char* data, long frames);
    // Counts one failure; more than kFailureLimit in a row mark the capture
    // dead (for the GUI's watchdog).
    void count_failure();
    // Processes one block of interleaved 16-bit stereo frames (first channel).
    void process_block(const qint16* frames);

    std::atomic<bool> capture_stop{false};
    pthread_t capture_thread{};
    bool capture_thread_started = false;
    std::atomic<bool> play_stop{false};
    pthread_t play_thread{};
    vaudio_pcm_t* playback_device = nullptr;
    vaudio_pcm_t* capture_device = nullptr;
    QByteArray accumulator;
    float left_block[kBlockSize] = {};
    std::atomic<bool> samples_ready{false};
    int sample_index = 0;
    int sample_length = kSampleLength;
    float* sample_block = nullptr;
    fftplan fft_plan = nullptr;
    std::complex<float>* fft_in = nullptr;
    std::complex<float>* fft_ring = nullptr;
    std::complex<float>* fft_out = nullptr;
    std::complex<float>* window = nullptr;
    float magnitudes[kFftSize];
    float published[kFftSize];
    float floor_db = kFloor;
    int fft_size = kFftSize;
    int ring_index = 0;
    std::atomic<bool> spectrum_ready{false};
    bool db_mode = true;
    float sample_rate = 16000.0f;
    int period = 1024;
    int block_size = kBlockSize;
    int accumulator_limit = kAccumulatorLimit;
    int error_count = 0;
    std::atomic<bool> capture_dead{false};
    float dc_coefficient = kDcCoefficient;
    float dc_prev_out = 0.0f;
    float dc_prev_in = 0.0f;
    // Consecutive failed passes (or failed opens); a read resets it.
    int failures = 0;

private:
    // The capture device, opened again once a second while it is missing.
    bool ensure_capture_device();
    void capture_loop();
};
