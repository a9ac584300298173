#pragma once

// FT8 transmissions as audio: the codec's 79 tones as continuous-phase 8-FSK
// at 6.25 baud with 6.25 Hz spacing, at a given audio frequency, start time
// and amplitude, plus seeded white noise at a stated SNR (signal power over
// the noise power in 2500 Hz). For tests, benchmarks and the simulated
// radio's receive audio; the program itself never makes FT8 audio. A signal
// is a fixture signal of its own (kraudio::AudioSignal), so fixtures can hold
// FT8 messages beside carriers.

#include "audiofixture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ft8signal {

constexpr double kBaud = 6.25;
constexpr double kToneSpacing = 6.25;
constexpr int kSymbols = 79;
constexpr double kSnrBandwidth = 2500.0;

class Ft8Signal : public kraudio::AudioSignal
{
public:
    // tones: 79 values 0-7 (genft8); audioHz is tone 0; amplitude the peak,
    // 1.0 full scale.
    Ft8Signal(const uint8_t* tones, double audioHz, double startSeconds, double amplitude);
    // The message packed as the codec packs it; false in *ok when it cannot be.
    static Ft8Signal fromText(const std::string& text, double audioHz, double startSeconds, double amplitude,
        bool* ok = nullptr);

    // Adds the signal's samples for frames [first, first + count) to out.
    void render(double* out, std::size_t first, std::size_t count, unsigned rate) const override;

    double audioHz() const { return m_hz; }
    double startSeconds() const { return m_start; }
    double amplitude() const { return m_amplitude; }
    // Mean power while the signal is on.
    double power() const { return m_amplitude * m_amplitude / 2; }

private:
    uint8_t m_tones[kSymbols];
    double m_hz;
    double m_start;
    double m_amplitude;
    double m_phaseAt[kSymbols]; // phase at the start of each symbol
};

// Noise standard deviation that puts a signal of `amplitude` at snrDb
// against the noise power within bandwidthHz, at sample rate `rate`.
double noiseSigmaForSnr(double amplitude, double snrDb, unsigned rate, double bandwidthHz = kSnrBandwidth);

// Adds Gaussian white noise of standard deviation sigma, seeded.
void addWhiteNoise(double* out, std::size_t count, double sigma, uint32_t seed);

// A random standard message ("CALL CALL GRID" or a report), from a seed.
std::string randomStandardMessage(uint32_t seed);

// Samples as floats (the decoder's window type).
std::vector<float> toFloat(const std::vector<double>& in);

} // namespace ft8signal
