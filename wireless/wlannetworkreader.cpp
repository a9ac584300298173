/*
 * Reads NetworkManager's devices over D-Bus as one chain of asynchronous calls, where the handler
 * of a reply sends the next call. start() and startStatus() enter through begin(); GetDevices
 * fills the path list, nextDevice() walks it, and readDevice() sends a Wi-Fi device into the full
 * read or the status read. The steps share current, the list cursors and result, which is why a
 * second read is refused while busy is set. A branch that led to neither nextDevice() nor finish()
 * would leave busy set and finished() unsent.
 */
#include "wlannetworkreader.h"

#include "wlanbusopen.h"
#include "wlandbus.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDebug>

namespace {

// A reference rather than a copy: the string is defined in another source file, and a copy made
// during static initialisation could be taken before that string is constructed.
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
    // Qt may deliver the list already converted or still marshalled, so both forms are accepted.
    // On false the output list is left as it was, so callers that need an empty list clear it
    // beforehand.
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

// An object path from a property value; empty for "/" (none) or anything else.
QString pathValue(const QVariant& value)
{
    if (value.userType() != qMetaTypeId<QDBusObjectPath>())
        return QString();
    const QString path = qvariant_cast<QDBusObjectPath>(value).path();
    return path == QLatin1String("/") ? QString() : path;
}

quint32 uintValue(const QVariant& value)
{
    // Only an unsigned 32-bit value counts. An error reply, which arrives here as an invalid
    // variant, therefore reads as 0, the same as a real 0.
    return value.userType() == QMetaType::UInt ? value.toUInt() : 0;
}

// The two numbers of a "(uu)" value such as "StateReason"; false for anything else.
bool uintPair(const QVariant& value, quint32* first, quint32* second)
{
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return false;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(value);
    // The signature is compared before the structure is opened, since extraction has to follow the
    // marshalled types exactly. On a mismatch both outputs keep the values the caller gave them.
    if (arg.currentSignature() != QLatin1String("(uu)"))
        return false;
    arg.beginStructure();
    arg >> *first >> *second;
    arg.endStructure();
    return true;
}

// Errors that mean NetworkManager gave no answer (rather than refusing).
bool unanswered(const QDBusMessage& reply)
{
    static const QStringList names = {
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
    };
    // An error outside the list is still an answer. An unknown-object error for an access point
    // that has just vanished, for instance, does not count as silence.
    return reply.type() == QDBusMessage::ErrorMessage && names.contains(reply.errorName());
}

} // namespace

WlanNetworkReader::WlanNetworkReader(QObject* parent)
    : QObject(parent)
    , bus(QString())
{
    // Needed for finished() to carry its result through a queued connection, such as one to
    // another thread.
    qRegisterMetaType<WlanNetworkRead>();
}

// The watchers of the answers still out are children: they go first, so
// no answer reaches this reader any more; nor does the bus's connect.
WlanNetworkReader::~WlanNetworkReader()
{
    wlanbus::forget(this);
}

bool WlanNetworkReader::start(bool scanRequested)
{
    if (busy)
        return false;
    // True means a scan was asked for earlier, so the next Wi-Fi device is read; false means it is
    // asked to scan instead. readDevice() flips the flag as it goes.
    scanPhase = scanRequested;
    statusOnly = false;
    return begin();
}

bool WlanNetworkReader::startStatus()
{
    if (busy)
        return false;
    statusOnly = true;
    return begin();
}

bool WlanNetworkReader::begin()
{
    // Set before the bus is open, so a start() during the wait for the connect is refused as well.
    // The results and the device cursor are reset here, while the cursors of the inner lists are
    // reset where those lists are filled.
    busy = true;
    result = WlanNetworkRead();
    devices.clear();
    deviceIndex = 0;
    bus = wlanbus::current();
    if (bus.isConnected()) {
        readManager();
        return true;
    }
    // The read starts once the bus has answered its connect, in this
    // reader's thread; the caller goes on meanwhile.
    wlanbus::open(this, [this](const QDBusConnection& opened) {
        // The connect may have failed; readManager() checks for that, so both ways in share one
        // error path.
        bus = opened;
        readManager();
    });
    return true;
}

void WlanNetworkReader::readManager()
{
    if (!bus.isConnected()) {
        qDebug() << "[ERR] Can't create NetworkManager";
        result.outcome = WlanNetworkRead::NoManager;
        // Still an answer in the reader's thread, after start() returned.
        QMetaObject::invokeMethod(this, &WlanNetworkReader::finish, Qt::QueuedConnection);
        return;
    }
    send(QDBusMessage::createMethodCall(kNmService, kNmPath, kNmInterface, QStringLiteral("GetDevices")),
         [this](const QDBusMessage& reply) { readDevices(reply); });
}

// Sends one call and runs `next` with its reply, be it an answer or an error, so each handler has
// to cope with both. The watcher is a child of the reader and thus goes with it. Handlers run from
// the event loop, not from inside the previous step, so a long list of devices or access points
// does not deepen the stack.
void WlanNetworkReader::send(const QDBusMessage& call, Step next)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, next = std::move(next)] {
                // Deletion waits for the event loop, so the watcher and the captured `next` still
                // exist for the line below.
                watcher->deleteLater();
                next(watcher->reply());
            });
}

void WlanNetworkReader::readDevices(const QDBusMessage& reply)
{
    // These errors mean that no NetworkManager is on the bus or that the bus is gone. Other
    // failures, a timeout among them, fall through to the check below and give Partial with no
    // devices.
    if (reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))) {
        qDebug() << "[ERR] Can't create NetworkManager";
        result.outcome = WlanNetworkRead::NoManager;
        finish();
        return;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !objectPaths(reply.arguments().constFirst(), &devices)) {
        qDebug() << "[ERR] NetworkManager.call GetDevices";
        result.outcome = WlanNetworkRead::Partial;
        devices.clear();
        finish();
        return;
    }
    nextDevice();
}

void WlanNetworkReader::nextDevice()
{
    // The one regular end of a read. An empty device list arrives here at once and finishes with
    // empty results.
    if (deviceIndex >= devices.size()) {
        finish();
        return;
    }
    // The cursor moves on before the call is sent, so a device whose reply is an error is passed
    // over rather than asked again.
    const QString path = devices.at(deviceIndex++).path();
    send(wlandbus::propertyCall(path, kDeviceInterface, QStringLiteral("DeviceType")),
         [this, path](const QDBusMessage& reply) { readDevice(path, reply); });
}

void WlanNetworkReader::readDevice(const QString& path, const QDBusMessage& typeReply)
{
    noteUnanswered(typeReply);
    const quint32 type = uintValue(wlandbus::propertyValue(typeReply));
    // Each device asked adds an entry, in the order of GetDevices, with 0 for an unreadable type.
    // result.devices gets Wi-Fi devices only, so the indexes of the two lists do not match.
    result.deviceTypes.append(type);
    if (type != kDeviceTypeWifi) {
        nextDevice();
        return;
    }
    if (statusOnly) {
        readStatus(path);
        return;
    }
    current = WlanDeviceRead();
    current.path = path;
    send(wlandbus::propertyCall(path, kWirelessInterface, QStringLiteral("HwAddress")),
         [this, path](const QDBusMessage& reply) {
             current.hwAddress = wlandbus::textValue(reply);
             // With one Wi-Fi device, start(false) ends with scanAsked set and no access points,
             // and a later start(true) reads the connections and access points. The flag flips at
             // each Wi-Fi device, so a second one in the same read takes the other branch.
             if (!scanPhase) {
                 scanPhase = true;
                 current.scanAsked = true;
                 QDBusMessage scan =
                     QDBusMessage::createMethodCall(kNmService, path, kWirelessInterface, QStringLiteral("RequestScan"));
                 scan << QVariantMap();
                 // The reply only marks when to go on. A refused scan is not recorded, and
                 // scanAsked says that the request was sent, not that it was accepted.
                 send(scan, [this](const QDBusMessage&) {
                     result.devices.append(current);
                     nextDevice();
                 });
                 return;
             }
             scanPhase = false;
             send(wlandbus::propertyCall(kNmPath, kNmInterface, QStringLiteral("ActiveConnections")),
                  [this, path](const QDBusMessage& activeReply) {
                      // objectPaths() leaves its output alone on failure, so without this the
                      // paths of the previous device would be walked again.
                      actives.clear();
                      objectPaths(wlandbus::propertyValue(activeReply), &actives);
                      activeIndex = 0;
                      nextActive(path);
                  });
         });
}

// Goes through the active connections one by one, calling itself from the reply handlers, and
// moves on to the access points when the list is used up. A connection counts when its type
// contains "wireless", as "802-11-wireless" does. With several matches activeNames holds all their
// names and activePath the last one.
void WlanNetworkReader::nextActive(const QString& devicePath)
{
    if (activeIndex < actives.size()) {
        const QString active = actives.at(activeIndex++).path();
        send(wlandbus::propertyCall(active, kActiveInterface, QStringLiteral("Type")),
             [this, active, devicePath](const QDBusMessage& typeReply) {
                 if (!wlandbus::textValue(typeReply).contains(QLatin1String("wireless"))) {
                     nextActive(devicePath);
                     return;
                 }
                 current.activePath = active;
                 send(wlandbus::propertyCall(active, kActiveInterface, QStringLiteral("Id")),
                      [this, devicePath](const QDBusMessage& idReply) {
                          current.activeNames.append(wlandbus::textValue(idReply));
                          nextActive(devicePath);
                      });
             });
        return;
    }
    send(wlandbus::propertyCall(devicePath, kWirelessInterface, QStringLiteral("ActiveAccessPoint")),
         [this, devicePath](const QDBusMessage& activeReply) {
             // Fetched before the access points because nextAccessPoint() compares each path with
             // it. It is empty when there is no active point, which then matches no path and
             // leaves activeSsid unset.
             activePointPath = pathValue(wlandbus::propertyValue(activeReply));
             send(QDBusMessage::createMethodCall(kNmService, devicePath, kWirelessInterface,
                                                 QStringLiteral("GetAllAccessPoints")),
                  [this](const QDBusMessage& reply) {
                      points.clear();
                      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                          objectPaths(reply.arguments().constFirst(), &points);
                      pointIndex = 0;
                      nextAccessPoint();
                  });
         });
}

void WlanNetworkReader::nextAccessPoint()
{
    if (pointIndex >= points.size()) {
        // The device joins the result only once its last access point is in, since append() copies
        // current as it stands.
        result.devices.append(current);
        nextDevice();
        return;
    }
    const QString point = points.at(pointIndex++).path();
    send(wlandbus::allPropertiesCall(point, kApInterface), [this, point](const QDBusMessage& reply) {
        // A failed read still adds an entry, built from an empty property map, so the list has one
        // entry per path.
        current.accessPoints.append(AccessPointProp::fromProperties(wlandbus::allPropertiesValue(reply)));
        if (point == activePointPath)
            current.activeSsid = current.accessPoints.constLast().ssid;
        nextAccessPoint();
    });
}

// Collects the state of one Wi-Fi device in up to four calls: its properties, the state of its
// active connection, its active access point and that point's strength. A missing connection or
// access point skips the call that depends on it.
void WlanNetworkReader::readStatus(const QString& path)
{
    current = WlanDeviceRead();
    current.path = path;
    send(wlandbus::allPropertiesCall(path, kDeviceInterface), [this, path](const QDBusMessage& reply) {
        noteUnanswered(reply);
        const QVariantMap properties = wlandbus::allPropertiesValue(reply);
        current.state = uintValue(properties.value(QStringLiteral("State")));
        quint32 reasonState = 0;
        // StateReason holds a state and a reason. Only the reason is kept, as the state is already
        // taken from State above; an unreadable pair leaves stateReason at its initial value.
        uintPair(properties.value(QStringLiteral("StateReason")), &reasonState, &current.stateReason);
        current.connectionPath = pathValue(properties.value(QStringLiteral("ActiveConnection")));
        // Without an active connection there is no object to ask for a state, so connectionState
        // keeps its initial value.
        if (current.connectionPath.isEmpty()) {
            readActiveAccessPoint(path);
            return;
        }
        send(wlandbus::propertyCall(current.connectionPath, kActiveInterface, QStringLiteral("State")),
             [this, path](const QDBusMessage& stateReply) {
                 noteUnanswered(stateReply);
                 current.connectionState = uintValue(wlandbus::propertyValue(stateReply));
                 readActiveAccessPoint(path);
             });
    });
}

void WlanNetworkReader::readActiveAccessPoint(const QString& path)
{
    send(wlandbus::propertyCall(path, kWirelessInterface, QStringLiteral("ActiveAccessPoint")),
         [this](const QDBusMessage& pointReply) {
             noteUnanswered(pointReply);
             current.accessPointPath = pathValue(wlandbus::propertyValue(pointReply));
             if (current.accessPointPath.isEmpty()) {
                 // No access point is in use, so the device is complete here and strength keeps
                 // its initial value.
                 result.devices.append(current);
                 nextDevice();
                 return;
             }
             send(wlandbus::propertyCall(current.accessPointPath, kApInterface, QStringLiteral("Strength")),
                  [this](const QDBusMessage& strengthReply) {
                      noteUnanswered(strengthReply);
                      const QVariant strength = wlandbus::propertyValue(strengthReply);
                      // Strength is a single byte on the bus, so another type is ignored. The
                      // value is capped: 72 stays 72, 130 becomes 100.
                      if (strength.userType() == QMetaType::UChar)
                          current.strength = qMin(int(strength.value<uchar>()), 100);
                      result.devices.append(current);
                      nextDevice();
                  });
         });
}

// Marks the whole read as Partial but does not stop it, so the remaining devices are still asked.
// In the full read only the DeviceType replies pass through here; the status read sends all its
// replies through.
void WlanNetworkReader::noteUnanswered(const QDBusMessage& reply)
{
    if (unanswered(reply))
        result.outcome = WlanNetworkRead::Partial;
}

void WlanNetworkReader::finish()
{
    // Cleared before the signal, so a slot that calls start() or startStatus() directly from
    // finished() is not refused.
    busy = false;
    emit finished(result);
}
