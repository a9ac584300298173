/*
 * Turns key presses and typed input into changes of the parameter store, which holds the state
 * these functions work on. The front-panel operations hand back a text or level to display, the
 * microphone handler reports whether it knew the key, and the frequency parser only converts.
 */
#include "vradioactions.h"

#include "vparamadmin.h"
#include "vtransmitkeyrule.h"

#include <cmath>
#include <functional>

namespace vradioactions {

namespace {

const QString kWparam = QStringLiteral("wparam");

} // namespace

QString switchVM(VParamAdmin& store)
{
    if (store.vm() != 0) {
        store.setVfoMemoMode(0);
        return QString();
    }
    return store.setVfoMemoMode(1) ? QString() : QStringLiteral("CHANNEL MEMORY IS EMPTY");
}

QString saveVFO(VParamAdmin& store)
{
    // The current channel number picks the target; a record already valid there ends the call
    // before anything is written.
    const int n = store.paramItem(kWparam, QStringLiteral("chnum")).value.toInt();
    vparam_memo_t memo = store.chItem(n, 1);
    if (memo.valid)
        return QStringLiteral("CH%1 ALREADY EXISTED").arg(n);
    // Copies the same five items for either VFO; the getter passed in decides which one is read.
    // The front VFO lands in the record's vfoa and the back one in vfob.
    auto fill = [](vparam_vfo_t& rec, const std::function<vnnamespace::vparam_item_t(const QString&)>& get) {
        rec.freq = get(QStringLiteral("freq")).value.toInt();
        rec.mode = get(QStringLiteral("mode")).value.toInt();
        rec.agc = get(QStringLiteral("agc")).value.toInt();
        rec.att = get(QStringLiteral("att")).value.toInt();
        rec.pre = get(QStringLiteral("pre")).value.toInt();
    };
    fill(memo.vfoa, [&store](const QString& name) { return store.vfoFront(name); });
    fill(memo.vfob, [&store](const QString& name) { return store.vfoBack(name); });
    memo.chtag.clear();
    // Refused while a transmission keeps the channel in use on the air.
    if (!store.saveChItem(n, memo))
        return VTransmitKeyRule::refusalText();
    store.updateChList();
    return QStringLiteral("SAVE VFO TO CH%1 OK").arg(n);
}

QString backlight_step_t::text() const
{
    return QStringLiteral("BACK LIGHT: %1/%2").arg(level).arg(limit);
}

backlight_step_t stepBacklight(VParamAdmin& store, bool externalPower)
{
    const vnnamespace::vparam_item_t item = store.paramItem(kWparam, QStringLiteral("bllevel"));
    backlight_step_t s;
    s.limit = item.max.toInt();
    // Integer halving: a maximum of 15 gives 7 on battery.
    if (!externalPower)
        s.limit /= 2;
    const int min = item.min.toInt();
    const int v = item.value.toInt() + 1;
    // With a minimum of 1 and a limit of 5, a stored 5 becomes 6 and wraps to 1, a stored 9 also
    // goes to 1, and a stored -3 becomes -2 and jumps to 5.
    s.level = v > s.limit ? min : (v < min ? s.limit : v);
    store.setParamItem(kWparam, QStringLiteral("bllevel"), s.level);
    return s;
}

bool handMicStoreKey(VParamAdmin& store, int key, bool locked)
{
    switch (key) {
    case Qt::Key_M:
        store.modifyVfoFront(QStringLiteral("mode"), 1);
        return true;
    case Qt::Key_F:
        store.modifyTwinFilterGroup(1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Still true when locked: the key counts as handled although nothing moves.
        if (locked)
            return true;
        const int dir = key == Qt::Key_Up ? 1 : -1;
        if (store.vm() != 0)
            store.seekCh(dir);
        else
            store.modifyFrequncy(dir, -1);
        return true;
    }
    default:
        return false;
    }
}

quint64 freqEntryHz(const QString& text, int maxWholeMhz)
{
    bool ok = false;
    double v = text.toDouble(&ok);
    // The parser accepts "inf" and "nan" as numbers, hence the finite test.
    if (!ok || !std::isfinite(v) || v <= 0.0)
        return 0;
    // With maxWholeMhz at 30, "14" becomes 14000000 and "7100000" stays in Hz, while "50.1"
    // becomes 50100000 because of its point.
    if (text.contains(QLatin1Char('.')) || v <= double(maxWholeMhz))
        v *= 1000000.0;
    // Past what llround can hold; no radio tunes there.
    if (v >= 9.0e18)
        return 0;
    // A positive entry under half a hertz, such as "0.0000001", also rounds to 0 and looks like
    // refused text to the caller.
    return quint64(std::llround(v));
}

} // namespace vradioactions
