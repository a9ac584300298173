#pragma once

#include <QDateTime>
#include <QString>

// The manufacturing file "/etc/vavided/man.conf", group "manufacture": the
// program counts its starts there and records when full-band transmit was
// first seen open. Both programs update it once at start-up.
class VManufacturingFile
{
public:
    static QString path();   // the file's system path (map it with VPaths)

    // Reads "factory-mode" (on only for a whole "on" word), writes
    // "exec-counter" + 1 (a missing or non-numeric counter counts from 0),
    // and with full-band transmit open writes "fbtx-open-time" (once, as
    // `now`) and "fullband-tx" = 1. Returns the factory-mode switch.
    static bool update(bool fullbandTx, const QDateTime& now);
};
