#pragma once

#include <QString>
#include <QtGlobal>

class VParamAdmin;

// Operations of the front panel and hand microphone that both main windows
// run on the store; each returns the text its window shows in the pop-up.
namespace vradioactions {

// VFO mode to memory mode and back; the pop-up text ("CHANNEL MEMORY IS
// EMPTY" when there is no channel to go to), or empty.
QString switchVM(VParamAdmin& store);

// Both VFOs into the channel "chnum" with an empty name, never over a stored
// one: "SAVE VFO TO CH%1 OK" or "CH%1 ALREADY EXISTED".
QString saveVFO(VParamAdmin& store);

// One press of the backlight key: "bllevel" up by one, from above the limit
// back to the item's minimum (and from below it to the limit). The limit is
// the item's maximum, half of it on battery.
struct backlight_step_t
{
    int level = 0;
    int limit = 0;
    QString text() const;   // "BACK LIGHT: %1/%2"
};
backlight_step_t stepBacklight(VParamAdmin& store, bool externalPower);

// The hand microphone's keys that only change the store: M the front VFO's
// next mode, F the next filter of its mode group, Up and Down (not while
// `locked`) the next or previous channel in memory mode and one tuning step
// in VFO mode. False for any other key.
bool handMicStoreKey(VParamAdmin& store, int key, bool locked);

// A typed frequency in Hz: MHz when the text has a decimal point or is a
// whole number up to `maxWholeMhz`, else Hz; rounded to the nearest Hz
// ("14.2" is 14199999.99... in binary). 0 for text that is no positive
// number.
quint64 freqEntryHz(const QString& text, int maxWholeMhz);

} // namespace vradioactions
