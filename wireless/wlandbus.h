#pragma once

#include <QDBusConnection>
#include <QVariant>

// NetworkManager on the system bus. On the radio (no sysroot) that is the
// ordinary system bus. Under a sysroot it is the bus DBUS_SYSTEM_BUS_ADDRESS
// names (a private bus with mocked services), else the rooted
// var/run/dbus/system_bus_socket: never the host's own system bus.
namespace wlandbus {

extern const QString nmService;   // "org.freedesktop.NetworkManager"

QDBusConnection connection();

// The address connection() uses under a sysroot (empty without one).
QString rootedAddress();

// A property of a NetworkManager object, read with
// org.freedesktop.DBus.Properties.Get so that the answer's own type can be
// checked; invalid when it cannot be read.
QVariant property(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& name);

// A text property; empty when unreadable or not text.
QString textProperty(const QDBusConnection& bus, const QString& path, const QString& interface,
                     const QString& name);

} // namespace wlandbus
