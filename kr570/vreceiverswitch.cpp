/*
 * Swaps the two VFOs between two stored working sets as the wide-band module comes on line or goes
 * off. apply() compares the reported state with the one in the store, files the VFOs in use under
 * the set being left, recalls the other, limits its frequencies and writes it through the front
 * and back setters. The save has to come before that write, which replaces the same VFOs.
 * vfoPosts() reads the store, so it gives the new values only after apply().
 */
#include "vreceiverswitch.h"

#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vparamrecords.h"

#include <algorithm>

namespace {

const QString kRadioSet = QStringLiteral("param_kr570");
const QString kModuleSet = QStringLiteral("param_px24");

// One VFO's values through the store's front or back setter.
void setVfo(VParamAdmin* store, bool (VParamAdmin::*set)(const QString&, QVariant), const vparam_vfo_t& v)
{
    (store->*set)(QStringLiteral("freq"), v.freq);
    (store->*set)(QStringLiteral("mode"), v.mode);
    (store->*set)(QStringLiteral("agc"), v.agc);
    (store->*set)(QStringLiteral("att"), v.att);
    (store->*set)(QStringLiteral("pre"), v.pre);
    (store->*set)(QStringLiteral("sql"), v.sql);
    (store->*set)(QStringLiteral("sql_wfm"), v.sql_wfm);
    (store->*set)(QStringLiteral("rfg"), v.rfg);
}

} // namespace

VReceiverSwitch::VReceiverSwitch(VParamAdmin* store) : m_store(store) {}

vparam_bsitem_t VReceiverSwitch::currentSet() const
{
    // The front VFO is filed as VFO A whichever group it is, and applySet() writes it to the one
    // in front at that time. valid marks the set as saved, which apply() tests before it uses the
    // module's set.
    vparam_bsitem_t set;
    set.vfoa = VParamAdmin::logicVfoToMemo(m_store->items(m_store->vfoFrontGroup()));
    set.vfob = VParamAdmin::logicVfoToMemo(m_store->items(m_store->vfoBackGroup()));
    set.valid = 1;
    return set;
}

void VReceiverSwitch::applySet(const vparam_bsitem_t& set)
{
    setVfo(m_store, &VParamAdmin::setVfoFront, set.vfoa);
    setVfo(m_store, &VParamAdmin::setVfoBack, set.vfob);
}

VReceiverSwitch::Result VReceiverSwitch::apply(qint32 state)
{
    const bool online = state != 0;
    // The link also reports "off line" when a port never came on line, and
    // may repeat a state: only a real change swaps the sets, or the radio's
    // own VFOs would be filed as the module's and replaced by a stale set.
    const bool wasOnline = m_store->widebandReceiverState.load() != 0;
    qCDebug(logSystem) << "[DEBUG] Receiver State Changed" << state << m_store->vfoFront(QStringLiteral("freq")).value;
    // Stored only after wasOnline was read; the other way round no change would ever be seen and
    // the sets would never swap.
    m_store->widebandReceiverState = state;

    if (!online) {
        // Set on every off-line report, even a repeated one, unlike the swap below.
        m_store->freqMax = kRadioFreqMax;
        if (wasOnline) {
            VParamAdmin::saveWorkParams(kModuleSet, currentSet());
            vparam_bsitem_t set;
            VParamAdmin::recallWorkParams(kRadioSet, set);
            // Replaced, not clamped: a recalled 145000000 becomes 14270000 in front.
            if (set.vfoa.freq > kRadioRecallLimit)
                set.vfoa.freq = kRadioFrontFallback;
            if (set.vfob.freq > kRadioRecallLimit)
                set.vfob.freq = kRadioBackFallback;
            applySet(set);
        }
    } else {
        m_store->freqMax = kModuleFreqMax;
        if (!wasOnline) {
            VParamAdmin::saveWorkParams(kRadioSet, currentSet());
            vparam_bsitem_t set;
            VParamAdmin::recallWorkParams(kModuleSet, set);
            if (set.valid != 0) {   // never saved: keep the VFOs as they are
                // Clamped here: 1004500000 becomes 1004000000.
                set.vfoa.freq = std::min(set.vfoa.freq, kModuleRecallLimit);
                set.vfob.freq = std::min(set.vfob.freq, kModuleRecallLimit);
                applySet(set);
            }
        }
    }

    Result r;
    r.online = online;
    // Compares the raw states: 1 followed by 2 asks for a resend although no set is swapped.
    r.force = state != m_lastState;
    m_lastState = state;
    return r;
}

// Gives eleven posts: "vi", then five items for each VFO.
QList<QPair<QString, QVariant>> VReceiverSwitch::vfoPosts(const VParamAdmin* store)
{
    QList<QPair<QString, QVariant>> posts;
    posts << qMakePair(QStringLiteral("vi"), store->paramItem(QStringLiteral("wparam"), QStringLiteral("vi")).value);
    for (const char* group : {"vfoa", "vfob"}) {
        for (const char* name : {"freq", "mode", "agc", "pre", "att"}) {
            posts << qMakePair(QLatin1String(group) + QLatin1Char(':') + QLatin1String(name),
                               store->paramItem(QLatin1String(group), QLatin1String(name)).value);
        }
    }
    return posts;
}
