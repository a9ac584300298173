// The device layer's side of the spectrum processor: the reader's samples
// into it, and the passband, zoom, spectrum and level calls of the window.
#include "vradio.h"

#include "spectrumproc.h"
#include "vparamadmin.h"

#include <complex>

namespace kr530 {

void vradio_spectrum_attach(vradio_t* radio)
{
    if (!radio)
        return;
    radio->span = radio->sampleRate;
    radio->spectrumProc = spectrum_proc_create(kSpectrumPoints, radio->sampleRate);
    spectrum_proc_set_passband(radio->spectrumProc, radio->passbandLow, radio->passbandHigh, radio->sampleRate);
    // The sink captures the processor pointer by value, not the radio, so it keeps feeding this
    // processor until the sink is replaced.
    spectrum_proc_t* proc = radio->spectrumProc;
    // Interleaved I and Q floats are an array of complex floats.
    vradio_set_sample_sink(radio, [proc](const float* iq, int count) {
        // The cast to uint32_t would turn a negative count into a huge one, so only positive
        // counts pass.
        if (count > 0)
            spectrum_proc_process(proc, reinterpret_cast<const std::complex<float>*>(iq), uint32_t(count));
    });
}

void vradio_spectrum_detach(vradio_t* radio)
{
    if (!radio)
        return;
    // The sink goes first: it holds the raw processor pointer, which dangles once the processor is
    // destroyed.
    vradio_set_sample_sink(radio, nullptr);
    spectrum_proc_destroy(radio->spectrumProc);
    radio->spectrumProc = nullptr;
}

void vradio_set_passband(float low, float high)
{
    vradio_t* radio = vradio_current();
    if (!radio)
        return;
    // The edges are kept unmirrored, so after a mode change vradio_apply_passband can derive the
    // right side from them; without a paramAdmin they are stored but not applied.
    radio->passbandLow = low;
    radio->passbandHigh = high;
    vradio_apply_passband();
}

void vradio_apply_passband()
{
    vradio_t* radio = vradio_current();
    if (!radio || !radio->paramAdmin)
        return;
    // With edges 300 and 2700, mode 0 passes -2700 to -300: negating also swaps the edges, so low
    // stays below high.
    const int mode = radio->paramAdmin->mode();
    // LSB, LSB-DIG and CWR hear below the carrier: the passband mirrors.
    if (mode == 0 || mode == 1 || mode == 5)
        spectrum_proc_set_passband(radio->spectrumProc, -radio->passbandHigh, -radio->passbandLow, radio->sampleRate);
    else
        spectrum_proc_set_passband(radio->spectrumProc, radio->passbandLow, radio->passbandHigh, radio->sampleRate);
}

void vradio_set_zoom(int n)
{
    vradio_t* radio = vradio_current();
    if (!radio || n < 0 || n > 3)
        return;
    // n is an exponent: 0 to 3 zoom by 1, 2, 4 or 8, so n = 3 leaves an eighth of the sample rate
    // as the span.
    radio->span = radio->sampleRate / float(1 << n);
    vradio_apply_passband();
    spectrum_proc_set_zoom(radio->spectrumProc, int32_t(1) << n);
}

int vradio_read_spectrum(vradio_t* radio, float* buffer, uint32_t* count)
{
    if (!radio || !buffer)
        return 0;
    float level = 0.0f;
    if (!spectrum_proc_take(radio->spectrumProc, buffer, kSpectrumPoints, count, &level))
        return 0;
    // Updated only when a spectrum was taken, so between spectra vradio_signal_level returns the
    // level of the last one.
    radio->signalLevel = level;
    return 1;
}

float vradio_signal_level(const vradio_t* radio)
{
    return radio ? radio->signalLevel : -145.0f;
}

vradio_passband_words_t vradio_passband_words()
{
    vradio_passband_words_t w;
    vradio_t* radio = vradio_current();
    if (!radio)
        return w;
    // The block holds unsigned words; the cast brings the sign back, so 0xFFFFFED4 reads as -300.
    auto word = [radio](vradio_regs_t::Word i) { return int32_t(radio->regs.word[i].load()); };
    w.low1 = word(vradio_regs_t::Passband1Low);
    w.high1 = word(vradio_regs_t::Passband1High);
    w.low2 = word(vradio_regs_t::Passband2Low);
    w.high2 = word(vradio_regs_t::Passband2High);
    return w;
}

void vradio_set_passband_words(const vradio_passband_words_t& words)
{
    vradio_t* radio = vradio_current();
    if (!radio)
        return;
    radio->regs.word[vradio_regs_t::Passband1Low].store(uint32_t(words.low1));
    radio->regs.word[vradio_regs_t::Passband1High].store(uint32_t(words.high1));
    radio->regs.word[vradio_regs_t::Passband2Low].store(uint32_t(words.low2));
    radio->regs.word[vradio_regs_t::Passband2High].store(uint32_t(words.high2));
}

} // namespace kr530
