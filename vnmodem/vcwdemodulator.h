#pragma once

#include "vcwdecoder.h"
#include "vmodem_cw.h"

// The newer program's CW decoder behind the engine's seam.
class VCwDemodulator : public VCwDecoder
{
public:
    VCwDemodulator(float sample_rate, float tone);
    ~VCwDemodulator() override;

    void setTone(float tone) override;
    void process(const float* samples, uint32_t count) override;
    void init() override;
    int getChar(char* out) override;
    int wpm() override;
    float rssi() override;
    float level() override;
    void setThresholdLevel(unsigned level) override;
    uint32_t callLength() const override { return CW_DEM_BLOCK; }

    cw_dem_t* record() const { return m_dem; }

private:
    cw_dem_t* m_dem;
};
