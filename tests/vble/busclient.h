#pragma once

// GLib's headers use "signals" as a name: they come before Qt's.
#include <gio/gio.h>

#include "krtest.h"

#include <QList>
#include <QString>

// A second connection on the mocked bus that plays BlueZ toward the objects
// the library exports: it calls them and listens to their signals. Calls wait
// while the Qt event loop (GLib's default context) dispatches the exporting
// side, which lives in the same thread.
class BusClient
{
public:
    GDBusConnection* conn = nullptr;

    struct Reply
    {
        GVariant* value = nullptr; // owned; null on error
        QString errorName;
        QString errorMessage;
        ~Reply()
        {
            if (value)
                g_variant_unref(value);
        }
    };

    struct Signal
    {
        QString path;
        QString iface;
        GVariant* changed; // a{sv}, owned by the list
    };
    QList<Signal> signals_;

    bool open(const QString& address, QString* error)
    {
        GError* err = nullptr;
        conn = g_dbus_connection_new_for_address_sync(
            address.toUtf8().constData(),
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

    void close()
    {
        clearSignals();
        if (m_subscription)
            g_dbus_connection_signal_unsubscribe(conn, m_subscription);
        m_subscription = 0;
        if (conn) {
            g_dbus_connection_close_sync(conn, nullptr, nullptr);
            g_object_unref(conn);
            conn = nullptr;
        }
    }

    // Every "PropertiesChanged" that `sender` (a unique name) emits.
    void listen(const char* sender)
    {
        m_subscription = g_dbus_connection_signal_subscribe(
            conn, sender, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* params,
               gpointer self) {
                const gchar* iface = nullptr;
                GVariant* changed = nullptr;
                g_variant_get(params, "(&s@a{sv}@as)", &iface, &changed, nullptr);
                static_cast<BusClient*>(self)->signals_.append(
                    {QString::fromUtf8(path), QString::fromUtf8(iface), changed});
            },
            this, nullptr);
    }

    void clearSignals()
    {
        for (const Signal& s : signals_)
            g_variant_unref(s.changed);
        signals_.clear();
    }

    void call(Reply* reply, const char* dest, const char* path, const char* iface, const char* method,
              GVariant* params = nullptr, int timeoutMs = 30000)
    {
        struct Pending
        {
            bool done = false;
            Reply* reply;
        } pending{false, reply};
        g_dbus_connection_call(
            conn, dest, path, iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
            [](GObject* src, GAsyncResult* res, gpointer data) {
                Pending* p = static_cast<Pending*>(data);
                GError* err = nullptr;
                p->reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
                if (err) {
                    gchar* name = g_dbus_error_get_remote_error(err);
                    p->reply->errorName = QString::fromUtf8(name ? name : "");
                    g_free(name);
                    g_dbus_error_strip_remote_error(err);
                    p->reply->errorMessage = QString::fromUtf8(err->message);
                    g_error_free(err);
                }
                p->done = true;
            },
            &pending);
        // The call's own time-out ends the wait at the latest.
        krtest::waitFor([&] { return pending.done; }, timeoutMs + 30000);
    }

    // Properties.Get: the inner value (owned by the caller), or null.
    GVariant* property(const char* dest, const char* path, const char* iface, const char* name,
                       QString* errorName = nullptr)
    {
        Reply r;
        call(&r, dest, path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, name));
        if (errorName)
            *errorName = r.errorName;
        if (!r.value)
            return nullptr;
        GVariant* inner = nullptr;
        g_variant_get(r.value, "(v)", &inner);
        return inner;
    }

    // Introspection XML of `path` on `dest`.
    QString introspect(const char* dest, const char* path)
    {
        Reply r;
        call(&r, dest, path, "org.freedesktop.DBus.Introspectable", "Introspect");
        if (!r.value)
            return QString();
        const gchar* xml = nullptr;
        g_variant_get(r.value, "(&s)", &xml);
        return QString::fromUtf8(xml);
    }

private:
    guint m_subscription = 0;
};

// The text of a variant, for comparisons ("[byte 0x01, 0x02]" and the like).
inline QString printed(GVariant* v)
{
    if (!v)
        return QStringLiteral("<null>");
    gchar* s = g_variant_print(v, TRUE);
    QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}
