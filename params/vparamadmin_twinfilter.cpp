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

enum { Ssb = 0, Cw = 1, Am = 2, Nfm = 3, Wfm = 4 };

const char* const kFamilyKeys[] = {"ssb", "cw", "am", "nfm"};

QString filterKey(int family, int pair, int filter)
{
    return QStringLiteral("text_%1flt_%2_%3").arg(QLatin1String(kFamilyKeys[family])).arg(pair).arg(filter);
}

// A stored passband that is two numbers, in order, inside the pair's limits.
// Anything else could not be shifted back into range.
bool fitsLimits(const vtwinfilter_t& f, const QString& text)
{
    vtwinfilter_t probe = f;
    if (!probe.setPassband(text, 0))
        return false;
    const vtwinfilter_fp_t& p = probe.passband[0];
    return p.lo <= p.hi && p.lo >= f.limits.lo && p.hi <= f.limits.hi;
}

bool parsesAsPassband(const QString& text)
{
    vtwinfilter_t probe;
    return probe.setPassband(text, 0);
}

} // namespace

int VParamAdmin::twinFilterFamily(int mode)
{
    if (mode >= 0 && mode <= 3)
        return Ssb;
    if (mode == 4 || mode == 5)
        return Cw;
    if (mode == 6 || mode == 7)
        return Am;
    if (mode == 8)
        return Nfm;
    return Wfm;
}

void VParamAdmin::buildTwinFilters()
{
    vnnamespace::VLocker lock(&m_mutex);
    const vtwinfilter_fp_t ssbLimits(-1200, 4200);
    const vtwinfilter_fp_t wideLimits(-10000, 10000);
    auto pair = [](const char* name, float lo, float hi, const vtwinfilter_fp_t& limits, bool enabled) {
        return vtwinfilter_t(QLatin1String(name), vtwinfilter_fp_t(lo, hi), vtwinfilter_fp_t(lo, hi), limits,
                             enabled);
    };
    twinFilters[Ssb] = {pair("SSB", 50, 2950, ssbLimits, true), pair("SSB", 300, 2700, ssbLimits, true),
                        pair("SSB", 600, 2400, ssbLimits, true)};
    twinFilters[Cw] = {pair("CW", -250, 250, vtwinfilter_fp_t(-500, 500), true),
                       pair("CW", -125, 125, vtwinfilter_fp_t(-250, 250), true),
                       pair("CW", -600, 600, vtwinfilter_fp_t(-1200, 1200), true)};
    twinFilters[Am] = {pair("AM", -7500, 7500, wideLimits, true), pair("AM", -6000, 6000, wideLimits, true),
                       pair("AM", -4500, 4500, wideLimits, true)};
    twinFilters[Nfm] = {pair("NFM", -7500, 7500, wideLimits, false), pair("NFM", -5000, 5000, wideLimits, false),
                        pair("NFM", -3500, 3500, wideLimits, false)};
    twinFilters[Wfm] = {pair("WFM", -8000, 8000, wideLimits, false)};
    for (qint32& i : filterGroupIndex)
        i = 0;
}

void VParamAdmin::loadTwinFilters()
{
    vnnamespace::VLocker lock(&m_mutex);
    const QString wparam = QStringLiteral("wparam");
    for (int f = Ssb; f <= Nfm; ++f) {
        const QString key = QStringLiteral("fltgrp_") + QLatin1String(kFamilyKeys[f]);
        const int stored = paramItem(wparam, key).value.toInt();
        const int index = qBound(0, stored, twinFilters[f].size() - 1);
        if (index != stored)
            qCWarning(logSystem) << "[ERR] filter selection out of range," << key << stored;
        filterGroupIndex[f] = index;
    }

    for (int f : {Ssb, Am, Nfm}) {
        for (int pair = 1; pair <= twinFilters[f].size(); ++pair) {
            vtwinfilter_t& flt = twinFilters[f][pair - 1];
            for (int filter = 1; filter <= 2; ++filter) {
                const QString key = filterKey(f, pair, filter);
                const QString text = paramItem(wparam, key).value.toString();
                if (fitsLimits(flt, text))
                    flt.setPassband(text, filter - 1);
                else if (parsesAsPassband(text))
                    qCDebug(logSystem) << "[DEBUG] Invalid Filter Parameters!" << key << text << filter - 1;
            }
        }
    }

    static const char* const cwDefaults[] = {"-250|250", "-125|125", "-600|600"};
    static const char* const amDefaults[] = {"-7500|7500", "-6000|6000", "-4500|4500"};
    for (int f : {Cw, Am}) {
        const char* const* defaults = f == Cw ? cwDefaults : amDefaults;
        for (int pair = 1; pair <= twinFilters[f].size() && pair <= 3; ++pair) {
            for (int filter = 1; filter <= 2; ++filter)
                checkFilterParams(twinFilters[f][pair - 1], filterKey(f, pair, filter),
                                  QLatin1String(defaults[pair - 1]), filter - 1);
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
    for (int i = 0; ok && i < 4; ++i)
        v[i] = (i < 2 ? s.at(i) : d.at(i - 2)).trimmed().toInt(&ok, 10);
    // Out of the pair's limits a passband could never be shifted back.
    if (!ok || !fitsLimits(filter, stored)) {
        filter.setPassband(defaultText, index);
        qCDebug(logSystem) << "[DEBUG] Invalid Filter Parameters!" << key << defaultText << index;
        return;
    }
    if (std::abs(v[0] - v[1]) == std::abs(v[2] - v[3])) {
        filter.setPassband(stored, index);
    } else {
        filter.setPassband(defaultText, index);
        qCDebug(logSystem) << "[DEBUG] Invalid Filter Bandwidth!" << key << defaultText << index;
    }
}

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
    if (x == 0.0f || std::isnan(x))
        return;
    vnnamespace::VLocker lock(&m_mutex);
    vtwinfilter_t* f = selectedFilterLocked(frontFamilyLocked());
    if (!f || !f->enabled)
        return;
    const float a = x > 0 ? f->shiftStep : -f->shiftStep;
    vtwinfilter_fp_t& p = f->passband[qBound(0, int(f->editIndex), 1)];
    if (p.lo + a < f->limits.lo || p.hi + a > f->limits.hi)
        return;
    p.lo += a;
    p.hi += a;
}

void VParamAdmin::setTwinFilterGroupOffset(int mode, float offset)
{
    if (mode < 0 || mode > 8)
        return;
    vnnamespace::VLocker lock(&m_mutex);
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
    f->passband[0] = f->initialPassband[0];
    f->passband[1] = f->initialPassband[1];
    return *f;
}

vtwinfilter_fp_t VParamAdmin::logicFpToRealFp(const vtwinfilter_fp_t& fp)
{
    return fp;
}
