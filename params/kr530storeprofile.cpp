/*
 * Describes the older radio to the shared parameter store and creates stores from that
 * description. storeProfile() fills one profile with the parameter table's resource path, limits,
 * modes, filters and band plan, and createParamStore() hands it to a new VParamAdmin together with
 * a database path.
 */
#include "kr530storeprofile.h"

#include "kr530bandplan.h"
#include "vparamadmin.h"
#include "vstoreprofile.h"
#include "vpaths.h"

// Q_INIT_RESOURCE declares an external function, so it must be used outside any namespace; hence
// this helper stands before kr530 opens.
static void initKr530Resources()
{
    Q_INIT_RESOURCE(kr530);
}

namespace kr530 {

QString paramTablePath()
{
    // The static's initialiser runs once, on the first call, so the resource is registered before
    // any caller gets the path.
    static const bool registered = [] {
        initKr530Resources();
        return true;
    }();
    (void)registered;
    return QStringLiteral(":/kr530/wparam_dbfile.ini");
}

VStoreProfile storeProfile()
{
    VStoreProfile p;
    p.tablePath = paramTablePath();
    p.freqMin = kFrequencyMin;
    p.freqMax = kFrequencyMax;
    p.txPowerMax = 5.0f;
    p.powerSteps = VStoreProfile::PowerSteps::TenthsBelowOneWatt;
    // No SAM and no WFM: NFM is mode 7.
    p.modeNames = QStringList{QStringLiteral("LSB"), QStringLiteral("L-DIG"), QStringLiteral("USB"),
                              QStringLiteral("U-DIG"), QStringLiteral("CW"),  QStringLiteral("CWR"),
                              QStringLiteral("AM"),  QStringLiteral("NFM")};
    p.keyLookup = VStoreProfile::KeyLookup::Exact;

    p.textTables = false;
    p.workParamsFile = false;
    p.logTextItems = true;

    // Modes 0-3 SSB, 4-5 CW, 6 AM; NFM (7) and anything else NFM.
    p.modeFamilies = {0, 0, 0, 0, 1, 1, 2};
    p.otherModesFamily = 3;
    struct Row
    {
        int family;
        const char* name;
        float lo, hi, limitLo, limitHi;
    };
    // The family numbers are those of modeFamilies and otherModesFamily, three rows each, and each
    // passband lies within its own limits.
    static const Row kFilters[] = {
        {0, "SSB", 50, 2950, -1200, 4200},    {0, "SSB", 300, 2700, -1200, 4200},
        {0, "SSB", 600, 2400, -1200, 4200},   {1, "CW", 550, 1050, 300, 1300},
        {1, "CW", 675, 925, 550, 1050},       {1, "CW", 725, 875, 650, 950},
        {2, "AM", -4500, 4500, -8000, 8000},  {2, "AM", -3000, 3000, -5000, 5000},
        {2, "AM", -1500, 1500, -5000, 5000},  {3, "NFM", -7500, 7500, -10000, 10000},
        {3, "NFM", -5000, 5000, -10000, 10000}, {3, "NFM", -3500, 3500, -10000, 10000},
    };
    for (const Row& r : kFilters) {
        // NFM passbands are fixed.
        p.twinFilters << VTwinFilterRow{r.family, QLatin1String(r.name), r.lo, r.hi, r.limitLo, r.limitHi, r.family != 3};
    }
    p.checkStoredFilters = false;
    p.shiftsReachLimits = true;
    // All three CW passbands are centred on this pitch, e.g. (675 + 925) / 2 = 800; changing it
    // alone would leave them off centre.
    p.cwPitchOfFilters = 800;
    p.offsetOwnModesOnly = false;

    p.bandPlan = bandPlanTable();
    p.slotsCarryWorkParams = false;
    p.saveSlotOnLeave = true;
    return p;
}

VParamAdmin* createParamStore()
{
    return createParamStore(VPaths::appDir() + QStringLiteral("/vparam.db"));
}

VParamAdmin* createParamStore(const QString& databasePath)
{
    // With no parent, no QObject deletes the store: the caller owns it.
    return new VParamAdmin(storeProfile(), databasePath, nullptr);
}

} // namespace kr530
