#pragma once

#include "vmodem_cw.h"

#include <cstdint>

// The older program's Morse decoder: its own front end (88-sample blocks
// gathered across calls, the raw tone magnitude against a fixed threshold,
// a peak-following level meter, a run counter in blocks) in front of the
// back end of vmodem_cw.h. All durations and learned lengths are in blocks.
namespace kr530 {

// Samples per tone decision (5.5 ms at 16000 Hz).
constexpr uint32_t CW_DEM_BLOCK = 88;

struct cw_dem_t : ::cw_dem_t
{
    // A partial block waits here for the next call.
    float block[CW_DEM_BLOCK] = {};
    uint32_t block_index = 0;
    // Blocks since the last key change, limited to 3 s of blocks, and the
    // copy the back end's ready test reads.
    uint32_t run = 0;
    uint32_t run_step = 1;
    uint32_t run_ready = 0;
    uint32_t run_limit = 0;
};

cw_dem_t* cw_dem_create(float rate, float tone);
void cw_dem_destroy(cw_dem_t* dem);
// Any count of samples; blocks span calls.
void cw_dem_process(cw_dem_t* dem, const float* samples, uint32_t count);
void cw_dem_init(cw_dem_t* dem);
int cw_dem_getchar(cw_dem_t* dem, char* out);
void cw_dem_set_cwtone(cw_dem_t* dem, float tone);
// 0-100 -> value x 500, more -> 50000, negative -> 1000.
void cw_dem_set_threshold(cw_dem_t* dem, int value);
// Level meter x 100 / 50000, within 0-100.
float cw_dem_get_rssi(cw_dem_t* dem);
int cw_dem_get_wpm(cw_dem_t* dem);

} // namespace kr530
