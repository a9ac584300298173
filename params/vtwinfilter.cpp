/*
 * Builds twin filters, converts their passbands to and from "lo|hi" text, and works out the
 * overlap and the centre.
 */
#include "vtwinfilter.h"

#include <QStringList>

#include <cmath>

namespace vnnamespace {

// The starting passbands are stored twice, so later changes to passband leave initialPassband as
// built.
vtwinfilter_t::vtwinfilter_t(const QString& familyName, const vtwinfilter_fp_t& fp1, const vtwinfilter_fp_t& fp2,
                             const vtwinfilter_fp_t& limit, bool shiftable)
    : enabled(shiftable)
    , offset(0.0f)
    , shiftStep(10.0f)
    , centre((limit.lo + limit.hi) / 2.0f)
    , editIndex(0)
    , limits(limit)
    , name(familyName)
{
    passband[0] = initialPassband[0] = fp1;
    passband[1] = initialPassband[1] = fp2;
}

QString vtwinfilter_t::passBandText(const vtwinfilter_fp_t& fp)
{
    return QStringLiteral("%1|%2").arg(QString::number(double(fp.lo), 'g', 6), QString::number(double(fp.hi), 'g', 6));
}

QString vtwinfilter_t::passBand1() const
{
    return passBandText(passband[0]);
}

QString vtwinfilter_t::passBand2() const
{
    return passBandText(passband[1]);
}

bool vtwinfilter_t::setPassband(const QString& text, int index)
{
    if (index < 0 || index > 1 || text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 2)
        return false;
    bool okLo = false;
    bool okHi = false;
    const float lo = parts.at(0).trimmed().toFloat(&okLo);
    const float hi = parts.at(1).trimmed().toFloat(&okHi);
    // "nan" and "inf" parse as numbers but would poison every later edge test.
    if (!okLo || !okHi || !std::isfinite(lo) || !std::isfinite(hi))
        return false;
    // Reached only after both numbers pass, so a refused text never leaves a half-changed
    // passband.
    passband[index] = vtwinfilter_fp_t(lo, hi);
    return true;
}

vtwinfilter_fp_t vtwinfilter_t::actualFp() const
{
    // 300|2700 with 600|2400 gives 600 to 2400. Passbands that do not overlap give lo above hi:
    // -600|-100 with 100|600 yields 100 and -100.
    return vtwinfilter_fp_t(qMax(passband[0].lo, passband[1].lo), qMin(passband[0].hi, passband[1].hi));
}

QString vtwinfilter_t::centerFreqency() const
{
    // The int cast drops the fraction: limits -1200 and 4200 with offset 10.7 give "1510".
    return QString::asprintf("%d", int((limits.lo + limits.hi) * 0.5f + offset));
}

} // namespace vnnamespace
