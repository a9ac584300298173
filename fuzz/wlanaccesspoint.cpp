// Access-point properties as they come off the bus, in any type and size:
// the record must stay within its limits, its list row must carry the name
// as text only, the name's settings file must stay one plain file, and the
// argument given to nmcli must be the SSID's own bytes.
#include "accesspointprop.h"
#include "wlanaprow.h"
#include "wlansettingsname.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

// Each property: one type byte, one length byte, then that many bytes.
QVariant nextValue(const uint8_t*& p, const uint8_t* end)
{
    if (end - p < 2)
        return QVariant();
    const uint8_t type = p[0];
    size_t len = p[1];
    p += 2;
    if (len > size_t(end - p))
        len = size_t(end - p);
    const QByteArray bytes(reinterpret_cast<const char*>(p), int(len));
    p += len;
    quint64 n = 0;
    for (int i = 0; i < bytes.size() && i < 8; ++i)
        n = (n << 8) | uchar(bytes.at(i));
    switch (type % 7) {
    case 0: return QVariant();
    case 1: return QVariant::fromValue(quint32(n));
    case 2: return QVariant::fromValue(qint64(n));
    case 3: return QString::fromUtf8(bytes);
    case 4: return bytes;
    case 5: return QVariant::fromValue(uchar(n));
    default: return QVariant::fromValue(qint32(n));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    QVariantMap props;
    for (const QString& name : AccessPointProp::propertyNames()) {
        const QVariant v = nextValue(p, end);
        if (v.isValid())
            props.insert(name, v);
    }
    const AccessPointProp ap = AccessPointProp::fromProperties(props);
    if (ap.ssid.isEmpty() || ap.strength < 0 || ap.strength > 100)
        std::abort();
    // At most 32 bytes were taken, and decoding never yields more characters
    // than bytes (a replacement character is one character, three bytes).
    if (ap.ssid.size() > 32 && !ap.ssid.startsWith(QLatin1String("Hidden AP (")))
        std::abort();

    // The argument for nmcli is the SSID's bytes unchanged, or there is none.
    QString argument;
    if (ap.ssidArgument(&argument)) {
        if (ap.isHidden() || argument.toUtf8() != ap.ssidBytes || ap.ssidBytes.size() > 32)
            std::abort();
    } else if (!argument.isEmpty()) {
        std::abort();
    }

    // Take away the row's own markup: whatever is left is text.
    // The strength icon is the row's own <img> of a fixed resource path.
    static const QRegularExpression own(QStringLiteral(
        "<span style= \"[^\"]*\">|</span>|<br>|<img src=\":/wifi/[^\"<>]*\"[^<>]*>"));
    const auto onlyText = [](QString row) {
        row.remove(own);
        if (row.contains(QLatin1Char('<')) || row.contains(QLatin1Char('>')))
            std::abort();
    };
    for (const bool connected : {false, true})
        onlyText(ap.toDisplayAccessPoint(connected));
    // The row builder as the older panel feeds it from NetworkManagerQt: any
    // strength and the whole input as the name.
    int strength = 0;
    for (size_t i = 0; i < size && i < 4; ++i)
        strength = int(unsigned(strength) << 8 | data[i]);
    const QString anyName = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    for (const bool secured : {false, true})
        for (const bool connected : {false, true})
            onlyText(wlanaprow::html(strength, secured, anyName, connected));

    const QString file = wlansettingsname::fileName(ap.ssid);
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.startsWith(QLatin1Char('.')))
        std::abort();
    return 0;
}
