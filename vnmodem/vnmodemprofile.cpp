/*
 * Fills in the sizes and the CW decoder factory of a modem engine. The factory runs later, with
 * the rate and tone its caller passes.
 */
#include "vnmodemprofile.h"

#include "vcwblockdecoder.h"
#include "vcwdemodulator.h"

VNModemProfile VNModemProfile::standard()
{
    // The sizes keep the struct's member defaults.
    VNModemProfile p;
    p.cw_decoder = [](float sample_rate, float tone) -> std::unique_ptr<VCwDecoder> {
        return std::make_unique<VCwDemodulator>(sample_rate, tone);
    };
    return p;
}

VNModemProfile kr530::modemEngineProfile()
{
    VNModemProfile p;
    // At the engine's 16000 Hz, 64 ms a block.
    p.block_size = 1024;
    p.capture_period = 1024;
    p.playback_period = 1024;
    p.buffer_frames = 4096;
    p.rtty_block = 1024;
    p.cw_decoder = [](float sample_rate, float tone) -> std::unique_ptr<VCwDecoder> {
        return std::make_unique<kr530::VCwBlockDecoder>(sample_rate, tone);
    };
    return p;
}
