#pragma once

#include "vcwdecoder.h"
#include "vmodem_cw.h"

#include <cstdint>

// A procedural CW decoder behind the engine's seam: its record, the function
// that creates one and the call length it decodes (0: any). The other
// functions (cw_dem_process, cw_dem_getchar, ...) are found by the record's
// type, so a record derived in another namespace brings its own.
template <class Record, Record* (*Create)(float, float), uint32_t CallLength>
class VCwDecoderOn : public VCwDecoder
{
public:
    VCwDecoderOn(float sample_rate, float tone) : m_dem(Create(sample_rate, tone)) {}
    ~VCwDecoderOn() override { cw_dem_destroy(m_dem); }
    VCwDecoderOn(const VCwDecoderOn&) = delete;
    VCwDecoderOn& operator=(const VCwDecoderOn&) = delete;

    void setTone(float tone) override { cw_dem_set_cwtone(m_dem, tone); }
    void process(const float* samples, uint32_t count) override { cw_dem_process(m_dem, samples, count); }
    void init() override { cw_dem_init(m_dem); }
    int getChar(char* out) override { return cw_dem_getchar(m_dem, out); }
    int wpm() override { return cw_dem_get_wpm(m_dem); }
    float rssi() override { return cw_dem_get_rssi(m_dem); }
    float level() override { return m_dem->display_level.load(); }
    void setThresholdLevel(unsigned level) override { m_dem->threshold = level; }
    uint32_t callLength() const override { return CallLength; }

    Record* record() const { return m_dem; }

private:
    Record* m_dem;
};
