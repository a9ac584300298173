// The older board's serial frames: whatever arrives, only frames that start
// with the header and carry a good CRC come out, and the search never holds
// more than its bound.
#include "vradioframe.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kr530::VRadioFrameSync sync;
    kr530::vradio_frame_t frame;
    // The first byte sets the read size, as reads from the port arrive.
    const size_t chunk = size > 0 ? size_t(data[0]) * 37 + 1 : 1;
    size_t pos = size > 0 ? 1 : 0;
    while (pos < size) {
        const size_t n = std::min(chunk, size - pos);
        sync.append(data + pos, n);
        pos += n;
        while (sync.next(&frame)) {
            if (!frame.crcValid() || frame.word(0) != kr530::vradio_frame_t::kHeaderWord)
                std::abort();
        }
        if (sync.size() > size_t(kr530::VRadioFrameSync::kLimit))
            std::abort();
    }
    return 0;
}
