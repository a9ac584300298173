#pragma once

#include "charring.h"
#include "liquidfwd.h"

#include <atomic>
#include <cstdint>

// FSK receiver for ITA2 radioteletype: two band-passes at the space and mark
// tones, a tracking detector, a start-bit hunt and bit sampling at the bit
// centres. The block function runs in the engine's receive thread; the
// setters and rtty_getchar are called from the GUI thread.
struct rtty_dem_t
{
    iirfilt_rrrf bpf_space = nullptr;
    float space_a[3] = {0, 0, 0};
    float space_b[3] = {0, 0, 0};
    iirfilt_rrrf bpf_mark = nullptr;
    float mark_a[3] = {0, 0, 0};
    float mark_b[3] = {0, 0, 0};
    iirfilt_rrrf bit_lpf = nullptr;
    float sample_rate = 16000;
    float fc_applied = 1000;
    float rate_applied = 45.45f;
    float shift_applied = 170.0f;
    float stop_bits = 1.5f;
    float space_env = 0, mark_env = 0, space_noise = 0, mark_noise = 0;
    std::atomic<float> rate{45.45f};
    std::atomic<float> shift{170.0f};
    std::atomic<float> fc{1000};
    int stop_mode = 1;
    int prev_bit = 0;
    int bit_phase = 0;
    int bit_len = 352;
    int hunt_state = 0;
    int hunt_count = 0;
    int atc_select = 0;
    int edge_corrected = 0;
    int bit_index = 1;
    uint8_t code = 0;
    int enabled = 1;
    int figures = 0;
    int receiving = 0;
    uint32_t block_len = 0;
    int plain_detector = 0;
    const char* letters = nullptr;
    const char* figures_table = nullptr;
    CharRing<200> ring;
};

rtty_dem_t* rtty_dem_create(float sample_rate, float fc, uint32_t block_len);
void rtty_dem_destroy(rtty_dem_t* dem);
void rtty_dem_set_fc(rtty_dem_t* dem, float fc);
void rtty_dem_set_shift(rtty_dem_t* dem, float shift);
void rtty_dem_set_rate(rtty_dem_t* dem, float rate);
void rtty_dem_process_block(rtty_dem_t* dem, float* samples, uint32_t count);
int rtty_getchar(rtty_dem_t* dem, char* out);

// Pieces of the receiver, kept apart so tests can drive them directly.
int rtty_dem_bit_detect(rtty_dem_t* dem, float s);
void rtty_dem_process(rtty_dem_t* dem, float s);
// A complete five-bit code: a shift changes the table, any other code puts
// its character into the ring.
void rtty_dem_put_code(rtty_dem_t* dem, uint8_t code);
