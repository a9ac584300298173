#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>
#include <QVariantMap>

// NetworkManager on the system bus. On the radio (no sysroot) that is the
// ordinary system bus. Under a sysroot it is the bus DBUS_SYSTEM_BUS_ADDRESS
// names (a private bus with mocked services), else the rooted
// var/run/dbus/system_bus_socket: never the host's own system bus.
//
// Only messages are built and replies read here: callers send them
// asynchronously, so no thread waits on NetworkManager. The connection
// itself is made off the window's thread (wlanbusopen.h).
namespace wlandbus {

extern const QString nmService;   // "org.freedesktop.NetworkManager"

// Connects, or returns the open connection. Waits for the bus daemon's
// answer with no bound of its own (Qt's D-Bus thread sits in the bus's
// Hello): never call it on a window's thread.
QDBusConnection openConnection();
// The same for a given address (empty: the system bus).
QDBusConnection openConnection(const QString& address);

// The address openConnection() uses under a sysroot (empty without one).
QString rootedAddress();

// org.freedesktop.DBus.Properties.Get of one property of a NetworkManager
// object, and GetAll of one of its interfaces.
QDBusMessage propertyCall(const QString& path, const QString& interface, const QString& name);
QDBusMessage allPropertiesCall(const QString& path, const QString& interface);

// The value a Get answered, its own type checked; invalid for an error or
// anything but a variant.
QVariant propertyValue(const QDBusMessage& reply);
// The same as text; empty when unreadable or not text.
QString textValue(const QDBusMessage& reply);
// The properties a GetAll answered; empty for an error or anything but a{sv}.
QVariantMap allPropertiesValue(const QDBusMessage& reply);

} // namespace wlandbus
