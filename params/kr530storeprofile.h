#pragma once

#include <QString>
#include <QtGlobal>

class VParamAdmin;
struct VStoreProfile;

// The older model's parameter store: the shared store on the older table,
// with the older radio's range, modes, filters and band plan.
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

} // namespace kr530
