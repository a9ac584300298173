#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <mutex>
#include <vector>

// liquid-dsp's objects, by pointer only: the header stays free of liquid.h.
struct fftplan_s;
struct iirfilt_cccf_s;
struct firdecim_crcf_s;

namespace kr530 {

// The band scope's spectrum and the S-meter's level from the board's raw IQ
// samples: DC blocker, optional decimation for the zoomed spans, Hann
// window, FFT, averaged magnitudes in dB in display order (highest
// frequency first), and the smoothed peak inside the receive passband.
//
// Threads: spectrum_proc_process runs in the frame reader's thread; the
// setters and spectrum_proc_take in the GUI thread. The ready flag is the
// hand-over of the spectrum and the level (release by the reader, acquire by
// the taker); while it is set the reader leaves both alone. Passband and
// zoom go to the reader as one set under a small lock it takes once at the
// start of a block.
struct spectrum_proc_t
{
    using cfloat = std::complex<float>;

    fftplan_s* fftPlan = nullptr;
    std::vector<cfloat> fftIn;        // N windowed samples
    std::vector<cfloat> work;         // one block after decimation
    std::vector<cfloat> fftOut;       // N
    std::vector<cfloat> window;       // Hann(i, N) in both parts
    iirfilt_cccf_s* dcBlocker = nullptr;
    std::vector<float> magAverage;    // N, smoothed magnitude per bin
    std::vector<float> dbSpectrum;    // N, display order
    float epsilon = 5.9604645e-8f;    // 2^-24, keeps log10 finite
    float floor = -145.0f;
    float dbFactor = 20.0f;
    float scale = 0.0f;               // 1 / (2N)
    float peakLevel = -145.0f;
    float smoothedLevel = -145.0f;
    float levelSmoothing = 0.35f;
    float spectrumSmoothing = 0.5f;
    float sampleRate = 0.0f;
    float passbandLow = 300.0f;
    float passbandHigh = 3000.0f;
    uint32_t lowBin = 0;
    uint32_t highBin = 0;
    uint32_t configuredPoints = 0;    // N0
    uint32_t points = 0;              // N = N0 / zoom
    std::atomic<uint8_t> ready{0};
    uint32_t inputIndex = 0;
    int32_t currentZoom = 1;
    std::vector<cfloat> input;        // N0 DC-blocked samples collecting
    firdecim_crcf_s* decimator = nullptr;

    // What the GUI thread sets, picked up by the reader at a block's start.
    struct Request
    {
        float low = 300.0f;
        float high = 3000.0f;
        float rate = 0.0f;
        int32_t zoom = 1;
        bool passbandChanged = false;
    };
    std::mutex requestLock;
    Request request;

    // Samples that were NaN, infinite or far beyond full scale (counted as
    // 0), and whether the last block had any (a run is logged once).
    uint64_t badSamples = 0;
    bool badRun = false;
};

spectrum_proc_t* spectrum_proc_create(uint32_t points, float sampleRate);
void spectrum_proc_destroy(spectrum_proc_t* proc);
void spectrum_proc_set_passband(spectrum_proc_t* proc, float low, float high, float sampleRate);
// 1, 2, 4, 8 or 16; anything else is ignored. Takes effect with the next block.
void spectrum_proc_set_zoom(spectrum_proc_t* proc, int32_t zoom);
void spectrum_proc_process(spectrum_proc_t* proc, const std::complex<float>* samples, uint32_t count);

// GUI side of the hand-over: when a spectrum is ready copies its N values
// into out (room for at least maxCount), the count into *count and the
// smoothed level into *level, clears the flag and returns true. Otherwise
// returns false and writes nothing. A spectrum longer than maxCount is not
// taken.
bool spectrum_proc_take(spectrum_proc_t* proc, float* out, uint32_t maxCount, uint32_t* count, float* level);

// The display index of frequency f (Hz from the centre) for n points at the
// given zoom: int(n/2 + zoom*n*f/rate), 0 for negative results.
uint32_t spectrum_proc_bin(uint32_t n, int32_t zoom, float f, float rate);

} // namespace kr530
