// Item access of the parameter store: look-up, setting, resetting and
// stepping of items, the VFO front/back, shortcuts for frequency, mode and
// power, and conversions and display helpers.
#include "vparamadmin.h"
#include "vparamadmin_p.h"

#include "vlogcategories.h"

#include <cmath>

using vnnamespace::vparam_item_t;
using namespace vparamadmin_internal;

namespace {

// Scale of a "txpwr" step at `watts` in direction dir.
float txPowerStepFactor(VStoreProfile::PowerSteps steps, float watts, int dir)
{
    if (steps == VStoreProfile::PowerSteps::HalfSteps)
        return 0.5f;
    // Tenths below 1 W, and on the way down from 1 W; the small tolerance
    // keeps a value that reads 1.0 on the right side.
    const float eps = 1e-4f;
    if ((dir < 0 && watts <= 1.0f + eps) || (dir > 0 && watts < 1.0f - eps))
        return 0.1f;
    return 1.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Item access
// ---------------------------------------------------------------------------

VParamAdmin::ItemMap& VParamAdmin::groupMap(const QString& group)
{
    if (group == kGroupVfoa)
        return vfoaItems;
    if (group == kGroupVfob)
        return vfobItems;
    return wparamItems;
}

const VParamAdmin::ItemMap& VParamAdmin::groupMap(const QString& group) const
{
    return const_cast<VParamAdmin*>(this)->groupMap(group);
}

QString VParamAdmin::frontGroupLocked() const
{
    return wparamItems.value(QStringLiteral("vi")).value.toInt() != 0 ? kGroupVfob : kGroupVfoa;
}

QString VParamAdmin::resolveKey(const QString& group, const QString& name, QString* plain) const
{
    if (m_profile.keyLookup == VStoreProfile::KeyLookup::Exact) {
        if (plain)
            *plain = name;
        return isParamGroup(group) ? group : QString();
    }
    QString g = group.toLower();
    QString n = name.toLower();
    if (n.count(QLatin1Char(':')) == 1) {
        const int colon = n.indexOf(QLatin1Char(':'));
        g = n.left(colon);
        n = n.mid(colon + 1);
        if (g == QLatin1String("vfo"))
            g = frontGroupLocked();
    }
    if (g != kGroupVfoa && g != kGroupVfob)
        g = kGroupWparam;
    if (plain)
        *plain = n;
    return g;
}

namespace {

// What an exact look-up reads for a group it does not know or a work
// parameter that is not there: no name, every number "0".
vparam_item_t blankItem()
{
    const QVariant zero(QStringLiteral("0"));
    vparam_item_t item;
    item.value = zero;
    item.defaultValue = zero;
    item.step = zero;
    item.min = zero;
    item.max = zero;
    return item;
}

// Whether a value is a finite number inside [min, max]. Against a float
// item's limits it is compared as a float, so a value given as a double (or
// as text) at a limit counts as at it.
bool withinRange(const QVariant& value, const QVariant& min, const QVariant& max)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    const bool asFloat = min.userType() == QMetaType::Float || max.userType() == QMetaType::Float;
    const QVariant v = asFloat ? QVariant(float(d)) : value;
    return vnnamespace::vCompare(v, min) >= 0 && vnnamespace::vCompare(v, max) <= 0;
}

// The range an item of `map` (its group resolved) is held to: the table's
// limits of a numeric item. A VFO's "freq" also reaches to the store's
// frequency limits [fmin, fmax]: with the wide-band receiver on line they lie
// beyond the item's own. False for an item without one: a text item, one
// made in memory, a placeholder for a missing row.
bool itemRange(const VParamAdmin::ItemMap& map, const QString& group, const QString& plain, qint64 fmin, qint64 fmax,
               QVariant* min, QVariant* max)
{
    const vparam_item_t item = map.value(plain);
    if (item.name.isEmpty() || vparam_item_t::isTextName(plain) || !vnnamespace::vIsNumber(item.min)
        || !vnnamespace::vIsNumber(item.max))
        return false;
    *min = item.min;
    *max = item.max;
    if (group != kGroupWparam && plain == QLatin1String("freq")) {
        if (vnnamespace::vCompare(QVariant(fmin), *min) < 0)
            *min = QVariant(fmin);
        if (vnnamespace::vCompare(QVariant(fmax), *max) > 0)
            *max = QVariant(fmax);
    }
    return true;
}

} // namespace

vparam_item_t VParamAdmin::findItemLocked(const QString& group, const QString& plain) const
{
    if (group.isEmpty())
        return blankItem();
    const ItemMap& map = groupMap(group);
    const auto it = map.constFind(plain);
    if (it != map.constEnd())
        return *it;
    // A missing VFO item reads empty and is not created by reading.
    if (m_profile.keyLookup == VStoreProfile::KeyLookup::Exact && group == kGroupWparam)
        return blankItem();
    return vparam_item_t();
}

vparam_item_t VParamAdmin::paramItem(const QString& group, const QString& name) const
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    return findItemLocked(g, plain);
}

vparam_item_t VParamAdmin::databaseItem(const QString& group, const QString& name) const
{
    return paramItem(group, name);
}

bool VParamAdmin::setParamItem(const QString& group, const QString& name, QVariant value)
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    if (g.isEmpty())
        return false;
    ItemMap& map = groupMap(g);
    // The exact model keeps its work parameters to the table's; a VFO item
    // that is not there is created in memory, like every item of the other.
    if (m_profile.keyLookup == VStoreProfile::KeyLookup::Exact && g == kGroupWparam && !map.contains(plain))
        return false;
    // Every item stays inside its range, whoever writes it. A value outside
    // is refused, not held to the nearest limit: the caller is told nothing
    // was stored (a CAT write answers NG) and the store never holds a value
    // nobody asked for.
    QVariant min, max;
    if (itemRange(map, g, plain, freqMin.load(), freqMax.load(), &min, &max) && !withinRange(value, min, max)) {
        qCWarning(logSystem).noquote() << QStringLiteral("[WARN] %1:%2 refused %3: outside %4..%5")
                                              .arg(g, plain, vnnamespace::vValueText(value),
                                                   vnnamespace::vValueText(min), vnnamespace::vValueText(max));
        return false;
    }
    // Checked under the lock that stores it: what passes is what is stored.
    // Storing the value a held item has changes nothing.
    if (VAirGuard::heldWhileKept(g, plain) && !vnnamespace::vEqual(map.value(plain).value, value) && airGuard.refuses(g, plain))
        return false;
    map[plain].value = value;
    return true;
}

void VParamAdmin::resetParamItem(const QString& group, const QString& name)
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    if (g.isEmpty())
        return;
    ItemMap& map = groupMap(g);
    const auto it = map.find(plain);
    if (it != map.end() && !airGuard.refuses(g, plain))
        it->value = it->defaultValue;
}

QVariant VParamAdmin::modifyParamItem(const QString& group, const QString& name, int dir, int step,
                                      vnnamespace::VRadioModifyMode mode)
{
    vnnamespace::VLocker lock(&m_mutex);
    QString plain;
    const QString g = resolveKey(group, name, &plain);
    const vparam_item_t item = findItemLocked(g, plain);
    const bool found = !g.isEmpty() && groupMap(g).contains(plain);

    if (!found || (item.name != plain && !item.name.contains(QLatin1String("wbrm_")))) {
        if (m_profile.keyLookup == VStoreProfile::KeyLookup::Lenient)
            qCWarning(logSystem) << "[ERR] Modify Param Item" << item.name << plain << this;
        return item.value;
    }
    ItemMap& map = groupMap(g);
    const QVariant current = item.value;
    const bool isTxPower = plain == QLatin1String("txpwr");
    const float factor = isTxPower ? txPowerStepFactor(m_profile.powerSteps, current.toFloat(), dir) : 1.0f;
    if (vparam_item_t::isTextName(plain))
        return current;

    QVariant result = current;
    if (dir != 0) {
        const QVariant amount = step > 0 ? QVariant(step) : item.step;
        const int sign = dir > 0 ? 1 : -1;
        if (item.isFloat()) {
            const float next = current.toFloat() + float(sign) * amount.toFloat() * factor;
            result = QVariant(vnnamespace::vSnapToFormat(next, item.fmt));
        } else {
            result = QVariant(current.toInt() + sign * amount.toInt());
        }
    }

    if (isTxPower) {
        result = vnnamespace::vBound(item.min, result, QVariant(txPowerMax.load()));
    } else {
        bool wrap;
        if (mode == vnnamespace::VRadioModifyByFlag)
            wrap = item.mmflag.toInt() != 0;
        else
            wrap = mode != vnnamespace::VRadioModifyClamp;
        result = wrap ? vnnamespace::vWrap(item.min, result, item.max)
                      : vnnamespace::vBound(item.min, result, item.max);
    }

    if (!vnnamespace::vEqual(result, current)) {
        if (airGuard.refuses(g, plain))
            return current;
        map[plain].value = result;
        paramChanged = true;
    }
    return result;
}

VParamAdmin::ItemMap VParamAdmin::items(const QString& group) const
{
    vnnamespace::VLocker lock(&m_mutex);
    const QString g = group.toLower() == QLatin1String("vfo") ? frontGroupLocked() : group.toLower();
    return groupMap(g);
}

// ---------------------------------------------------------------------------
// VFO front/back
// ---------------------------------------------------------------------------

QString VParamAdmin::vfoFrontGroup() const
{
    vnnamespace::VLocker lock(&m_mutex);
    return frontGroupLocked();
}

QString VParamAdmin::vfoBackGroup() const
{
    vnnamespace::VLocker lock(&m_mutex);
    return frontGroupLocked() == kGroupVfoa ? kGroupVfob : kGroupVfoa;
}

vparam_item_t VParamAdmin::vfoFront(const QString& name) const
{
    vnnamespace::VLocker lock(&m_mutex);
    return paramItem(frontGroupLocked(), name);
}

vparam_item_t VParamAdmin::vfoBack(const QString& name) const
{
    vnnamespace::VLocker lock(&m_mutex);
    return paramItem(vfoBackGroup(), name);
}

bool VParamAdmin::setVfoFront(const QString& name, QVariant value)
{
    if (name == QLatin1String("freq")) {
        // Read as 64 bits so an out-of-range request cannot wrap around.
        const qlonglong f = qBound<qlonglong>(freqMin.load(), value.toLongLong(), freqMax.load());
        value = QVariant(int(f));
    }
    vnnamespace::VLocker lock(&m_mutex);
    return setParamItem(frontGroupLocked(), name, value);
}

bool VParamAdmin::setVfoBack(const QString& name, QVariant value)
{
    vnnamespace::VLocker lock(&m_mutex);
    return setParamItem(vfoBackGroup(), name, value);
}

QVariant VParamAdmin::modifyVfoFront(const QString& name, int dir)
{
    vnnamespace::VLocker lock(&m_mutex);
    return modifyParamItem(frontGroupLocked(), name, dir, -1, vnnamespace::VRadioModifyByFlag);
}

QVariant VParamAdmin::modifyVfoBack(const QString& name, int dir)
{
    vnnamespace::VLocker lock(&m_mutex);
    return modifyParamItem(vfoBackGroup(), name, dir, -1, vnnamespace::VRadioModifyByFlag);
}

// ---------------------------------------------------------------------------
// Shortcuts, frequency and power
// ---------------------------------------------------------------------------

int VParamAdmin::vfoIndex() const
{
    return paramItem(kGroupWparam, QStringLiteral("vi")).value.toInt();
}

int VParamAdmin::vm() const
{
    return paramItem(kGroupWparam, QStringLiteral("vm")).value.toInt();
}

int VParamAdmin::tuneStep() const
{
    return paramItem(kGroupWparam, QStringLiteral("ts")).value.toInt();
}

int VParamAdmin::mode() const
{
    return vfoFront(QStringLiteral("mode")).value.toInt();
}

bool VParamAdmin::setMode(int m)
{
    return setVfoFront(QStringLiteral("mode"), m);
}

void VParamAdmin::modifyFrequncy(int dir, int step)
{
    vnnamespace::VLocker lock(&m_mutex);
    const qint64 f = qint64(vfoFront(QStringLiteral("freq")).value.toULongLong());
    qint64 delta = 0;
    qint64 remainder = 0;
    if (step < 0) {
        const int p = tuneStep();
        const qint64 amount = qint64(std::pow(10.0, double(p)));
        delta = dir > 0 ? amount : (dir < 0 ? -amount : 0);
        if (p >= 3)
            remainder = f % 1000;
    } else {
        delta = dir < 0 ? -qint64(step) : qint64(step);
        if (step >= 1000)
            remainder = f % 1000;
    }
    qint64 next = f + delta - remainder;
    next = qMin(next, freqMax.load());
    next = qMax(next, freqMin.load());
    setVfoFront(QStringLiteral("freq"), QVariant(quint64(next)));
}

void VParamAdmin::setTxPowerMax(float watts)
{
    vnnamespace::VLocker lock(&m_mutex);
    txPowerMax = watts;
    if (paramItem(kGroupWparam, QStringLiteral("txpwr")).value.toFloat() > watts) {
        setParamItem(kGroupWparam, QStringLiteral("txpwr"), QVariant(watts));
        paramChanged = true;
    }
}

// ---------------------------------------------------------------------------
// Conversions and display helpers
// ---------------------------------------------------------------------------

vparam_vfo_t VParamAdmin::logicVfoToMemo(const ItemMap& vfo)
{
    vparam_vfo_t rec;
    rec.freq = vfo.value(QStringLiteral("freq")).value.toInt();
    rec.mode = vfo.value(QStringLiteral("mode")).value.toInt();
    rec.agc = vfo.value(QStringLiteral("agc")).value.toInt();
    rec.att = vfo.value(QStringLiteral("att")).value.toInt();
    rec.pre = vfo.value(QStringLiteral("pre")).value.toInt();
    rec.sql = vfo.value(QStringLiteral("sql")).value.toInt();
    rec.sql_wfm = vfo.value(QStringLiteral("sql_wfm")).value.toInt();
    rec.rfg = vfo.value(QStringLiteral("rfg")).value.toInt();
    return rec;
}

VParamAdmin::ItemMap VParamAdmin::memoToLogicVfo(const vparam_vfo_t& rec, const ItemMap& vfo)
{
    ItemMap out = vfo;
    out[QStringLiteral("freq")].value = QVariant(int(rec.freq));
    out[QStringLiteral("mode")].value = QVariant(int(rec.mode));
    out[QStringLiteral("agc")].value = QVariant(int(rec.agc));
    out[QStringLiteral("att")].value = QVariant(int(rec.att));
    out[QStringLiteral("pre")].value = QVariant(int(rec.pre));
    return out;
}

QString VParamAdmin::modeIndexToName(int mode) const
{
    return m_profile.modeNames.value(mode, QStringLiteral("ERR"));
}

quint32 VParamAdmin::paramStringColor() const
{
    switch (paramItem(kGroupWparam, QStringLiteral("param_color")).value.toInt()) {
    case 1:
        return 0xff00ff00u; // green
    case 2:
        return 0xffff0000u; // red
    case 3:
        return 0xffffff00u; // yellow
    default:
        return 0xffffffffu; // white
    }
}
