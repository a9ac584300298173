/*
 * Finds where signals may start in a power map and turns each such place into text. find_sync()
 * scores every position against the sync pattern and keeps the best in a min-heap, which it
 * finally sorts. decode() then takes one candidate through soft bits, parity correction, CRC and
 * unpacking, stopping at the first stage that fails. The map is only read, and the same map must
 * serve both calls, because candidates hold offsets into it.
 */
#include "ft8decode.h"

#include "ft8constants.h"
#include "ft8crc.h"
#include "ft8ldpc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ft8 {

namespace {

constexpr int kTimeOffsetMin = -12;
constexpr int kTimeOffsetMax = 23;

void heapify_up(sync_candidate_t* heap, int index)
{
    // The new entry climbs while its parent scores higher; equal scores stop it.
    while (index > 0) {
        const int parent = (index - 1) / 2;
        if (heap[parent].score <= heap[index].score)
            break;
        std::swap(heap[parent], heap[index]);
        index = parent;
    }
}

// Index of the byte of (block, t, f, bin 0).
long blockIndex(const waterfall_t* wf, int block, int t, int f)
{
    return ((static_cast<long>(block) * wf->time_osr + t) * wf->freq_osr + f) * wf->num_bins;
}

// A candidate whose sub-steps or eight tones lie outside the map (one found
// on another map, or made up) is refused before anything is read.
bool validCandidate(const waterfall_t* wf, const sync_candidate_t* c)
{
    // time_offset is not tested here, because extractSoftBits() checks each symbol's block itself.
    return c->time_sub < wf->time_osr && c->freq_sub < wf->freq_osr && c->freq_offset >= 0
        && c->freq_offset + 7 < wf->num_bins;
}

// 174 soft bits of the candidate; false when they carry no information
// (every symbol outside the window, or all of equal power).
bool extractSoftBits(const waterfall_t* wf, const sync_candidate_t* c, float* soft)
{
    for (int k = 0; k < 58; ++k) {
        // Skips the sync groups at symbols 0, 36 and 72: k = 0-28 maps to symbols 7-35 and k =
        // 29-57 to 43-71.
        const int s = k < 29 ? k + 7 : k + 14;
        const int block = c->time_offset + s;
        if (block < 0 || block >= wf->num_blocks) {
            // Zero favours neither bit value, so the parity checks must supply these bits.
            soft[3 * k] = soft[3 * k + 1] = soft[3 * k + 2] = 0.0f;
            continue;
        }
        const uint8_t* p = wf->mag + blockIndex(wf, block, c->time_sub, c->freq_sub) + c->freq_offset;
        float e[8];
        // Undoing the Gray map makes e[j] the power of the tone that carries the 3-bit value j.
        for (int j = 0; j < 8; ++j)
            e[j] = p[kFT8_Gray_map[j]];
        // Each soft bit is the strongest tone with that bit set minus the strongest with it clear.
        // The top bit is set in values 4-7, so if e[5] = 90 leads that half and e[2] = 60 the
        // other, the result is +30, a fairly sure 1.
        soft[3 * k] = std::max(std::max(e[4], e[5]), std::max(e[6], e[7]))
            - std::max(std::max(e[0], e[1]), std::max(e[2], e[3]));
        soft[3 * k + 1] = std::max(std::max(e[2], e[3]), std::max(e[6], e[7]))
            - std::max(std::max(e[0], e[1]), std::max(e[4], e[5]));
        soft[3 * k + 2] = std::max(std::max(e[1], e[3]), std::max(e[5], e[7]))
            - std::max(std::max(e[0], e[2]), std::max(e[4], e[6]));
    }

    float sum = 0.0f, sum2 = 0.0f;
    for (int i = 0; i < kLdpcN; ++i) {
        sum += soft[i];
        sum2 += soft[i] * soft[i];
    }
    const float variance = (sum2 - sum * sum / kLdpcN) / kLdpcN;
    if (!(variance > 1e-6f))
        return false;
    // Scales the values to a variance of 24, whatever the signal level: a variance of 96 gives a
    // factor of 0.5.
    const float norm = std::sqrt(24.0f / variance);
    for (int i = 0; i < kLdpcN; ++i)
        soft[i] *= norm;
    return true;
}

} // namespace

void heapify_down(sync_candidate_t* heap, int size)
{
    // Expects both subtrees of the root to be heaps already. The root sinks by swapping with its
    // lower-scoring child; a size of 0 or 1 changes nothing.
    int current = 0;
    for (;;) {
        int smallest = current;
        const int left = 2 * current + 1;
        const int right = left + 1;
        if (left < size && heap[left].score < heap[smallest].score)
            smallest = left;
        if (right < size && heap[right].score < heap[smallest].score)
            smallest = right;
        if (smallest == current)
            break;
        std::swap(heap[smallest], heap[current]);
        current = smallest;
    }
}

int find_sync(const waterfall_t* wf, int capacity, sync_candidate_t* heap, int minScore)
{
    if (capacity <= 0 || wf->num_bins < 8 || wf->num_blocks <= 0 || wf->time_osr <= 0 || wf->freq_osr <= 0)
        return 0;
    const long blockStride = static_cast<long>(wf->time_osr) * wf->freq_osr * wf->num_bins;
    int count = 0;

    for (int t = 0; t < wf->time_osr; ++t) {
        for (int f = 0; f < wf->freq_osr; ++f) {
            for (int timeOffset = kTimeOffsetMin; timeOffset <= kTimeOffsetMax; ++timeOffset) {
                // The bound keeps eight tones inside the map. p[tone + 1] below has no check of
                // its own and relies on the sync pattern using no tone above 6.
                for (int freqOffset = 0; freqOffset + 7 < wf->num_bins; ++freqOffset) {
                    int sum = 0;
                    int n = 0;
                    for (int start : { 0, 36, 72 }) {
                        for (int k = 0; k < 7; ++k) {
                            const int block = timeOffset + start + k;
                            // A group may begin before the window and still reach into it, so
                            // early symbols are skipped one by one; past the end, the rest of the
                            // group is outside too.
                            if (block < 0)
                                continue;
                            if (block >= wf->num_blocks)
                                break;
                            const int tone = kFT8_Costas_pattern[k];
                            const uint8_t* p = wf->mag + blockIndex(wf, block, t, f) + freqOffset;
                            const int v = p[tone];
                            if (tone > 0) {
                                sum += v - p[tone - 1];
                                ++n;
                            }
                            sum += v - p[tone + 1];
                            ++n;
                            // Time neighbours are compared only within a group, where the pattern
                            // puts the signal on another tone; beyond it lie data symbols, whose
                            // tone is unknown.
                            if (k > 0 && block > 0) {
                                sum += v - p[tone - blockStride];
                                ++n;
                            }
                            if (k < 6 && block + 1 < wf->num_blocks) {
                                sum += v - p[tone + blockStride];
                                ++n;
                            }
                        }
                    }
                    // Averaging keeps a partly visible signal comparable with a full one. The
                    // division truncates: a sum of 95 over 10 comparisons scores 9.
                    const int score = n > 0 ? sum / n : 0;
                    if (score < minScore)
                        continue;

                    sync_candidate_t c;
                    c.score = static_cast<int16_t>(score);
                    c.time_offset = static_cast<int16_t>(timeOffset);
                    c.freq_offset = static_cast<int16_t>(freqOffset);
                    c.time_sub = static_cast<uint8_t>(t);
                    c.freq_sub = static_cast<uint8_t>(f);
                    if (count < capacity) {
                        heap[count] = c;
                        heapify_up(heap, count);
                        ++count;
                    } else if (score > heap[0].score) {
                        // With the heap full, the root is the weakest entry and is the one
                        // dropped. The last entry takes its place and sinks in the shortened heap,
                        // then the new one enters at the end and climbs. A tie keeps the older
                        // entry.
                        heap[0] = heap[capacity - 1];
                        heapify_down(heap, capacity - 1);
                        heap[capacity - 1] = c;
                        heapify_up(heap, capacity - 1);
                    }
                }
            }
        }
    }

    // Heap sort: the lowest score moves behind the shrinking heap each time, so a heap of 3, 5, 9
    // ends as 9, 5, 3. The result is no longer a min-heap.
    for (int n = count; n > 1; --n) {
        std::swap(heap[0], heap[n - 1]);
        heapify_down(heap, n - 1);
    }
    return count;
}

bool decode(const waterfall_t* wf, const sync_candidate_t* cand, decoded_message_t* message,
    int maxIterations, decode_result_t* status)
{
    // The status is filled before any early return, so a refused candidate reports every check as
    // failing.
    status->ldpc_errors = kLdpcM;
    status->crc_extracted = 0;
    status->crc_calculated = 0;
    status->unpack_status = 0;
    if (!validCandidate(wf, cand))
        return false;

    float soft[kLdpcN];
    if (!extractSoftBits(wf, cand, soft))
        return false;

    uint8_t plain[kLdpcN];
    int errors = kLdpcM;
    bp_decode(soft, maxIterations, plain, &errors);
    status->ldpc_errors = errors;
    if (errors > 0)
        return false;

    uint8_t a91[12];
    pack_bits(plain, kLdpcK, a91);
    status->crc_extracted = extract_crc(a91);
    // The CRC was computed over a cleared field, as in add_crc(), so it has to be extracted before
    // these bytes are zeroed.
    a91[9] &= 0xF8;
    a91[10] = 0;
    a91[11] = 0;
    status->crc_calculated = ft8_crc(a91, 82);
    if (status->crc_extracted != status->crc_calculated)
        return false;

    status->unpack_status = unpack77(a91, message->text);
    if (status->unpack_status < 0)
        return false;
    // The hash is written only on full success.
    message->hash = status->crc_extracted;
    return true;
}

} // namespace ft8
