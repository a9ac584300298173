/*
 * Holds an FT8 transmission as its tones plus the carrier phase at the start of each symbol, and
 * adds the resulting sine to a caller's buffer for the frame range asked. The phases are worked
 * out once in the constructor, so render() keeps no running state and blocks of different sizes or
 * order still join up. Signals and noise are both summed into double buffers, with
 * noiseSigmaForSnr() giving the level for addWhiteNoise(). The random helpers build a fresh
 * generator from their seed, so repeated calls with the same seed agree.
 */
#include "ft8signal.h"

#include "ft8encode.h"
#include "ft8pack.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace ft8signal {

Ft8Signal::Ft8Signal(const uint8_t* tones, double audioHz, double startSeconds, double amplitude)
    : m_hz(audioHz), m_start(startSeconds), m_amplitude(amplitude)
{
    std::memcpy(m_tones, tones, sizeof m_tones);
    double phase = 0.0;
    for (int k = 0; k < kSymbols; ++k) {
        m_phaseAt[k] = phase;
        // A symbol lasts 1 / kBaud = 0.16 s, so 1001 Hz advances 160.16 cycles and carries 0.16
        // cycle into the next symbol. Without this carry the sine would jump at tone changes; fmod
        // keeps the stored angle small.
        phase = std::fmod(phase + 2 * M_PI * (m_hz + m_tones[k] * kToneSpacing) / kBaud, 2 * M_PI);
    }
}

Ft8Signal Ft8Signal::fromText(const std::string& text, double audioHz, double startSeconds, double amplitude,
    bool* ok)
{
    uint8_t payload[10];
    uint8_t tones[kSymbols];
    const bool packed = ft8::pack77(text.c_str(), payload) == 0;
    if (ok)
        *ok = packed;
    // Text that cannot be packed still yields a usable object: zero tones and zero amplitude,
    // which render as silence.
    if (packed)
        ft8::genft8(payload, tones);
    else
        std::memset(tones, 0, sizeof tones);
    return Ft8Signal(tones, audioHz, startSeconds, packed ? amplitude : 0.0);
}

void Ft8Signal::render(double* out, std::size_t first, std::size_t count, unsigned rate) const
{
    const double symbolSeconds = 1.0 / kBaud;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(first + i) / rate - m_start;
        // A block may begin before the signal does, so early frames are skipped one by one; past
        // the last symbol t only grows and the loop can end.
        if (t < 0)
            continue;
        const int k = int(t / symbolSeconds);
        if (k >= kSymbols)
            break;
        const double inSymbol = t - k * symbolSeconds;
        const double f = m_hz + m_tones[k] * kToneSpacing;
        out[i] += m_amplitude * std::sin(m_phaseAt[k] + 2 * M_PI * f * inSymbol);
    }
}

double noiseSigmaForSnr(double amplitude, double snrDb, unsigned rate, double bandwidthHz)
{
    const double signalPower = amplitude * amplitude / 2;
    // Amplitude 1 has power 0.5; at 0 dB, 12000 samples/s and 2500 Hz the whole band needs 0.5 *
    // 6000 / 2500 = 1.2, so sigma is about 1.095.
    const double noiseInBand = signalPower / std::pow(10.0, snrDb / 10);
    // White noise spreads its power evenly from 0 to rate / 2.
    return std::sqrt(noiseInBand * (rate / 2.0) / bandwidthHz);
}

void addWhiteNoise(double* out, std::size_t count, double sigma, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    for (std::size_t i = 0; i < count; ++i)
        out[i] += gauss(rng);
}

std::string randomStandardMessage(uint32_t seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](const char* set) {
        const std::size_t n = std::strlen(set);
        return set[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)];
    };
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char* digits = "0123456789";
    auto call = [&] {
        std::string c;
        c += pick(letters);
        if (rng() & 1)
            c += pick(letters);
        c += pick(digits);
        const int suffix = 1 + int(rng() % 3);
        for (int i = 0; i < suffix; ++i)
            c += pick(letters);
        return c;
    };
    std::string text = call() + " " + call() + " ";
    switch (rng() % 3) {
    case 0: {
        text += pick("ABCDEFGHIJKLMNOPQR");
        text += pick("ABCDEFGHIJKLMNOPQR");
        text += pick(digits);
        text += pick(digits);
        break;
    }
    case 1: {
        char report[8];
        // Reports run from -24 to +10, with the sign and two digits written out: -5 becomes "-05".
        std::snprintf(report, sizeof report, "%+03d", -24 + int(rng() % 35));
        text += report;
        break;
    }
    default:
        text += (rng() & 1) ? "RR73" : "73";
        break;
    }
    return text;
}

std::vector<float> toFloat(const std::vector<double>& in)
{
    return std::vector<float>(in.begin(), in.end());
}

} // namespace ft8signal
