#pragma once

#include "vcwdecoder.h"

#include <cstdint>
#include <functional>
#include <memory>

// What differs between the two programs' modem engines: block and period
// sizes, the RTTY block length and the CW decoder. The opener of the modem
// panel hands one in.
struct VNModemProfile
{
    uint32_t block_size = 2048;        // samples per processing block
    unsigned long capture_period = 2048;
    unsigned long playback_period = 2048;
    unsigned long buffer_frames = 8192;  // handed to the PCM record, unused by it
    uint32_t rtty_block = 2048;
    std::function<std::unique_ptr<VCwDecoder>(float sample_rate, float tone)> cw_decoder;

    // The newer program's engine.
    static VNModemProfile standard();
};

namespace kr530 {
// The older program's engine: blocks, periods and the RTTY block of 1024,
// buffer argument 4096, and its own CW decoder (any call length).
VNModemProfile modemEngineProfile();
} // namespace kr530
