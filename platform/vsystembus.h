#pragma once

#include <QByteArray>
#include <QString>

// Where the program finds the system D-Bus (BlueZ, NetworkManager). On the
// radio that is the host's bus; under a sysroot it must never be: there the
// bus is the private one that scripts/run.sh or a test starts with its socket
// at <sysroot>/var/run/dbus/system_bus_socket.
namespace VSystemBus {

// The socket's path: mapped beneath the sysroot when one is set.
QString socketPath();

// "unix:path=<socketPath()>".
QByteArray rootedAddress();

// Under a sysroot, sets DBUS_SYSTEM_BUS_ADDRESS to rootedAddress() when the
// variable is unset, so Qt's and GLib's system-bus connections (both read the
// variable on first use) reach the rooted bus. An address already given is
// kept; without a sysroot nothing changes. Call before any bus use.
// Returns the address in effect (empty: the library's built-in default).
QByteArray useRootedBusWhenUnset();

// Connects to the bus that have not been answered yet, each on a thread of
// its own. Qt's D-Bus thread sits in such a connect (the bus's Hello) with
// no bound, and Qt's clean-up at the program's end waits for that thread:
// a program ending while one is out must end without that clean-up.
void noteConnectStarted();
void noteConnectAnswered();
bool connectOutstanding();

} // namespace VSystemBus
