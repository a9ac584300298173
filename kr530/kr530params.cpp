/*
 * Opens the parameter store on its database and on the table held in the program's resources, and
 * derives mode names, frequency offsets and the volume from stored values. The caller owns the
 * store that createParamStore returns.
 */
#include "kr530params.h"

#include "vparamadmin.h"
#include "vpaths.h"

// Q_INIT_RESOURCE declares an external function, so it has to be used outside any namespace.
static void initKr530Resources()
{
    Q_INIT_RESOURCE(kr530);
}

namespace kr530 {

namespace {

int wparamInt(const VParamAdmin& store, const char* name)
{
    return store.paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
}

} // namespace

QString paramTablePath()
{
    // The static's initialiser runs once, before the first path is returned, so the table can be
    // opened by then.
    static const bool registered = [] {
        initKr530Resources();
        return true;
    }();
    (void)registered;
    return QStringLiteral(":/kr530/wparam_dbfile.ini");
}

VParamAdmin* createParamStore()
{
    return createParamStore(VPaths::appDir() + QStringLiteral("/vparam.db"));
}

VParamAdmin* createParamStore(const QString& databasePath)
{
    auto* store = new VParamAdmin(databasePath, paramTablePath(), nullptr);
    store->freqMin = kFrequencyMin;
    store->freqMax = kFrequencyMax;
    return store;
}

QString modeIndexToName(int mode)
{
    static const char* const kNames[] = {"LSB", "L-DIG", "USB", "U-DIG", "CW", "CWR", "AM", "NFM"};
    if (mode < 0 || mode >= int(sizeof(kNames) / sizeof(kNames[0])))
        return QStringLiteral("ERR");
    return QString::fromLatin1(kNames[mode]);
}

// With cwtone at 700, mode 4 gives 700 and mode 5 gives -700.
int modeFreqOffset(const VParamAdmin& store, int mode)
{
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
