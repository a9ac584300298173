#pragma once

#include <memory>

// The GPIO line that keys the transmitter for CW. On the radio it is a
// libgpiod line; under a sysroot a stand-in that records every request,
// value and release. Line values are written as they are: 0 keys the
// transmitter (the line is active low), 1 releases it.
class VKeyingLine
{
public:
    virtual ~VKeyingLine() = default;
    virtual bool openChip(const char* name) = 0;
    virtual bool getLine(unsigned offset) = 0;
    virtual bool requestOutput(const char* consumer, int initial) = 0;
    virtual bool setValue(int value) = 0;
    virtual void release() = 0;
    virtual void closeChip() = 0;

    // The recording stand-in under a sysroot, else libgpiod.
    static std::unique_ptr<VKeyingLine> create();
};
