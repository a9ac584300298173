/*
 * Judges a configuration word as on or off by comparing the trimmed text with fixed word lists;
 * the QVariant overload turns its value into text first and then asks the QString one.
 */
#include "venableflag.h"

#include <QDebug>
#include <QStringList>

namespace venableflag {

namespace {

bool isWordOf(const QString& text, std::initializer_list<const char*> words)
{
    const QString t = text.trimmed();
    for (const char* w : words)
        if (t.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool isOn(const QString& text)
{
    return isWordOf(text, {"enable", "enabled", "on", "true", "1"});
}

bool isOn(const QVariant& value, const QString& key)
{
    // A list of "on" and "off" becomes "on,off", which matches neither word list, so it is logged
    // and counts as off.
    const QString text = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                              : value.toString();
    if (isOn(text))
        return true;
    if (!isWordOf(text, {"disable", "disabled", "off", "false", "0", ""}))
        qWarning() << "[WARN]" << key << "value not understood, taken as off:" << text;
    return false;
}

} // namespace venableflag
