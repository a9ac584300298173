#include "vmodem_cw.h"

#include "morse_table.h"
#include "sampleguard.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kRing = 256;
constexpr int kMaxElements = 38;
constexpr int kSpikeUnits = 5;  // this decoder: states under 5 windows are spikes

// Noise floor of the gain control: the smallest mean magnitude of the
// 32-window stretches of the last second (about 24). Morse leaves a stretch
// without tone in every second, so the marks do not lift it; it follows a
// higher noise within a second and a lower one at once, and without noise
// it is 0.
constexpr int kFloorStretch = 32;
// The rise may lift the floor to this share of the key-down threshold:
// the noise then smooths to about half of it, and a tone a few times
// stronger than the noise still reaches the limit of 15000.
constexpr float kFloorShare = 0.45f;

int ringDist(int from, int to) { return ((to - from) % kRing + kRing) % kRing; }
int entryState(uint32_t e) { return int(e & 1); }
int entryLen(uint32_t e) { return int(e >> 1); }
uint32_t makeEntry(int state, int len)
{
    if (len < 0)
        len = 0;
    return (uint32_t(len) << 1) | uint32_t(state & 1);
}

void recomputeBoundary(cw_dem_t* d)
{
    d->boundary = (d->dash_avg + d->dot_avg * 0.25f) * 0.5f;
}

void restartTraining(cw_dem_t* d)
{
    d->flags = uint8_t(d->flags & ~CW_FLAG_TRAINED);
    d->train_begun = 0;
}

struct Span
{
    std::vector<int> state;
    std::vector<int> len;
};

// Decodes the marks of [from, to) of a span as one character.
char decodeMarks(cw_dem_t* d, const Span& s, size_t from, size_t to)
{
    std::vector<uint32_t> marks;
    for (size_t i = from; i < to; ++i)
        if (s.state[i])
            marks.push_back(makeEntry(float(s.len[i]) > d->boundary ? 1 : 0, s.len[i]));
    if (marks.empty())
        return char(MORSE_EMPTY);
    return morse_to_char(cw_dem_codegen(marks.data(), int(marks.size())));
}

void putDecoded(cw_dem_t* d, char c)
{
    if (uint8_t(c) == MORSE_EMPTY)
        return;
    cw_dem_putchar(d, c);
    if (uint8_t(c) == MORSE_UNKNOWN)
        restartTraining(d);
}
} // namespace

cw_dem_t* cw_dem_create(float sample_rate, float tone)
{
    auto* d = new cw_dem_t;
    d->sample_rate = sample_rate;
    d->windows_per_s = sample_rate / float(d->window);
    d->tone = tone;
    cw_dem_set_cwtone(d, tone);
    return d;
}

void cw_dem_destroy(cw_dem_t* d)
{
    delete d;
}

void cw_dem_set_cwtone(cw_dem_t* d, float tone)
{
    if (std::isfinite(tone) && tone > 0 && tone < d->sample_rate / 2)
        d->tone = tone;
}

int cw_dem_getchar(cw_dem_t* d, char* out)
{
    return d->chars.get(out) ? 1 : 0;
}

int cw_dem_get_wpm(cw_dem_t* d)
{
    return d->wpm.load();
}

float cw_dem_get_rssi(cw_dem_t* d)
{
    const float r = d->display_level.load() * 100.0f / 50000.0f;
    if (!(r > 0))
        return 0;
    return std::min(r, 100.0f);
}

unsigned cw_dem_threshold_of(int value, unsigned below_range)
{
    if (value < 0)
        return below_range;
    if (value <= 100)
        return unsigned(value) * 500;
    return 50000;
}

void cw_dem_set_threshold(cw_dem_t* d, int value)
{
    d->threshold = cw_dem_threshold_of(value, 500);
}

void cw_dem_init(cw_dem_t* d)
{
    d->init_request = 1;
}

void cw_dem_putchar(cw_dem_t* d, char c)
{
    d->chars.put(c);
}

unsigned cw_dem_codegen(const uint32_t* elements, int n)
{
    // More elements than any code has: a code no table holds.
    if (n > 16)
        return 0xFFFFFFFFu;
    unsigned code = 0;
    for (int i = 0; i < n; ++i)
        code = (code << 2) | ((elements[i] & 1) ? 3u : 2u);
    return code;
}

void cw_dem_putwordspace(cw_dem_t* d, char c)
{
    if (!(d->flags & CW_FLAG_WORD_SPACE))
        return;
    d->flags = uint8_t(d->flags & ~CW_FLAG_WORD_SPACE);
    bool keep_together = false;
    switch (c) {
    case 'I': case 'J': case 'Q': case 'U': case 'V': case 'Z': {
        // Short gaps after these letters are often a second letter's space:
        // only a gap clearly beyond the character gap makes a word space.
        float v = d->char_gap_avg + d->boundary - float(d->word_gap);
        v = std::min(std::max(v, -32768.0f), 32767.0f);
        keep_together = (int(v) & 0x8000) == 0;
        break;
    }
    default:
        break;
    }
    if (!keep_together)
        cw_dem_putchar(d, ' ');
}

void cw_dem_state_changed(cw_dem_t* d, int ended_state, int duration)
{
    d->elements[d->ring_write] = makeEntry(ended_state, duration);
    d->ring_write = (d->ring_write + 1) % kRing;
}

int cw_dem_isspike(cw_dem_t* d, int duration, int min_units)
{
    if (d->spike_mode == 1)
        return duration < min_units;
    if (d->spike_mode == 2)
        return (d->flags & CW_FLAG_TRAINED) && d->dot_avg > 3.0f * float(duration);
    return 0;
}

void cw_dem_training(cw_dem_t* d)
{
    if (!d->train_begun) {
        d->train_begun = 1;
        d->word_gap = 0;
        d->dot_avg = d->dash_avg = d->gap_avg = d->char_gap_avg = 0;
        d->boundary = 0;
        d->train_start = d->find_index;
        d->train_index = d->find_index;
    }
    while (d->train_index != d->ring_write && !(d->flags & CW_FLAG_TRAINED)) {
        const uint32_t e = d->elements[d->train_index];
        const int n = ringDist(d->train_start, d->train_index);
        const float len = float(entryLen(e));
        if (entryState(e)) {
            float& avg = len > d->boundary ? d->dash_avg : d->dot_avg;
            if (n < 32)
                avg = (avg + len) / 2;
            else
                avg += (len - avg) / 4;
            recomputeBoundary(d);
        } else if (n >= 32) {
            float& avg = len > d->boundary ? d->char_gap_avg : d->gap_avg;
            avg += (len - avg) / 4;
        }
        d->train_index = (d->train_index + 1) % kRing;
        if (n + 1 > 97)
            d->flags = uint8_t(d->flags | CW_FLAG_TRAINED);
    }
}

int cw_dem_partten_finder(cw_dem_t* d, int idle, int min_spike, int* end_of_char)
{
    *end_of_char = 0;
    if (d->find_index == d->ring_write) {
        if (float(idle) > 10 * d->dash_avg && d->prev_state == 0 && !d->idle_end_done) {
            *end_of_char = 1;
            d->idle_end_done = 1;
            d->char_end = d->find_index;
            d->flags = uint8_t(d->flags | CW_FLAG_WORD_SPACE | CW_FLAG_IDLE_END);
        }
        return 0;
    }

    const int idx = d->find_index;
    uint32_t e = d->elements[idx];
    int len = entryLen(e);
    if (d->spike_mode && cw_dem_isspike(d, len, min_spike)) {
        // A spike joins the entry before it and the one after it into the
        // next entry; wait until that one is written.
        const int next = (idx + 1) % kRing;
        if (next == d->ring_write)
            return 0;
        const int before = entryLen(d->elements[(idx + kRing - 1) % kRing]);
        const uint32_t ne = d->elements[next];
        const long merged = long(entryLen(ne)) + len + before;
        d->elements[next] = makeEntry(entryState(ne), int(std::min(merged, 0x3FFFFFFFL)));
        d->find_index = next;
        return 1;
    }
    d->find_index = (idx + 1) % kRing;
    const float fl = float(len);

    if (entryState(e)) {
        if (d->cur_len == 0)
            d->char_start = idx;
        int dash;
        if (fl <= d->boundary) {
            dash = 0;
            d->dot_avg += (fl - d->dot_avg) / 8;
            d->flags = uint8_t(d->flags & ~CW_FLAG_LAST_DASH);
        } else {
            dash = 1;
            if (fl <= 5 * d->dash_avg)
                d->dash_avg += (fl - d->dash_avg) / 8;
            d->flags = uint8_t(d->flags | CW_FLAG_LAST_DASH);
        }
        d->last_mark = len;
        if (d->cur_len < kMaxElements)
            d->current[d->cur_len++] = makeEntry(dash, len);
        recomputeBoundary(d);
        return 1;
    }

    // A space.
    const bool after_dash = d->flags & CW_FLAG_LAST_DASH;
    const float excess = after_dash ? (float(d->last_mark) - d->boundary) / 4 : 0.0f;
    if (fl < d->boundary - excess) {
        d->gap_avg += (fl - d->gap_avg) / 8;
    } else {
        if (!d->idle_end_done) {
            *end_of_char = 1;
            d->char_end = idx;
        }
        if (fl <= 10 * d->dash_avg) {
            if (!after_dash)
                d->char_gap_avg += (fl - d->char_gap_avg) / 8;
            const float word = d->char_gap_avg - excess;
            if (fl >= word) {
                d->word_gap = len;
                d->flags = uint8_t(d->flags | CW_FLAG_WORD_SPACE);
            }
        }
    }
    d->idle_end_done = 0;
    return 1;
}

void cw_dem_repair(cw_dem_t* d, int min_spike)
{
    Span s;
    for (int i = d->char_start; i != d->char_end; i = (i + 1) % kRing) {
        s.state.push_back(entryState(d->elements[i]));
        s.len.push_back(entryLen(d->elements[i]));
        if (s.state.size() > kRing)
            break;
    }
    // Drop a gap that ended the span, if any.
    while (!s.state.empty() && !s.state.back()) {
        s.state.pop_back();
        s.len.pop_back();
    }
    if (s.state.empty()) {
        putDecoded(d, char(MORSE_UNKNOWN));
        return;
    }
    // The shortest real mark, not the last entry.
    int shortest = -1;
    for (size_t i = 0; i + 1 < s.state.size(); ++i) {
        if (!s.state[i] || cw_dem_isspike(d, s.len[i], min_spike))
            continue;
        if (shortest < 0 || s.len[i] < s.len[size_t(shortest)])
            shortest = int(i);
    }
    if (shortest >= 0 && float(s.len[size_t(shortest)]) < d->dot_avg / 2) {
        // A drop-in: the mark and the gaps beside it become one gap.
        const size_t i = size_t(shortest);
        size_t lo = i, hi = i;
        if (i > 0 && !s.state[i - 1])
            lo = i - 1;
        if (i + 1 < s.state.size() && !s.state[i + 1])
            hi = i + 1;
        int total = 0;
        for (size_t k = lo; k <= hi; ++k)
            total += s.len[k];
        s.state.erase(s.state.begin() + long(lo), s.state.begin() + long(hi) + 1);
        s.len.erase(s.len.begin() + long(lo), s.len.begin() + long(hi) + 1);
        s.state.insert(s.state.begin() + long(lo), 0);
        s.len.insert(s.len.begin() + long(lo), total);
        putDecoded(d, decodeMarks(d, s, 0, s.state.size()));
        return;
    }
    // Otherwise two characters run together: split at the longest inner gap.
    int longest = -1;
    for (size_t i = 1; i + 1 < s.state.size(); ++i)
        if (!s.state[i] && (longest < 0 || s.len[i] > s.len[size_t(longest)]))
            longest = int(i);
    if (longest < 0) {
        putDecoded(d, char(MORSE_UNKNOWN));
        return;
    }
    s.len[size_t(longest)] = std::max(1, int(d->char_gap_avg) - 1);
    const char a = decodeMarks(d, s, 0, size_t(longest));
    const char b = decodeMarks(d, s, size_t(longest) + 1, s.state.size());
    if (uint8_t(a) == MORSE_UNKNOWN || uint8_t(b) == MORSE_UNKNOWN) {
        putDecoded(d, char(MORSE_UNKNOWN));
        return;
    }
    putDecoded(d, a);
    putDecoded(d, b);
}

void cw_dem_decode_current(cw_dem_t* d, int min_spike)
{
    const int n = d->cur_len;
    d->cur_len = 0;
    d->code = cw_dem_codegen(d->current, n);
    const char c = morse_to_char(d->code);
    if (uint8_t(c) == MORSE_UNKNOWN) {
        if (n >= kMaxElements) {
            cw_dem_putchar(d, c);
            cw_dem_putwordspace(d, ' ');
            restartTraining(d);
        } else {
            cw_dem_repair(d, min_spike);
            cw_dem_putwordspace(d, c);
        }
        return;
    }
    if (uint8_t(c) == MORSE_EMPTY)
        return;
    cw_dem_putchar(d, c);
    cw_dem_putwordspace(d, c);
}

void cw_dem_update_speed(cw_dem_t* d, float units_per_s)
{
    if (!(d->flags & CW_FLAG_TRAINED)) {
        d->wpm_avg = 0;
        return;
    }
    const float s = 10 * d->dot_avg + 4 * d->dash_avg + 9 * d->gap_avg + 5 * d->char_gap_avg;
    if (!(s > 0)) {
        d->wpm_avg = 0;
        return;
    }
    const float ms = s * 1000.0f / units_per_s;
    float fresh = 60000.0f / ms + 0.5f;
    fresh = std::min(std::max(fresh, 0.0f), 1000.0f);
    d->wpm_avg = 0.7f * d->wpm_avg + 0.3f * fresh;
    d->wpm = int(d->wpm_avg);
}

void cw_dem_backend(cw_dem_t* d, int idle, int idle_limit, float units_per_s, int min_spike)
{
    d->ring_seen = d->ring_write;
    if (!(d->flags & CW_FLAG_TRAINED)) {
        cw_dem_training(d);
        if (!(d->flags & CW_FLAG_TRAINED) && idle < idle_limit) {
            d->wpm_avg = 0;
            return;
        }
    }
    int end = 0;
    cw_dem_partten_finder(d, idle, min_spike, &end);
    if (end && d->cur_len > 0)
        cw_dem_decode_current(d, min_spike);
    cw_dem_update_speed(d, units_per_s);
}

void cw_dem_take_init(cw_dem_t* d)
{
    if (d->init_request.exchange(0))
        restartTraining(d);
}

int cw_dem_debounce(cw_dem_t* d, int down)
{
    if (d->debounce) {
        if (d->pending) {
            d->key_state = down;
            d->pending = 0;
        } else if (down != d->key_state) {
            d->pending = 1;
        }
    } else {
        d->key_state = down;
    }
    return d->key_state;
}

void cw_dem_gain_control(cw_dem_t* d, float m)
{
    // Steps toward the level of 15000, fast down and slow up. A step never
    // carries the level past 15000: with a tone of any real strength the
    // plain step would overshoot and swing the gain between its limits at
    // every window, so strong signals would key on and off at random.
    constexpr float kLevel = 15000.0f;
    const float e = kLevel - m * d->gain;
    float g = d->gain + (e > 0 ? e * 0.00005f : e * 0.002f);
    if (m > 0) {
        const float target = kLevel / m;
        g = e > 0 ? std::min(g, std::max(target, d->gain)) : std::max(g, std::min(target, d->gain));
    }
    // The "slow" rise is in magnitude units, so between two elements it
    // lifts the receiver's noise to the tone's level within a window and the
    // key never goes up. The plain detector therefore caps the gain so that
    // the noise floor stays well below the threshold. Without noise the
    // floor is 0 and nothing changes.
    if (std::isfinite(m)) {
        d->floor_sum += m;
        if (++d->floor_count == kFloorStretch) {
            d->floor_means[d->floor_pos] = d->floor_sum / float(kFloorStretch);
            d->floor_pos = (d->floor_pos + 1) % CW_FLOOR_STRETCHES;
            d->floor_filled = std::min(d->floor_filled + 1, CW_FLOOR_STRETCHES);
            d->floor_sum = 0;
            d->floor_count = 0;
            d->noise_floor = *std::min_element(d->floor_means, d->floor_means + d->floor_filled);
        }
    }
    if (d->atc_mode == 0 && d->noise_floor > 0)
        g = std::min(g, kFloorShare * float(d->threshold.load()) / d->noise_floor);
    d->gain = std::min(std::max(g, 0.000001f), 1.0f);
}

void cw_dem_process(cw_dem_t* d, const float* samples, uint32_t count)
{
    const float tone = d->tone.load();
    if (tone != d->tone_applied) {
        d->tone_applied = tone;
        Goertzel_SetFc(&d->goertzel, tone, d->window, 1.0f, d->sample_rate);
        qDebug() << "[DEBUG] Update CW Tone" << tone;
    }
    cw_dem_take_init(d);
    if (count != CW_DEM_BLOCK || !samples)
        return;

    const unsigned thr = d->threshold.load();
    const int idle_limit = int(3 * d->windows_per_s);
    for (uint32_t w = 0; w + d->window <= count; w += d->window) {
        for (uint32_t i = 0; i < d->window; ++i)
            Goertzel_Sampling(&d->goertzel, sanitizeSample(samples[w + i]));
        const float m = Goertzel_GetEnergy(&d->goertzel);

        cw_dem_gain_control(d, m);
        const float mg = m * d->gain;

        int down;
        if (d->atc_mode == 0) {
            d->detector = d->old_weight * d->detector + d->new_weight * mg;
            down = d->detector >= float(thr);
        } else {
            const float base = float(thr / 10);
            auto follow = [](float& v, float x, float div) {
                if (div <= 1.0f)
                    v = x;
                else
                    v += (x - v) / div;
            };
            follow(d->env, mg, mg > d->env ? base * 0.25f : base * 16);
            follow(d->noise, mg, mg < d->noise ? base * 0.25f : base * 48);
            const float clipped = std::max(std::min(mg, d->env), d->noise);
            const float span = d->env - d->noise;
            const float v = (clipped - d->noise) * span - 0.8f * span * span;
            down = d->old_weight * d->mag + d->new_weight * v >= 0;
            d->mag = v;
            d->detector = d->old_weight * d->detector + d->new_weight * mg;
        }

        const float shown = d->display_level.load();
        if (d->detector > shown)
            d->display_level = d->detector;
        else
            d->display_level = shown - (shown - d->detector) * 0.025f;

        cw_dem_debounce(d, down);

        ++d->window_count;
        if (d->key_state != d->prev_state) {
            const uint32_t t = d->window_count;
            d->last_duration = int(std::min<uint32_t>(t - d->last_change, 0x3FFFFFFFu));
            d->last_change = t;
            qDebug() << "State Changed" << d->key_state << d->last_duration;
            cw_dem_state_changed(d, d->prev_state, d->last_duration);
            d->prev_state = d->key_state;
        }
        const int idle = int(std::min<uint32_t>(d->window_count - d->last_change, 0x3FFFFFFFu));
        const int begun = d->train_begun;
        cw_dem_backend(d, idle, idle_limit, d->windows_per_s, kSpikeUnits);
        if (!begun && d->train_begun)
            qDebug() << "cw decoder initializing called";
    }
}
