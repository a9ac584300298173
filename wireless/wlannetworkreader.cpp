#include "wlannetworkreader.h"

#include "wlandbus.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>

namespace {

const QString& kNmService = wlandbus::nmService;
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kApInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
constexpr quint32 kDeviceTypeWifi = 2;

// An array of object paths from a reply argument or a property value; false
// when it is something else.
bool objectPaths(const QVariant& value, QList<QDBusObjectPath>* out)
{
    if (value.userType() == qMetaTypeId<QList<QDBusObjectPath>>()) {
        *out = qvariant_cast<QList<QDBusObjectPath>>(value);
        return true;
    }
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return false;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(value);
    if (arg.currentSignature() != QLatin1String("ao"))
        return false;
    out->clear();
    arg >> *out;
    return true;
}

// Reads may hang on NetworkManager until D-Bus's time-out. They run on a
// pool of their own, never deleted, so the program's end does not wait for
// them as it waits for the application's global pool: a read still running
// then is abandoned with the process (it holds only the shared record).
QThreadPool* readPool()
{
    static QThreadPool* const pool = new QThreadPool;
    return pool;
}

} // namespace

// What the pool thread and the reader share: the reader goes away by
// clearing `receiver` under the lock, so a finished read never posts to a
// deleted object.
struct WlanNetworkReader::Shared
{
    QMutex mutex;
    WlanNetworkReader* receiver = nullptr;
    std::atomic<bool> cancelled{false};
};

WlanNetworkReader::WlanNetworkReader(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<WlanNetworkRead>();
}

WlanNetworkReader::~WlanNetworkReader()
{
    if (!shared)
        return;
    QMutexLocker lock(&shared->mutex);
    shared->receiver = nullptr;
    shared->cancelled = true;
}

bool WlanNetworkReader::start(bool scanRequested)
{
    if (busy)
        return false;
    busy = true;
    // A fresh record per read: one whose reader went on is never reused.
    shared = std::make_shared<Shared>();
    shared->receiver = this;
    std::shared_ptr<Shared> link = shared;
    readPool()->start(QRunnable::create([link, scanRequested] {
        const WlanNetworkRead result = read(scanRequested, link->cancelled);
        QMutexLocker lock(&link->mutex);
        if (WlanNetworkReader* receiver = link->receiver)
            QMetaObject::invokeMethod(receiver, [receiver, result] { receiver->deliver(result); },
                                      Qt::QueuedConnection);
    }));
    return true;
}

bool WlanNetworkReader::waitForReads(int timeoutMs)
{
    return readPool()->waitForDone(timeoutMs);
}

void WlanNetworkReader::deliver(const WlanNetworkRead& result)
{
    busy = false;
    emit finished(result);
}

WlanNetworkRead WlanNetworkReader::read(bool scanRequested, const std::atomic<bool>& cancelled)
{
    WlanNetworkRead result;
    const QDBusConnection bus = wlandbus::connection();
    QDBusInterface manager(kNmService, kNmPath, kNmInterface, bus);
    if (!manager.isValid()) {
        qDebug() << "[ERR] Can't create NetworkManager";
        return result;
    }
    if (cancelled)
        return result;
    const QDBusMessage reply = manager.call(QStringLiteral("GetDevices"));
    QList<QDBusObjectPath> devices;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !objectPaths(reply.arguments().constFirst(), &devices)) {
        qDebug() << "[ERR] NetworkManager.call GetDevices";
        return result;
    }

    for (const QDBusObjectPath& device : qAsConst(devices)) {
        if (cancelled)
            return result;
        const QVariant type = wlandbus::property(bus, device.path(), kDeviceInterface, QStringLiteral("DeviceType"));
        if (type.userType() != QMetaType::UInt || type.toUInt() != kDeviceTypeWifi)
            continue;
        WlanDeviceRead read;
        read.hwAddress = wlandbus::textProperty(bus, device.path(), kWirelessInterface, QStringLiteral("HwAddress"));
        QDBusInterface wireless(kNmService, device.path(), kWirelessInterface, bus);
        if (!scanRequested) {
            scanRequested = true;
            read.scanAsked = true;
            wireless.call(QStringLiteral("RequestScan"), QVariantMap());
            result.devices.append(read);
            continue;
        }
        scanRequested = false;

        QList<QDBusObjectPath> actives;
        objectPaths(wlandbus::property(bus, kNmPath, kNmInterface, QStringLiteral("ActiveConnections")), &actives);
        for (const QDBusObjectPath& active : qAsConst(actives)) {
            if (cancelled)
                return result;
            const QString activeType = wlandbus::textProperty(bus, active.path(), kActiveInterface, QStringLiteral("Type"));
            if (!activeType.contains(QLatin1String("wireless")))
                continue;
            read.activePath = active.path();
            read.activeNames.append(wlandbus::textProperty(bus, active.path(), kActiveInterface, QStringLiteral("Id")));
        }

        QList<QDBusObjectPath> points;
        const QDBusMessage apReply = wireless.call(QStringLiteral("GetAllAccessPoints"));
        if (apReply.type() == QDBusMessage::ReplyMessage && !apReply.arguments().isEmpty())
            objectPaths(apReply.arguments().constFirst(), &points);
        for (const QDBusObjectPath& point : qAsConst(points)) {
            if (cancelled)
                return result;
            QDBusInterface ap(kNmService, point.path(), kApInterface, bus);
            read.accessPoints.append(AccessPointProp(ap));
        }
        result.devices.append(read);
    }
    return result;
}
