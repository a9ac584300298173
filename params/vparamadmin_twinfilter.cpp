// Twin filters of the parameter store: three pairs per mode family (one for
// WFM), the selected pair of each family, passband shifts, and their load
// from and write-back to the wparam items.
#include "vparamadmin.h"

#include "vlogcategories.h"

#include <cmath>
#include <cstdlib>

using vnnamespace::vtwinfilter_fp_t;
using vnnamespace::vtwinfilter_t;

namespace {

// Holds the filter pairs of each mode family in memory and answers for the pair the front VFO's
// mode selects. buildTwinFilters lays out the profile's pairs and must run before loadTwinFilters,
// which bounds the stored selections by the list sizes and overlays the stored passbands. Later
// calls go from mode to family to filterGroupIndex to pair, under m_mutex. Shifts and selections
// change only this memory; syncRecordsToItems copies them into the wparam items at the next
// write-back.
enum { Ssb = 0, Cw = 1, Am = 2, Nfm = 3, Wfm = 4 };

// Indexed by family. WFM has no entry because nothing of it is stored, so loops that build keys
// must stop at Nfm.
const char* const kFamilyKeys[] = {"ssb", "cw", "am", "nfm"};

// Pair and filter count from 1 here: (Cw, 2, 1) gives "text_cwflt_2_1". The names must stay equal
// to those syncRecordsToItems writes.
QString filterKey(int family, int pair, int filter)
{
    return QStringLiteral("text_%1flt_%2_%3").arg(QLatin1String(kFamilyKeys[family])).arg(pair).arg(filter);
}

// A stored passband that is two numbers, in order, inside the pair's limits.
// Anything else could not be shifted back into range.
bool fitsLimits(const vtwinfilter_t& f, const QString& text)
{
    // Tried on a copy, so text that is refused leaves the real pair untouched. Slot 0 serves for
    // either filter, since both share the same limits.
    vtwinfilter_t probe = f;
    if (!probe.setPassband(text, 0))
        return false;
    const vtwinfilter_fp_t& p = probe.passband[0];
    return p.lo <= p.hi && p.lo >= f.limits.lo && p.hi <= f.limits.hi;
}

// Tells a readable passband outside its limits, which the load logs, from text that does not
// parse, which it passes over silently.
bool parsesAsPassband(const QString& text)
{
    vtwinfilter_t probe;
    return probe.setPassband(text, 0);
}

} // namespace

int VParamAdmin::twinFilterFamily(int mode) const
{
    const QVector<int>& families = m_profile.modeFamilies;
    // Modes outside the profile's list share one fallback family. The bound below keeps the result
    // a valid index into twinFilters whatever the profile holds.
    const int family = mode >= 0 && mode < families.size() ? families.at(mode) : m_profile.otherModesFamily;
    return qBound(int(Ssb), family, int(Wfm));
}

void VParamAdmin::buildTwinFilters()
{
    vnnamespace::VLocker lock(&m_mutex);
    for (QList<vtwinfilter_t>& list : twinFilters)
        list.clear();
    for (const VTwinFilterRow& r : m_profile.twinFilters) {
        // A family's fourth and later rows are dropped: only three pairs have stored keys. Row
        // order in the profile decides each pair's selection index.
        if (r.family < Ssb || r.family > Wfm || twinFilters[r.family].size() >= 3)
            continue;
        const vtwinfilter_fp_t band(r.low, r.high);
        twinFilters[r.family] << vtwinfilter_t(r.name, band, band, vtwinfilter_fp_t(r.limitLow, r.limitHigh),
                                               r.shiftable);
    }
    for (qint32& i : filterGroupIndex)
        i = 0;
}

void VParamAdmin::loadTwinFilters()
{
    // paramItem locks m_mutex again below, so this relies on a lock the same thread may take
    // twice.
    vnnamespace::VLocker lock(&m_mutex);
    const QString wparam = QStringLiteral("wparam");
    for (int f = Ssb; f <= Nfm; ++f) {
        const QString key = QStringLiteral("fltgrp_") + QLatin1String(kFamilyKeys[f]);
        const int stored = paramItem(wparam, key).value.toInt();
        // With three pairs a stored 5 becomes 2 and is logged.
        const int index = qBound(0, stored, twinFilters[f].size() - 1);
        if (index != stored)
            qCWarning(logSystem) << "[ERR] filter selection out of range," << key << stored;
        filterGroupIndex[f] = index;
    }

    // CW passbands of the standard profile are taken by the bandwidth check
    // below; every other stored passband is used when it fits its limits.
    const bool check = m_profile.checkStoredFilters;
    for (int f = Ssb; f <= Nfm; ++f) {
        if (check && f == Cw)
            continue;
        for (int pair = 1; pair <= twinFilters[f].size() && pair <= 3; ++pair) {
            vtwinfilter_t& flt = twinFilters[f][pair - 1];
            for (int filter = 1; filter <= 2; ++filter) {
                const QString key = filterKey(f, pair, filter);
                const QString text = paramItem(wparam, key).value.toString();
                // Text that fails keeps the passband buildTwinFilters set.
                if (fitsLimits(flt, text))
                    flt.setPassband(text, filter - 1);
                else if (parsesAsPassband(text))
                    qCDebug(logSystem) << "[DEBUG] Invalid Filter Parameters!" << key << text << filter - 1;
            }
        }
    }

    if (!check)
        return;
    // AM goes through both passes: the loop above has already taken what fits, and this one puts
    // back the default where the width differs.
    for (int f : {Cw, Am}) {
        for (int pair = 1; pair <= twinFilters[f].size() && pair <= 3; ++pair) {
            vtwinfilter_t& flt = twinFilters[f][pair - 1];
            const QString defaultText = vtwinfilter_t::passBandText(flt.initialPassband[0]);
            for (int filter = 1; filter <= 2; ++filter)
                checkFilterParams(flt, filterKey(f, pair, filter), defaultText, filter - 1);
        }
    }
}

void VParamAdmin::checkFilterParams(vtwinfilter_t& filter, const QString& key, const QString& defaultText,
                                    int index)
{
    const QString stored = paramItem(QStringLiteral("wparam"), key).value.toString();
    const QStringList s = stored.split(QLatin1Char('|'));
    const QStringList d = defaultText.split(QLatin1Char('|'));
    bool ok = s.size() == 2 && d.size() == 2;
    int v[4] = {0, 0, 0, 0};
    // v[0] and v[1] are the stored edges, v[2] and v[3] the default ones. The loop ends at the
    // first part that is not a whole number.
    for (int i = 0; ok && i < 4; ++i)
        v[i] = (i < 2 ? s.at(i) : d.at(i - 2)).trimmed().toInt(&ok, 10);
    // Out of the pair's limits a passband could never be shifted back.
    if (!ok || !fitsLimits(filter, stored)) {
        filter.setPassband(defaultText, index);
        qCDebug(logSystem) << "[DEBUG] Invalid Filter Parameters!" << key << defaultText << index;
        return;
    }
    // A shift moves both edges alike, so a stored passband may differ from the default in position
    // but not in width. Against a default of 300|800, 400|900 is kept, while 400|1000 is replaced
    // by the default.
    if (std::abs(v[0] - v[1]) == std::abs(v[2] - v[3])) {
        filter.setPassband(stored, index);
    } else {
        filter.setPassband(defaultText, index);
        qCDebug(logSystem) << "[DEBUG] Invalid Filter Bandwidth!" << key << defaultText << index;
    }
}

// The pointer leads into twinFilters, so it is valid only while the caller holds m_mutex;
// buildTwinFilters clears these lists. Null means an unknown family or one without pairs.
vtwinfilter_t* VParamAdmin::selectedFilterLocked(int family)
{
    if (family < 0 || family > Wfm || twinFilters[family].isEmpty())
        return nullptr;
    QList<vtwinfilter_t>& list = twinFilters[family];
    return &list[qBound(0, int(filterGroupIndex[family]), list.size() - 1)];
}

const vtwinfilter_t* VParamAdmin::selectedFilterLocked(int family) const
{
    return const_cast<VParamAdmin*>(this)->selectedFilterLocked(family);
}

int VParamAdmin::frontFamilyLocked() const
{
    return twinFilterFamily(vfoFront(QStringLiteral("mode")).value.toInt());
}

vtwinfilter_t VParamAdmin::twinFilter() const
{
    vnnamespace::VLocker lock(&m_mutex);
    const vtwinfilter_t* f = selectedFilterLocked(frontFamilyLocked());
    // Returned as a copy, which stays usable after the lock is released.
    return f ? *f : vtwinfilter_t();
}

vtwinfilter_t VParamAdmin::twinFilter(int mode) const
{
    vnnamespace::VLocker lock(&m_mutex);
    const vtwinfilter_t* f = selectedFilterLocked(twinFilterFamily(mode));
    return f ? *f : vtwinfilter_t();
}

vtwinfilter_t VParamAdmin::filterGroup(int mode) const
{
    return twinFilter(mode);
}

int VParamAdmin::twinFilterGroupIndex() const
{
    vnnamespace::VLocker lock(&m_mutex);
    const int family = frontFamilyLocked();
    return family == Wfm ? 0 : filterGroupIndex[family];
}

int VParamAdmin::setTwinFilterGroupIndex(int index)
{
    vnnamespace::VLocker lock(&m_mutex);
    const int family = frontFamilyLocked();
    if (family == Wfm || twinFilters[family].isEmpty()) {
        filterGroupIndex[family] = 0;
        return 0;
    }
    // Returns the index really selected: asking for 7 of three pairs gives 2.
    filterGroupIndex[family] = qBound(0, index, twinFilters[family].size() - 1);
    return filterGroupIndex[family];
}

int VParamAdmin::modifyTwinFilterGroup(int d)
{
    vnnamespace::VLocker lock(&m_mutex);
    const int family = frontFamilyLocked();
    const int count = twinFilters[family].size();
    if (family == Wfm || count == 0)
        return filterGroupIndex[family];
    // Steps past either end wrap to the other end, not by modulo: with three pairs, 2 + 1 gives 0
    // and 0 - 1 gives 2, but 1 + 5 also gives 0.
    int i = filterGroupIndex[family] + d;
    if (i < 0)
        i = count - 1;
    else if (i > count - 1)
        i = 0;
    filterGroupIndex[family] = i;
    return i;
}

void VParamAdmin::modifyTwinFilter(float x)
{
    // Only the sign of x counts; the distance is the pair's shiftStep. NaN would otherwise pass
    // for a downward shift.
    if (x == 0.0f || std::isnan(x))
        return;
    vnnamespace::VLocker lock(&m_mutex);
    vtwinfilter_t* f = selectedFilterLocked(frontFamilyLocked());
    if (!f || !f->enabled)
        return;
    vtwinfilter_fp_t& p = f->passband[qBound(0, int(f->editIndex), 1)];
    float a = x > 0 ? f->shiftStep : -f->shiftStep;
    // Shortens the last step so the edge lands on the limit: with the upper edge at 2950, a limit
    // of 3000 and a step of 100, the shift is 50. Without this option that step is dropped whole
    // below.
    if (m_profile.shiftsReachLimits)
        a = x > 0 ? qMin(a, f->limits.hi - p.hi) : qMax(a, f->limits.lo - p.lo);
    // At the limit the shortened step is zero, and beyond it the sign would turn and move the
    // passband the wrong way; both end here.
    if ((x > 0 ? a <= 0.0f : a >= 0.0f) || p.lo + a < f->limits.lo || p.hi + a > f->limits.hi)
        return;
    p.lo += a;
    p.hi += a;
}

void VParamAdmin::setTwinFilterGroupOffset(int mode, float offset)
{
    // Without this test, a mode outside the profile's list would set the offset of the fallback
    // family.
    if (m_profile.offsetOwnModesOnly && (mode < 0 || mode >= m_profile.modeFamilies.size()))
        return;
    vnnamespace::VLocker lock(&m_mutex);
    // Set on every pair of the family, so the offset still holds after another pair is selected.
    for (vtwinfilter_t& f : twinFilters[twinFilterFamily(mode)])
        f.offset = offset;
}

vtwinfilter_t VParamAdmin::setTwinFilterIndex(int index)
{
    const int i = qBound(0, index, 1);
    vnnamespace::VLocker lock(&m_mutex);
    setParamItem(QStringLiteral("wparam"), QStringLiteral("tfi"), QVariant(i));
    vtwinfilter_t* f = selectedFilterLocked(frontFamilyLocked());
    if (!f)
        return vtwinfilter_t();
    // The item keeps the choice for twinFilterIndex, while editIndex tells modifyTwinFilter which
    // passband to move. Only the selected pair's is set.
    f->editIndex = i;
    return *f;
}

int VParamAdmin::twinFilterIndex() const
{
    return paramItem(QStringLiteral("wparam"), QStringLiteral("tfi")).value.toInt();
}

vtwinfilter_t VParamAdmin::resetTwinFilter()
{
    vnnamespace::VLocker lock(&m_mutex);
    vtwinfilter_t* f = selectedFilterLocked(frontFamilyLocked());
    if (!f)
        return vtwinfilter_t();
    // Restores the passbands as built, not as loaded; selection, editIndex and offset stay.
    f->passband[0] = f->initialPassband[0];
    f->passband[1] = f->initialPassband[1];
    return *f;
}

vtwinfilter_fp_t VParamAdmin::logicFpToRealFp(const vtwinfilter_fp_t& fp) const
{
    const int pitch = m_profile.cwPitchOfFilters;
    if (pitch == 0)
        return fp;
    vnnamespace::VLocker lock(&m_mutex);
    const int mode = vfoFront(QStringLiteral("mode")).value.toInt();
    if (twinFilterFamily(mode) != Cw)
        return fp;
    // Moves the passband by the distance between the set tone and the pitch the filters are laid
    // out for, keeping its width: with a pitch of 600 and a tone of 700, 350 to 850 becomes 450 to
    // 950.
    const float shift = float(paramItem(QStringLiteral("wparam"), QStringLiteral("cwtone")).value.toInt() - pitch);
    return vtwinfilter_fp_t(fp.lo + shift, fp.hi + shift);
}
