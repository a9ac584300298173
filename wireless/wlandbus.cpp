#include "wlandbus.h"

#include "vpaths.h"

#include <QDBusMessage>
#include <QDBusVariant>

const QString wlandbus::nmService = QStringLiteral("org.freedesktop.NetworkManager");

QString wlandbus::rootedAddress()
{
    if (!VPaths::isRooted())
        return QString();
    const QByteArray env = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral("unix:path=") + VPaths::map(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

QDBusConnection wlandbus::connection()
{
    const QString address = rootedAddress();
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    // One named connection per address: a test that starts a new bus gets a
    // new connection, and repeated calls share the open one.
    const QString name = QStringLiteral("kr-system-bus:") + address;
    QDBusConnection bus(name);
    if (bus.isConnected())
        return bus;
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

QVariant wlandbus::property(const QDBusConnection& bus, const QString& path, const QString& interface,
                            const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(nmService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    const QVariant arg = reply.arguments().constFirst();
    if (arg.userType() != qMetaTypeId<QDBusVariant>())
        return QVariant();
    return qvariant_cast<QDBusVariant>(arg).variant();
}

QString wlandbus::textProperty(const QDBusConnection& bus, const QString& path, const QString& interface,
                               const QString& name)
{
    const QVariant v = property(bus, path, interface, name);
    return v.type() == QVariant::String ? v.toString() : QString();
}
