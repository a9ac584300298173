/*
 * Turns radio parameters into AGC text, a frequency offset and a volume, reading the store afresh
 * on each call.
 */
#include "kr530params.h"

#include "vparamadmin.h"

namespace kr530 {

namespace {

// A value that does not convert to a number gives 0.
int wparamInt(const VParamAdmin& store, const char* name)
{
    return store.paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
}

} // namespace

QString agcName(int agc)
{
    // An agc of 3 gives "AGC-A"; 0 or 5 gives "AGC--".
    static const char kSpeeds[] = "SFAU";
    return QStringLiteral("AGC-") + QLatin1Char(agc >= 1 && agc <= 4 ? kSpeeds[agc - 1] : '-');
}

int modeFreqOffset(const VParamAdmin& store, int mode)
{
    // With cwtone at 700, mode 4 gives 700 and mode 5 gives -700.
    switch (mode) {
    case 4: return wparamInt(store, "cwtone");
    case 5: return -wparamInt(store, "cwtone");
    case 6:
    case 7: return 50;
    default: return 0;
    }
}

int modeFreqOffset(const VParamAdmin& store)
{
    return modeFreqOffset(store, store.mode());
}

int rxVolume(const VParamAdmin& store)
{
    return wparamInt(store, "rxvol");
}

} // namespace kr530
