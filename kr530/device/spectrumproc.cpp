/*
 * Turns a stream of raw IQ samples into a dB spectrum and one smoothed level. Setters only leave a
 * request; the processing call adopts it, cleans and DC-blocks each sample and collects them until
 * a full input block is there. That block is then decimated if zoomed, windowed, transformed,
 * averaged and converted to dB, and the ready flag goes up. From then on incoming samples are
 * dropped until the take call has copied the result and cleared the flag, so the result buffers
 * are never resized or rewritten while being read.
 */
#include "spectrumproc.h"

#include "vlogcategories.h"

// liquid-dsp's complex type is std::complex<float> in C++ only when <complex>
// comes first.
#include <complex>
#include <liquid/liquid.h>

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace kr530 {

namespace {

// Beyond this a sample is no reading of the board's converter (full scale is
// about 1); it would overflow the FFT's sums and poison the average for good.
constexpr float kSampleLimit = 1.0e6f;

// The setter rejects every other value, so the reader's division of the block length never meets
// zero or a factor that leaves a remainder.
bool validZoom(int32_t zoom)
{
    return zoom == 1 || zoom == 2 || zoom == 4 || zoom == 8 || zoom == 16;
}

// The struct holds these liquid objects as raw pointers without a destructor, so this must run
// before the struct is deleted. Each pointer is nulled, which makes a second call harmless.
void destroyEngines(spectrum_proc_t* p)
{
    if (p->dcBlocker)
        iirfilt_cccf_destroy(p->dcBlocker);
    p->dcBlocker = nullptr;
    if (p->fftPlan)
        fft_destroy_plan(p->fftPlan);
    p->fftPlan = nullptr;
    if (p->decimator)
        firdecim_crcf_destroy(p->decimator);
    p->decimator = nullptr;
}

// N-sized buffers, window, FFT plan and DC blocker for the current N.
void buildForPoints(spectrum_proc_t* p)
{
    const uint32_t n = p->points;
    p->fftIn.assign(n, {0.0f, 0.0f});
    p->work.assign(n, {0.0f, 0.0f});
    p->fftOut.assign(n, {0.0f, 0.0f});
    p->window.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const float w = liquid_hann(i, n);
        p->window[i] = {w, w};
    }
    p->magAverage.assign(n, 0.0f);
    p->dbSpectrum.assign(n, p->floor);
    // A complex tone of amplitude 1 centred on a bin sums to about N/2 under the Hann window, so
    // this scale gives 0.25, or about -12 dB.
    p->scale = 1.0f / (2.0f * float(n));
    if (p->dcBlocker)
        iirfilt_cccf_destroy(p->dcBlocker);
    p->dcBlocker = iirfilt_cccf_create_dc_blocker(0.01f);
    if (p->fftPlan)
        fft_destroy_plan(p->fftPlan);
    // The plan keeps the addresses of both buffers, so resizing either vector requires a new plan
    // before the next execute.
    p->fftPlan = fft_create_plan(n, reinterpret_cast<liquid_float_complex*>(p->fftIn.data()),
                                 reinterpret_cast<liquid_float_complex*>(p->fftOut.data()),
                                 LIQUID_FFT_FORWARD, 0);
}

// The indexes depend on points, zoom, passband and rate, so this has to follow a change to any of
// them.
void computeBins(spectrum_proc_t* p)
{
    p->lowBin = spectrum_proc_bin(p->points, p->currentZoom, p->passbandLow, p->sampleRate);
    p->highBin = spectrum_proc_bin(p->points, p->currentZoom, p->passbandHigh, p->sampleRate);
}

// Runs in the reader's thread while the ready flag is clear. The averages restart from zero, so
// with a smoothing of 0.5 the first spectrum afterwards reads about 6 dB low; the smoothed level
// carries over.
void reconfigure(spectrum_proc_t* p, int32_t zoom)
{
    p->currentZoom = zoom;
    p->points = zoom > 1 ? p->configuredPoints / uint32_t(zoom) : p->configuredPoints;
    buildForPoints(p);
    if (p->decimator)
        firdecim_crcf_destroy(p->decimator);
    p->decimator = nullptr;
    if (zoom > 1) {
        p->decimator = firdecim_crcf_create_kaiser(unsigned(zoom), 8, 80.0f);
        firdecim_crcf_set_scale(p->decimator, 1.0f / float(zoom));
    }
    // Samples collected so far are discarded; the next spectrum is built wholly from samples taken
    // at the new zoom.
    p->inputIndex = 0;
}

// One block of N0 input samples to a spectrum and a level.
void finishBlock(spectrum_proc_t* p)
{
    const uint32_t n = p->points;
    if (p->currentZoom == 1 || !p->decimator)
        std::copy(p->input.begin(), p->input.begin() + n, p->work.begin());
    else
        firdecim_crcf_execute_block(p->decimator, reinterpret_cast<liquid_float_complex*>(p->input.data()), n,
                                    reinterpret_cast<liquid_float_complex*>(p->work.data()));
    for (uint32_t i = 0; i < n; ++i)
        p->fftIn[i] = {p->work[i].real() * p->window[i].real(), p->work[i].imag() * p->window[i].imag()};
    fft_execute(p->fftPlan);

    const float a = p->spectrumSmoothing;
    for (uint32_t b = 0; b < n; ++b) {
        const float re = p->fftOut[b].real();
        const float im = p->fftOut[b].imag();
        p->magAverage[b] = a * std::sqrt(re * re + im * im) + (1.0f - a) * p->magAverage[b];
    }
    auto db = [p](uint32_t b) { return p->dbFactor * std::log10(p->magAverage[b] * p->scale + p->epsilon); };
    const uint32_t half = n / 2;
    // Highest frequency first: bins N/2 down to 1, then N-1 down to N/2+1;
    // DC is never shown and the last index holds the floor.
    for (uint32_t k = 0; k < half; ++k)
        p->dbSpectrum[k] = db(half - k);
    for (uint32_t k = half; k + 1 < n; ++k)
        p->dbSpectrum[k] = db(3 * half - 1 - k);
    p->dbSpectrum[n - 1] = p->floor;

    // An inverted passband or one reaching past the last index leaves the previous peak standing,
    // and the smoothing goes on towards that.
    if (p->lowBin <= p->highBin && p->highBin < n) {
        float peak = p->floor;
        for (uint32_t k = p->lowBin; k <= p->highBin; ++k)
            peak = std::max(peak, p->dbSpectrum[k]);
        p->peakLevel = peak;
    }
    // With a weight of 0.35, a level at -145 meeting a peak of -45 moves to -110, then to -87.25
    // on the next block.
    p->smoothedLevel = p->levelSmoothing * p->peakLevel + (1.0f - p->levelSmoothing) * p->smoothedLevel;
    p->ready.store(1, std::memory_order_release);
}

} // namespace

uint32_t spectrum_proc_bin(uint32_t n, int32_t zoom, float f, float rate)
{
    if (!(rate > 0.0f))
        return n / 2;
    // Since n is N0 / zoom, zoom * n stays N0 and only the centre moves. For N0 = 1024, rate 48000
    // and f = 3000, zoom 1 gives 512 + 64 = 576 and zoom 4 gives 128 + 64 = 192.
    const float b = float(n) / 2.0f + float(zoom) * float(n) * f / rate;
    // Written as a negated comparison so that NaN also ends here.
    if (!(b > 0.0f))
        return 0;
    // This is the largest float below 2^32; converting anything beyond the range to uint32_t would
    // be undefined.
    if (b >= 4294967040.0f)
        return UINT32_MAX;
    return uint32_t(b);
}

spectrum_proc_t* spectrum_proc_create(uint32_t points, float sampleRate)
{
    if (points < 16 || points % 16 != 0)
        return nullptr;   // every zoom must leave an even number of points
    auto* p = new spectrum_proc_t;
    p->configuredPoints = points;
    p->points = points;
    p->sampleRate = sampleRate;
    p->request.rate = sampleRate;
    p->input.assign(points, {0.0f, 0.0f});
    buildForPoints(p);
    computeBins(p);
    return p;
}

// Takes no lock, so processing and taking must have ended before the call.
void spectrum_proc_destroy(spectrum_proc_t* proc)
{
    if (!proc)
        return;
    destroyEngines(proc);
    delete proc;
}

// Several calls between two blocks collapse into one: the last values win.
void spectrum_proc_set_passband(spectrum_proc_t* proc, float low, float high, float sampleRate)
{
    if (!proc)
        return;
    std::lock_guard<std::mutex> lock(proc->requestLock);
    proc->request.low = low;
    proc->request.high = high;
    proc->request.rate = sampleRate;
    proc->request.passbandChanged = true;
}

void spectrum_proc_set_zoom(spectrum_proc_t* proc, int32_t zoom)
{
    if (!proc || !validZoom(zoom))
        return;
    std::lock_guard<std::mutex> lock(proc->requestLock);
    proc->request.zoom = zoom;
}

void spectrum_proc_process(spectrum_proc_t* p, const std::complex<float>* x, uint32_t count)
{
    if (!p || !x || count == 0)
        return;

    // The GUI has not taken the last spectrum: the block is dropped and
    // the reader touches nothing the GUI may be reading, not even for a new
    // zoom (that waits for the next block).
    if (p->ready.load(std::memory_order_acquire))
        return;

    spectrum_proc_t::Request req;
    {
        std::lock_guard<std::mutex> lock(p->requestLock);
        req = p->request;
        p->request.passbandChanged = false;
    }
    if (req.passbandChanged) {
        p->passbandLow = req.low;
        p->passbandHigh = req.high;
        p->sampleRate = req.rate;
    }
    if (req.zoom != p->currentZoom) {
        reconfigure(p, req.zoom);
        computeBins(p);
    } else if (req.passbandChanged) {
        computeBins(p);
    }

    const uint32_t n0 = p->configuredPoints;
    // Samples past N0 in one call are ignored. The index can therefore wrap only once per call,
    // and no second spectrum overwrites one just marked ready.
    const uint32_t m = std::min(count, n0);
    uint32_t bad = 0;
    for (uint32_t i = 0; i < m; ++i) {
        liquid_float_complex s = x[i];
        // Checked ahead of the DC blocker, whose recursive state would carry a NaN into all later
        // samples. A zero takes the sample's place, so the block keeps its length.
        if (!std::isfinite(s.real()) || !std::isfinite(s.imag()) || std::fabs(s.real()) > kSampleLimit
            || std::fabs(s.imag()) > kSampleLimit) {
            s = {0.0f, 0.0f};
            ++bad;
        }
        liquid_float_complex y;
        iirfilt_cccf_execute(p->dcBlocker, s, &y);
        p->input[p->inputIndex] = y;
        p->inputIndex = (p->inputIndex + 1) % n0;
        if (p->inputIndex == 0)
            finishBlock(p);
    }
    if (bad) {
        p->badSamples += bad;
        if (!p->badRun)
            qCWarning(logSerial()) << "IQ samples out of range or not a number, counted as 0:" << bad;
    }
    p->badRun = bad != 0;
}

bool spectrum_proc_take(spectrum_proc_t* p, float* out, uint32_t maxCount, uint32_t* count, float* level)
{
    if (!p || !out || !p->ready.load(std::memory_order_acquire))
        return false;
    const uint32_t n = uint32_t(p->dbSpectrum.size());
    // The flag stays set here, so processing keeps dropping samples until a call brings enough
    // room; N0 values suffice at every zoom.
    if (n > maxCount)
        return false;
    std::copy(p->dbSpectrum.begin(), p->dbSpectrum.end(), out);
    if (count)
        *count = n;
    if (level)
        *level = p->smoothedLevel;
    // Must come after the copies, as the reader may overwrite the spectrum and level as soon as it
    // sees the flag clear.
    p->ready.store(0, std::memory_order_release);
    return true;
}

} // namespace kr530
