/*
 * Turns text into finished runs of samples that a fixture can mix into its audio. Each maker runs
 * a modulator, or for Morse a keying loop, to its end at kFixtureRate, applies the amplitude and
 * hands the samples to a SampledSignal with a start time. render() then only adds the stored
 * samples at the right frames. It does not resample, so it has to be called with the rate the
 * samples were made at.
 */
#include "textmodesignals.h"

#include "morsetable.h"
#include "rtty_mod.h"
#include "vmodempskmod.h"

#include <QString>

#include <cmath>

namespace kraudio {

SampledSignal::SampledSignal(std::vector<float> samples, double startSeconds)
    : m_samples(std::move(samples))
    , m_start(startSeconds)
{
}

// Adds to out instead of overwriting it, so several signals can share one buffer; frames outside
// the signal are left as they are. At rate 8000 a start of 0.5 s is frame 4000, so a call with
// first = 3990 puts m_samples[0] into out[10].
void SampledSignal::render(double* out, std::size_t first, std::size_t count, unsigned rate) const
{
    const double startFrame = m_start * double(rate);
    const std::size_t start = startFrame > 0 ? std::size_t(startFrame) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = first + i;
        if (n >= start && n - start < m_samples.size())
            out[i] += double(m_samples[n - start]);
    }
}

std::shared_ptr<SampledSignal> makePskSignal(const std::string& text, double hz, double amplitude,
                                             double startSeconds, int rateIndex)
{
    VModemPSKMod mod(nullptr, float(kFixtureRate), float(hz));
    mod.rate_index = rateIndex;
    mod.slot_modMsgReceiver(QString::fromLatin1(text.data(), int(text.size())));
    std::vector<float> all, block(1024);
    do {
        mod.exec(block.data(), int(block.size()));
        all.insert(all.end(), block.begin(), block.end());
    } while (!mod.finished.load());
    for (float& x : all)
        x = float(x * amplitude);
    return std::make_shared<SampledSignal>(std::move(all), startSeconds);
}

std::shared_ptr<SampledSignal> makeRttySignal(const std::string& text, double hz, double baud, double shift,
                                              double amplitude, double startSeconds)
{
    rtty_mod_t* mod = rtty_mod_create(float(kFixtureRate), float(hz), 2048);
    rtty_mod_set_speed(mod, float(baud));
    rtty_mod_set_shift(mod, float(shift));
    rtty_mod_post_message(mod, text.data(), int(text.size()));
    std::vector<float> all, block(1024);
    do {
        rtty_mod_process_block(mod, block.data(), uint32_t(block.size()));
        all.insert(all.end(), block.begin(), block.end());
    } while (!rtty_mod_is_finish(mod));
    rtty_mod_destroy(mod);
    for (float& x : all)
        x = float(x * amplitude);
    return std::make_shared<SampledSignal>(std::move(all), startSeconds);
}

std::shared_ptr<SampledSignal> makeCwSignal(const std::string& text, double hz, int wpm, double amplitude,
                                            double startSeconds)
{
    // One Morse unit in samples: 1.2 s divided by the speed, so 60 ms at 20 wpm. A speed of zero
    // or below is taken as 20.
    const std::size_t unit = std::size_t(double(kFixtureRate) * 1.2 / double(wpm > 0 ? wpm : 20));
    std::vector<float> all;
    const double w = 2.0 * M_PI * hz / double(kFixtureRate);
    const std::size_t edge = std::size_t(double(kFixtureRate) * 0.005);
    auto key = [&](std::size_t units, bool down) {
        const std::size_t len = units * unit;
        for (std::size_t i = 0; i < len; ++i) {
            double env = 0;
            if (down) {
                // Distance to the nearer end of the mark, so one formula shapes both the rise and
                // the fall.
                const std::size_t from_edge = std::min(i, len - 1 - i);
                env = from_edge < edge ? 0.5 - 0.5 * std::cos(M_PI * double(from_edge) / double(edge)) : 1.0;
            }
            // The phase follows the count of all samples so far, silence included, so the tone
            // keeps its phase from one mark to the next.
            all.push_back(float(amplitude * env * std::sin(w * double(all.size()))));
        }
    };
    for (char c : text) {
        if (c == ' ') {
            key(4, false);  // with the 3 after the character: 7
            continue;
        }
        const QString code = MorseTable::toMorseCode(c);
        if (code.isEmpty())
            continue;
        for (QChar e : code) {
            key(e == QLatin1Char('-') ? 3 : 1, true);
            key(1, false);
        }
        // Together with the unit of silence after the last element this makes the 3 between
        // characters.
        key(2, false);
    }
    return std::make_shared<SampledSignal>(std::move(all), startSeconds);
}

} // namespace kraudio
