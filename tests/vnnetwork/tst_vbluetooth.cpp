/*
 * Runs a VBluetooth against a mocked BlueZ on a bus of its own. A case puts adapters and devices
 * into the mock, builds the manager with a callback for the operator's switch, and waits until the
 * manager's state, its signals or the calls the mock recorded show the expected outcome. Much of
 * the manager's state is static, so each case starts from a reset mock and ends by destroying the
 * manager and checking that its device list and instance count are back at nothing. Some cases
 * stop the mock or the bus daemon to hold back an answer.
 */
#include "agentcalls.h"
#include "krtest.h"
#include "messagecapture.h"
#include "mockbus.h"
#include "vbluetooth.h"
// After the library's headers, which take GLib in before Qt's keywords.
#include "../vble/blebus.h"

#include "logger.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>

#include <memory>

// The Bluetooth manager on the mocked BlueZ: acquiring the adapter, the
// device list, connecting, the operator's pairing window (the mock owning
// org.bluez calls the agent), the adapter's loss and the bus going away.
namespace {

const char kBluez[] = "org.bluez";
const char kAdapterPath[] = "/org/bluez/hci0";
const char kAdapter1[] = "org.bluez.Adapter1";
const char kDevice1[] = "org.bluez.Device1";
// The path the manager is expected to register its agent under, which
// adapterAppearingLaterIsTakenIntoUse() checks; callAgent() addresses its calls to it.
const char kAgentPath[] = "/org/bluez/VbleAgent";
const char kRejected[] = "org.bluez.Error.Rejected";

// Builds the object path the mock gives a device on hci0: "00:11:22:33:44:05" becomes
// "/org/bluez/hci0/dev_00_11_22_33_44_05". The address is copied first because replace() changes
// the string it is called on.
QString devPath(const QString& address)
{
    return QString(kAdapterPath) + "/dev_" + QString(address).replace(':', '_');
}

using Reply = krtest::AgentReply;

} // namespace

// Qt Test runs the slots in the order they are declared. busGoneBeforeDestruction() has to stay
// the last one: it replaces the bus that m_conn was opened on.
class TestVBluetooth : public QObject
{
    Q_OBJECT

    krtest::MockBus m_mock;
    // Built from m_mock, so it has to be declared after it.
    krtest::AgentCalls m_agentCalls{m_mock}; // BlueZ's calls to the agent, placed by the mock
    GDBusConnection* m_conn = nullptr;        // the test's own look at the bus
    std::unique_ptr<VBluetooth> m_bt;
    // The lambda given to each manager reads this member when it is called, so a case can flip the
    // switch under a running manager.
    bool m_switchedOn = true;                 // the operator's switch the manager reads
    QString m_logFile;

    // Reads a property from the mock itself rather than from the manager's view of it. A failed
    // call gives an invalid QVariant, which the callers see as false or as an empty string. The
    // call blocks, so it is not for use while the mock is stopped.
    QVariant property(const QString& path, const QString& iface, const QString& name)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kBluez, path, "org.freedesktop.DBus.Properties", "Get");
        m << iface << name;
        QDBusMessage r = m_mock.connection().call(m);
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }

    bool setRssi(const QString& address, int rssi)
    {
        // RSSI is a 16-bit integer on D-Bus; a plain int would be sent as a 32-bit one.
        return m_mock.updateProperties(kBluez, devPath(address), kDevice1, {{"RSSI", QVariant::fromValue<qint16>(rssi)}});
    }

    // Waits for an adapter in use and a running search. With the switch off the adapter is still
    // taken but no search starts, so such a case has to wait for isBluetoothReady() alone.
    bool ready()
    {
        return krtest::waitFor([] { return VBluetooth::isBluetoothReady() && VBluetooth::discoveryState == STARTED; },
                               30000);
    }

    QString logText()
    {
        QFile f(m_logFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A device heard at `rssi`, listed once the manager has seen it.
    bool listed(const QString& address, const QString& name, int rssi = -60)
    {
        // The default of -60 dBm lies above the -70 dBm the manager filters at. If the mock
        // refuses the device or the change, the case fails at once instead of waiting out the 30
        // seconds.
        if (m_mock.addDevice("hci0", address, name).isEmpty() || !setRssi(address, rssi))
            return false;
        return krtest::waitFor([&] { return VBluetooth::deviceList.contains(address); }, 30000);
    }

    // Places a call to the manager's agent as BlueZ would and returns without waiting. The shared
    // reply is filled in later, which lets a case look at the open request and answer it as the
    // operator in between.
    std::shared_ptr<Reply> callAgent(const char* method, GVariant* params)
    {
        // The agent is reached by the unique name of the manager's own connection, as BlueZ
        // reaches it; it has no well-known name to call.
        return m_agentCalls.call(g_dbus_connection_get_unique_name(m_bt->dbusConnection()), method, params, kAgentPath);
    }

    bool finished(const std::shared_ptr<Reply>& r) { return m_agentCalls.finished(r); }

    // One round trip to the mock on the test's own connection, dispatching
    // events meanwhile: what the mock answered before has been handled.
    bool settle() { return bleSettle(m_conn); }

    // BlueZ's RegisterAgent stops the mock until thaw(), then registers as
    // the template would.
    bool stallRegistration()
    {
        // The Python lines run in the mock after it is let go on. "os" is the method's signature,
        // an object path and a string: args[0] is the agent's path and args[1] its capability. The
        // first agent registered stays the default one.
        return m_mock.freezeOnCall(krtest::MockBus::BlueZ, "/org/bluez", "org.bluez.AgentManager1", "RegisterAgent",
                                   "os",
                                   "self.agent_paths += [args[0]]\n"
                                   "self.default_agent = self.default_agent or args[0]\n"
                                   "self.capabilities[str(args[0])] = args[1]");
    }

    // The agent paths given to one AgentManager1 method, oldest call first. The methods asked for
    // here take the path as their first argument, so one comparison checks both how often and for
    // which agent they were called.
    QStringList managerCalls(const char* method)
    {
        QStringList paths;
        for (const auto& c : m_mock.getCalls(kBluez, "/org/bluez", method))
            paths << c.args.value(0).value<QDBusObjectPath>().path();
        return paths;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_mock.start(krtest::MockBus::BlueZ), qPrintable(m_mock.errorString()));
        GError* err = nullptr;
        // Opened by address to get a connection apart from the manager's. Unlike one from
        // g_bus_get_sync(), it does not end the process when the bus closes, which the last case
        // brings about. The MESSAGE_BUS flag makes GLib send the Hello call, without which the
        // daemon gives no unique name and passes nothing on.
        m_conn = g_dbus_connection_new_for_address_sync(
            m_mock.address().toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        QVERIFY2(m_conn, err ? err->message : "");
        m_logFile = krtest::sysroot() + "/tmp/vbluetooth.log";
        log_set_filename(m_logFile.toUtf8().constData(), 1 << 24, 2);
        // The manager's output is checked in two places: logText() reads the logger's file, while
        // MessageCapture holds the Qt messages.
        krtest::MessageCapture::install();
    }

    void cleanupTestCase()
    {
        m_bt.reset();
        krtest::MessageCapture::uninstall();
        // Still null if the setup failed before or at the connect.
        if (m_conn) {
            g_dbus_connection_close_sync(m_conn, nullptr, nullptr);
            g_object_unref(m_conn);
        }
        m_mock.stop();
    }

    void init()
    {
        // The manager of the case before is gone by now, so the reset is not seen as the loss of
        // an adapter.
        QVERIFY(m_mock.reset(kBluez));
        krtest::MessageCapture::clear();
        m_switchedOn = true;
    }

    void cleanup()
    {
        m_bt.reset();
        m_mock.thaw(krtest::MockBus::BlueZ); // a failed case may leave it stopped
        // Static members outlive the manager: an entry or a count left here would be carried into
        // the next case.
        QVERIFY(VBluetooth::deviceList.isEmpty());
        QCOMPARE(VBluetooth::instanceCount, 0);
    }

    void adapterAppearingLaterIsTakenIntoUse()
    {
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QSignalSpy lists(m_bt.get(), &VBluetooth::sig_updateDeviceList);
        QSignalSpy discovery(m_bt.get(), &VBluetooth::sig_discoveryStateChanged);
        QTest::qWait(2500); // two ticks without an adapter
        QCOMPARE(lists.count(), 0);
        QCOMPARE(discovery.count(), 0);
        QVERIFY(!VBluetooth::isBluetoothReady());
        QVERIFY(!VBluetooth::hasBluetoothConnected());
        QVERIFY(m_bt->defaultControllerMac().isEmpty());

        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        // Switched off by the test, so that the powered reading further down shows the manager's
        // own work and not the mock's starting value.
        QVERIFY(m_mock.updateProperties(kBluez, kAdapterPath, kAdapter1, {{"Powered", false}}));
        QVERIFY(ready());
        // The power is read from the mock, so it is the call's effect that counts and not what the
        // manager believes it has set.
        QVERIFY(krtest::waitFor([&] { return property(kAdapterPath, kAdapter1, "Powered").toBool(); }, 30000));
        QVERIFY(property(kAdapterPath, kAdapter1, "Discovering").toBool());
        QCOMPARE(m_bt->defaultControllerMac(), property(kAdapterPath, kAdapter1, "Address").toString());
        QVERIFY(!m_bt->defaultControllerMac().isEmpty());
        QVERIFY(discovery.count() >= 1);

        const auto filters = m_mock.getCalls(kBluez, kAdapterPath, "SetDiscoveryFilter");
        QVERIFY(!filters.isEmpty());
        // The filter may be set more than once; the last call holds the one in force. -70 is the
        // limit that listsDevicesAtTheThreshold() tests from both sides.
        QCOMPARE(krtest::MockBus::toMap(filters.last().args.value(0)).value("RSSI").toInt(), -70);
        const auto registered = m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent");
        QCOMPARE(registered.size(), 1);
        QCOMPARE(registered[0].args.value(0).value<QDBusObjectPath>().path(), QString(kAgentPath));
        QCOMPARE(registered[0].args.value(1).toString(), QString("KeyboardDisplay"));
        QVERIFY(logText().contains("INFO [VBluetooth] powered 'on' (/org/bluez/hci0)"));
    }

    // A fresh start finds the adapter powered (the module's bring-up powers
    // it): switched off, the manager powers it off and never searches;
    // switched on, powered and searching. The switch flipped later is
    // followed by the next tick, and by the panel's setPowerState().
    void adapterFollowsTheSwitch_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("byPanel");
        QTest::newRow("off, then on by the tick") << false << false;
        QTest::newRow("off, then on by the panel") << false << true;
        QTest::newRow("on, then off by the tick") << true << false;
        QTest::newRow("on, then off by the panel") << true << true;
    }

    void adapterFollowsTheSwitch()
    {
        QFETCH(bool, on);
        QFETCH(bool, byPanel);
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        QVERIFY(m_mock.updateProperties(kBluez, kAdapterPath, kAdapter1, {{"Powered", true}}));
        m_switchedOn = on;
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        // The adapter is taken into use in either position of the switch. ready() would time out
        // in the "off" rows, since it also waits for a search.
        QVERIFY(krtest::waitFor([] { return VBluetooth::isBluetoothReady(); }, 30000));
        // Both properties have to match at the same look. In the "off" rows the adapter begins
        // powered, so adapterIs(false) comes true only once the manager has powered it off.
        auto adapterIs = [&](bool state) {
            return krtest::waitFor(
                [&] {
                    return property(kAdapterPath, kAdapter1, "Powered").toBool() == state
                           && property(kAdapterPath, kAdapter1, "Discovering").toBool() == state;
                },
                30000);
        };
        QVERIFY2(adapterIs(on), on ? "switched on: not powered and searching" : "switched off: powered or searching");
        // Whatever the manager sent is on the bus before the mock is asked.
        QVERIFY(g_dbus_connection_flush_sync(m_bt->dbusConnection(), nullptr, nullptr));
        // Switched on, at least one search was asked for; switched off, none at all, not even one
        // that was stopped again.
        QCOMPARE(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").isEmpty(), !on);
        QCOMPARE(VBluetooth::isBluetoothReady(), true);

        // The switch is flipped in the panel rows as well: a tick that still read the old position
        // would work against setPowerState(). In the tick rows nothing more is called, and the
        // manager has to notice by itself.
        m_switchedOn = !on;
        if (byPanel)
            m_bt->setPowerState(!on);
        QVERIFY2(adapterIs(!on), on ? "switched off: still powered or searching" : "switched on: not brought up");
    }

    void listsDevicesAtTheThreshold()
    {
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        // The weak device is changed before the one at the edge. Once the later change has led to
        // a listing, the earlier one has gone through too, so the weak device's absence is a
        // result and not a matter of timing.
        m_mock.addDevice("hci0", "00:11:22:33:44:01", "Weak");
        QVERIFY(setRssi("00:11:22:33:44:01", -71));
        m_mock.addDevice("hci0", "00:11:22:33:44:03", "Keyer");
        // Connected but given no RSSI, so no scan result of its own can bring this device into the
        // list.
        QVERIFY(m_mock.connectDevice("hci0", "00:11:22:33:44:03"));
        // The limit itself still passes: -70 is listed, -71 is not.
        QVERIFY(listed("00:11:22:33:44:02", "Edge", -70));
        QVERIFY(!VBluetooth::deviceList.contains("00:11:22:33:44:01"));

        // The connected device is listed with the next scan result, paired.
        QVERIFY(setRssi("00:11:22:33:44:02", -65));
        QVERIFY(krtest::waitFor([] { return VBluetooth::deviceList.contains("00:11:22:33:44:03"); }, 30000));
        const btdevice_info_t keyer = VBluetooth::deviceList.value("00:11:22:33:44:03");
        QCOMPARE(keyer.connection, 1);
        QVERIFY(keyer.paired);
        QCOMPARE(keyer.alias, QString("Keyer"));
        QVERIFY(m_bt->isDeviceConnected("00:11:22:33:44:03"));
        QVERIFY(!m_bt->isDeviceConnected("00:11:22:33:44:02"));
        QVERIFY(!m_bt->isDeviceConnected("00:11:22:33:44:99"));
        // Asking about an unknown address must not leave an entry behind, as operator[] on a Qt
        // map would.
        QVERIFY(!VBluetooth::deviceList.contains("00:11:22:33:44:99"));
        QVERIFY(VBluetooth::hasBluetoothConnected());
    }

    void failedConnectForgetsUnbondedDevices_data()
    {
        QTest::addColumn<bool>("bonded");
        QTest::newRow("not bonded") << false;
        QTest::newRow("bonded") << true;
    }

    void failedConnectForgetsUnbondedDevices()
    {
        QFETCH(bool, bonded);
        const QString address = "00:11:22:33:44:05";
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QVERIFY(listed(address, "Paddle"));
        if (bonded) {
            QVERIFY(m_mock.pairDevice("hci0", address));
            // Waits until the library's own device object knows of the bond. The mock has it at
            // once, but a connect that failed before the change arrived would be handled as that
            // of an unbonded device.
            QVERIFY(krtest::waitFor([&] {
                vble_device* d = vble_adapter_get_device_by_address(VBluetooth::adapter, "00:11:22:33:44:05");
                return d && vble_device_get_bonding_state(d) == BONDED;
            }, 30000));
        }
        // Replaces the device's Connect in the mock with one that raises an error, so the attempt
        // fails the way BlueZ reports it.
        QVERIFY(m_mock.addMethod(kBluez, devPath(address), kDevice1, "Connect", "", "",
                                 "raise dbus.exceptions.DBusException('out of range', name='org.bluez.Error.Failed')"));
        // One common list for both signals, since the order between them matters. Each list report
        // is noted with whether the address was in it at that moment.
        QStringList order;
        connect(m_bt.get(), &VBluetooth::sig_updateDeviceList, this, [&](btdevice_list_t& l) {
            order << (l.contains(address) ? "list with" : "list without");
        });
        connect(m_bt.get(), &VBluetooth::sig_connectionStateChanged, this,
                [&](qint32& s) { order << QString("state %1").arg(s); });
        QString a = address;
        m_bt->connectDevice(a);
        QVERIFY(krtest::waitFor([&] { return order.contains("state 0"); }, 30000));
        const int at = order.indexOf("state 0");
        // The list has to be reported directly before the state, already in its new form: "list
        // without", "state 0" for the unbonded device. An index of 0 would mean that no list came
        // first.
        QVERIFY(at > 0);
        QCOMPARE(order[at - 1], bonded ? QString("list with") : QString("list without"));
        QCOMPARE(VBluetooth::deviceList.contains(address), bonded);
        if (!bonded) {
            // The entry leaves the list before BlueZ's call is seen at the mock, so the call has
            // to be waited for.
            QVERIFY(krtest::waitFor([&] { return !m_mock.getCalls(kBluez, kAdapterPath, "RemoveDevice").isEmpty(); },
                                    30000));
            const auto removed = m_mock.getCalls(kBluez, kAdapterPath, "RemoveDevice");
            QCOMPARE(removed[0].args.value(0).value<QDBusObjectPath>().path(), devPath(address));
        } else {
            // Something that should not happen cannot be waited for; this leaves time for a
            // RemoveDevice to reach the mock.
            QTest::qWait(200);
            QVERIFY(m_mock.getCalls(kBluez, kAdapterPath, "RemoveDevice").isEmpty());
        }
    }

    void connectShowsConnected()
    {
        const QString address = "00:11:22:33:44:06";
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QVERIFY(listed(address, "Paddle"));
        QSignalSpy states(m_bt.get(), &VBluetooth::sig_connectionStateChanged);
        QString a = address;
        m_bt->connectDevice(a);
        QVERIFY(krtest::waitFor([&] { return m_bt->isDeviceConnected(address); }, 30000));
        // wait() sees only signals sent after it is called. The state may have been reported
        // during the wait above, which the count then covers.
        QVERIFY(states.wait(5000) || states.count() > 0);
        QVERIFY(VBluetooth::hasBluetoothConnected());
        // Connecting stopped discovery.
        QVERIFY(krtest::waitFor([&] { return !property(kAdapterPath, kAdapter1, "Discovering").toBool(); }, 30000));

        // An unknown address only warns.
        QString unknown = "00:11:22:33:44:77";
        m_bt->connectDevice(unknown);
        QVERIFY(krtest::MessageCapture::contains("WARNING: \"00:11:22:33:44:77\" not exist."));
    }

    void pairingNeedsTheOperator_data()
    {
        QTest::addColumn<QString>("window"); // none, other, own
        QTest::addColumn<QString>("answer"); // yes, no, close, none
        QTest::addColumn<bool>("accepted");
        // "accepted" is true in the YES row alone. With no window, or one for another device, the
        // agent has to refuse without asking the operator.
        QTest::newRow("no window") << "none" << "none" << false;
        QTest::newRow("window for another device") << "other" << "none" << false;
        QTest::newRow("YES") << "own" << "yes" << true;
        QTest::newRow("NO") << "own" << "no" << false;
        QTest::newRow("window ends while waiting") << "own" << "close" << false;
    }

    void pairingNeedsTheOperator()
    {
        QFETCH(QString, window);
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        const QString address = "00:11:22:33:44:08";
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QVERIFY(listed(address, "Phone"));
        // The second device is there for the "other" row, whose window is opened for it while the
        // request comes from the first.
        QVERIFY(listed("00:11:22:33:44:09", "Other"));
        QSignalSpy asked(m_bt.get(), &VBluetooth::sig_pairingRequest);
        QSignalSpy ended(m_bt.get(), &VBluetooth::sig_pairingRequestEnded);
        if (window == "own")
            m_bt->openPairingWindow(address);
        else if (window == "other")
            m_bt->openPairingWindow("00:11:22:33:44:09");

        // "(ou)" is the device's object path and the number to confirm.
        auto r = callAgent("RequestConfirmation", g_variant_new("(ou)", devPath(address).toUtf8().constData(), 4711u));
        if (answer != "none") {
            QVERIFY(asked.wait(30000));
            QCOMPARE(asked[0][0].toString(), QString("Phone"));
            QCOMPARE(asked[0][1].toInt(), int(VBluetooth::PairingConfirmation));
            // The number is shown with six digits, filled up with zeros: 4711 becomes "004711".
            QCOMPARE(asked[0][2].toString(), QString("004711"));
            // BlueZ's call stays open while the operator decides; an early answer would settle the
            // pairing without him.
            QVERIFY(!m_agentCalls.answered(r));
            if (answer == "yes")
                m_bt->answerPairing(true);
            else if (answer == "no")
                m_bt->answerPairing(false);
            else
                m_bt->closePairingWindow();
        }
        QVERIFY(finished(r));
        // An empty error name means that the agent accepted the request.
        QCOMPARE(r->errorName, accepted ? QString() : QString(kRejected));
        // The end of a request is reported only when the window closes under it, not when the
        // operator has answered it.
        QCOMPARE(ended.count(), answer == "close" ? 1 : 0);
        if (answer == "none") {
            // Leaves time for a late question to show up before its absence is checked.
            QTest::qWait(100);
            QCOMPARE(asked.count(), 0);
            QVERIFY(logText().contains("rejected: no pairing window for it"));
        }

        // A service is authorised in the window only after YES.
        auto service = callAgent("AuthorizeService", g_variant_new("(os)", devPath(address).toUtf8().constData(),
                                                                   "00001101-0000-1000-8000-00805f9b34fb"));
        QVERIFY(finished(service));
        QCOMPARE(service->errorName, answer == "yes" ? QString() : QString(kRejected));
    }

    void pinCodeOnYes()
    {
        const QString address = "00:11:22:33:44:0A";
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QVERIFY(listed(address, "Headset"));
        QSignalSpy asked(m_bt.get(), &VBluetooth::sig_pairingRequest);
        m_bt->openPairingWindow(address);
        auto r = callAgent("RequestPinCode", g_variant_new("(o)", devPath(address).toUtf8().constData()));
        QVERIFY(asked.wait(30000));
        QCOMPARE(asked[0][1].toInt(), int(VBluetooth::PairingPinCode));
        QCOMPARE(asked[0][2].toString(), QString("941"));
        m_bt->answerPairing(true);
        QVERIFY(finished(r));
        // The code shown to the operator is the one BlueZ gets as the answer; the two have to be
        // the same.
        QCOMPARE(r->text, QString("941"));

        // A passkey needs the typed digits: YES alone does not answer it.
        auto p = callAgent("RequestPasskey", g_variant_new("(o)", devPath(address).toUtf8().constData()));
        // The spy already holds the question about the PIN code, so this waits for a new one.
        QVERIFY(asked.wait(30000));
        m_bt->answerPairing(true);
        QTest::qWait(100);
        QVERIFY(!m_agentCalls.answered(p));
        m_bt->supplyPasskey(123456);
        QVERIFY(finished(p));
        QVERIFY(p->errorName.isEmpty());

        // The link comes up (the window stays), bonding ends the attempt and
        // closes the window.
        QString a = address;
        m_bt->connectDevice(a);
        QVERIFY(krtest::waitFor([&] { return m_bt->isDeviceConnected(address); }, 30000));
        // The link alone must not end the attempt: bonding is still to come.
        QVERIFY(!VBluetooth::pairingWindowPath().isEmpty());
        QVERIFY(m_mock.updateProperties(kBluez, devPath(address), kDevice1, {{"Paired", true}}));
        QVERIFY(krtest::waitFor([] { return VBluetooth::pairingWindowPath().isEmpty(); }, 30000));
    }

    // BlueZ asks the agent only once the new device's link is up: the
    // window outlives "Connected", the operator's passkey answers the
    // request, and bonding ("Paired") closes the window.
    void pairingAfterTheLinkIsUp()
    {
        const QString address = "00:11:22:33:44:0C";
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QVERIFY(listed(address, "Keyer"));
        QSignalSpy asked(m_bt.get(), &VBluetooth::sig_pairingRequest);
        QSignalSpy closed(m_bt.get(), &VBluetooth::sig_pairingWindowClosed);
        m_bt->openPairingWindow(address);
        QString a = address;
        m_bt->connectDevice(a);
        QVERIFY(krtest::waitFor([&] { return m_bt->isDeviceConnected(address); }, 30000));
        // Leaves time for the connection's follow-up work, in which a window closed too early
        // would show.
        QTest::qWait(200);
        QVERIFY(m_bt->isPairingWindowOpen());
        QCOMPARE(closed.count(), 0);

        auto r = callAgent("RequestPasskey", g_variant_new("(o)", devPath(address).toUtf8().constData()));
        QVERIFY(asked.wait(30000));
        QCOMPARE(asked[0][0].toString(), QString("Keyer"));
        QCOMPARE(asked[0][1].toInt(), int(VBluetooth::PairingPasskey));
        m_bt->supplyPasskey(246810);
        QVERIFY(finished(r));
        QVERIFY2(r->errorName.isEmpty(), qPrintable(r->errorName));

        QVERIFY(m_mock.updateProperties(kBluez, devPath(address), kDevice1, {{"Paired", true}}));
        QVERIFY(krtest::waitFor([&] { return closed.count() == 1; }, 30000));
        QVERIFY(!m_bt->isPairingWindowOpen());
        // Closing the window ends the pairing attempt only; the link stays up.
        QVERIFY(m_bt->isDeviceConnected(address));
    }

    void adapterLossKeepsEntries()
    {
        const QString address = "00:11:22:33:44:0B";
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QVERIFY(listed(address, "Keyer"));
        // The entry has a device object now, which makes its null pointer after the loss a change
        // and not the starting value.
        QVERIFY(VBluetooth::deviceList.value(address).device);

        QVERIFY(m_mock.removeAdapter("hci0"));
        QVERIFY(krtest::waitFor([] { return !VBluetooth::isBluetoothReady(); }, 30000));
        QVERIFY(krtest::MessageCapture::contains("[ERR] No adapter exists"));
        QVERIFY(krtest::MessageCapture::contains("[OK] Free Adapter"));
        QVERIFY(krtest::MessageCapture::contains("[OK] Free Agent"));
        QVERIFY(VBluetooth::deviceList.contains(address));
        // The entry outlives the adapter but must not keep a pointer to the lost adapter's device.
        QVERIFY(!VBluetooth::deviceList.value(address).device);
        QVERIFY(!VBluetooth::hasBluetoothConnected());
        QVERIFY(m_bt->defaultControllerMac().isEmpty());

        // Without an adapter a connect request only flags state 0, which
        // a searching tick does not report.
        QSignalSpy states(m_bt.get(), &VBluetooth::sig_connectionStateChanged);
        QString a = address;
        m_bt->connectDevice(a);
        QVERIFY(VBluetooth::isConnectionStateChanged);
        QCOMPARE(VBluetooth::connectionState, 0);
        // Long enough for a tick to pass without a report.
        QTest::qWait(1200);
        QCOMPARE(states.count(), 0);

        // Back again: the entry's device is found anew by its address.
        QVERIFY(m_mock.reset(kBluez));
        m_mock.addAdapter("hci0", "radio");
        m_mock.addDevice("hci0", address, "Keyer");
        QVERIFY(ready());
        // The state flagged while there was no adapter was kept and is reported now: the first
        // value the spy sees is that 0.
        QVERIFY(krtest::waitFor([&] { return states.count() > 0; }, 5000));
        QCOMPARE(states[0][0].toInt(), 0);
        m_bt->connectDevice(a);
        QVERIFY(krtest::waitFor([&] { return m_bt->isDeviceConnected(address); }, 30000));
    }

    void oneTickReportsAllFlagsInOrder()
    {
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        // The bus has answered the connect: the ticks look for the adapter.
        QVERIFY(krtest::waitFor([&] { return m_bt->dbusConnection() != nullptr; }, 30000));
        QStringList order;
        connect(m_bt.get(), &VBluetooth::sig_updateDeviceList, this, [&](btdevice_list_t&) { order << "list"; });
        connect(m_bt.get(), &VBluetooth::sig_discoveryStateChanged, this, [&](qint32&) { order << "discovery"; });
        connect(m_bt.get(), &VBluetooth::sig_connectionStateChanged, this, [&](qint32&) { order << "connection"; });
        // The flags are static and public, so the test can set all three by hand in place of the
        // library's callbacks.
        VBluetooth::scanFinished = true;
        VBluetooth::isDiscoveryStateChanged = true;
        VBluetooth::isConnectionStateChanged = true;
        // No adapter yet: a searching tick, and the lookup's answer that
        // finds none, report nothing.
        m_bt->slot_timeOut();
        // The lookup is answered asynchronously. Only when the search is over has the "none found"
        // answer been handled, with the flags still waiting.
        QVERIFY(krtest::waitFor([&] { return !m_bt->isSearching(); }, 30000));
        QVERIFY(order.isEmpty());
        m_mock.addAdapter("hci0", "radio");
        // The answer that finds it acquires it and reports every flag at
        // once (later callbacks may add reports of their own).
        m_bt->slot_timeOut();
        QVERIFY(krtest::waitFor([] { return VBluetooth::isBluetoothReady(); }, 30000));
        // One list, then list and discovery, then list and connection: each state report has a
        // list directly before it, so a receiver sees the current devices first. mid(0, 5) leaves
        // out what later callbacks add.
        QCOMPARE(order.mid(0, 5), QStringList({"list", "list", "discovery", "list", "connection"}));
    }

    void notificationsAndDescriptors()
    {
        const QString address = "00:11:22:33:44:0C";
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QVERIFY(listed(address, "Thermometer"));
        // The temperature is logged at debug level only. The level holds for the whole process, so
        // it is set back at the end for the cases that follow.
        log_set_level(LOG_DEBUG);
        vble_device* device = vble_adapter_get_device_by_address(VBluetooth::adapter, "00:11:22:33:44:0C");
        QVERIFY(device);
        // Made by hand, without a GATT service in the mock: on_notify() is called directly, and
        // the test frees the object itself.
        vble_characteristic* c = vble_characteristic_create(device, (devPath(address) + "/service0001/char0002").toUtf8().constData());
        vble_characteristic_set_uuid(c, "00002a1c-0000-1000-8000-00805f9b34fb");

        // Flags and two more bytes, too few for a value: a reading takes the flags byte and four
        // bytes after it.
        const guint8 shortOne[] = {0x00, 0x6c, 0x01};
        GByteArray* bytes = g_byte_array_new();
        g_byte_array_append(bytes, shortOne, sizeof shortOne);
        VBluetooth::on_notify(c, bytes);
        QVERIFY(logText().contains("notification of 3 bytes skipped"));
        // 364 x 10^-1, flags byte first.
        const guint8 rest[] = {0x00, 0xff};
        g_byte_array_append(bytes, rest, sizeof rest);
        VBluetooth::on_notify(c, bytes);
        QVERIFY(logText().contains("DEBUG [VBluetooth] temperature 36.4\n"));
        g_byte_array_free(bytes, TRUE);

        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "read refused");
        // Characteristic and bytes are null here: with an error given, the handler has to report
        // it without touching them.
        VBluetooth::on_desc_read(nullptr, nullptr, error);
        g_error_free(error);
        QVERIFY(logText().contains("read refused"));
        vble_characteristic_free(c);
        log_set_level(LOG_INFO);
    }

    void powerFlagFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << QByteArray("1\n") << true << true;
        QTest::newRow("off") << QByteArray("0\n") << true << false;
        // An empty file and a missing one both read as off; only the missing one also gives a
        // message, which the test checks for.
        QTest::newRow("empty") << QByteArray() << true << false;
        QTest::newRow("missing") << QByteArray() << false << false;
    }

    void powerFlagFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(bool, on);
        const QString dir = krtest::sysroot() + "/usr/tmp/vavided";
        QDir().mkpath(dir);
        QFile f(dir + "/.pwrflag");
        // Removes the file of the row before; otherwise "missing" would still find it.
        f.remove();
        if (exists) {
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            // Writes out the buffered content before the flag is read through another handle.
            f.close();
        }
        QCOMPARE(VBluetooth::isBluetoothPowerOn(), on);
        if (!exists)
            QVERIFY(!krtest::MessageCapture::messages().filter("can't open pwrflag file,").isEmpty());
    }

    // Two controllers: the first one the library lists is taken, powered
    // and searched; the other is left as it was.
    void firstOfTwoAdaptersIsUsed()
    {
        for (const char* name : {"hci0", "hci1"}) {
            const QString path = m_mock.addAdapter(name, "radio");
            QVERIFY(!path.isEmpty());
            // Both start switched off, so a powered adapter afterwards is one the manager has
            // switched on.
            QVERIFY(m_mock.updateProperties(kBluez, path, kAdapter1, {{"Powered", false}}));
        }
        // The test asks the library for its order instead of assuming hci0 comes first; the
        // manager is expected to take the first entry of the same listing.
        GPtrArray* all = vble_adapter_find_all(m_conn);
        QCOMPARE(int(all->len), 2);
        // The paths are copied into QStrings before the adapters they come from are freed.
        const QString used = vble_adapter_get_path(static_cast<vble_adapter*>(g_ptr_array_index(all, 0)));
        const QString other = vble_adapter_get_path(static_cast<vble_adapter*>(g_ptr_array_index(all, 1)));
        for (guint i = 0; i < all->len; ++i)
            vble_adapter_free(static_cast<vble_adapter*>(g_ptr_array_index(all, i)));
        g_ptr_array_free(all, TRUE);

        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        QCOMPARE(m_bt->defaultControllerMac(), property(used, kAdapter1, "Address").toString());
        QVERIFY(krtest::waitFor([&] { return property(used, kAdapter1, "Powered").toBool(); }, 30000));
        QVERIFY(property(used, kAdapter1, "Discovering").toBool());
        QTest::qWait(2500); // later ticks list both again
        QVERIFY(!property(other, kAdapter1, "Powered").toBool());
        QVERIFY(!property(other, kAdapter1, "Discovering").toBool());
        QVERIFY(m_mock.getCalls(kBluez, other, "StartDiscovery").isEmpty());
        QCOMPARE(m_bt->defaultControllerMac(), property(used, kAdapter1, "Address").toString());
    }

    // The adapter appears while BlueZ is slow to register the agent: the
    // manager takes the adapter and goes on; the answer, however late, is
    // taken when it comes (a manager that waited would have timed out).
    void registrationAnsweredLate()
    {
        // Has to be in place before the manager exists, or its registration could go through
        // unhindered.
        QVERIFY(stallRegistration());
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        // The file holds the output of earlier cases too; only what is added from here on is shown
        // if the registration fails.
        const int logBefore = logText().size();
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        // The mock stops itself when RegisterAgent arrives, so this also shows that the call was
        // sent.
        QVERIFY(krtest::waitFor([&] { return m_mock.isFrozen(krtest::MockBus::BlueZ); }, 30000));
        QVERIFY(krtest::waitFor([] { return VBluetooth::isBluetoothReady(); }, 30000));
        // Adapter in use and registration still open at the same time: the manager did not wait
        // for the answer.
        QCOMPARE(vble_agent_get_registration(VBluetooth::agent), AGENT_REGISTERING);
        QVERIFY(m_mock.thaw(krtest::MockBus::BlueZ));
        QVERIFY(krtest::waitFor(
            [] { return VBluetooth::agent && vble_agent_get_registration(VBluetooth::agent) != AGENT_REGISTERING; },
            30000));
        const QString log = logText().mid(logBefore);
        QVERIFY2(vble_agent_get_registration(VBluetooth::agent) == AGENT_REGISTERED, qPrintable(log));
        // The agent is made the default one after its registration was answered, and just once.
        QCOMPARE(managerCalls("RequestDefaultAgent"), QStringList{kAgentPath});
        QVERIFY(ready());
    }

    // The owner goes while a call to BlueZ is out, then BlueZ answers: the
    // answer reaches nothing and nothing more is sent. The adapter lookup
    // (answered with an adapter) and the agent's registration.
    void ownerGoneBeforeTheAnswer_data()
    {
        QTest::addColumn<bool>("lookup");
        QTest::newRow("adapter lookup") << true;
        QTest::newRow("agent registration") << false;
    }

    void ownerGoneBeforeTheAnswer()
    {
        QFETCH(bool, lookup);
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        if (lookup) {
            // Stopped before the manager is built, so its lookup goes out but cannot be answered
            // yet; isSearching() shows that it is on its way.
            QVERIFY(m_mock.freeze(krtest::MockBus::BlueZ));
            m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
            QVERIFY(krtest::waitFor([&] { return m_bt->isSearching(); }, 30000));
            QVERIFY(m_mock.thaw(krtest::MockBus::BlueZ));
            // The mock has answered the lookup when it answers this (GLib's
            // context is not run meanwhile, so the answer waits undispatched).
            m_mock.getCalls(kBluez, "/");
        } else {
            // Here the mock answers everything up to RegisterAgent, which means the adapter is
            // already in use when the owner goes.
            QVERIFY(stallRegistration());
            m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
            QVERIFY(krtest::waitFor([&] { return m_mock.isFrozen(krtest::MockBus::BlueZ); }, 30000));
            QVERIFY(m_mock.thaw(krtest::MockBus::BlueZ));
            m_mock.getCalls(kBluez, "/");
        }
        m_bt.reset();
        // The first round trip lets the waiting answer be dispatched, the second brings in
        // whatever that might have sent in turn.
        QVERIFY(settle());
        QVERIFY(settle());
        QVERIFY(VBluetooth::adapter == nullptr);
        QVERIFY(VBluetooth::agent == nullptr);
        // In the lookup row the manager went before it had an adapter, so no agent was registered.
        // In the other row there is the one call that was held back, and no RequestDefaultAgent
        // after it.
        QCOMPARE(managerCalls("RegisterAgent"), lookup ? QStringList() : QStringList{kAgentPath});
        QCOMPARE(managerCalls("RequestDefaultAgent"), QStringList());
    }

    // The bus daemon does not answer the manager's connect (stopped) and
    // the manager goes first: the answer that comes once the bus goes on
    // reaches nothing, and no connect is left out.
    void ownerGoneBeforeTheBusAnswers()
    {
        // This stops the daemon itself, not the mock: even the manager's connect to the bus gets
        // no answer.
        QVERIFY(m_mock.freezeBus());
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(m_bt->isConnecting());
        // The count is static because an open connect can outlive the manager that asked for it.
        QCOMPARE(VBluetooth::connectsOut(), 1);
        m_bt.reset();
        QVERIFY(m_mock.thawBus());
        // The late answer still has to be taken and the count brought back to 0, though there is
        // no manager left to use the connection.
        QVERIFY(krtest::waitFor([] { return VBluetooth::connectsOut() == 0; }, 30000));
        QVERIFY(settle());
        QVERIFY(VBluetooth::adapter == nullptr);
        QVERIFY(VBluetooth::agent == nullptr);
        QCOMPARE(managerCalls("RegisterAgent"), QStringList());
    }

    // The bus answers the connect late: the window's thread runs meanwhile
    // (the ticks ask no second connect), and the manager then sets up as
    // it would have at once.
    void busAnswersTheConnectLate()
    {
        // Added while the bus still runs, since the test's calls to the mock travel over the same
        // daemon.
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        QVERIFY(m_mock.freezeBus());
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        // Two ticks by hand while the connect is open; the count of 1 below shows that neither
        // asked for another.
        m_bt->slot_timeOut();
        m_bt->slot_timeOut();
        QVERIFY(m_bt->isConnecting());
        QCOMPARE(VBluetooth::connectsOut(), 1);
        // Without a connection there is nothing to look for adapters on, so no lookup may be out.
        QVERIFY(!m_bt->isSearching());
        QVERIFY(!VBluetooth::isBluetoothReady());
        QVERIFY(m_mock.thawBus());
        QVERIFY(ready());
        QVERIFY(m_bt->dbusConnection());
        QVERIFY(!m_bt->isConnecting());
        QCOMPARE(managerCalls("RegisterAgent"), QStringList{kAgentPath});
        QVERIFY(!krtest::MessageCapture::messages().filter("[DEBUG] Get DBus connection").isEmpty());
    }

    // Last: the bus goes away under a live manager. The program goes on
    // without an adapter, and a new bus with an adapter is taken into use
    // by the same manager.
    void busGoneBeforeDestruction()
    {
        m_mock.addAdapter("hci0", "radio");
        m_bt.reset(new VBluetooth(nullptr, [this] { return m_switchedOn; }));
        QVERIFY(ready());
        m_mock.stop();
        // Nothing tells the manager to let go; it has to notice the closed connection and drop
        // adapter and agent itself.
        QVERIFY(krtest::waitFor([] { return !VBluetooth::isBluetoothReady(); }, 30000));
        QVERIFY(VBluetooth::adapter == nullptr);
        QVERIFY(VBluetooth::agent == nullptr);
        QVERIFY(!VBluetooth::hasBluetoothConnected());
        QVERIFY(m_bt->defaultControllerMac().isEmpty());
        QTest::qWait(1200); // ticks without a bus

        // A new bus for the same manager, which has to connect again by its own ticks. m_conn
        // still belongs to the old one, so settle() is of no use from here on.
        QVERIFY2(m_mock.start(krtest::MockBus::BlueZ), qPrintable(m_mock.errorString()));
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        QVERIFY(ready());
        QVERIFY(krtest::waitFor([&] { return property(kAdapterPath, kAdapter1, "Powered").toBool(); }, 30000));
        QVERIFY(property(kAdapterPath, kAdapter1, "Discovering").toBool());
        QCOMPARE(m_bt->defaultControllerMac(), property(kAdapterPath, kAdapter1, "Address").toString());

        m_mock.stop();
        QVERIFY(krtest::waitFor([] { return !VBluetooth::isBluetoothReady(); }, 30000));
        // This time the manager is destroyed with no bus at all, where the first stop left it
        // alive.
        m_bt.reset();
        QCOMPARE(VBluetooth::instanceCount, 0);
        // cleanup() and cleanupTestCase() still thaw and stop the mock, so it is left running for
        // them.
        QVERIFY(m_mock.start(krtest::MockBus::BlueZ));
    }
};

KR_TEST_MAIN_CORE(TestVBluetooth)
#include "tst_vbluetooth.moc"
