#include <gio/gio.h>

#include "privatesystembus.h"

#include "vpaths.h"
#include "vsystembus.h"

#include <QDebug>

GDBusConnection* vnOpenPrivateSystemBus(bool logFailure)
{
    // Under a sysroot the bus is the rooted one unless an address is given,
    // never the host's.
    GError* error = nullptr;
    gchar* address = nullptr;
    if (VPaths::isRooted() && qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        address = g_strdup(VSystemBus::rootedAddress().constData());
    else
        address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    GDBusConnection* connection = nullptr;
    if (address) {
        connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    }
    if (connection)
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    else if (logFailure)
        qDebug() << "no system bus:" << (error ? error->message : "");
    g_clear_error(&error);
    g_free(address);
    return connection;
}
