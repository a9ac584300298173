/*
 * Checks which system-bus address the program picks, then drives a private bus with mocked
 * services over real D-Bus calls. Both parts work on process-wide state: the
 * DBUS_SYSTEM_BUS_ADDRESS variable, and the sysroot that decides where the socket lies. The mock
 * test builds objects through the helper's control calls and reads them back over the connection
 * the helper hands out, so a result counts only once a bus client can see it. A last case makes a
 * control call on a helper that was never started.
 */
#include "krtest.h"
#include "mockbus.h"
#include "vpaths.h"
#include "vsystembus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>

// The program's rooted system-bus default and the test helper that runs the
// private bus with the mocked BlueZ and NetworkManager.
class TestVSystemBus : public QObject
{
    Q_OBJECT

private:
    // Reads one property with a blocking Get. An error reply or a timeout gives an invalid
    // QVariant, which converts to 0, false or empty, so the caller's comparison fails instead of
    // the helper.
    static QVariant property(const QDBusConnection& c, const QString& service, const QString& path,
                             const QString& iface, const QString& name)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m.setArguments({iface, name});
        const QDBusMessage r = c.call(m, QDBus::Block, 30000);
        if (r.type() != QDBusMessage::ReplyMessage)
            return QVariant();
        // Get answers with a D-Bus variant, which Qt wraps in a QVariant of its own, hence the two
        // steps. value(0) also copes with a reply without arguments.
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }

private slots:
    void rootedDefault()
    {
        // A null result means the variable was not set, which differs from set but empty; the
        // restore at the end relies on this.
        const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // Must come first: a value already in the environment would be kept and the default never
        // chosen.
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        const QByteArray expected = "unix:path=" + (krtest::sysroot() + "/var/run/dbus/system_bus_socket").toLocal8Bit();
        QCOMPARE(VSystemBus::rootedAddress(), expected);
        QCOMPARE(VSystemBus::useRootedBusWhenUnset(), expected);
        // The variable matters as much as the return value, since the D-Bus library reads its
        // system-bus address from there.
        QCOMPARE(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), expected);

        // An address given from outside is kept.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/somewhere/else");
        QCOMPARE(VSystemBus::useRootedBusWhenUnset(), QByteArray("unix:path=/somewhere/else"));
        QCOMPARE(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), QByteArray("unix:path=/somewhere/else"));

        // Without a sysroot the library's own default (the host's bus) stays.
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // A null override stands for having no sysroot; clearSysrootOverride() is a different
        // step, which ends the override itself.
        VPaths::setSysrootOverride(QString());
        QVERIFY(VSystemBus::useRootedBusWhenUnset().isEmpty());
        QVERIFY(!qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"));
        VPaths::clearSysrootOverride();

        // Bytes a D-Bus address may not carry bare are escaped.
        VPaths::setSysrootOverride(QStringLiteral("/tmp/a b"));
        // The space is byte 0x20 and so becomes %20, while the slashes stay bare.
        QCOMPARE(VSystemBus::rootedAddress(), QByteArray("unix:path=/tmp/a%20b/var/run/dbus/system_bus_socket"));
        VPaths::clearSysrootOverride();

        if (saved.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
    }

    // Started, seeded and stopped twice in one process: each start opens its
    // own control connection, so the second one does not use a dead bus.
    void mockBusTwice()
    {
        // The second round uses the same object paths and the same socket file, so it also shows
        // that the first left nothing in the way.
        for (int round = 0; round < 2; ++round) {
            krtest::MockBus bus;
            QVERIFY2(bus.start(krtest::MockBus::Both), qPrintable(bus.errorString()));
            // start() has to leave the variable on the rooted address, so that code opening the
            // default system bus reaches the mocks.
            QCOMPARE(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), VSystemBus::rootedAddress());
            QVERIFY(QFile::exists(krtest::sysroot() + "/var/run/dbus/system_bus_socket"));
            const QDBusConnection c = bus.connection();
            QVERIFY(c.isConnected());

            // BlueZ: adapter, device, a property change and the call log.
            QCOMPARE(bus.addAdapter("hci0", "radio"), QStringLiteral("/org/bluez/hci0"));
            // An object path element may hold only letters, digits and underscores, so the colons
            // of the address come back as underscores.
            const QString dev = bus.addDevice("hci0", "00:11:22:33:44:55", "Keyer");
            QCOMPARE(dev, QStringLiteral("/org/bluez/hci0/dev_00_11_22_33_44_55"));
            // RSSI is a signed 16-bit value on D-Bus; a plain int would be sent as a 32-bit one.
            QVERIFY2(bus.updateProperties(krtest::MockBus::BluezName, dev, "org.bluez.Device1",
                                          {{"RSSI", QVariant::fromValue<qint16>(-42)}}),
                     qPrintable(bus.errorString()));
            QCOMPARE(property(c, "org.bluez", dev, "org.bluez.Device1", "RSSI").toInt(), -42);
            QDBusMessage connect = QDBusMessage::createMethodCall("org.bluez", dev, "org.bluez.Device1", "Connect");
            QCOMPARE(c.call(connect, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
            // The log is searched for the method name, not compared whole, so other logged calls
            // on the device do no harm.
            const auto calls = bus.getCalls(krtest::MockBus::BluezName, dev);
            QVERIFY(std::any_of(calls.begin(), calls.end(), [](const krtest::MockCall& k) { return k.method == "Connect"; }));
            QVERIFY(bus.pairDevice("hci0", "00:11:22:33:44:55"));
            QCOMPARE(property(c, "org.bluez", dev, "org.bluez.Device1", "Paired").toBool(), true);

            // An object of our own with a method that fails on purpose.
            const QString svc = dev + "/service0001";
            // The method entry gives name, input signature, output signature and Python body.
            // Probe takes nothing and returns a string, the value its body assigns to ret.
            QVERIFY2(bus.addObject(krtest::MockBus::BluezName, svc, "org.bluez.GattService1",
                                   {{"UUID", "0000180d-0000-1000-8000-00805f9b34fb"}, {"Primary", true}},
                                   {{"Probe", "", "s", "ret = 'ok'"}}),
                     qPrintable(bus.errorString()));
            // Added to the object that already exists. The name given to the exception becomes the
            // error name the caller receives.
            QVERIFY(bus.addMethod(krtest::MockBus::BluezName, svc, "org.bluez.GattService1", "Broken", "", "",
                                  "raise dbus.exceptions.DBusException('no', name='org.bluez.Error.Failed')"));
            QDBusMessage probe = QDBusMessage::createMethodCall("org.bluez", svc, "org.bluez.GattService1", "Probe");
            QCOMPARE(c.call(probe, QDBus::Block, 30000).arguments().value(0).toString(), QStringLiteral("ok"));
            QDBusMessage broken = QDBusMessage::createMethodCall("org.bluez", svc, "org.bluez.GattService1", "Broken");
            // A failing call does not throw in Qt: the error arrives as the returned message, with
            // its type and name to check.
            const QDBusMessage err = c.call(broken, QDBus::Block, 30000);
            QCOMPARE(err.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(err.errorName(), QStringLiteral("org.bluez.Error.Failed"));

            // NetworkManager: a Wi-Fi device with an access point, a saved and an active connection.
            const QString wlan = bus.addWiFiDevice("wlan0", "wlan0", 100);
            QCOMPARE(wlan, QStringLiteral("/org/freedesktop/NetworkManager/Devices/wlan0"));
            const QString ap = bus.addAccessPoint(wlan, "ap1", "Shack", "00:23:45:67:89:ab", 2, 2437, 54000, 80, 0x100);
            QVERIFY2(!ap.isEmpty(), qPrintable(bus.errorString()));
            const QString conn = bus.addWiFiConnection(wlan, "conn1", "Shack", "wpa-psk");
            QVERIFY2(!conn.isEmpty(), qPrintable(bus.errorString()));
            const QString active = bus.addActiveConnection({wlan}, conn, ap, "active1", 2);
            QVERIFY2(!active.isEmpty(), qPrintable(bus.errorString()));
            QDBusMessage devices = QDBusMessage::createMethodCall("org.freedesktop.NetworkManager",
                                                                  "/org/freedesktop/NetworkManager",
                                                                  "org.freedesktop.NetworkManager", "GetDevices");
            const QDBusMessage dr = c.call(devices, QDBus::Block, 30000);
            QCOMPARE(dr.type(), QDBusMessage::ReplyMessage);
            // An array of object paths arrives as an undecoded QDBusArgument, so qdbus_cast has to
            // unpack it before the search.
            QVERIFY(qdbus_cast<QList<QDBusObjectPath>>(dr.arguments().value(0)).contains(QDBusObjectPath(wlan)));
            // An SSID is raw bytes on D-Bus, not a string, hence toByteArray().
            QCOMPARE(property(c, "org.freedesktop.NetworkManager", ap, "org.freedesktop.NetworkManager.AccessPoint", "Ssid")
                         .toByteArray(),
                     QByteArray("Shack"));

            // Stopped by hand, not left to the destructor, so that the state afterwards can be
            // checked on the same object.
            bus.stop();
            QVERIFY(!bus.isRunning());
            QVERIFY(!QFile::exists(krtest::sysroot() + "/var/run/dbus/system_bus_socket"));
            // connection() may still be called after stop(); it then gives a connection that is
            // not connected.
            QVERIFY(!bus.connection().isConnected());
        }
    }

    // Control calls on a stopped helper fail with a message instead of hanging.
    void controlWhenStopped()
    {
        krtest::MockBus bus;
        // An empty path is how addAdapter() reports failure; the reason is left in errorString().
        QVERIFY(bus.addAdapter("hci0", "radio").isEmpty());
        QVERIFY(bus.errorString().contains("not running"));
    }
};

KR_TEST_MAIN_CORE(TestVSystemBus)
#include "tst_vsystembus.moc"
