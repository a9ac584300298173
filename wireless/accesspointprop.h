#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// One access point as NetworkManager reports it, read from the properties of
// an "org.freedesktop.NetworkManager.AccessPoint" object. A property that is
// missing or not of the type NetworkManager gives it leaves 0 or an empty text.
struct AccessPointProp
{
    quint32 flags = 0;
    quint32 wpaFlags = 0;
    quint32 rsnFlags = 0;
    QString ssid;          // shown and selected by; a hidden network: "Hidden AP (<hwAddress>)"
    QByteArray ssidBytes;  // the SSID as NetworkManager gave it; empty for a hidden network
    quint32 frequency = 0;
    QString hwAddress;
    quint32 mode = 0;
    quint32 maxBitrate = 0;
    quint32 bandwidth = 0;
    qint32 strength = 0;   // 0 to 100

    AccessPointProp() = default;
    // Builds the record from property values as they came off the bus.
    static AccessPointProp fromProperties(const QVariantMap& properties);

    // No SSID of its own (or one longer than 802.11 allows): joining it
    // needs the SSID from the operator.
    bool isHidden() const { return ssidBytes.isEmpty(); }
    // The SSID as an argument for nmcli: its bytes, exactly, as text. False
    // for a hidden network and for bytes that are not UTF-8 or hold a NUL,
    // which no text argument can carry unchanged.
    bool ssidArgument(QString* argument) const;

    // WPA or WPA2 (RSN): the network asks for a key.
    bool isSecured() const { return wpaFlags != 0 || rsnFlags != 0; }

    // The list row: strength glyph, lock, name and the "connected" mark.
    QString toDisplayAccessPoint(bool connected) const;

    // Index 0..3 of the strength glyph for a strength of 0 to 100.
    static int strengthGlyphIndex(qint32 strength);

    // The property names, in the record's order.
    static const QStringList& propertyNames();
};
