#pragma once

#include <cstdint>

// What the modem engine needs of a CW decoder. The newer program's decoder
// takes calls of exactly 1365 samples (the engine re-blocks for it); the
// older program's takes any length behind the same seam.
class VCwDecoder
{
public:
    virtual ~VCwDecoder() = default;
    virtual void setTone(float tone) = 0;
    virtual void process(const float* samples, uint32_t count) = 0;
    // Starts training again (the engine calls it on every mode change).
    virtual void init() = 0;
    virtual int getChar(char* out) = 0;
    virtual int wpm() = 0;
    virtual float rssi() = 0;
    // The smoothed level the detector compares with the threshold.
    virtual float level() = 0;
    // The key-down threshold of the detector's level.
    virtual void setThresholdLevel(unsigned level) = 0;
    // Samples per call the decoder decodes (0: any length).
    virtual uint32_t callLength() const = 0;
};
