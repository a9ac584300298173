#include "textmodesignals.h"

#include "rtty_mod.h"
#include "vmodempskmod.h"

#include <QString>

namespace kraudio {

SampledSignal::SampledSignal(std::vector<float> samples, double startSeconds)
    : m_samples(std::move(samples))
    , m_start(startSeconds)
{
}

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

} // namespace kraudio
