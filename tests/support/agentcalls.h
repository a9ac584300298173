#pragma once

// GLib's headers use "signals" as a name: they come before Qt's.
#include <gio/gio.h>

#include "krtest.h"
#include "mockbus.h"

#include <QDBusObjectPath>
#include <QVariantList>

#include <memory>

namespace krtest {

// One answer of the pairing agent as its caller saw it.
struct AgentReply
{
    int id = 0;
    bool done = false;
    QString errorName;
    QString errorMessage;
    QString text;       // "(s)" answers
    qint64 number = -1; // "(u)" answers
    QString signature;  // of a successful answer: "()" when it returns nothing
};

// BlueZ's calls to a pairing agent ("org.bluez.Agent1"), placed by the mock
// that owns org.bluez, so they come from BlueZ's own bus name as on the radio.
// A call returns at once; the agent may keep it waiting for the operator.
class AgentCalls
{
public:
    explicit AgentCalls(MockBus& mock) : m_mock(mock) {}

    // `params` is a tuple GVariant (a floating one is consumed) of the basic
    // types the agent takes (o, s, u, q, i), or null for none.
    std::shared_ptr<AgentReply> call(const char* destination, const char* method, GVariant* params,
                                     const char* path = "/org/bluez/VbleAgent")
    {
        auto reply = std::make_shared<AgentReply>();
        QString signature;
        QVariantList args;
        if (params) {
            g_variant_ref_sink(params);
            const gsize n = g_variant_n_children(params);
            for (gsize i = 0; i < n; ++i) {
                GVariant* child = g_variant_get_child_value(params, i);
                signature += QString::fromUtf8(g_variant_get_type_string(child));
                args << toQt(child);
                g_variant_unref(child);
            }
            g_variant_unref(params);
        }
        reply->id = m_mock.placeCall(QLatin1String(MockBus::BluezName), QString::fromUtf8(destination),
                                     QString::fromUtf8(path), QStringLiteral("org.bluez.Agent1"),
                                     QString::fromUtf8(method), signature, args);
        if (reply->id == 0) { // never placed: an error the test sees
            reply->done = true;
            reply->errorName = QStringLiteral("(not placed)");
            reply->errorMessage = m_mock.errorString();
        }
        return reply;
    }

    // Looks once whether the answer came.
    bool answered(const std::shared_ptr<AgentReply>& r)
    {
        if (!r->done)
            fill(r.get(), m_mock.placedReply(QLatin1String(MockBus::BluezName), r->id));
        return r->done;
    }

    // Waits (dispatching events, so an agent in this process answers).
    bool finished(const std::shared_ptr<AgentReply>& r, int timeoutMs = 30000)
    {
        return waitFor([&] { return answered(r); }, timeoutMs);
    }

private:
    static QVariant toQt(GVariant* v)
    {
        switch (g_variant_classify(v)) {
        case G_VARIANT_CLASS_OBJECT_PATH:
            return QVariant::fromValue(QDBusObjectPath(QString::fromUtf8(g_variant_get_string(v, nullptr))));
        case G_VARIANT_CLASS_STRING:
            return QString::fromUtf8(g_variant_get_string(v, nullptr));
        case G_VARIANT_CLASS_UINT32:
            return uint(g_variant_get_uint32(v));
        case G_VARIANT_CLASS_UINT16:
            return QVariant::fromValue<quint16>(g_variant_get_uint16(v));
        case G_VARIANT_CLASS_INT32:
            return int(g_variant_get_int32(v));
        default:
            qFatal("AgentCalls: argument type %s not handled", g_variant_get_type_string(v));
        }
        return QVariant();
    }

    static void fill(AgentReply* r, const PlacedReply& p)
    {
        if (!p.done)
            return;
        r->done = true;
        r->errorName = p.errorName;
        r->errorMessage = p.errorMessage;
        if (!p.errorName.isEmpty())
            return;
        QString types;
        for (const QVariant& v : p.values) {
            if (v.userType() == QMetaType::QString) {
                types += 's';
                r->text = v.toString();
            } else if (v.userType() == QMetaType::UInt) {
                types += 'u';
                r->number = v.toUInt();
            } else {
                types += '?';
            }
        }
        r->signature = '(' + types + ')';
    }

    MockBus& m_mock;
};

} // namespace krtest
