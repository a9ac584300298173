#include "vnmodemprofile.h"

#include "vcwdemodulator.h"

VNModemProfile VNModemProfile::standard()
{
    VNModemProfile p;
    p.cw_decoder = [](float sample_rate, float tone) -> std::unique_ptr<VCwDecoder> {
        return std::make_unique<VCwDemodulator>(sample_rate, tone);
    };
    return p;
}
