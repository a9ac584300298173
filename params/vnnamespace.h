#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "vparamrecords.h"

// Declarations shared by the parameter store and everything that reads it.
namespace vnnamespace {

// How modifyParamItem bounds a stepped value: -1 follows the item's own
// wrap flag (mmflag), 0 clamps to [min, max], any other value wraps.
typedef int VRadioModifyMode;
constexpr VRadioModifyMode VRadioModifyByFlag = -1;
constexpr VRadioModifyMode VRadioModifyClamp = 0;
constexpr VRadioModifyMode VRadioModifyWrap = 1;

// One parameter item: a setting addressed by group and name, with its
// display label, format and limits. A plain value type.
struct vparam_item_t
{
    QString name;         // item key (column pname)
    QString tag;          // display label, plain text or an HTML fragment
    QString fmt;          // "d", "s" (label index) or a printf float format such as "1.1f"
    QString unit;         // unit text, or the comma-separated labels of an "s" item
    QString mmflag;       // 0 (or not an integer): stepping clamps; other integers: it wraps
    QVariant value;
    QVariant defaultValue;
    QVariant step;
    QVariant min;
    QVariant max;

    vparam_item_t() = default;
    vparam_item_t(const QString& name, const QString& tag, const QString& fmt, const QString& unit,
                  const QString& mmflag, const QVariant& value, const QVariant& defaultValue,
                  const QVariant& step, const QVariant& min, const QVariant& max);

    // Display text of the value (label, printf float with unit, or number
    // with unit), passed through the label translation.
    QString valueForDisp() const;

    // Builds the typed item from the six texts of a database row (pname,
    // ptag, pv, pdef, pprop "step,mmflag,min,max", pfmt "fmt,unit"): text
    // items ("msg"/"text_" in the name, any case) keep texts; a "f" in the
    // format makes a float item; everything else is an int item. A value
    // outside [min, max] of a numeric item is replaced by the default.
    static vparam_item_t fromRow(const QString& pname, const QString& ptag, const QString& pv,
                                 const QString& pdef, const QString& pprop, const QString& pfmt);

    // Whether a name denotes a text item ("msg" or "text_", any case).
    static bool isTextName(const QString& name);
    bool isFloat() const { return fmt.contains(QLatin1Char('f')); }
};

// Numeric ordering of variants: int and float variants compare by value
// (mixed int and float too); other variants compare as text. Returns <0, 0, >0.
int vCompare(const QVariant& a, const QVariant& b);
bool vEqual(const QVariant& a, const QVariant& b);
// Whether a variant holds a number by its type (an integer or a float), not
// text that reads as one.
bool vIsNumber(const QVariant& v);

// The text a value is stored as: a float in its shortest form (5.0 as "5",
// 3.3 as "3.3"), anything else as the variant's own text.
QString vValueText(const QVariant& value);

// A float rounded to the decimals its printf format shows ("1.1f": tenths),
// so stepped values stay on that grid instead of drifting (0.7 + 0.1 is
// 0.79999... in float). Formats without a precision leave it as it is.
float vSnapToFormat(float value, const QString& fmt);

// Clamp: max if max < value else value, then min if that is below min.
QVariant vBound(const QVariant& min, const QVariant& value, const QVariant& max);

// Wrap: max if value < min; min if value > max; else value. It jumps to the
// opposite bound; no remainder is carried.
QVariant vWrap(const QVariant& min, const QVariant& value, const QVariant& max);

// value + step, clamped to [min, max] when wrap is 0; otherwise a result
// below min becomes max and one above max becomes min.
template <typename T>
T modifyValue(T min, T value, T max, T step, int wrap)
{
    const T v = value + step;
    if (wrap == 0)
        return v < min ? min : (v > max ? max : v);
    return v < min ? max : (v > max ? min : v);
}

} // namespace vnnamespace

// qBound on variants, as the stepping code uses it (numeric comparison; a
// non-template overload so Qt's template, which needs QVariant::operator<,
// is not chosen).
inline QVariant qBound(const QVariant& min, const QVariant& value, const QVariant& max)
{
    return vnnamespace::vBound(min, value, max);
}

Q_DECLARE_METATYPE(vnnamespace::vparam_item_t)
