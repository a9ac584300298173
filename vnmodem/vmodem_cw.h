#pragma once

#include "charring.h"
#include "goertzel.h"

#include <atomic>
#include <cstdint>

// Stretches of 32 windows the gain control's noise floor looks back over
// (about 1 s).
constexpr int CW_FLOOR_STRETCHES = 24;

// Morse decoder. A front end turns audio into key-down and key-up windows
// and writes the length of each key state (in windows) to the element ring;
// the back end learns the dot, dash and gap lengths, assembles characters,
// repairs undecodable ones, adds word spaces and estimates the speed. The
// back-end functions below are shared with the older model's decoder, which
// has its own front end (block length, level meter, spike rule).
struct cw_dem_t
{
    Goertzel goertzel;
    float sample_rate = 16000;
    float tone_applied = -1.0f;
    std::atomic<int> wpm{20};
    std::atomic<unsigned> threshold{15000};
    unsigned window = 21;
    int debounce = 1;
    int spike_mode = 1;
    int atc_mode = 0;
    float boundary = 0;
    float dot_avg = 0, dash_avg = 0, gap_avg = 0, char_gap_avg = 0;
    int word_gap = 0;
    uint8_t flags = 0;
    std::atomic<float> tone{800};
    float env = 0, mag = 0, noise = 0;
    float detector = 0.001f;
    float wpm_avg = 0;
    float new_weight = 0.1f, old_weight = 0.9f;
    float windows_per_s = 16000.0f / 21.0f;
    std::atomic<float> display_level{0};
    float gain = 0;
    // The receiver's noise in the tone's bin: the smallest mean magnitude of
    // the recent 32-window stretches (a ring of them, and the stretch being
    // summed); 0 without noise.
    float noise_floor = 0;
    float floor_means[CW_FLOOR_STRETCHES] = {};
    int floor_pos = 0, floor_filled = 0, floor_count = 0;
    float floor_sum = 0;
    CharRing<100> chars;
    uint32_t elements[256] = {};
    int ring_write = 0;
    int ring_seen = 0;
    uint32_t current[40] = {};
    int cur_len = 0;
    int train_start = 0, train_index = 0;
    int find_index = 0;
    int char_start = 0, char_end = 0;
    int key_state = 0, prev_state = 0, pending = 0;
    uint32_t last_change = 0;
    int last_duration = 0;
    int idle_end_done = 1;
    unsigned code = 0;
    // Time base: 21-sample windows counted since creation.
    uint32_t window_count = 0;
    // Training has cleared the averages and taken its start in the ring.
    int train_begun = 0;
    // Length of the last mark, for the gap boundary after a dash.
    int last_mark = 0;
    // The training request of cw_dem_init, taken by the receive thread.
    std::atomic<int> init_request{0};
};

// Flags.
constexpr uint8_t CW_FLAG_TRAINED = 0x01;
constexpr uint8_t CW_FLAG_LAST_DASH = 0x02;
constexpr uint8_t CW_FLAG_WORD_SPACE = 0x04;
constexpr uint8_t CW_FLAG_IDLE_END = 0x08;

// Calls of exactly this many samples are decoded (65 windows of 21).
constexpr uint32_t CW_DEM_BLOCK = 1365;

cw_dem_t* cw_dem_create(float sample_rate, float tone);
void cw_dem_destroy(cw_dem_t* dem);
void cw_dem_set_cwtone(cw_dem_t* dem, float tone);
void cw_dem_process(cw_dem_t* dem, const float* samples, uint32_t count);
int cw_dem_getchar(cw_dem_t* dem, char* out);
int cw_dem_get_wpm(cw_dem_t* dem);
float cw_dem_get_rssi(cw_dem_t* dem);
void cw_dem_set_threshold(cw_dem_t* dem, int value);
void cw_dem_init(cw_dem_t* dem);

// Gain control of the newer front end: scales the tone magnitude `m`
// toward a level of 15000.
void cw_dem_gain_control(cw_dem_t* dem, float m);

// Back end, shared by both decoders.
// The threshold setter's value: 0-100 map to value x 500, more to 50000 and
// a negative value to `below_range`.
unsigned cw_dem_threshold_of(int value, unsigned below_range);
// Takes a training request of cw_dem_init (in the thread that processes).
void cw_dem_take_init(cw_dem_t* dem);
// Debounce: a changed decision becomes the key state only on the next
// window or block (which then decides). Returns the key state.
int cw_dem_debounce(cw_dem_t* dem, int down);
// A key state of `duration` windows ended: into the element ring.
void cw_dem_state_changed(cw_dem_t* dem, int ended_state, int duration);
// Whether a key state of `duration` windows is a spike (spike_mode 1:
// shorter than `min_units`; 2: shorter than a third of the dot average once
// trained).
int cw_dem_isspike(cw_dem_t* dem, int duration, int min_units);
// Learning from the new ring entries while untrained.
void cw_dem_training(cw_dem_t* dem);
// One ring entry per call; `idle` is the number of windows since the last
// key change. Returns whether an entry was consumed; *end_of_char is set
// when a character ended.
int cw_dem_partten_finder(cw_dem_t* dem, int idle, int min_spike, int* end_of_char);
// Code of `n` elements (bit 0 set for a dash).
unsigned cw_dem_codegen(const uint32_t* elements, int n);
// Output ring.
void cw_dem_putchar(cw_dem_t* dem, char c);
// Word space after the decoded character `c`.
void cw_dem_putwordspace(cw_dem_t* dem, char c);
// Decodes the assembled character, with repair of an unknown code.
void cw_dem_decode_current(cw_dem_t* dem, int min_spike);
// Repair of an unknown code within the character's ring span.
void cw_dem_repair(cw_dem_t* dem, int min_spike);
// Speed from the learned lengths; `units_per_s` converts lengths to time.
void cw_dem_update_speed(cw_dem_t* dem, float units_per_s);
// Steps after the detector, once per window or block: training, the pattern
// finder and the speed. `idle` counts windows since the last key change and
// `idle_limit` is the training gate (3 s of windows).
void cw_dem_backend(cw_dem_t* dem, int idle, int idle_limit, float units_per_s, int min_spike);
