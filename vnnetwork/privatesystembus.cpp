/*
 * Opens bus connections by address instead of taking GLib's shared one, either blocking or
 * answered through a callback. Both ways get the address from systemBusAddress() and pass the
 * outcome through finishOpen(). gio.h is included before any Qt header because GLib uses "signals"
 * as a name, which Qt defines as a macro.
 */
#include <gio/gio.h>

#include "privatesystembus.h"

#include "vpaths.h"
#include "vsystembus.h"

#include <QDebug>

namespace {

// The message-bus flag makes GIO register with the bus daemon (the Hello call) as part of
// connecting; the other makes this side the authenticating client.
const GDBusConnectionFlags kFlags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                         | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// Under a sysroot the bus is the rooted one unless an address is given,
// never the host's.
gchar* systemBusAddress(GError** error)
{
    // Both branches return a string the caller must g_free(), hence the copy.
    if (VPaths::isRooted() && qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        return g_strdup(VSystemBus::rootedAddress().constData());
    return g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
}

// Only reads the error; the caller still owns it and must free it or pass it on.
GDBusConnection* finishOpen(GDBusConnection* connection, GError* error, bool logFailure)
{
    if (connection)
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    else if (logFailure)
        qDebug() << "no system bus:" << (error ? error->message : "");
    return connection;
}

} // namespace

GDBusConnection* vnOpenPrivateSystemBus(bool logFailure)
{
    GError* error = nullptr;
    gchar* address = systemBusAddress(&error);
    GDBusConnection* connection = nullptr;
    if (address)
        connection = g_dbus_connection_new_for_address_sync(address, kFlags, nullptr, nullptr, &error);
    // Without an address the connection is still null and the error comes from the lookup, so both
    // failures are logged here.
    connection = finishOpen(connection, error, logFailure);
    g_clear_error(&error);
    g_free(address);
    return connection;
}

void vnOpenPrivateSystemBusAsync(GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    GError* error = nullptr;
    gchar* address = systemBusAddress(&error);
    if (address) {
        g_dbus_connection_new_for_address(address, kFlags, nullptr, cancellable, callback, userData);
    } else {
        // No address: answered as a connect that failed, through the same
        // context and callback.
        GTask* task = g_task_new(nullptr, cancellable, callback, userData);
        // Takes ownership of the error, so it is not cleared here. The callback runs later from
        // the context, not inside this call.
        g_task_return_error(task, error);
        g_object_unref(task);
    }
    // The connection being opened keeps its own copy of the address.
    g_free(address);
}

GDBusConnection* vnOpenPrivateSystemBusFinish(GAsyncResult* result, GError** error, bool logFailure)
{
    GError* local = nullptr;
    // The task made above for a missing address has no source object, whereas GIO's own result
    // carries the connection as its source; that tells which finish call fits.
    GDBusConnection* connection = G_IS_TASK(result) && !g_task_get_source_object(G_TASK(result))
                                      ? static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), &local))
                                      : g_dbus_connection_new_for_address_finish(result, &local);
    const bool cancelled = g_error_matches(local, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    connection = finishOpen(connection, local, logFailure && !cancelled);
    // Hands the error to the caller, or frees it when the caller passed null.
    if (local)
        g_propagate_error(error, local);
    return connection;
}
