#include "agentcalls.h"
#include "krtest.h"
#include "messagecapture.h"
#include "mockbus.h"
#include "vbluetoothkr530.h"

#include "logger.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

// The older model's manager on the mocked BlueZ: what switching on runs
// and sets up, its lookup for the adapter while it is out, the poll's
// connection watch, a receiver with a nested event loop, the operator's
// pairing window, BlueZ restarted and the bus going away.
namespace {

const char kBluez[] = "org.bluez";
const char kAdapterPath[] = "/org/bluez/hci0";
const char kAdapter1[] = "org.bluez.Adapter1";
const char kDevice1[] = "org.bluez.Device1";
const char kAgentPath[] = "/org/bluez/VbleAgent";
const char kRejected[] = "org.bluez.Error.Rejected";
// The library's lines for the adapter's power changing, as this manager logs
// them: the manager has heard of the change.
const QString kPoweredOn = QStringLiteral("DEBUG [Main] powered 'on' (/org/bluez/hci0)");
const QString kPoweredOff = QStringLiteral("DEBUG [Main] powered 'off' (/org/bluez/hci0)");

// A debug line the case must write (the case fails without it).
void expectLine(const QString& start)
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^" + QRegularExpression::escape(start)));
}

void writeFlag(const char* name, const QByteArray& content)
{
    const QString dir = krtest::sysroot() + "/usr/tmp/vavided";
    QDir().mkpath(dir);
    QFile f(dir + "/" + name);
    f.remove();
    if (content.isNull())
        return;
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

using Reply = krtest::AgentReply;

} // namespace

class TestVBluetoothKr530 : public QObject
{
    Q_OBJECT

    krtest::MockBus m_mock;
    krtest::AgentCalls m_agentCalls{m_mock};
    std::unique_ptr<kr530::VBluetooth> m_bt;

    QVariant property(const QString& path, const QString& iface, const QString& name)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kBluez, path, "org.freedesktop.DBus.Properties", "Get");
        m << iface << name;
        QDBusMessage r = m_mock.connection().call(m);
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }

    QMap<QString, QString> m_paths; // device paths by address

    bool addDevice(const QString& address, const QString& name, int rssi = -60)
    {
        m_paths[address] = m_mock.addDevice("hci0", address, name);
        return !m_paths[address].isEmpty() && heard(address, rssi);
    }

    // A discovery result for the device (while discovery runs).
    bool heard(const QString& address, int rssi = -61)
    {
        return m_mock.updateProperties(kBluez, m_paths.value(address), kDevice1,
                                       {{"RSSI", QVariant::fromValue<qint16>(rssi)}});
    }

    // An adapter switched off, neither discoverable nor pairable.
    void addQuietAdapter()
    {
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        QVERIFY(m_mock.updateProperties(kBluez, kAdapterPath, kAdapter1,
                                        {{"Powered", false}, {"Discoverable", false}, {"Pairable", false}}));
    }

    // A new manager, with the flags of a module and service that are up.
    void newManagerOnAQuietAdapter()
    {
        addQuietAdapter();
        writeFlag(".pwrflag", "1");
        writeFlag(".btflag", "1");
        m_bt.reset(new kr530::VBluetooth(nullptr));
    }

    // Switched on with BlueZ stopped: the bus answers the connect, the
    // lookup for the adapter waits on BlueZ until it is thawed. BlueZ's
    // root logs the lookups from here on.
    void switchOnWithTheLookupHeld()
    {
        newManagerOnAQuietAdapter();
        QVERIFY(m_mock.clearCalls(kBluez, "/"));
        QVERIFY(m_mock.freeze(krtest::MockBus::BlueZ));
        m_bt->setPowerState(true);
        QVERIFY(krtest::waitFor([&] { return m_bt->isSearching(); }, 30000));
    }

    void switchOn()
    {
        m_bt.reset(new kr530::VBluetooth(nullptr));
        writeFlag(".pwrflag", "1");
        writeFlag(".btflag", "1");
        m_bt->setPowerState(true);
        // Asked without waiting: BlueZ's answer sets it up.
        QVERIFY(krtest::waitFor([&] { return m_bt->isReady(); }, 30000));
    }

private slots:
    QString logText()
    {
        QFile f(krtest::sysroot() + "/tmp/vbluetoothkr530.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void initTestCase()
    {
        QVERIFY2(m_mock.start(krtest::MockBus::BlueZ), qPrintable(m_mock.errorString()));
        // The library's lines, of every level (this manager sets none).
        log_set_filename(qPrintable(krtest::sysroot() + "/tmp/vbluetoothkr530.log"), 1 << 24, 2);
    }

    void cleanupTestCase()
    {
        m_bt.reset();
        m_mock.stop();
    }

    void init()
    {
        QVERIFY(m_mock.reset(kBluez));
        m_paths.clear();
        QFile::remove(krtest::sysroot() + "/var/log/commands.log");
    }

    void cleanup()
    {
        m_bt.reset();
        QVERIFY(kr530::VBluetooth::deviceList.isEmpty());
        QCOMPARE(kr530::VBluetooth::instanceCount, 0);
        QVERIFY(!kr530::VBluetooth::adapter);
    }

    void flagFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << QByteArray("1\n") << true;
        QTest::newRow("0") << QByteArray("0\n") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }

    void flagFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, set);
        writeFlag(".btflag", content);
        if (content.isNull())
            expectLine("can't open btflag file,");
        QCOMPARE(kr530::VBluetooth::isBluetoothReady(), set);
    }

    void powerOnRunsTheCommandLines_data()
    {
        QTest::addColumn<bool>("flagsSet");
        QTest::newRow("module and service up") << true;
        QTest::newRow("module and service down") << false;
    }

    void powerOnRunsTheCommandLines()
    {
        QFETCH(bool, flagsSet);
        addQuietAdapter();
        writeFlag(".pwrflag", flagsSet ? QByteArray("1") : QByteArray());
        writeFlag(".btflag", flagsSet ? QByteArray("1") : QByteArray());
        m_bt.reset(new kr530::VBluetooth(nullptr));
        if (!flagsSet) {
            expectLine("can't open pwrflag file,");
            expectLine("can't open btflag file,");
        }
        m_bt->powerOnInBackground();
        // Started, not waited for: the first line runs, nothing is set up yet.
        QVERIFY(m_bt->isPoweringOn());
        QVERIFY(!m_bt->isReady());
        QVERIFY2(krtest::waitFor([&] { return !m_bt->isPoweringOn(); }, 60000), "the power-on lines to end");

        QStringList expected;
        if (!flagsSet)
            expected << "/usr/share/support/rfswitch on" << "/usr/share/support/usrbluetooth start";
        expected << "bluetoothctl power on" << "bluetoothctl discoverable on" << "bluetoothctl pairable on"
                 << "sleep 1";
        QCOMPARE(krtest::commandLines(), expected);
        // The stand-ins set the flags, and bluetoothctl the mocked adapter.
        QVERIFY(kr530::VBluetooth::isBluetoothPowerOn());
        QVERIFY(kr530::VBluetooth::isBluetoothReady());
        QVERIFY(krtest::waitFor([&] { return property(kAdapterPath, kAdapter1, "Powered").toBool(); }, 30000));
        QVERIFY(property(kAdapterPath, kAdapter1, "Discoverable").toBool());
        QVERIFY(property(kAdapterPath, kAdapter1, "Pairable").toBool());

        // Discovery is the panel's to start.
        QVERIFY(krtest::waitFor([&] { return m_bt->isReady(); }, 30000));
        QVERIFY(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").isEmpty());
    }

    // Switched on while BlueZ has no adapter: the lookup finds none, and the
    // poll looks again until one comes (a second switch asks at once); the
    // adapter is set up once, powered as switched.
    void setUpOnceWithAnAdapter_data()
    {
        QTest::addColumn<bool>("switchedAgain");
        QTest::newRow("found by the poll") << false;
        QTest::newRow("switched on again") << true;
    }

    void setUpOnceWithAnAdapter()
    {
        QFETCH(bool, switchedAgain);
        writeFlag(".pwrflag", "1");
        writeFlag(".btflag", "1");
        m_bt.reset(new kr530::VBluetooth(nullptr));
        m_bt->setPowerState(true);
        // The lines are the caller's to run off the window's thread.
        QVERIFY(krtest::commandLines().isEmpty());
        QVERIFY(krtest::waitFor([&] { return !m_bt->isConnecting() && !m_bt->isSearching(); }, 30000));
        QVERIFY(!m_bt->isReady());
        QVERIFY(m_bt->defaultControllerMac().isEmpty());
        QVERIFY(!kr530::VBluetooth::hasBluetoothConnected());

        const int onLines = logText().count(kPoweredOn);
        addQuietAdapter();
        if (switchedAgain)
            m_bt->setPowerState(true);
        QVERIFY2(krtest::waitFor([&] { return m_bt->isReady(); }, 30000), "the adapter that came was never set up");
        QCOMPARE(m_bt->defaultControllerMac(), property(kAdapterPath, kAdapter1, "Address").toString());
        QVERIFY2(krtest::waitFor(
                     [&] {
                         return property(kAdapterPath, kAdapter1, "Powered").toBool()
                                && logText().count(kPoweredOn) > onLines;
                     },
                     30000),
                 "switched on: the adapter set up was not powered");
        m_bt->setPowerState(true);
        QVERIFY(krtest::waitFor([&] { return !m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").isEmpty(); },
                                30000));
        QTest::qWait(200);
        const auto registered = m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent");
        QCOMPARE(registered.size(), 1);
        QCOMPARE(registered[0].args.value(0).value<QDBusObjectPath>().path(), QString(kAgentPath));
        QCOMPARE(registered[0].args.value(1).toString(), QString("KeyboardDisplay"));
        const auto filters = m_mock.getCalls(kBluez, kAdapterPath, "SetDiscoveryFilter");
        QCOMPARE(filters.size(), 1);
        QCOMPARE(krtest::MockBus::toMap(filters[0].args.value(0)).value("RSSI").toInt(), -100);

        // Off: the adapter goes down, nothing else.
        const int offLines = logText().count(kPoweredOff);
        m_bt->setPowerState(false);
        QVERIFY(krtest::waitFor([&] { return !property(kAdapterPath, kAdapter1, "Powered").toBool(); }, 30000));
        QVERIFY(krtest::waitFor([&] { return logText().count(kPoweredOff) > offLines; }, 30000));
    }

    // Switching on asks BlueZ for the adapter without waiting, one lookup at
    // a time: a second switch while it is out asks nothing more. A manager
    // gone while its lookup is out hears nothing of the late answer, and the
    // next one sets up from its own (answered after the first on the same
    // bus connection).
    void lookupOutWhileSwitchedOrGone_data()
    {
        QTest::addColumn<bool>("switchedTwice");
        QTest::addColumn<bool>("gone");
        QTest::newRow("gone") << false << true;
        QTest::newRow("switched twice") << true << false;
        QTest::newRow("switched twice, then gone") << true << true;
    }

    void lookupOutWhileSwitchedOrGone()
    {
        QFETCH(bool, switchedTwice);
        QFETCH(bool, gone);
        switchOnWithTheLookupHeld();
        if (switchedTwice) {
            m_bt->setPowerState(false);
            m_bt->setPowerState(true);
        }
        QVERIFY(!m_bt->isReady());
        if (gone)
            m_bt.reset();
        QVERIFY(m_mock.thaw(krtest::MockBus::BlueZ));
        if (gone)
            switchOn();   // asks once more, after what the first asked
        QVERIFY(krtest::waitFor([&] { return m_bt && m_bt->isReady(); }, 30000));
        // The lookups reach BlueZ in the order asked: every one asked by now
        // has been answered. A manager that goes while its lookup is out
        // closes its connection, which may drop the lookup before it left
        // for the bus (on a loaded machine): then BlueZ saw only the second.
        const int lookups = m_mock.getCalls(kBluez, "/", "GetManagedObjects").size();
        if (gone)
            QVERIFY2(lookups == 1 || lookups == 2, qPrintable(QString::number(lookups)));
        else
            QCOMPARE(lookups, 1);
        QVERIFY(krtest::waitFor([&] { return !m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").isEmpty(); },
                                30000));
        QCOMPARE(m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").size(), 1);
        QVERIFY(krtest::waitFor([&] { return property(kAdapterPath, kAdapter1, "Powered").toBool(); }, 30000));
    }

    // BlueZ restarted (its name has a new owner, which knows no agent and
    // lists the adapter again a moment later): the manager lets the old
    // adapter and agent go, and registers its agent with the new BlueZ once
    // the adapter is there, on its own or switched off and on, once. The new
    // adapter is powered as the operator last switched, before the restart
    // or after it (it comes up powered: switched off, it is powered off);
    // the switch then reaches it.
    void followsARestartedBluez_data()
    {
        QTest::addColumn<bool>("offAtTheRestart");
        QTest::addColumn<bool>("switchedAgain");
        QTest::newRow("left on") << false << false;
        QTest::newRow("switched off and on") << false << true;
        QTest::newRow("switched off before") << true << false;
    }

    void followsARestartedBluez()
    {
        QFETCH(bool, offAtTheRestart);
        QFETCH(bool, switchedAgain);
        addQuietAdapter();
        const int onLines = logText().count(kPoweredOn);
        switchOn();
        QVERIFY(krtest::waitFor([&] { return !m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").isEmpty(); },
                                30000));
        if (offAtTheRestart) {
            // Switched off once the manager has heard its set-up power the
            // adapter on.
            QVERIFY(krtest::waitFor([&] { return logText().count(kPoweredOn) > onLines; }, 30000));
            m_bt->setPowerState(false);
            QVERIFY(krtest::waitFor([&] { return !property(kAdapterPath, kAdapter1, "Powered").toBool(); }, 30000));
        }
        QVERIFY2(m_mock.restart(krtest::MockBus::BlueZ), qPrintable(m_mock.errorString()));
        QVERIFY2(krtest::waitFor([&] { return !m_bt->isReady(); }, 30000), "the old adapter and agent let go");
        QVERIFY(m_bt->defaultControllerMac().isEmpty());
        if (switchedAgain) {
            m_bt->setPowerState(false);
            m_bt->setPowerState(true);
        }
        const int offLines = logText().count(kPoweredOff);
        // Powered, as the template lays it: the manager may find it at once.
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        QVERIFY(krtest::waitFor([&] { return m_bt->isReady(); }, 30000));
        QCOMPARE(m_bt->defaultControllerMac(), property(kAdapterPath, kAdapter1, "Address").toString());
        // The new BlueZ's own log: the registration with it.
        QVERIFY2(krtest::waitFor([&] { return !m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").isEmpty(); },
                                 30000),
                 "the agent registered with the restarted BlueZ");
        const bool on = !offAtTheRestart;
        QVERIFY2(krtest::waitFor([&] { return property(kAdapterPath, kAdapter1, "Powered").toBool() == on; }, 30000),
                 on ? "switched on: the new adapter is not powered" : "switched off: the new adapter is powered");
        // Switched on only once the manager has heard its adapter go off (it
        // asks no power-on of an adapter it still reads powered).
        if (!on)
            QVERIFY(krtest::waitFor([&] { return logText().count(kPoweredOff) > offLines; }, 30000));
        m_bt->setPowerState(!on);
        QVERIFY(krtest::waitFor([&] { return property(kAdapterPath, kAdapter1, "Powered").toBool() == !on; }, 30000));
        QCOMPARE(m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").size(), 1);
    }

    // A scan asked for while the adapter is still being looked for (the
    // panel's, right after switching on) starts once the adapter is found,
    // unless it was stopped before.
    void scanAskedBeforeTheAdapterIsFound_data()
    {
        QTest::addColumn<bool>("stoppedBefore");
        QTest::newRow("still asked") << false;
        QTest::newRow("stopped before") << true;
    }

    void scanAskedBeforeTheAdapterIsFound()
    {
        QFETCH(bool, stoppedBefore);
        switchOnWithTheLookupHeld();
        m_bt->startDiscovering();
        if (stoppedBefore)
            m_bt->stopDiscovering();
        QVERIFY(m_mock.thaw(krtest::MockBus::BlueZ));
        QVERIFY(krtest::waitFor([&] { return m_bt->isReady(); }, 30000));
        if (!stoppedBefore) {
            QVERIFY(krtest::waitFor([] { return kr530::VBluetooth::discoveryState == STARTED; }, 30000));
            QCOMPARE(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").size(), 1);
            m_bt->stopDiscovering();
            QVERIFY(krtest::waitFor([] { return kr530::VBluetooth::discoveryState == STOPPED; }, 30000));
        }
        // What the set-up sent, the power-off after it included, has reached
        // BlueZ once the adapter reads off (switched off once its power-on
        // has been reported: it is not asked while the adapter reads off).
        QVERIFY(krtest::waitFor([] { return kr530::VBluetooth::powerState; }, 30000));
        m_bt->setPowerState(false);
        QVERIFY(krtest::waitFor([&] { return !property(kAdapterPath, kAdapter1, "Powered").toBool(); }, 30000));
        QCOMPARE(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").size(), stoppedBefore ? 0 : 1);
    }

    // The bus daemon does not answer the set-up's connect (stopped) and the
    // manager goes first: the answer that comes once the bus goes on reaches
    // nothing, and no connect is left out.
    void ownerGoneBeforeTheBusAnswers()
    {
        newManagerOnAQuietAdapter();
        QVERIFY(m_mock.freezeBus());
        m_bt->setPowerState(true);
        QVERIFY(m_bt->isConnecting());
        QCOMPARE(kr530::VBluetooth::connectsOut(), 1);
        m_bt.reset();
        QVERIFY(m_mock.thawBus());
        QVERIFY(krtest::waitFor([] { return kr530::VBluetooth::connectsOut() == 0; }, 30000));
        QVERIFY(m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").isEmpty());
    }

    // The bus answers the set-up's connect late: a second switch meanwhile
    // asks no second connect, and the answer sets up with the adapter
    // powered as the last switch asked.
    void busAnswersTheConnectLate_data()
    {
        QTest::addColumn<bool>("lastOn");
        QTest::newRow("on") << true;
        QTest::newRow("off after on") << false;
    }

    void busAnswersTheConnectLate()
    {
        QFETCH(bool, lastOn);
        newManagerOnAQuietAdapter();
        QVERIFY(m_mock.freezeBus());
        m_bt->setPowerState(true);
        m_bt->setPowerState(lastOn);
        QVERIFY(m_bt->isConnecting());
        QCOMPARE(kr530::VBluetooth::connectsOut(), 1);
        QVERIFY(!m_bt->isSearching());
        QVERIFY(m_mock.thawBus());
        QVERIFY(krtest::waitFor([&] { return m_bt->isReady(); }, 30000));
        QVERIFY(!m_bt->isConnecting());
        QVERIFY(krtest::waitFor([&] { return !m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").isEmpty(); },
                                30000));
        QCOMPARE(m_mock.getCalls(kBluez, "/org/bluez", "RegisterAgent").size(), 1);
        QVERIFY(krtest::waitFor([&] { return property(kAdapterPath, kAdapter1, "Powered").toBool() == lastOn; },
                                30000));
        QCOMPARE(m_mock.getCalls(kBluez, kAdapterPath, "SetDiscoveryFilter").size(), 1);
    }

    void connectedBeforehandIsListed()
    {
        const QString keyer = "00:11:22:33:44:21";
        addQuietAdapter();
        QVERIFY(addDevice(keyer, "Keyer"));
        QVERIFY(m_mock.connectDevice("hci0", keyer));
        expectLine("found connected devices, count = 1");
        switchOn();
        const btdevice_info_t entry = kr530::VBluetooth::deviceList.value(keyer);
        QCOMPARE(entry.connection, 1);
        QVERIFY(entry.paired);
        QCOMPARE(entry.alias, QString("Keyer"));
        QVERIFY(m_bt->isDeviceConnected(keyer));
        QCOMPARE(kr530::VBluetooth::connectionState, 1);
        QVERIFY(kr530::VBluetooth::hasBluetoothConnected());
        QVERIFY(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").isEmpty());
    }

    void lastDisconnectionZeroesTheList()
    {
        const QString keyer = "00:11:22:33:44:22";
        const QString other = "00:11:22:33:44:23";
        addQuietAdapter();
        QVERIFY(addDevice(keyer, "Keyer"));
        QVERIFY(addDevice(other, "Other"));
        QVERIFY(m_mock.connectDevice("hci0", keyer));
        switchOn();
        m_bt->startDiscovering();
        QVERIFY(krtest::waitFor([&] { return kr530::VBluetooth::discoveryState == STARTED; }, 30000));
        QVERIFY(heard(other));
        QVERIFY(krtest::waitFor([&] { return kr530::VBluetooth::deviceList.contains(other); }, 30000));
        QStringList order;
        connect(m_bt.get(), &kr530::VBluetooth::sig_updateDeviceList, this, [&](btdevice_list_t& l) {
            bool anyConnected = false;
            for (const btdevice_info_t& e : l)
                anyConnected = anyConnected || e.connection != 0;
            order << (anyConnected ? "list with connected" : "list all 0");
        });
        connect(m_bt.get(), &kr530::VBluetooth::sig_connectionStateChanged, this,
                [&](qint32& s) { order << QString("state %1").arg(s); });
        expectLine("polling connection state changed, new = false , old = true");
        QVERIFY(m_mock.disconnectDevice("hci0", keyer));
        QVERIFY(krtest::waitFor([&] { return order.contains("state 0"); }, 30000));
        const int at = order.indexOf("state 0");
        QCOMPARE(order.value(at + 1), QString("list all 0"));
        for (const btdevice_info_t& e : kr530::VBluetooth::deviceList)
            QCOMPARE(e.connection, 0);
        QCOMPARE(kr530::VBluetooth::connectionState, 0);
        QVERIFY(!m_bt->isDeviceConnected(keyer));

        // Connected again: the poll lists it connected.
        QVERIFY(m_mock.connectDevice("hci0", keyer));
        QVERIFY(krtest::waitFor([&] { return m_bt->isDeviceConnected(keyer); }, 30000));
    }

    // The signals go out after the lock: a receiver that spins an event
    // loop lets scan results (which take the lock) in.
    void nestedLoopInAReceiver()
    {
        const QString address = "00:11:22:33:44:24";
        addQuietAdapter();
        switchOn();
        m_bt->startDiscovering();
        QVERIFY(addDevice(address, "Paddle", -60));
        int rssi = -60;
        int nested = 0;
        bool resultInside = false;
        connect(m_bt.get(), &kr530::VBluetooth::sig_updateDeviceList, this, [&](btdevice_list_t&) {
            if (nested++ > 0)
                return;
            kr530::VBluetooth::scanFinished = false;
            heard(address, --rssi);
            resultInside = krtest::waitFor([] { return kr530::VBluetooth::scanFinished; }, 10000);
        });
        QVERIFY(krtest::waitFor([&] { return nested > 0; }, 30000));
        QVERIFY(resultInside);
    }

    void pairingOnlyInTheWindow_data()
    {
        QTest::addColumn<QString>("window"); // none, other, own
        QTest::addColumn<QString>("answer"); // yes, no, none
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no window") << "none" << "none" << false;
        QTest::newRow("window for another device") << "other" << "none" << false;
        QTest::newRow("YES") << "own" << "yes" << true;
        QTest::newRow("NO") << "own" << "no" << false;
    }

    void pairingOnlyInTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        const QString address = "00:11:22:33:44:25";
        const QString other = "00:11:22:33:44:26";
        addQuietAdapter();
        QVERIFY(addDevice(address, "Phone"));
        QVERIFY(addDevice(other, "Other"));
        switchOn();
        m_bt->startDiscovering();
        QVERIFY(krtest::waitFor([&] { return kr530::VBluetooth::discoveryState == STARTED; }, 30000));
        QVERIFY(heard(address) && heard(other));
        QVERIFY(krtest::waitFor([&] {
            return kr530::VBluetooth::deviceList.contains(address) && kr530::VBluetooth::deviceList.contains(other);
        }, 30000));
        QSignalSpy asked(m_bt.get(), &kr530::VBluetooth::sig_pairingRequest);
        if (window == "own")
            m_bt->openPairingWindow(address);
        else if (window == "other")
            m_bt->openPairingWindow(other);

        auto r = m_agentCalls.call(g_dbus_connection_get_unique_name(m_bt->dbusConnection()), "RequestConfirmation",
                                   g_variant_new("(ou)", m_paths.value(address).toUtf8().constData(), 4711u));
        if (answer != "none") {
            QVERIFY(asked.wait(30000));
            QCOMPARE(asked[0][0].toString(), QString("Phone"));
            QCOMPARE(asked[0][2].toString(), QString("004711"));
            m_bt->answerPairing(answer == "yes");
        }
        QVERIFY(m_agentCalls.finished(r));
        QCOMPARE(r->errorName, accepted ? QString() : QString(kRejected));
        if (answer == "none")
            QCOMPARE(asked.count(), 0);
    }

    // Last: the bus goes away under a set-up manager; its own connection
    // does not end the process, nor does the destructor.
    void busGoneBeforeDestruction()
    {
        addQuietAdapter();
        switchOn();
        m_mock.stop();
        QTest::qWait(1500);
        m_bt.reset();
        QCOMPARE(kr530::VBluetooth::instanceCount, 0);
        QVERIFY(m_mock.start(krtest::MockBus::BlueZ));
    }
};

KR_TEST_MAIN_CORE(TestVBluetoothKr530)
#include "tst_vbluetoothkr530.moc"
