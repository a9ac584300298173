/*
 * Declares the libgpiod keying line, which holds its chip and line between calls and gives both
 * back on destruction.
 */
#pragma once

#include "vkeyingline.h"

struct gpiod_chip;
struct gpiod_line;

// The keying line through libgpiod v1.
class VGpiodKeyingLine : public VKeyingLine
{
public:
    ~VGpiodKeyingLine() override;
    bool openChip(const char* name) override;
    bool getLine(unsigned offset) override;
    bool requestOutput(const char* consumer, int initial) override;
    bool setValue(int value) override;
    void release() override;
    void closeChip() override;

private:
    gpiod_chip* m_chip = nullptr;
    gpiod_line* m_line = nullptr;
    // True only after a successful output request; setValue fails without it.
    bool m_requested = false;
};
