#pragma once

// Records what the CAT server asks of the main window, as the window would
// receive it: queued into the test's (GUI) thread, one text line per signal.

#include "civdevice.h"

#include <QObject>
#include <QStringList>

class CivRecorder : public QObject
{
public:
    explicit CivRecorder(CivDevice* device, QObject* parent = nullptr) : QObject(parent)
    {
        connect(device, &CivDevice::sig_setTrxStatus, this,
                [this](int32_t v) { lines << QStringLiteral("trx %1").arg(v); });
        connect(device, &CivDevice::sig_setAtuStatus, this,
                [this](int32_t v) { lines << QStringLiteral("atu %1").arg(v); });
        connect(device, &CivDevice::sig_setTimeMinSec, this,
                [this](int32_t h, int32_t m) { lines << QStringLiteral("time %1 %2").arg(h).arg(m); });
        connect(device, &CivDevice::sig_setUtcOffset, this,
                [this](int32_t v) { lines << QStringLiteral("utc %1").arg(v); });
        connect(device, &CivDevice::sig_setDate, this, [this](int32_t y, int32_t mo, int32_t d) {
            lines << QStringLiteral("date %1 %2 %3").arg(y).arg(mo).arg(d);
        });
    }

    QStringList lines;
};
