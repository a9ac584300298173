#pragma once

#include <QtGlobal>

class SimRegisterMap;

// The simulated band: a few fixed carriers over noise. The spectrum line is
// cut out of it around the tuned frequency with the span the work image asks
// for; the S-meter reads the strongest carrier inside the receive passband.
class SimSpectrum
{
public:
    struct Carrier
    {
        qint64 freq;   // Hz
        int dbm;
    };

    static constexpr int kBins = 512;
    static constexpr int kNoiseDbm = -127;

    // Fills 512 bins (byte = dB + 150) and returns the receive level in dBm.
    int render(const SimRegisterMap& regs, quint8* bins);
    // The receive level alone (no noise), for checks.
    static int levelInPassband(const SimRegisterMap& regs);
    static const Carrier* carriers(int* count);

private:
    quint32 m_seed = 0x1234567u;
};
