#pragma once

// Baseband reports as the simulator sends them, for the display-tick
// benchmarks: noise with carriers, receiving.

#include "basecommtypes.h"

#include <QRandomGenerator>
#include <QVector>

#include <cstring>

inline QVector<basecomm_pack> makeBenchReports(quint32 seed)
{
    QVector<basecomm_pack> reports(64);
    QRandomGenerator rng(seed);
    for (basecomm_pack& r : reports) {
        std::memset(&r, 0, sizeof r);
        for (quint8& b : r.spectrum)
            b = quint8(25 + rng.bounded(15));
        r.spectrum[200] = 110;
        r.spectrum[201] = 100;
        r.spectrum[330] = 90;
        r.rxlevel = quint8(70 + rng.bounded(10));
        r.voltage1 = 138;
        r.voltage2 = 80;
        r.battery = 90;
    }
    return reports;
}
