#pragma once

#include "accesspointprop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What one Wi-Fi device gave in a refresh: either a scan was asked for, or
// the access points and the active wireless connections were listed; a
// status read (startStatus) fills only the path and the status fields.
struct WlanDeviceRead
{
    QString path;              // the device's object path
    QString hwAddress;
    bool scanAsked = false;
    QString activeSsid;        // SSID of the device's active access point (empty: none)
    QString activePath;        // the last wireless active connection (empty: none)
    QStringList activeNames;   // "Id" of each wireless active connection, in order
    QList<AccessPointProp> accessPoints;

    // Status: the device's state and its reason, its own active connection
    // and that connection's state, its active access point and that point's
    // signal strength (0 to 100). An empty path: none.
    quint32 state = 0;
    quint32 stateReason = 0;
    QString connectionPath;
    quint32 connectionState = 0;
    QString accessPointPath;
    int strength = 0;
};

// One refresh: a record per Wi-Fi device, in NetworkManager's order (empty
// when the manager or its device list could not be read: logged).
struct WlanNetworkRead
{
    enum Outcome {
        Read,        // every answer came
        NoManager,   // NetworkManager is not on the bus: no devices
        Partial,     // a call failed or went unanswered: the result is incomplete
    };
    Outcome outcome = Read;
    // "DeviceType" of every device, in NetworkManager's order (0 where it
    // could not be read).
    QList<quint32> deviceTypes;
    QList<WlanDeviceRead> devices;
};
Q_DECLARE_METATYPE(WlanNetworkRead)

// Reads the WLAN panel's view of NetworkManager with asynchronous calls
// followed in the reader's thread, one after the other, so a slow or hung
// NetworkManager holds neither the window's thread nor any other: nothing
// sits in a call the program's end would have to wait for. The bus's connect
// is made the same way (wlanbusopen.h): a read asked before the bus answers
// starts once it does. One read at a
// time; the result comes back as finished() in the reader's thread. A reader
// deleted while its read runs gets nothing back: the answers still out reach
// nothing.
class WlanNetworkReader : public QObject
{
    Q_OBJECT
public:
    explicit WlanNetworkReader(QObject* parent = nullptr);
    ~WlanNetworkReader() override;

    // Starts a read; `scanRequested` is the panel's scan phase as the first
    // Wi-Fi device sees it (it flips once per Wi-Fi device). False, and
    // nothing started, while a read is still running.
    bool start(bool scanRequested);
    // Starts a status read: every device's type and each Wi-Fi device's
    // status (what an indicator shows); asks for no scan. False, and nothing
    // started, while a read is still running.
    bool startStatus();
    bool isBusy() const { return busy; }

signals:
    void finished(const WlanNetworkRead& result);

private:
    using Step = std::function<void(const QDBusMessage& reply)>;
    // Sends `call` and runs `next` with its answer (or error) once it comes.
    void send(const QDBusMessage& call, Step next);
    void readDevices(const QDBusMessage& reply);
    void nextDevice();
    void readDevice(const QString& path, const QDBusMessage& typeReply);
    void nextActive(const QString& devicePath);
    void nextAccessPoint();
    void readStatus(const QString& path);
    void readActiveAccessPoint(const QString& path);
    // A call NetworkManager left unanswered makes the read partial.
    void noteUnanswered(const QDBusMessage& reply);
    bool begin();
    // Asks NetworkManager for its devices on the connected bus.
    void readManager();
    void finish();

    QDBusConnection bus;
    bool busy = false;
    bool scanPhase = false;
    bool statusOnly = false;
    WlanNetworkRead result;
    WlanDeviceRead current;
    QList<QDBusObjectPath> devices;
    QList<QDBusObjectPath> actives;
    QList<QDBusObjectPath> points;
    QString activePointPath;
    int deviceIndex = 0;
    int activeIndex = 0;
    int pointIndex = 0;
};
