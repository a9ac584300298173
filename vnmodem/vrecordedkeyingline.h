#pragma once

#include "vkeyingline.h"

#include <QString>

// The keying line of the simulated radio: the chip is the file
// <sysroot>/dev/<chip> (missing: it cannot be opened), and each request,
// value and release is appended with a monotonic time stamp (ms) to
// <sysroot>/var/log/gpio.log.
class VRecordedKeyingLine : public VKeyingLine
{
public:
    bool openChip(const char* name) override;
    bool getLine(unsigned offset) override;
    bool requestOutput(const char* consumer, int initial) override;
    bool setValue(int value) override;
    void release() override;
    void closeChip() override;

    static QString logPath();

private:
    void record(const QString& what);

    QString m_chip;
    int m_offset = -1;
    bool m_requested = false;
};
