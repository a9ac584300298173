#pragma once

#include "krtest.h"
#include "mockbus.h"

#include <gio/gio.h>

// One round trip to the mocked BlueZ on `conn`, dispatching events (GLib's
// default context) meanwhile: what it sent or answered before is handled.
inline bool bleSettle(GDBusConnection* conn)
{
    bool done = false;
    g_dbus_connection_call(
        conn, "org.bluez", "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr,
        [](GObject* src, GAsyncResult* res, gpointer flag) {
            GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
            if (r)
                g_variant_unref(r);
            *static_cast<bool*>(flag) = true;
        },
        &done);
    return krtest::waitFor([&] { return done; }, 30000);
}

// The mocked BlueZ with a GDBus connection of the library's kind, whose
// replies and signals the Qt event loop dispatches (GLib's default context).
class BleBus
{
public:
    krtest::MockBus mock;
    GDBusConnection* conn = nullptr;

    bool start(QString* error)
    {
        if (!mock.start(krtest::MockBus::BlueZ)) {
            *error = mock.errorString();
            return false;
        }
        GError* err = nullptr;
        conn = g_dbus_connection_new_for_address_sync(
            mock.address().toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        if (!conn) {
            *error = QString::fromUtf8(err->message);
            g_error_free(err);
            return false;
        }
        return true;
    }

    void stop()
    {
        if (conn) {
            g_dbus_connection_close_sync(conn, nullptr, nullptr);
            g_object_unref(conn);
            conn = nullptr;
        }
        mock.stop();
    }

    // One round trip to the mock: every signal it sent before has been
    // dispatched when this returns true.
    bool settle() { return bleSettle(conn); }

    // Replaces a method of a mocked object by one that fails.
    bool fail(const QString& path, const QString& iface, const QString& method, const QString& in = QString())
    {
        return mock.addMethod(krtest::MockBus::BluezName, path, iface, method, in, "",
                              "raise dbus.exceptions.DBusException('refused by the test', name='org.bluez.Error.Failed')");
    }

    bool update(const QString& path, const QString& iface, const QVariantMap& props)
    {
        return mock.updateProperties(krtest::MockBus::BluezName, path, iface, props);
    }
};
