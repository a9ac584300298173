#pragma once

#include "ft8unpack.h"

#include <cstdint>

// The receiving half of the codec: sync search over a power map, soft bits,
// LDPC and CRC, then the message text.
namespace ft8 {

// Power map of one window. The byte for block b, time sub-step t, frequency
// sub-step f and bin j is at ((b * time_osr + t) * freq_osr + f) * num_bins + j;
// each byte is a power in 0.5 dB steps (0 is -120 dB).
struct waterfall_t {
    int num_blocks;
    int num_bins;
    int time_osr;
    int freq_osr;
    uint8_t* mag; // num_blocks * time_osr * freq_osr * num_bins bytes, the caller's
};

// One place where a signal may start.
struct sync_candidate_t {
    int16_t score;       // average power difference, 0.5 dB steps
    int16_t time_offset; // block of symbol 0, -12 .. 23
    int16_t freq_offset; // bin of tone 0
    uint8_t time_sub;
    uint8_t freq_sub;
};

struct decoded_message_t {
    char text[kMessageSize];
    uint16_t hash; // the message's CRC-14
};

struct decode_result_t {
    int ldpc_errors;     // checks still failing at the best iteration
    uint16_t crc_extracted;
    uint16_t crc_calculated;
    int unpack_status;
};

// Fills `heap` (room for `capacity`) with the best candidates scoring at
// least `minScore`, sorted by descending score; returns their number.
int find_sync(const waterfall_t* power, int capacity, sync_candidate_t* heap, int minScore);

// Restores the min-heap order by score from the root.
void heapify_down(sync_candidate_t* heap, int size);

// Decodes one candidate: true when LDPC, CRC and unpacking all passed;
// `message` then holds the text and hash. `status` always says how far it got.
bool decode(const waterfall_t* power, const sync_candidate_t* cand, decoded_message_t* message,
    int maxIterations, decode_result_t* status);

} // namespace ft8
