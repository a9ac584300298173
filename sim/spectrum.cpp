/*
 * Draws the fixed carriers over pseudo-random noise into the bins around the active frequency, and
 * separately finds the strongest carrier in the receive passband. Both read the tuning from the
 * register map; the noise seed is the only state carried from one render to the next.
 */
#include "spectrum.h"

#include "registermap.h"

#include <cmath>

namespace {

const SimSpectrum::Carrier kCarriers[] = {
    {3573000, -85},  {7074000, -75},   {7100000, -60},  {10000000, -70}, {14074000, -73},
    {14200000, -55}, {14230000, -90},  {21074000, -80}, {28074000, -95}, {50313000, -88},
};

// Receive passband in absolute Hz for the active VFO's mode.
void passband(const SimRegisterMap& regs, qint64* lo, qint64* hi)
{
    const qint64 f = regs.activeFreq();
    int low = regs.passbandLow();
    int high = regs.passbandHigh();
    // Both edges at zero count as no filter set, so 300 to 3000 Hz applies.
    if (low == 0 && high == 0) {
        low = 300;
        high = 3000;
    }
    if (high < low)
        std::swap(low, high);
    // With f = 7074000 and edges 300 and 3000, lower sideband covers 7071000 to 7073700.
    switch (regs.activeMode()) {
    case 0: case 1: case 5:   // lower sideband
        *lo = f - high;
        *hi = f - low;
        break;
    case 6: case 7: case 8: case 9: {   // double sideband
        const int half = qMax(qAbs(low), qAbs(high));
        *lo = f - half;
        *hi = f + half;
        break;
    }
    default:   // upper sideband, CW
        *lo = f + low;
        *hi = f + high;
        break;
    }
}

} // namespace

const SimSpectrum::Carrier* SimSpectrum::carriers(int* count)
{
    if (count)
        *count = int(sizeof kCarriers / sizeof kCarriers[0]);
    return kCarriers;
}

int SimSpectrum::levelInPassband(const SimRegisterMap& regs)
{
    qint64 lo, hi;
    passband(regs, &lo, &hi);
    int level = kNoiseDbm;
    for (const Carrier& c : kCarriers)
        if (c.freq >= lo && c.freq <= hi)
            level = qMax(level, c.dbm);
    return level;
}

int SimSpectrum::render(const SimRegisterMap& regs, quint8* bins)
{
    const double centre = double(regs.activeFreq());
    const double span = double(regs.spanHz());
    const double binHz = span / kBins;
    const double start = centre - span / 2.0;
    for (int i = 0; i < kBins; ++i) {
        m_seed = m_seed * 1664525u + 1013904223u;
        // The random part is 0 to 6, and +3 and -3 cancel, so noise runs from -127 to -121 dB,
        // bytes 23 to 29.
        const double noise = kNoiseDbm + 3.0 + double((m_seed >> 24) % 7) - 3.0;
        bins[i] = quint8(qBound(0.0, noise + 150.0, 255.0));
    }
    for (const Carrier& c : kCarriers) {
        const double pos = (double(c.freq) - start) / binHz;
        const int bin = int(std::floor(pos));
        for (int d = -2; d <= 2; ++d) {
            const int b = bin + d;
            if (b < 0 || b >= kBins)
                continue;
            // Each bin away from the centre costs 12 dB: a -55 carrier gives bytes 95, 83 and 71,
            // and the larger value wins over noise or a neighbour.
            const double level = c.dbm - 12.0 * qAbs(d);
            const quint8 v = quint8(qBound(0.0, level + 150.0, 255.0));
            if (v > bins[b])
                bins[b] = v;
        }
    }
    return regs.txRequested() ? kNoiseDbm : levelInPassband(regs);
}
