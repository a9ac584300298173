/*
 * Fills in the table path, mode names, filters and band plan; other fields keep the initialisers
 * of the struct. A mode number indexes modeFamilies, and the family found there matches the first
 * field of the twin filter rows, so the two lists must be changed together.
 */
#include "vstoreprofile.h"

#include "vparamadmin.h"

VStoreProfile VStoreProfile::standard()
{
    VStoreProfile p;
    p.tablePath = VParamAdmin::defaultTablePath();
    p.modeNames = QStringList{QStringLiteral("LSB"), QStringLiteral("L-DIG"), QStringLiteral("USB"),
                              QStringLiteral("U-DIG"), QStringLiteral("CW"), QStringLiteral("CWR"),
                              QStringLiteral("AM"), QStringLiteral("SAM"), QStringLiteral("NFM"),
                              QStringLiteral("WFM")};
    // Modes 0-3 SSB, 4-5 CW, 6-7 AM, 8 NFM; WFM and anything else 4.
    p.modeFamilies = {0, 0, 0, 0, 1, 1, 2, 2, 3};
    p.otherModesFamily = 4;
    // Mirrors one limit around the carrier: 500 becomes -500 to 500.
    auto row = [](int family, const char* name, float lo, float hi, float limit, bool shiftable) {
        return VTwinFilterRow{family, QLatin1String(name), lo, hi, -limit, limit, shiftable};
    };
    // Written out in full because the SSB limits are not symmetric: -1200 to 4200 has its middle
    // at 1500.
    const VTwinFilterRow ssb[] = {{0, QStringLiteral("SSB"), 50, 2950, -1200, 4200, true},
                                  {0, QStringLiteral("SSB"), 300, 2700, -1200, 4200, true},
                                  {0, QStringLiteral("SSB"), 600, 2400, -1200, 4200, true}};
    for (const VTwinFilterRow& r : ssb)
        p.twinFilters << r;
    // From here on rows are appended in family order, which twinFilters requires.
    p.twinFilters << row(1, "CW", -250, 250, 500, true) << row(1, "CW", -125, 125, 250, true)
                  << row(1, "CW", -600, 600, 1200, true);
    p.twinFilters << row(2, "AM", -7500, 7500, 10000, true) << row(2, "AM", -6000, 6000, 10000, true)
                  << row(2, "AM", -4500, 4500, 10000, true);
    p.twinFilters << row(3, "NFM", -7500, 7500, 10000, false) << row(3, "NFM", -5000, 5000, 10000, false)
                  << row(3, "NFM", -3500, 3500, 10000, false);
    p.twinFilters << row(4, "WFM", -8000, 8000, 10000, false);
    p.bandPlan = VBandPlanTable::standard();
    return p;
}
