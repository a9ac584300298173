#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// A private system bus with mocked BlueZ and NetworkManager services for the
// tests of the wireless code. start() runs dbus-daemon with its socket at
// <sysroot>/var/run/dbus/system_bus_socket (the address the program falls
// back to under a sysroot), exports DBUS_SYSTEM_BUS_ADDRESS before any bus
// use, and runs Debian's python3-dbusmock templates "bluez5" and/or
// "networkmanager" on it. The control methods call the mocks synchronously
// over a connection opened for this start only (never Qt's cached system
// bus), so one process may start and stop the bus several times.
//
// A missing dbus-daemon or python3-dbusmock makes start() fail with a clear
// errorString(); tests must not skip on it.
namespace krtest {

// One method of AddObject's method list: name, in and out signatures and
// the Python code that runs for it ("ret = ..." returns a value).
struct MockMethod
{
    QString name;
    QString inSignature;
    QString outSignature;
    QString code;
};

// One entry of GetCalls: when, which method and its arguments.
struct MockCall
{
    quint64 time = 0;
    QString method;
    QVariantList args;
};

// The answer to a call a mock placed (placeCall): `done` false while it waits;
// `values` holds what a successful call returned.
struct PlacedReply
{
    bool done = false;
    QString errorName;
    QString errorMessage;
    QVariantList values;
};

class MockBus
{
public:
    enum Service { BlueZ = 1, NetworkManager = 2, Both = BlueZ | NetworkManager };

    static constexpr const char* BluezName = "org.bluez";
    static constexpr const char* NetworkManagerName = "org.freedesktop.NetworkManager";

    MockBus();
    ~MockBus(); // stops whatever is still running
    MockBus(const MockBus&) = delete;
    MockBus& operator=(const MockBus&) = delete;

    // Template parameters (dbusmock's --parameters, a JSON object) for the
    // next start of one mock, e.g. {"Version": "1.42.0"} for NetworkManager.
    void setParameters(Service service, const QString& json);

    // Starts the bus and the chosen mocks and waits (generously) until their
    // names are on the bus. False with errorString() on any failure, after
    // stopping what had started.
    bool start(int services = Both, int timeoutMs = 60000);
    // Stops the mocks and the bus by their process ids. Safe to call twice.
    void stop();
    bool isRunning() const;
    // Stops a mock's process where it stands (SIGSTOP) and lets it go on
    // (SIGCONT): meanwhile its name stays on the bus and every call to it
    // waits for its time-out, as with a peer that went silent. stop() lets a
    // frozen mock go on first.
    bool freeze(Service service);
    bool thaw(Service service);
    // The same for the bus daemon itself: a new connection's handshake
    // waits until thawBus(), and so does every call over the bus (the
    // mocks' control included). stop() lets it go on first.
    bool freezeBus();
    bool thawBus();
    // Ends the mock's process and starts its template again, as a service
    // restarted: its name gets a new owner and its objects are the
    // template's own again. False with errorString() on a failure.
    bool restart(Service service, int timeoutMs = 60000);
    // Starts a mock that start() left out, as a service that comes up
    // later: its name gets its first owner. False when it runs already.
    bool startLater(Service service, int timeoutMs = 60000);
    // The bus daemon's process id (0 when it is not running), for a
    // watchdog thread of a test that lets it go on by itself.
    qint64 busProcessId() const;
    // Whether the mock's process is stopped (by freeze() or freezeOnCall()).
    bool isFrozen(Service service) const;
    // Replaces a method of a mocked object by one that stops the mock where
    // it stands when the call comes (as freeze() would), so the caller's
    // answer is out until thaw(); the method then runs `then` (Python with
    // `self` and `args`, as addMethod's code) and returns nothing.
    bool freezeOnCall(Service service, const QString& path, const QString& interface, const QString& name,
                      const QString& inSignature, const QString& then = QString());

    QString errorString() const { return m_error; }
    // "unix:path=<sysroot>/var/run/dbus/system_bus_socket"
    QString address() const { return m_address; }
    QString socketPath() const { return m_socket; }
    // The control connection of this start (invalid when stopped).
    QDBusConnection connection() const;

    // --- generic control of a mock (interface org.freedesktop.DBus.Mock) ---
    // `service` is BluezName or NetworkManagerName; `path` the object.
    bool addObject(const QString& service, const QString& path, const QString& interface,
                   const QVariantMap& properties, const QList<MockMethod>& methods = {});
    bool addMethod(const QString& service, const QString& path, const QString& interface,
                   const QString& name, const QString& inSignature, const QString& outSignature,
                   const QString& code);
    // Adds a property the object lacks (no signal; set it with
    // updateProperties to announce a value).
    bool addProperty(const QString& service, const QString& path, const QString& interface, const QString& name,
                     const QVariant& value);
    // Sets one property through org.freedesktop.DBus.Properties.Set (the
    // mock emits PropertiesChanged); for values UpdateProperties cannot
    // take, such as object paths.
    bool setProperty(const QString& service, const QString& path, const QString& interface, const QString& name,
                     const QVariant& value);
    // Sets properties and emits PropertiesChanged for them.
    bool updateProperties(const QString& service, const QString& path, const QString& interface,
                          const QVariantMap& properties);
    bool removeObject(const QString& service, const QString& path);
    // Emits a signal from `path` (args marshalled by `signature`).
    bool emitSignal(const QString& service, const QString& path, const QString& interface,
                    const QString& name, const QString& signature, const QVariantList& args);
    QList<MockCall> getCalls(const QString& service, const QString& path);
    // The calls of one method only, in order.
    QList<MockCall> getCalls(const QString& service, const QString& path, const QString& method);
    // The mock owning `service` calls `method` on `destination` (a unique name)
    // asynchronously, as BlueZ calls an agent: the call comes from the
    // service's own bus name. `args` are marshalled by `signature` ("ou").
    // Returns at once: the call's id (0 on failure) for placedReply().
    int placeCall(const QString& service, const QString& destination, const QString& path,
                  const QString& interface, const QString& method, const QString& signature,
                  const QVariantList& args, int timeoutMs = 60000);
    PlacedReply placedReply(const QString& service, int id);
    // Polls (dispatching events) until the call is answered or the deadline passes.
    PlacedReply waitForPlacedReply(const QString& service, int id, int timeoutMs = 30000);

    // Back to the freshly loaded template: every added object goes.
    bool reset(const QString& service);
    bool clearCalls(const QString& service, const QString& path);

    // --- the bluez5 template (org.bluez.Mock on "/") ---
    // The adapter (powered, address from the name's last digit) with an empty
    // discovery filter set, without which the template's StartDiscovery fails.
    QString addAdapter(const QString& deviceName, const QString& systemName); // path
    QString addDevice(const QString& adapter, const QString& address, const QString& alias); // path
    bool pairDevice(const QString& adapter, const QString& address);
    bool connectDevice(const QString& adapter, const QString& address);
    bool disconnectDevice(const QString& adapter, const QString& address);
    bool removeAdapter(const QString& deviceName);

    // --- the networkmanager template (org.freedesktop.NetworkManager.Mock) ---
    QString addWiFiDevice(const QString& deviceName, const QString& interfaceName, uint state); // path
    QString addEthernetDevice(const QString& deviceName, const QString& interfaceName, uint state); // path
    QString addAccessPoint(const QString& devicePath, const QString& apName, const QString& ssid,
                           const QString& hwAddress, uint mode, uint frequency, uint rate,
                           uchar strength, uint security); // path
    QString addWiFiConnection(const QString& devicePath, const QString& connectionName,
                              const QString& ssid, const QString& keyMgmt); // path
    QString addActiveConnection(const QStringList& devices, const QString& connectionPath,
                                const QString& specificObject, const QString& name, uint state); // path
    // Sets a property and signals it through the template's SetProperty, which
    // (unlike UpdateProperties) takes object paths.
    bool setNetworkManagerProperty(const QString& path, const QString& interface, const QString& name,
                                   const QVariant& value);
    // The Wi-Fi device's "ActiveAccessPoint" ("/": none), which the template
    // lacks: added once with addActiveAccessPoint, moved with setActiveAccessPoint.
    bool addActiveAccessPoint(const QString& devicePath);
    bool setActiveAccessPoint(const QString& devicePath, const QString& accessPointPath);

    // Turns a variant that came back as a D-Bus structure (a{sv} inside an
    // argument of GetCalls) into a plain map.
    static QVariantMap toMap(const QVariant& v);

private:
    QVariant call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& args, bool* ok = nullptr);
    bool startMock(const QString& tmpl, const QString& name, int timeoutMs);
    bool waitForName(const QString& name, QProcess* proc, const QString& errFile, int timeoutMs);
    bool signalMock(Service service, int signum);
    QString addNetworkDevice(const QString& method, const QString& deviceName, const QString& interfaceName,
                             uint state);
    void fail(const QString& what);

    QString m_error;
    QString m_address;
    QString m_socket;
    QString m_connName;
    QString m_bluezParameters;
    QString m_nmParameters;
    int m_placedCalls = 0;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_bluez;
    std::unique_ptr<QProcess> m_nm;
};

} // namespace krtest

Q_DECLARE_METATYPE(krtest::MockMethod)
QDBusArgument& operator<<(QDBusArgument& arg, const krtest::MockMethod& m);
const QDBusArgument& operator>>(const QDBusArgument& arg, krtest::MockMethod& m);
