#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Continuous-phase FSK sender for ITA2 radioteletype: 32 mark bits of
// preamble, the queued text with the shifts it needs, then a short trailer.
// The block function runs in the engine's transmit thread; messages and
// settings come from the GUI thread (the queue under a lock, single values
// as atomics).
struct rtty_mod_t
{
    std::atomic<uint8_t> active{0};
    std::atomic<uint8_t> finished{1};
    uint8_t bit_state = 0;
    uint8_t cur_code = 0;
    uint8_t bit_count = 0;
    uint8_t stop_mode = 1;
    uint8_t shift_figures = 0;
    uint8_t preamble = 32;
    uint8_t trailer_index = 0;
    std::atomic<uint8_t> force_stop{0};
    uint8_t zero_pending = 1;
    uint8_t count_pending = 0;
    std::atomic<int> sent_counter{0};
    int samples_left = 0;
    unsigned bit_samples = 352;
    uint32_t block_len = 0;
    float sample_rate = 16000;
    float fc_applied = 1000;
    std::atomic<float> fc{1000};
    float speed_applied = 45.45f;
    std::atomic<float> speed{45.45f};
    float shift_applied = 170.0f;
    std::atomic<float> shift{170.0f};
    float bit_value = 0;
    float bit_smooth = 0;
    float samples_per_bit = 352;
    float shift_step = 0;
    float mark_step = 0, space_step = 0;
    float phase = 0;
    float smooth_k = 0.03125f;
    uint8_t trailer[11] = {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x04, 0x04, 0x04, 0x04, 0x00};
    std::mutex queue_lock;
    std::vector<uint8_t> queue;
    // The requests last applied (before clamping).
    float fc_seen = 1000, speed_seen = 45.45f, shift_seen = 170.0f;
    // Set by a message posted while idle: the transmit thread starts afresh.
    std::atomic<uint8_t> restart{0};
};

rtty_mod_t* rtty_mod_create(float sample_rate, float fc, uint32_t block_len);
void rtty_mod_destroy(rtty_mod_t* mod);
void rtty_mod_set_fc(rtty_mod_t* mod, float fc);
void rtty_mod_set_speed(rtty_mod_t* mod, float speed);
void rtty_mod_set_shift(rtty_mod_t* mod, float shift);
void rtty_mod_post_message(rtty_mod_t* mod, const char* text, int len);
void rtty_mod_process_block(rtty_mod_t* mod, float* out, uint32_t count);
void rtty_mod_force_stop(rtty_mod_t* mod);
// Drops the queue and goes idle at once, without the trailer: for the
// transmit thread when its audio can no longer be played.
void rtty_mod_abort(rtty_mod_t* mod);
void rtty_mod_reset_sent_counter(rtty_mod_t* mod);
int rtty_mod_get_sent_counter(rtty_mod_t* mod);
bool rtty_mod_is_finish(rtty_mod_t* mod);
