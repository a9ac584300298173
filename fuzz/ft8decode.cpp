// One decoding pass over an arbitrary power map: the sync search keeps its
// capacity and order, and every candidate decodes or fails without reading
// outside the map; a decoded message is a checked, terminated text.
#include "ft8decode.h"
#include "ft8ldpc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    ft8::waterfall_t wf;
    wf.num_blocks = 1 + data[0] % 92;
    wf.num_bins = 1 + data[1] % 64;
    wf.time_osr = 1 + data[2] % 2;
    wf.freq_osr = 1 + data[3] % 2;
    const int capacity = 1 + data[4] % 40;
    const int minScore = data[5] % 32;
    data += 6;
    size -= 6;

    // The map is the rest of the input, repeated; exact size so ASan sees
    // any read past it.
    const size_t bytes = size_t(wf.num_blocks) * wf.time_osr * wf.freq_osr * wf.num_bins;
    std::vector<uint8_t> mag(bytes, 0);
    for (size_t i = 0; size > 0 && i < bytes; ++i)
        mag[i] = data[i % size];
    wf.mag = mag.data();

    std::vector<ft8::sync_candidate_t> heap(static_cast<size_t>(capacity));
    const int n = ft8::find_sync(&wf, capacity, heap.data(), minScore);
    check(n >= 0 && n <= capacity);
    for (int i = 0; i < n; ++i) {
        check(heap[i].score >= minScore);
        if (i > 0)
            check(heap[i - 1].score >= heap[i].score);
        ft8::decoded_message_t msg;
        std::memset(&msg, 0x55, sizeof msg);
        ft8::decode_result_t status;
        // The strongest candidate gets the decoder's full iterations. The
        // others get two: every read of the map happens before the
        // iterations, which on an arbitrary map only repeat the same
        // arithmetic (and made the run ten times slower).
        if (ft8::decode(&wf, &heap[i], &msg, i == 0 ? 20 : 2, &status)) {
            check(status.ldpc_errors == 0);
            check(status.crc_extracted == status.crc_calculated);
            check(msg.hash == status.crc_extracted);
            check(std::memchr(msg.text, '\0', sizeof msg.text) != nullptr);
        } else {
            check(status.ldpc_errors >= 0 && status.ldpc_errors <= ft8::kLdpcM);
        }
    }
    return 0;
}
