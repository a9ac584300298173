#include "vmodem_cwblock.h"

#include "sampleguard.h"

#include <algorithm>

namespace kr530 {

namespace {
// Spike mode 1 would take runs under 9 blocks; this decoder runs mode 2.
constexpr int kSpikeBlocks = 9;
constexpr float kInputScale = 0.5f;
// The level meter falls by this share of the distance each block.
constexpr float kLevelFall = 0.002f;

// Tracking detector: peak and floor follow the magnitude, fast toward a new
// extreme and slowly back; the block is a mark when the magnitude sits in
// the upper fifth of the span. Integer steps of the threshold as the radio
// computes them.
int trackingDecision(cw_dem_t* d, float g, unsigned thr)
{
    auto follow = [](float& v, float x, unsigned divisor) {
        if (divisor > 1)
            v += (x - v) / float(divisor);
        else
            v = x;
    };
    follow(d->env, g, g > d->env ? thr / 4000 : (thr / 1000) * 16);
    follow(d->noise, g, g < d->noise ? thr / 4000 : (thr / 1000) * 48);
    const float c = std::min(std::max(g, d->noise), d->env);
    const float span = d->env - d->noise;
    const float v = (c - d->noise) * span - 0.8f * span * span;
    const int down = d->old_weight * d->mag + d->new_weight * v >= 0;
    d->mag = v;
    return down;
}

void processBlock(cw_dem_t* d)
{
    for (uint32_t i = 0; i < CW_DEM_BLOCK; ++i)
        Goertzel_Sampling(&d->goertzel, d->block[i]);
    const float g = Goertzel_GetEnergy(&d->goertzel);

    float level = d->display_level.load();
    if (g > level)
        level = g;
    else if (g < level)
        level -= (level - g) * kLevelFall;
    d->display_level = level;

    const unsigned thr = d->threshold.load();
    int down;
    if (d->atc_mode == 0) {
        // `detector` holds the previous block's magnitude.
        down = d->old_weight * d->detector + d->new_weight * g >= float(thr);
        d->detector = g;
    } else {
        down = trackingDecision(d, g, thr);
    }

    const int key = cw_dem_debounce(d, down);
    if (key != d->prev_state) {
        cw_dem_state_changed(d, d->prev_state, int(d->run));
        d->run = 0;
        d->prev_state = key;
    }
    d->run = std::min(d->run + d->run_step, d->run_limit);
    d->run_ready = d->run;
    cw_dem_backend(d, int(d->run_ready), int(d->run_limit), d->windows_per_s, kSpikeBlocks);
}
} // namespace

cw_dem_t* cw_dem_create(float rate, float tone)
{
    auto* d = new cw_dem_t;
    d->sample_rate = rate;
    d->window = CW_DEM_BLOCK;
    d->windows_per_s = rate / float(CW_DEM_BLOCK);
    d->spike_mode = 2;
    d->run_limit = uint32_t(std::max(0.0f, 3.0f * d->windows_per_s));
    d->tone = tone;
    cw_dem_set_cwtone(d, tone);
    return d;
}

void cw_dem_destroy(cw_dem_t* d)
{
    delete d;
}

void cw_dem_process(cw_dem_t* d, const float* samples, uint32_t count)
{
    const float tone = d->tone.load();
    if (tone != d->tone_applied) {
        d->tone_applied = tone;
        Goertzel_SetFc(&d->goertzel, tone, CW_DEM_BLOCK, 1.0f, d->sample_rate);
    }
    cw_dem_take_init(d);
    if (!samples)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        d->block[d->block_index] = sanitizeSample(samples[i]) * kInputScale;
        d->block_index = (d->block_index + 1) % CW_DEM_BLOCK;
        if (d->block_index == 0)
            processBlock(d);
    }
}

void cw_dem_init(cw_dem_t* d)
{
    ::cw_dem_init(d);
}

int cw_dem_getchar(cw_dem_t* d, char* out)
{
    return ::cw_dem_getchar(d, out);
}

void cw_dem_set_cwtone(cw_dem_t* d, float tone)
{
    ::cw_dem_set_cwtone(d, tone);
}

void cw_dem_set_threshold(cw_dem_t* d, int value)
{
    d->threshold = cw_dem_threshold_of(value, 1000);
}

float cw_dem_get_rssi(cw_dem_t* d)
{
    return ::cw_dem_get_rssi(d);
}

int cw_dem_get_wpm(cw_dem_t* d)
{
    return ::cw_dem_get_wpm(d);
}

} // namespace kr530
