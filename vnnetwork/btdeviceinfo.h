#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

struct vble_device;

// One device the Bluetooth manager has seen, keyed by its address.
struct btdevice_info_t
{
    QString address; // "AA:BB:CC:DD:EE:FF", the list key
    QString name;
    QString alias;
    // The library's record; cleared when the library frees it (device gone,
    // adapter lost), so a null handle means "look it up again by address".
    vble_device* device = nullptr;
    qint32 connection = 0; // ConnectionState: 0 disconnected, 1 connected, 2 connecting, 3 disconnecting
    bool trusted = false;
    bool paired = false;
};

using btdevice_list_t = QMap<QString, btdevice_info_t>;

Q_DECLARE_METATYPE(btdevice_info_t)
