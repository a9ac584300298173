/*
 * Turns the six texts of a database row into a typed item, formats an item's value for display,
 * and compares, bounds and rounds variants. The comparison in vCompare carries much of this:
 * fromRow checks ranges with it, and vEqual, vBound and vWrap build on it. An item's format
 * decides both the type fromRow gives its value and the branch valueForDisp takes, so the two must
 * read it alike. Nothing but constant regular expressions is kept between calls.
 */
#include "vnnamespace.h"

#include "vtranslator.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace vnnamespace {

vparam_item_t::vparam_item_t(const QString& name_, const QString& tag_, const QString& fmt_,
                             const QString& unit_, const QString& mmflag_, const QVariant& value_,
                             const QVariant& defaultValue_, const QVariant& step_,
                             const QVariant& min_, const QVariant& max_)
    : name(name_), tag(tag_), fmt(fmt_), unit(unit_), mmflag(mmflag_), value(value_),
      defaultValue(defaultValue_), step(step_), min(min_), max(max_)
{
}

bool vparam_item_t::isTextName(const QString& name)
{
    return name.contains(QLatin1String("msg"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("text_"), Qt::CaseInsensitive);
}

// A float format from the table is handed to printf, so only a plain
// "<width>.<precision>f" may pass; anything else would let a stored text
// steer printf.
static bool isSafeFloatFormat(const QString& fmt)
{
    // Up to two digits of width, then an optional point with one or two digits: "1.1f", ".2f" and
    // a bare "f" pass, "1.123f" and "1.1lf" do not.
    static const QRegularExpression re(QStringLiteral("^[0-9]{0,2}(\\.[0-9]{1,2})?f$"));
    return re.match(fmt).hasMatch();
}

QString vparam_item_t::valueForDisp() const
{
    QString text;
    if (fmt == QLatin1String("s")) {
        // The split gives at least one entry even for an empty unit, so last() has something to
        // return. With the labels "OFF,ON", 1 and 5 both show "ON" and -1 shows "No data".
        const QStringList labels = unit.split(QLatin1Char(','));
        const int i = value.toInt();
        if (i < 0)
            text = QStringLiteral("No data");
        else if (i >= labels.size())
            text = labels.last();
        else
            text = labels.at(i);
    } else if (isFloat()) {
        if (isSafeFloatFormat(fmt))
            text = QString::asprintf(QByteArray("%" + fmt.toLatin1()).constData(),
                                     double(value.toFloat()));
        else
            text = QString::number(double(value.toFloat()));
        text += QLatin1Char(' ') + unit;
    } else {
        text = value.toString() + QLatin1Char(' ') + unit;
    }
    return VTranslator::translate(text);
}

vparam_item_t vparam_item_t::fromRow(const QString& pname, const QString& ptag, const QString& pv,
                                     const QString& pdef, const QString& pprop, const QString& pfmt)
{
    vparam_item_t item;
    item.name = pname;
    item.tag = ptag;
    // Only the first comma separates: "s,OFF,ON" gives fmt "s" and unit "OFF,ON", which
    // valueForDisp splits again. The cut must come before isFloat(), or an "f" in a unit would
    // make a float item.
    const int comma = pfmt.indexOf(QLatin1Char(','));
    item.fmt = comma < 0 ? pfmt : pfmt.left(comma);
    item.unit = comma < 0 ? QString() : pfmt.mid(comma + 1);
    const QStringList props = pprop.split(QLatin1Char(','));
    item.mmflag = props.value(1);

    if (isTextName(pname)) {
        item.value = pv;
        item.defaultValue = pdef;
        item.step = QString(QLatin1String(""));
        item.min = QString(QLatin1String(""));
        item.max = QString(QLatin1String(""));
        return item;
    }
    if (item.isFloat()) {
        item.value = pv.toFloat();
        item.defaultValue = pdef.toFloat();
        item.step = props.value(0).toFloat();
        item.min = props.value(2).toFloat();
        item.max = props.value(3).toFloat();
    } else {
        // Text that is not a whole decimal number, or a missing property, converts to 0. With
        // pprop "1,0,0,4", pv "9" and pdef "2", the range check below leaves the value at 2.
        item.value = pv.toInt(nullptr, 10);
        item.defaultValue = pdef.toInt(nullptr, 10);
        item.step = props.value(0).toInt(nullptr, 10);
        item.min = props.value(2).toInt(nullptr, 10);
        item.max = props.value(3).toInt(nullptr, 10);
    }
    // A bad value falls back to the default; the default itself is kept
    // even when it lies outside the range.
    if (vCompare(item.value, item.min) < 0 || vCompare(item.value, item.max) > 0)
        item.value = item.defaultValue;
    return item;
}

static bool isFloatType(const QVariant& v)
{
    const int t = v.userType();
    return t == QMetaType::Float || t == QMetaType::Double;
}

static bool isIntegerType(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool vIsNumber(const QVariant& v)
{
    return isIntegerType(v) || isFloatType(v);
}

// Reads a variant as a double for vCompare; false means it has no numeric reading and sends the
// comparison to text. An invalid variant counts as 0, and " 7 " reads as 7 while "7 W" fails.
static bool asNumber(const QVariant& v, double* d, bool* isFloat)
{
    if (!v.isValid()) {
        *d = 0.0;
        *isFloat = false;
        return true;
    }
    if (isFloatType(v)) {
        *d = v.toDouble();
        *isFloat = true;
        return true;
    }
    if (isIntegerType(v)) {
        *d = double(v.toLongLong());
        *isFloat = false;
        return true;
    }
    if (v.userType() == QMetaType::QString) {
        bool ok = false;
        *d = v.toString().trimmed().toDouble(&ok);
        *isFloat = true;
        return ok;
    }
    return false;
}

// Integer pairs are compared exactly, other pairs as doubles if both read as numbers, and the rest
// as text. So the texts "10" and "9" order as numbers, while "10 W" sorts before "9 W".
int vCompare(const QVariant& a, const QVariant& b)
{
    if (isIntegerType(a) && isIntegerType(b)) {
        // Sign and magnitude, so unsigned 64-bit values compare correctly.
        auto split = [](const QVariant& v, bool* neg, qulonglong* mag) {
            if (v.userType() == QMetaType::ULongLong || v.userType() == QMetaType::ULong) {
                *neg = false;
                *mag = v.toULongLong();
            } else {
                // Adding 1 before negating keeps the lowest 64-bit value in range, whose plain
                // negation would overflow. For -5 this gives 4 + 1 = 5.
                const qlonglong s = v.toLongLong();
                *neg = s < 0;
                *mag = s < 0 ? qulonglong(-(s + 1)) + 1u : qulonglong(s);
            }
        };
        bool na = false, nb = false;
        qulonglong ma = 0, mb = 0;
        split(a, &na, &ma);
        split(b, &nb, &mb);
        if (na != nb)
            return na ? -1 : 1;
        const int c = ma < mb ? -1 : (ma > mb ? 1 : 0);
        // Among negatives the larger magnitude is the smaller number: for -5 and -3, c is 1 and
        // the result -1.
        return na ? -c : c;
    }
    double x = 0, y = 0;
    bool fx = false, fy = false;
    if (asNumber(a, &x, &fx) && asNumber(b, &y, &fy))
        return x < y ? -1 : (x > y ? 1 : 0);
    const int c = QString::compare(a.toString(), b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool vEqual(const QVariant& a, const QVariant& b)
{
    // Validity is settled first because vCompare would take an invalid variant for 0 and call it
    // equal to a real 0.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Two texts must match character for character, so "1.0" and "1" differ; a text against a
    // number goes on to vCompare, where "1.0" equals 1.
    if (a.userType() == QMetaType::QString || b.userType() == QMetaType::QString) {
        if (a.userType() == b.userType())
            return a.toString() == b.toString();
    }
    return vCompare(a, b) == 0;
}

QString vValueText(const QVariant& value)
{
    if (value.userType() == QMetaType::Float) {
        // QVariant's own text widens to double first (3.3 -> 3.299999952316284).
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, value.toFloat());
        if (r.ec == std::errc())
            return QString::fromLatin1(buf, int(r.ptr - buf));
    }
    return value.toString();
}

float vSnapToFormat(float value, const QString& fmt)
{
    static const QRegularExpression re(QStringLiteral("\\.([0-9]+)f"));
    const QRegularExpressionMatch m = re.match(fmt);
    if (!m.hasMatch() || !std::isfinite(value))
        return value;
    // With "1.2f", 1.2345 is scaled to 123.45, rounded to 123 and returned as 1.23. More than six
    // decimals are treated as six.
    const int decimals = qMin(m.captured(1).toInt(), 6);
    const double scale = std::pow(10.0, decimals);
    const double snapped = std::round(double(value) * scale) / scale;
    // Beyond float's range the rounding cannot help; keep the value.
    return std::isfinite(float(snapped)) ? float(snapped) : value;
}

// The lower bound is applied last and wins when the bounds cross: min 10, value 7, max 5 gives 10.
// A bound is returned as its own variant, so the result can have another type than the value.
QVariant vBound(const QVariant& min, const QVariant& value, const QVariant& max)
{
    const QVariant v = vCompare(max, value) < 0 ? max : value;
    return vCompare(v, min) < 0 ? min : v;
}

QVariant vWrap(const QVariant& min, const QVariant& value, const QVariant& max)
{
    if (vCompare(value, min) < 0)
        return max;
    if (vCompare(value, max) > 0)
        return min;
    return value;
}

} // namespace vnnamespace
