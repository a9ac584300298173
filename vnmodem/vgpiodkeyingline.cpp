/*
 * Drives one GPIO output through libgpiod in fixed steps: open the chip, get the line, request it
 * as output, then set values. A step whose predecessor failed returns false without calling the
 * library.
 */
#include "vgpiodkeyingline.h"

#include <gpiod.h>

VGpiodKeyingLine::~VGpiodKeyingLine()
{
    // The line belongs to the chip, so it must be released before closing frees it.
    release();
    closeChip();
}

bool VGpiodKeyingLine::openChip(const char* name)
{
    m_chip = gpiod_chip_open_by_name(name);
    return m_chip != nullptr;
}

bool VGpiodKeyingLine::getLine(unsigned offset)
{
    m_line = m_chip ? gpiod_chip_get_line(m_chip, offset) : nullptr;
    return m_line != nullptr;
}

bool VGpiodKeyingLine::requestOutput(const char* consumer, int initial)
{
    m_requested = m_line && gpiod_line_request_output(m_line, consumer, initial) == 0;
    return m_requested;
}

bool VGpiodKeyingLine::setValue(int value)
{
    return m_requested && gpiod_line_set_value(m_line, value) == 0;
}

void VGpiodKeyingLine::release()
{
    if (m_line)
        gpiod_line_release(m_line);
    m_line = nullptr;
    m_requested = false;
}

void VGpiodKeyingLine::closeChip()
{
    if (m_chip)
        gpiod_chip_close(m_chip);
    m_chip = nullptr;
}
