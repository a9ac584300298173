/*
 * Turns queued text into a continuous-phase two-tone signal. Posting text fills a locked queue
 * and, when idle, raises restart and active; the block function then sends a mark preamble and,
 * for each code, a start bit, five data bits and a stop bit. Once the queue is empty a trailer
 * goes out and the modulator marks itself finished. Setters, stop and counter calls reach the
 * block function through fields it reads as it runs.
 */
#include "rtty_mod.h"

#include "rtty_tables.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

void applySettings(rtty_mod_t* m)
{
    const float nyq = m->sample_rate / 2;
    m->fc_seen = m->fc.load();
    m->speed_seen = m->speed.load();
    m->shift_seen = m->shift.load();
    m->fc_applied = clampf(m->fc_seen, 100.0f, nyq - 100.0f);
    m->shift_applied = clampf(m->shift_seen, 85.0f, 850.0f);
    m->speed_applied = clampf(m->speed_seen, 45.0f, 300.0f);
    m->shift_step = kTwoPi * m->shift_applied / m->sample_rate;
    const float mark = clampf(m->fc_applied + m->shift_applied / 2, 100.0f, nyq - 100.0f);
    const float space = clampf(m->fc_applied - m->shift_applied / 2, 100.0f, nyq - 100.0f);
    m->mark_step = kTwoPi * mark / m->sample_rate;
    m->space_step = kTwoPi * space / m->sample_rate;
    m->samples_per_bit = m->sample_rate / m->speed_applied;
    m->bit_samples = unsigned(m->samples_per_bit);
    // Ends the bit in progress, so the next sample begins a new one at the new speed.
    m->samples_left = 0;
}

bool settingsChanged(rtty_mod_t* m)
{
    // Requests are compared with what was asked last, not with the clamped
    // values, so a clamped request is not applied again at every block.
    return m->fc.load() != m->fc_seen || m->speed.load() != m->speed_seen
           || m->shift.load() != m->shift_seen;
}

void resetIdle(rtty_mod_t* m)
{
    m->bit_smooth = 0;
    m->phase = 0;
    m->shift_figures = 0;
    // Counted in bits of steady mark before the first start bit: at 16000 samples per second and
    // 45.45 baud, 32 times 352 samples, about 0.7 s.
    m->preamble = 32;
    m->bit_state = 0;
    m->samples_left = 0;
}

// Chooses the next code after a start bit: the queue first, then the trailer.
void nextCode(rtty_mod_t* m, bool queue_allowed)
{
    if (queue_allowed) {
        std::lock_guard<std::mutex> lock(m->queue_lock);
        if (!m->queue.empty()) {
            // Text posted during the trailer is still taken, and the trailer starts over after it.
            m->trailer_index = 0;
            const uint8_t entry = rtty_tx_entry(m->queue.front());
            const bool letters = entry & RTTY_LETTERS_FLAG;
            // A character from the other table stays queued while the shift code goes out, and the
            // next call sends it. With letters in force, "A1" is sent as A, RTTY_FIGS, 1. Only the
            // character sets count_pending, so shifts are not counted as sent.
            if (!letters && !m->shift_figures) {
                m->cur_code = RTTY_FIGS;
                m->shift_figures = 1;
            } else if (letters && m->shift_figures) {
                m->cur_code = RTTY_LTRS;
                m->shift_figures = 0;
            } else {
                m->queue.erase(m->queue.begin());
                m->count_pending = 1;
                m->cur_code = entry & 0x1F;
            }
            return;
        }
    }
    if (m->trailer_index < sizeof(m->trailer) - 1 && m->trailer[m->trailer_index] != 0) {
        ++m->trailer_index;
        m->cur_code = m->trailer[m->trailer_index];
    } else {
        m->active = 0;
        m->finished = 1;
    }
}
} // namespace

rtty_mod_t* rtty_mod_create(float sample_rate, float fc, uint32_t block_len)
{
    auto* m = new rtty_mod_t;
    m->sample_rate = sample_rate;
    m->fc = fc;
    m->fc_applied = fc;
    m->fc_seen = fc;
    m->block_len = block_len;
    m->samples_per_bit = sample_rate / 45.45f;
    m->bit_samples = unsigned(m->samples_per_bit);
    m->shift_step = kTwoPi * 170.0f / sample_rate;
    m->mark_step = kTwoPi * (fc + 85.0f) / sample_rate;
    m->space_step = kTwoPi * (fc - 85.0f) / sample_rate;
    return m;
}

void rtty_mod_destroy(rtty_mod_t* m)
{
    delete m;
}

void rtty_mod_set_fc(rtty_mod_t* m, float fc)
{
    if (std::isfinite(fc))
        m->fc = fc;
}

void rtty_mod_set_speed(rtty_mod_t* m, float speed)
{
    if (std::isfinite(speed))
        m->speed = speed;
}

void rtty_mod_set_shift(rtty_mod_t* m, float shift)
{
    if (std::isfinite(shift))
        m->shift = shift;
}

void rtty_mod_post_message(rtty_mod_t* m, const char* text, int len)
{
    if (!text || len <= 0)
        return;
    std::lock_guard<std::mutex> lock(m->queue_lock);
    m->queue.insert(m->queue.end(), text, text + len);
    // A stop requested while idle stays pending, because an idle block returns before reading it;
    // left set, it would clear this text.
    m->force_stop = 0;
    // While a message is on the air the new text only joins the queue, so
    // the character being sent is not cut.
    if (!m->active.load()) {
        m->restart = 1;
        m->active = 1;
    }
}

void rtty_mod_force_stop(rtty_mod_t* m)
{
    // Gentler than rtty_mod_abort: the next active block drops the waiting text, but the character
    // on the air is completed and the trailer follows.
    m->force_stop = 1;
}

void rtty_mod_abort(rtty_mod_t* m)
{
    std::lock_guard<std::mutex> lock(m->queue_lock);
    m->queue.clear();
    m->force_stop = 0;
    // The character cut short must not be counted as sent.
    m->count_pending = 0;
    // The next block finds it idle and resets the bit machine; the next
    // message starts afresh (see rtty_mod_post_message).
    m->active = 0;
    m->finished = 1;
}

void rtty_mod_reset_sent_counter(rtty_mod_t* m)
{
    m->sent_counter = 0;
}

int rtty_mod_get_sent_counter(rtty_mod_t* m)
{
    return m->sent_counter.load();
}

bool rtty_mod_is_finish(rtty_mod_t* m)
{
    return m->finished.load() != 0;
}

void rtty_mod_process_block(rtty_mod_t* m, float* out, uint32_t count)
{
    if (!out)
        return;
    if (m->restart.exchange(0))
        resetIdle(m);
    if (!m->active.load()) {
        // Only the first block after a transmission is filled with silence. Later idle blocks
        // leave out untouched, so the caller must not expect samples from them.
        if (m->zero_pending) {
            m->zero_pending = 0;
            std::fill(out, out + count, 0.0f);
        }
        resetIdle(m);
        return;
    }
    bool queue_allowed = true;
    if (m->force_stop.exchange(0)) {
        std::lock_guard<std::mutex> lock(m->queue_lock);
        m->queue.clear();
        // Holds for this block only; text posted after the clearing waits for a later one.
        queue_allowed = false;
    }
    if (settingsChanged(m))
        applySettings(m);
    // Must come before the loop, where nextCode sets finished again if the transmission ends in
    // this block.
    m->finished = 0;
    m->zero_pending = 1;

    for (uint32_t i = 0; i < count; ++i) {
        if (m->samples_left <= 0) {
            switch (m->bit_state) {
            case 0:
                // Restores the plain bit length after a stop bit, which may have been longer.
                m->bit_samples = unsigned(m->samples_per_bit);
                if (m->preamble > 0) {
                    m->bit_value = 1.0f;
                    --m->preamble;
                    break;
                }
                m->bit_value = 0.0f;
                nextCode(m, queue_allowed);
                m->bit_count = 0;
                m->bit_state = 1;
                break;
            case 1:
                // Least significant bit first, with 1 as mark: code 0b00001 gives one mark and
                // four spaces.
                m->bit_value = (m->cur_code & 1) ? 1.0f : 0.0f;
                m->cur_code = uint8_t(m->cur_code >> 1);
                if (++m->bit_count >= 5)
                    m->bit_state = 2;
                break;
            default: {
                // With 352.03 samples per bit, a stop of 1.5 bits lasts 528 samples.
                const float factor = m->stop_mode == 0 ? 1.0f : m->stop_mode == 1 ? 1.5f : 2.0f;
                m->bit_value = 1.0f;
                m->bit_samples = unsigned(m->samples_per_bit * factor);
                m->bit_state = 0;
                // Counted as its stop bit begins, when all five data bits have gone out.
                if (m->count_pending) {
                    m->count_pending = 0;
                    ++m->sent_counter;
                }
                break;
            }
            }
            m->samples_left = int(m->bit_samples);
        }
        --m->samples_left;
        // The smoothed bit slides the frequency between space (0) and mark (1) instead of
        // switching it, which narrows the spectrum. The phase accumulates across bits and blocks,
        // so the wave has no jumps.
        m->bit_smooth = m->smooth_k * m->bit_value + (1 - m->smooth_k) * m->bit_smooth;
        m->phase += m->space_step + m->bit_smooth * m->shift_step;
        if (m->phase > kTwoPi)
            m->phase -= kTwoPi;
        out[i] = std::sin(m->phase);
    }
}
