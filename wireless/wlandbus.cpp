/*
 * Picks the bus to talk to and splits a property read into two halves, a message to send and a
 * function that unpacks its reply. rootedAddress() feeds openConnection(), which leaves the open
 * connection in Qt's registry under a name, so no state is kept here. A message from
 * propertyCall() pairs with propertyValue() or textValue(), one from allPropertiesCall() with
 * allPropertiesValue().
 */
#include "wlandbus.h"

#include "vpaths.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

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

QDBusConnection wlandbus::openConnection()
{
    return openConnection(rootedAddress());
}

QDBusConnection wlandbus::openConnection(const QString& address)
{
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    // One named connection per address: a test that starts a new bus gets a
    // new connection, and repeated calls share the open one.
    const QString name = QStringLiteral("kr-system-bus:") + address;
    // Looking up a name does not connect; an unknown name gives an unconnected object.
    QDBusConnection bus(name);
    if (bus.isConnected())
        return bus;
    // connectToBus() returns whatever is already registered under the name, so a dropped
    // connection has to be removed first or it would be handed back dead.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

QDBusMessage wlandbus::propertyCall(const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(nmService, path, kPropertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    return call;
}

QDBusMessage wlandbus::allPropertiesCall(const QString& path, const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(nmService, path, kPropertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    return call;
}

QVariant wlandbus::propertyValue(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    const QVariant arg = reply.arguments().constFirst();
    // Get wraps its answer in a D-Bus variant, which is peeled off here so callers see the inner
    // type.
    if (arg.userType() != qMetaTypeId<QDBusVariant>())
        return QVariant();
    return qvariant_cast<QDBusVariant>(arg).variant();
}

QString wlandbus::textValue(const QDBusMessage& reply)
{
    const QVariant v = propertyValue(reply);
    // No conversion takes place: a number gives an empty string, not its digits.
    return v.type() == QVariant::String ? v.toString() : QString();
}

QVariantMap wlandbus::allPropertiesValue(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariantMap();
    const QVariant arg = reply.arguments().constFirst();
    if (arg.userType() == qMetaTypeId<QVariantMap>())
        return arg.toMap();
    if (arg.userType() != qMetaTypeId<QDBusArgument>())
        return QVariantMap();
    const QDBusArgument in = qvariant_cast<QDBusArgument>(arg);
    // Streaming into the map expects exactly this signature, so anything else is turned away
    // before it is read.
    if (in.currentSignature() != QLatin1String("a{sv}"))
        return QVariantMap();
    QVariantMap out;
    in >> out;
    return out;
}
