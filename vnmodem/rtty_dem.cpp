/*
 * Turns audio samples into text. Each block first applies settings changed since the last one,
 * then runs its samples singly through the tone detector and a state machine that hunts for a
 * start bit and collects five data bits. Finished codes pass through the shift tables into a ring
 * that rtty_getchar empties. Setters only store a request in an atomic, so the filters are rebuilt
 * solely by the block function once the receiver exists.
 */
#include "rtty_dem.h"

#include "rtty_tables.h"
#include "sampleguard.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979323846f;

// Second-order band-pass with constant peak gain around `f`.
void designBandPass(float f, float shift, float sample_rate, float a[3], float b[3])
{
    const float w = 2 * kPi * f / sample_rate;
    const float bw = shift < 170.0f ? 50.0f : 80.0f;
    const float x = 2 * f / sample_rate;
    const float y = 2 * bw / sample_rate;
    float q = 1.0f;
    if (x > 0 && y > 0) {
        // The tangent's pole lies at x = 1, half the sample rate; the cap keeps the argument short
        // of it. For f 1085, shift 170 and rate 16000, x is 0.1356, y is 0.01 and q comes to about
        // 13.7.
        const float t = std::tan(kPi / 4 * std::min(x + 1.0f, 1.95f));
        q = x / (y * 0.8f * t);
    }
    if (!(q > 0) || !std::isfinite(q))
        q = 1.0f;
    const float alpha = std::sin(w) / (2 * q);
    b[0] = alpha;
    b[1] = 0;
    b[2] = -alpha;
    a[0] = 1 + alpha;
    a[1] = -2 * std::cos(w);
    a[2] = 1 - alpha;
}

void buildBandPasses(rtty_dem_t* d)
{
    if (d->bpf_space)
        iirfilt_rrrf_destroy(d->bpf_space);
    if (d->bpf_mark)
        iirfilt_rrrf_destroy(d->bpf_mark);
    // Space lies half a shift below the centre and mark half a shift above: 1000 with shift 170
    // gives 915 and 1085.
    designBandPass(d->fc_applied - d->shift_applied / 2, d->shift_applied, d->sample_rate, d->space_a,
                   d->space_b);
    designBandPass(d->fc_applied + d->shift_applied / 2, d->shift_applied, d->sample_rate, d->mark_a,
                   d->mark_b);
    d->bpf_space = iirfilt_rrrf_create(d->space_b, 3, d->space_a, 3);
    d->bpf_mark = iirfilt_rrrf_create(d->mark_b, 3, d->mark_a, 3);
}

void buildBitFilter(rtty_dem_t* d, float cutoff)
{
    if (d->bit_lpf)
        iirfilt_rrrf_destroy(d->bit_lpf);
    float fc = cutoff / d->sample_rate;
    // The cutoff is a fraction of the sample rate and must stay below one half: rate 8000 asks for
    // 16000, which at 16000 samples per second is 1.0 and becomes 0.49.
    fc = std::min(std::max(fc, 1.0e-4f), 0.49f);
    d->bit_lpf = iirfilt_rrrf_create_lowpass(2, fc);
}

// Moves `v` toward `x` by 1/div of the difference (straight to it when the
// divisor is 1 or less).
void track(float& v, float x, float div)
{
    if (div <= 1.0f)
        v = x;
    else
        v += (x - v) / div;
}

// A refused request leaves the earlier one in force. The lower limit also keeps the bit-length
// division away from zero.
bool validRate(float r) { return std::isfinite(r) && r >= 1.0f && r <= 8000.0f; }
bool validFreq(float f) { return std::isfinite(f) && f > 0.0f && f < 8000.0f; }
} // namespace

rtty_dem_t* rtty_dem_create(float sample_rate, float fc, uint32_t block_len)
{
    auto* d = new rtty_dem_t;
    d->sample_rate = sample_rate;
    d->fc_applied = fc;
    d->fc = fc;
    d->block_len = block_len;
    d->bit_len = int(std::lround(sample_rate / 45.45f));
    d->letters = rtty_letters;
    d->figures_table = rtty_figures;
    // Filters and bit length are built for the default applied values, so the first block rebuilds
    // nothing unless a setter has changed a request.
    buildBandPasses(d);
    buildBitFilter(d, 100.0f);
    qDebug() << "rtty one_bit_sam_count:" << d->bit_len;
    return d;
}

void rtty_dem_destroy(rtty_dem_t* d)
{
    if (!d)
        return;
    iirfilt_rrrf_destroy(d->bpf_space);
    iirfilt_rrrf_destroy(d->bpf_mark);
    iirfilt_rrrf_destroy(d->bit_lpf);
    delete d;
}

void rtty_dem_set_fc(rtty_dem_t* d, float fc)
{
    if (validFreq(fc))
        d->fc = fc;
}

void rtty_dem_set_shift(rtty_dem_t* d, float shift)
{
    if (validFreq(shift))
        d->shift = shift;
}

void rtty_dem_set_rate(rtty_dem_t* d, float rate)
{
    if (validRate(rate))
        d->rate = rate;
}

int rtty_getchar(rtty_dem_t* d, char* out)
{
    return d->ring.get(out) ? 1 : 0;
}

int rtty_dem_bit_detect(rtty_dem_t* d, float s)
{
    float m = 0, p = 0;
    iirfilt_rrrf_execute(d->bpf_mark, s, &m);
    iirfilt_rrrf_execute(d->bpf_space, s, &p);
    float v;
    if (d->plain_detector) {
        v = p * p - m * m;
    } else {
        float P = p * p;
        float M = m * m;
        const float quarter = float(d->bit_len) / 4;
        const float slow = float(d->bit_len) * 16;
        const float slower = float(d->bit_len) * 48;
        // Envelopes rise fast and fall slowly, while the noise floors below fall fast and rise
        // slowly. With bit_len 352 the divisors are 88 for the fast side, 5632 for a falling
        // envelope and 16896 for a rising floor.
        track(d->space_env, P, P > d->space_env ? quarter : slow);
        track(d->mark_env, M, M > d->mark_env ? quarter : slow);
        track(d->space_noise, P, P < d->space_noise ? quarter : slower);
        track(d->mark_noise, M, M < d->mark_noise ? quarter : slower);
        const float n = std::min(d->space_noise, d->mark_noise);
        P = std::max(std::min(P, d->space_env), n);
        M = std::max(std::min(M, d->mark_env), n);
        // Flattening one channel to the floor makes its envelope term zero, so the other tone
        // alone decides.
        if (d->atc_select == 1) {
            d->mark_env = n;
            M = n;
        } else if (d->atc_select == 2) {
            d->space_env = n;
            P = n;
        }
        const float es = d->space_env - n;
        const float em = d->mark_env - n;
        // The last term moves the threshold when the tones differ in strength; with equal
        // envelopes it cancels. If mark has faded to the floor, v is 0.75 es² with space present
        // and -0.25 es² without it, so the sign still tells the two apart.
        v = (P - n) * es - (M - n) * em - 0.25f * (es * es - em * em);
    }
    float out = 0;
    iirfilt_rrrf_execute(d->bit_lpf, v, &out);
    // Space drives the filter positive and mark negative. Zero counts as mark, the resting state
    // of the line.
    return out <= 0 ? 1 : 0;
}

void rtty_dem_put_code(rtty_dem_t* d, uint8_t code)
{
    code &= 0x1F;
    if (code == RTTY_FIGS) {
        d->figures = 1;
        return;
    }
    if (code == RTTY_LTRS) {
        d->figures = 0;
        return;
    }
    d->ring.put(d->figures ? d->figures_table[code] : d->letters[code]);
}

void rtty_dem_process(rtty_dem_t* d, float s)
{
    if (!d->receiving) {
        const int bit = rtty_dem_bit_detect(d, s);
        switch (d->hunt_state) {
        // A mark must be seen before a space can count as a start bit, so a continuous space
        // starts no character.
        case 0:
            if (bit)
                d->hunt_state = 1;
            break;
        case 1:
            if (!bit)
                d->hunt_state = 2;
            break;
        case 2:
            // Half a bit after the edge the line is tested again, 176 samples with bit_len 352. A
            // space that has ended by then was a glitch, and the hunt starts over.
            d->hunt_count = d->bit_len / 2;
            d->hunt_state = 3;
            // The count starts with this sample.
            [[fallthrough]];
        case 3:
            if (--d->hunt_count <= 0) {
                d->hunt_state = 0;
                if (!bit) {
                    d->code = 0;
                    d->receiving = 1;
                    d->bit_index = 1;
                }
            }
            break;
        default:
            d->hunt_state = 0;
            break;
        }
        return;
    }

    if (d->bit_index < 8) {
        const int bit = rtty_dem_bit_detect(d, s);
        if (bit != d->prev_bit && !d->edge_corrected) {
            if (d->bit_phase < d->bit_len / 2)
                d->bit_phase += d->bit_len / 32;
            else
                d->bit_phase -= d->bit_len / 32;
            d->edge_corrected = 1;
        }
        d->prev_bit = bit;
        ++d->bit_phase;
        if (d->bit_phase < d->bit_len)
            return;
        d->bit_phase -= d->bit_len;
        if (d->bit_index <= 5) {
            // Data bits arrive least significant first: bit_index 1 fills bit 0 and 5 fills bit 4.
            if (bit)
                d->code = uint8_t(d->code | (1u << (d->bit_index - 1)));
        } else {
            if (!bit) {
                // A space where a stop bit belongs: not a character.
                d->receiving = 0;
                return;
            }
            // Unless stop_mode is 2, one stop check is enough: 6 becomes 7 here and 8 below, which
            // completes the character. Mode 2 checks a second stop bit at index 7.
            if (d->bit_index == 6 && d->stop_mode != 2)
                d->bit_index = 7;
        }
        ++d->bit_index;
    }
    if (d->bit_index >= 8 && d->receiving) {
        rtty_dem_put_code(d, d->code);
        d->receiving = 0;
    }
}

void rtty_dem_process_block(rtty_dem_t* d, float* samples, uint32_t count)
{
    // Loaded once, so the filter and the bit length come from the same value even if a setter runs
    // meanwhile.
    const float rate = d->rate.load();
    if (rate != d->rate_applied) {
        d->rate_applied = rate;
        buildBitFilter(d, 2 * rate);
        d->bit_len = std::max(2, int(std::lround(d->sample_rate / rate)));
    }
    const float shift = d->shift.load();
    const float fc = d->fc.load();
    if (shift != d->shift_applied || fc != d->fc_applied) {
        d->shift_applied = shift;
        d->fc_applied = fc;
        buildBandPasses(d);
    }
    // Tested after the settings, so a disabled receiver still follows them.
    if (!samples || !d->enabled)
        return;
    for (uint32_t i = 0; i < count; ++i)
        rtty_dem_process(d, sanitizeSample(samples[i]));
}
