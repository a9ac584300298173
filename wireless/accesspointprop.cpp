/*
 * Turns a map of loosely typed property values into an access point record, and derives from it
 * the texts and the glyph index used elsewhere. Each value passes a check of type and range or
 * length first, and one that fails leaves its field at the default. The raw SSID bytes are kept
 * beside the readable name, because the name may be a made-up label while ssidArgument() has to
 * reproduce the network's exact bytes.
 */
#include "accesspointprop.h"

#include "wlanaprow.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// 802.11 limits a network name to 32 bytes; a hardware address text is short.
constexpr int kMaxSsidBytes = 32;
// Counted in characters of the text; a longer one is dropped whole, not cut.
constexpr int kMaxHwAddressChars = 64;

// An integer property within [lo, hi]; anything else (text, arrays, out of
// range) counts as unreadable.
bool integerValue(const QVariant& v, qint64 lo, qint64 hi, qint64* out)
{
    qint64 value = 0;
    // The stored type decides, not whether QVariant could convert: a text "70" or a bool ends in
    // the default branch. `out` is written only on success.
    switch (int(v.type())) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Tested before the cast, since a value above the signed maximum would turn negative in
        // qint64.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        value = qint64(u);
        break;
    }
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        value = v.toLongLong();
        break;
    default:
        return false;
    }
    if (value < lo || value > hi)
        return false;
    *out = value;
    return true;
}

quint32 unsignedField(const QVariantMap& props, const QString& name)
{
    // A missing property yields an invalid QVariant, which integerValue() refuses, so it reads as
    // 0 without a message.
    qint64 v = 0;
    if (!integerValue(props.value(name), 0, std::numeric_limits<quint32>::max(), &v))
        return 0;
    return quint32(v);
}

} // namespace

const QStringList& AccessPointProp::propertyNames()
{
    // fromProperties() reads these same ten names through literals of its own, so a change to
    // either place concerns the other.
    static const QStringList names = {
        QStringLiteral("Flags"), QStringLiteral("WpaFlags"), QStringLiteral("RsnFlags"),
        QStringLiteral("Ssid"), QStringLiteral("Frequency"), QStringLiteral("HwAddress"),
        QStringLiteral("Mode"), QStringLiteral("MaxBitrate"), QStringLiteral("Bandwidth"),
        QStringLiteral("Strength")};
    return names;
}

AccessPointProp AccessPointProp::fromProperties(const QVariantMap& props)
{
    AccessPointProp ap;
    ap.flags = unsignedField(props, QStringLiteral("Flags"));
    ap.wpaFlags = unsignedField(props, QStringLiteral("WpaFlags"));
    ap.rsnFlags = unsignedField(props, QStringLiteral("RsnFlags"));
    ap.frequency = unsignedField(props, QStringLiteral("Frequency"));
    ap.mode = unsignedField(props, QStringLiteral("Mode"));
    ap.maxBitrate = unsignedField(props, QStringLiteral("MaxBitrate"));
    ap.bandwidth = unsignedField(props, QStringLiteral("Bandwidth"));

    qint64 strength = 0;
    if (integerValue(props.value(QStringLiteral("Strength")), 0, 100, &strength))
        ap.strength = qint32(strength);
    else if (props.contains(QStringLiteral("Strength")))
        qDebug() << "[ERR] AccessPoint Strength out of range or not a number:" << props.value(QStringLiteral("Strength"));

    // Read ahead of the SSID because the label of a hidden network is built from it.
    const QVariant hw = props.value(QStringLiteral("HwAddress"));
    if (hw.type() == QVariant::String && hw.toString().size() <= kMaxHwAddressChars)
        ap.hwAddress = hw.toString();

    const QVariant ssid = props.value(QStringLiteral("Ssid"));
    if (ssid.type() == QVariant::ByteArray) {
        const QByteArray bytes = ssid.toByteArray();
        if (bytes.size() <= kMaxSsidBytes) {
            ap.ssidBytes = bytes;
            ap.ssid = QString::fromUtf8(bytes);
        } else
            qDebug() << "[ERR] AccessPoint Ssid longer than" << kMaxSsidBytes << "bytes, dropped";
    }
    // Reached with a missing, empty or overlong SSID; ssidBytes is empty in these cases, so
    // isHidden() holds although ssid has a text.
    if (ap.ssid.isEmpty())
        ap.ssid = QStringLiteral("Hidden AP (") + ap.hwAddress + QLatin1Char(')');
    return ap;
}

bool AccessPointProp::ssidArgument(QString* argument) const
{
    if (ssidBytes.isEmpty() || ssidBytes.contains('\0'))
        return false;
    // Bytes that are not UTF-8 come back from the text changed (replacement
    // characters): then the text would name another network.
    const QString text = QString::fromUtf8(ssidBytes);
    // A lone byte 0xFF decodes to U+FFFD, which encodes as three other bytes, so the comparison
    // fails and `argument` stays untouched.
    if (text.toUtf8() != ssidBytes)
        return false;
    *argument = text;
    return true;
}

int AccessPointProp::strengthGlyphIndex(qint32 strength)
{
    // Single precision on purpose: 25, 50 and 75 land exactly on 1, 2 and 3.
    const float scaled = std::ceil(float(strength) * 0.04f);
    // Steps of 25: 1 to 25 give 0, 26 gives ceil(1.04) - 1 = 1, and 100 gives 3. Strength 0 comes
    // to -1 here and is lifted to 0 below.
    const int index = int(qBound(0.0f, scaled, 4.0f)) - 1;
    return qBound(0, index, 3);
}

QString AccessPointProp::toDisplayAccessPoint(bool connected) const
{
    return wlanaprow::html(strength, isSecured(), ssid, connected);
}
