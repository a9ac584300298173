#pragma once

#include <QString>
#include <QtGlobal>

class VParamAdmin;
struct VStoreProfile;

// The older model's parameter store: the shared store on the older table,
// and the small getters the older window reads it by.
namespace kr530 {

// Frequencies the older radio tunes, in Hz.
constexpr qint64 kFrequencyMin = 500000;
constexpr qint64 kFrequencyMax = 55000000;

// The compiled-in older parameter table (5 + 5 + 128 items).
QString paramTablePath();

// The older model's store profile: the older table and tuning range, eight
// modes (no SAM or WFM), exact item look-ups, 5 W ceiling with tenths below
// 1 W, no text or channel-file tables, four
// twin-filter families with CW passbands around an 800 Hz pitch, the older
// band plan and band-stack slots that are saved when the VFO leaves a band.
VStoreProfile storeProfile();

// A new store without a parent on "<application directory>/vparam.db" and
// the older table, its frequencies limited to the older radio's.
VParamAdmin* createParamStore();
// The same on another database file (tests).
VParamAdmin* createParamStore(const QString& databasePath);

// The front VFO row's AGC text: "AGC-" followed by "S" (agc 1), "F" (2),
// "A" (3), "U" (4), else "-".
QString agcName(int agc);

// Where the signal sits against the tuned frequency, in Hz: CW the pitch
// ("cwtone"), CWR minus it, AM and NFM 50, other modes 0. The band scope
// draws the passband moved by it.
int modeFreqOffset(const VParamAdmin& store, int mode);
// The same for the front VFO's mode.
int modeFreqOffset(const VParamAdmin& store);

// "rxvol".
int rxVolume(const VParamAdmin& store);

} // namespace kr530
