// The older board's serial frames: whatever arrives, only frames that start
// with the header and carry a good CRC come out, and the search never holds
// more than its bound. Each accepted frame's samples then go through the
// spectrum processor, as the reader hands them on: whatever the floats
// (not numbers, infinities, huge values), the spectrum and the level stay
// finite.
#include "spectrumproc.h"
#include "vradioframe.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kr530::VRadioFrameSync sync;
    kr530::vradio_frame_t frame;
    kr530::spectrum_proc_t* proc = kr530::spectrum_proc_create(512, 100000.0f);
    float iq[2 * kr530::vradio_frame_t::kSampleCount];
    float spectrum[512];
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
            frame.samples(iq);
            kr530::spectrum_proc_process(proc, reinterpret_cast<const std::complex<float>*>(iq),
                                         kr530::vradio_frame_t::kSampleCount);
            uint32_t n = 0;
            float level = 0.0f;
            if (kr530::spectrum_proc_take(proc, spectrum, 512, &n, &level)) {
                if (!std::isfinite(level))
                    std::abort();
                for (uint32_t k = 0; k < n; ++k)
                    if (!std::isfinite(spectrum[k]))
                        std::abort();
            }
        }
        if (sync.size() > size_t(kr530::VRadioFrameSync::kLimit))
            std::abort();
    }
    kr530::spectrum_proc_destroy(proc);
    return 0;
}
