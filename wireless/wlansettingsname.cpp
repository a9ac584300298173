/*
 * Maps a network name to one file name, code point by code point, so a character outside the basic
 * plane is never split into surrogates.
 */
#include "wlansettingsname.h"

#include <QVector>

namespace {

// Longest file name the usual Linux file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

bool isControl(uint cp)
{
    return cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f);
}

void appendEncoded(QString& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Each UTF-8 byte becomes '%' and two hex digits: '/' gives "%2F". The uchar cast keeps bytes
    // above 0x7f from turning negative.
    for (const char c : bytes)
        out += QStringLiteral("%%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString wlansettingsname::fileName(const QString& ssid)
{
    QString out;
    out.reserve(ssid.size());
    const QVector<uint> points = ssid.toUcs4();
    for (int i = 0; i < points.size(); ++i) {
        const uint cp = points.at(i);
        const QString ch = QString::fromUcs4(&cp, 1);
        if (cp == ' ')
            out += QLatin1Char('_');
        else if (cp == '/' || cp == '%' || isControl(cp) || (i == 0 && cp == '.'))
            appendEncoded(out, ch);
        else
            out += ch;
    }
    // Measured after encoding, in bytes: 86 slashes grow to 258 and are refused, not cut, since
    // cut names could coincide.
    if (out.toUtf8().size() > kMaxFileNameBytes)
        return QString();
    return out;
}

QString wlansettingsname::filePath(const QString& configDir, const QString& ssid)
{
    const QString name = fileName(ssid);
    if (name.isEmpty())
        return QString();
    return configDir + QLatin1Char('/') + name;
}
