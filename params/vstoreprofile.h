#pragma once

#include "vbandplan.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// One twin filter a store starts with: its mode family (0 SSB, 1 CW, 2 AM,
// 3 NFM, 4 WFM), its passband and the range a shift may move it in.
struct VTwinFilterRow
{
    int family = 0;
    QString name;
    float low = 0.0f;
    float high = 0.0f;
    float limitLow = 0.0f;
    float limitHigh = 0.0f;
    bool shiftable = true;
};

// What a radio model makes of the shared parameter store: its parameter
// table, tuning range and power ceiling, the record tables it keeps, its twin
// filters, band plan and band-stack rules. The store takes one at
// construction; standard() is the newer model's, kr530::storeProfile()
// (kr530storeprofile.h) the older one's.
struct VStoreProfile
{
    // ----- Items -----------------------------------------------------------
    QString tablePath;                 // the compiled-in parameter table
    qint64 freqMin = 500000;           // Hz, limits of the VFO frequency
    qint64 freqMax = 136000000;
    float txPowerMax = 8.0f;           // W, ceiling of "txpwr" at start
    // How a step of "txpwr" is scaled: by half a step everywhere, or by a
    // tenth below 1 W (and on the way down from 1 W) and whole steps above.
    enum class PowerSteps { HalfSteps, TenthsBelowOneWatt };
    PowerSteps powerSteps = PowerSteps::HalfSteps;
    // Short names of the operating modes by mode number, as the VFO rows and
    // the channel list show them; any other number reads "ERR".
    QStringList modeNames;
    // How an item is looked up. Lenient: group and name are lower-cased, the
    // name may carry "group:" in front ("vfo:" = the front VFO) and any other
    // group means "wparam". Exact: the group must be "vfoa", "vfob" or
    // "wparam" as written and the name is matched as written; any other
    // group, and a work parameter that is not there, read as a blank item
    // (every number "0") and are never created by a set.
    enum class KeyLookup { Lenient, Exact };
    KeyLookup keyLookup = KeyLookup::Lenient;

    // ----- Record tables ---------------------------------------------------
    // The text table ("file_table": the knob's "mfk_key") and the channel
    // file tables beside the channel tables ("<table>_v2"). Without it the
    // knob's parameter is "txpwr".
    bool textTables = true;
    // The write-back also keeps the front and back VFO of the receiver in use
    // in the work-parameter file.
    bool workParamsFile = true;
    // Text items ("msg", "text_") are logged as they load.
    bool logTextItems = false;

    // ----- Twin filters ----------------------------------------------------
    // Family of each mode by index; every other mode takes otherModesFamily.
    QVector<int> modeFamilies;
    int otherModesFamily = 4;
    QList<VTwinFilterRow> twinFilters;   // in family order, up to three per family
    // Stored CW and AM passbands must keep the default's bandwidth.
    bool checkStoredFilters = true;
    // CW passbands are audio frequencies for this pitch (Hz) and are handed
    // out moved to the "cwtone" in use in CW and CWR; 0: handed out as stored.
    int cwPitchOfFilters = 0;
    // A shift that would cross a pair's limit stops at the limit (so a
    // passband off the 10 Hz grid reaches it); otherwise it is refused.
    bool shiftsReachLimits = false;
    // setTwinFilterGroupOffset takes only modes that have a family of their
    // own; otherwise any mode, the others landing on otherModesFamily.
    bool offsetOwnModesOnly = true;

    // ----- Band plan and band stack ----------------------------------------
    VBandPlanTable bandPlan;
    // Slots carry the band's squelch and scope references (packed into the
    // flags text, put back into the work parameters on recall), and a slot
    // lying outside its band is replaced by the band's default.
    bool slotsCarryWorkParams = true;
    // updateBandstack saves the slot the front VFO has just left (with the
    // settings it last had there); otherwise it saves the current slot.
    bool saveSlotOnLeave = false;
    // Without the wide-band receiver band stepping stops at this many bands.
    int bandsWithoutReceiver = 25;

    static VStoreProfile standard();
};
