// GLib's headers come before Qt's ("signals").
#include "vbluetoothkr530.h"

#include "bluetooth.h"
#include "btpaneltest.h"
#include "dialogbtexec.h"
#include "dialogexecutecmd.h"
#include "messagecapture.h"
#include "vcommandqueue.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

#include <memory>

// The older Bluetooth panel on the older manager and the mocked BlueZ: the
// environment box on the first tick, scans without readiness tests, the
// title's kept address, switching off, CONNECT's text and the keys that go
// to the panel base.
namespace {

using bttest::BtTestPanel;
using bttest::kAdapterPath;
using bttest::kBluez;
using bttest::Script;

const char kAdapter1[] = "org.bluez.Adapter1";

// Once the panel shows, its key is pressed from a fresh event (the key may
// open a modal box, inside which the next steps run).
void pressWhenShown(Script& script, BtTestPanel* panel, int key)
{
    script.add([panel, key] {
        if (!panel->isVisible())
            return false;
        Script::later(panel, [panel, key] { panel->press(key); });
        return true;
    });
}

// Key presses the panel passed on to its parent.
class KeyCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++count;
        return false;
    }
};

void writeFlag(const char* name, const QByteArray& content)
{
    const QString dir = krtest::sysroot() + "/usr/tmp/vavided";
    QDir().mkpath(dir);
    QFile f(dir + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Both bluetoothctl stand-ins made slow, as a daemon that takes seconds to
// answer: each call waits `seconds` first and leaves a line in "slowbt"
// as it starts and as it ends. Put back when the case ends.
class SlowBluetoothctl
{
public:
    explicit SlowBluetoothctl(int seconds)
    {
        QFile::remove(marks());
        for (const QString& path : paths()) {
            QVERIFY(QFile::rename(path, path + ".real"));
            QFile wrapper(path);
            QVERIFY(wrapper.open(QIODevice::WriteOnly));
            wrapper.write(QStringLiteral("#!/bin/sh\n"
                                         "echo start >> \"$KR_SYSROOT/var/lib/sim/slowbt\"\n"
                                         "/bin/sleep %1\n"
                                         "\"$0.real\" \"$@\"\n"
                                         "rc=$?\n"
                                         "echo end >> \"$KR_SYSROOT/var/lib/sim/slowbt\"\n"
                                         "exit $rc\n")
                              .arg(seconds)
                              .toLatin1());
            wrapper.close();
            QVERIFY(wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner));
            m_wrapped << path;
        }
    }
    ~SlowBluetoothctl()
    {
        for (const QString& path : qAsConst(m_wrapped)) {
            QFile::remove(path);
            QFile::rename(path + ".real", path);
        }
    }
    // Calls started, and ended.
    static int count(const char* what)
    {
        QFile f(marks());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().split('\n').count(QByteArray(what));
    }

private:
    static QString marks() { return krtest::sysroot() + "/var/lib/sim/slowbt"; }
    static QStringList paths()
    {
        return {krtest::sysroot() + "/bin/bluetoothctl", krtest::sysroot() + "/usr/bin/bluetoothctl"};
    }
    QStringList m_wrapped;
};

} // namespace

class TestKr530BluetoothPanel : public bttest::BtPanelTestBase
{
    Q_OBJECT

    kr530::VBluetooth* m_manager = nullptr;

    void setBten(int value) { m_store->setParamItem("wparam", "bten", value); }

    QVariant adapterProperty(const QString& name)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kBluez, kAdapterPath, "org.freedesktop.DBus.Properties", "Get");
        m << QString(kAdapter1) << name;
        return m_mock.connection().call(m).arguments().value(0).value<QDBusVariant>().variant();
    }

    void addAdapter()
    {
        QCOMPARE(m_mock.addAdapter("hci0", "radio"), QString(kAdapterPath));
        QVERIFY(m_mock.updateProperties(kBluez, kAdapterPath, kAdapter1, {{"Powered", false}}));
    }

    // The delayed start's manager; switched on when "bten" is set, in the
    // background: waited for here.
    void startManager()
    {
        m_manager = kr530::startBluetoothManager(m_window, m_store);
        QVERIFY2(krtest::waitFor([this] { return !m_manager->isPoweringOn(); }, 60000),
                 "the start-up's power-on lines to end");
        // Then the bus is opened and the adapter asked for, neither waited
        // for: the lookup's answer sets up.
        QVERIFY2(krtest::waitFor([this] { return !m_manager->isConnecting() && !m_manager->isSearching(); }, 30000),
                 "the bus and BlueZ to answer");
        QFile::remove(krtest::sysroot() + "/var/log/commands.log");
    }

    BtTestPanel* newPanel() { return new BtTestPanel(m_menu, m_store, kr530::bluetoothPanelProfile()); }

private slots:
    void initTestCase() { startBusAndStore(); }
    void cleanupTestCase() { stopBusAndStore(); }

    void init()
    {
        beginCase();
        setBten(0);
        writeFlag(".pwrflag", "1");
        writeFlag(".btflag", "1");
    }

    void cleanup()
    {
        endCase();
        m_manager = nullptr;
    }

    void openedOnRunsTheEnvironmentOnce()
    {
        setBten(1);
        addAdapter();
        startManager();
        QVERIFY(m_manager->isReady());
        BtTestPanel* panel = newPanel();
        bool boxSeen = false;
        bool scanSeen = false;
        Script script;
        script.add([&] {
            boxSeen = boxSeen || qobject_cast<DialogExecuteCmd*>(QApplication::activeModalWidget());
            scanSeen = qobject_cast<DialogBtExec*>(QApplication::activeModalWidget());
            return scanSeen;
        });
        script.add([&] { return panel->scanState == 0 && !qobject_cast<DialogBtExec*>(QApplication::activeModalWidget()); });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(boxSeen);
        QVERIFY(scanSeen);
        QCOMPARE(krtest::commandLines(), QStringList({"bluetoothctl power on", "bluetoothctl discoverable on",
                                              "bluetoothctl pairable on", "sleep 1", "/usr/share/support/rfswitch on",
                                              "/usr/share/support/usrbluetooth start",
                                              "/usr/bin/bluetoothctl power on",
                                              "/usr/bin/bluetoothctl discoverable on",
                                              "/usr/bin/bluetoothctl pairable on", "sleep 2"}));
        QCOMPARE(panel->title(), " BLUETOOTH SETTING: MAC " + m_manager->defaultControllerMac());
        QVERIFY(!m_manager->defaultControllerMac().isEmpty());
        QCOMPARE(panel->key(0), QString("SCAN"));
        // The program's calls travel on its own bus connection, the mock is
        // asked on the test's: the two keep no order between them.
        const auto called = [this](const char* method) {
            return krtest::waitFor([&] { return !m_mock.getCalls(kBluez, kAdapterPath, method).isEmpty(); }, 30000);
        };
        QVERIFY2(called("StartDiscovery"), "StartDiscovery called");
        QVERIFY2(called("StopDiscovery"), "StopDiscovery called");
        delete panel;
    }

    // A fresh store and the delayed start's manager, never switched on: the
    // panel's first switch-on (F3) lists the devices BlueZ hears during its
    // 5 s scan, which runs once the manager has found the adapter.
    void firstSwitchOnListsTheDevices()
    {
        const QStringList addresses = {"00:11:22:33:44:51", "00:11:22:33:44:52", "00:11:22:33:44:53",
                                       "00:11:22:33:44:54"};
        addAdapter();
        QStringList paths;
        for (const QString& address : addresses)
            paths << m_mock.addDevice("hci0", address, "Radio " + address.right(2));
        QVERIFY(!paths.contains(QString()));
        startManager();
        QVERIFY(!m_manager->isReady());
        BtTestPanel* panel = newPanel();
        QStringList listed;
        Script script;
        // Past the opening's first tick, which finds Bluetooth off and does
        // nothing more: the switch alone asks for the scan.
        script.add([&] { return !panel->firstTick; });
        pressWhenShown(script, panel, Qt::Key_F3);
        // BlueZ hears them once the scan has started.
        script.add([&] {
            if (m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").isEmpty())
                return false;
            for (const QString& path : qAsConst(paths))
                m_mock.updateProperties(kBluez, path, "org.bluez.Device1", {{"RSSI", QVariant::fromValue<qint16>(-60)}});
            return true;
        });
        script.add([&] {
            if (panel->model->rowCount() < addresses.size())
                return false;
            for (int row = 0; row < panel->model->rowCount(); ++row)
                listed << panel->model->index(row, 1).data().toString();
            return true;
        });
        // The scan over (its animation stays off: the first tick found
        // Bluetooth off).
        script.add([&] {
            if (QApplication::activeModalWidget() != panel || panel->scanState == 2)
                return false;
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY2(script.done(), "the scan to start and list the devices");
        QCOMPARE(listed, addresses);
        QCOMPARE(m_store->paramItem("wparam", "bten").value.toInt(), 1);
        QVERIFY(m_manager->isReady());
        delete panel;
    }

    void openedOffShowsNoController()
    {
        // A manager with an adapter: the title still shows the address of
        // the last environment set-up, which has not run.
        addAdapter();
        startManager();
        m_manager->setPowerState(true);
        QVERIFY(krtest::waitFor([this] { return m_manager->isReady(); }, 30000));
        QVERIFY(!m_manager->defaultControllerMac().isEmpty());
        QFile::remove(krtest::sysroot() + "/var/log/commands.log");
        BtTestPanel* panel = newPanel();
        QVERIFY(bttest::runFirstTick(panel));
        QCOMPARE(panel->title(), QString(" BLUETOOTH SETTING: NO CONTROLLER"));
        QVERIFY(!panel->keyEnabled(0));
        QVERIFY(!panel->keyEnabled(1));
        QCOMPARE(panel->key(2), QString("ON"));
        QVERIFY(krtest::commandLines().isEmpty());
        delete panel;
    }

    void scanWithoutAnAdapterShowsTheBox()
    {
        setBten(1);
        startManager();
        QVERIFY(!m_manager->isReady());
        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        bool scanSeen = false;
        Script script;
        pressWhenShown(script, panel, Qt::Key_F1);
        script.add([&] {
            scanSeen = qobject_cast<DialogBtExec*>(QApplication::activeModalWidget());
            return scanSeen;
        });
        script.add([&] { return panel->scanState == 0 && !qobject_cast<DialogBtExec*>(QApplication::activeModalWidget()); });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(scanSeen);
        QCOMPARE(panel->title(), QString(" BLUETOOTH SETTING: NO CONTROLLER"));
        delete panel;
    }

    void switchingOffPowersTheAdapterDown()
    {
        setBten(1);
        addAdapter();
        startManager();
        QVERIFY(krtest::waitFor([&] { return adapterProperty("Powered").toBool(); }, 30000));
        m_manager->startDiscovering();
        QVERIFY(krtest::waitFor([&] { return adapterProperty("Discovering").toBool(); }, 30000));
        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        bool waitBoxSeen = false;
        Script script;
        pressWhenShown(script, panel, Qt::Key_F3);
        script.add([&] {
            waitBoxSeen = qobject_cast<DialogExecuteCmd*>(QApplication::activeModalWidget());
            return waitBoxSeen;
        });
        script.add([&] { return !qobject_cast<DialogExecuteCmd*>(QApplication::activeModalWidget()); });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(waitBoxSeen);
        QCOMPARE(m_store->paramItem("wparam", "bten").value.toInt(), 0);
        QCOMPARE(krtest::commandLines(), QStringList({"sleep 2"}));
        QVERIFY(krtest::waitFor([&] { return !adapterProperty("Powered").toBool(); }, 30000));
        QVERIFY(!adapterProperty("Discovering").toBool());
        QCOMPARE(panel->key(2), QString("ON"));
        delete panel;
    }

    void connectKeyFollowsTheDevice()
    {
        const QString keyer = "00:11:22:33:44:31";
        const QString other = "00:11:22:33:44:32";
        setBten(1);
        addAdapter();
        QVERIFY(!m_mock.addDevice("hci0", keyer, "Keyer").isEmpty());
        QVERIFY(!m_mock.addDevice("hci0", other, "Other").isEmpty());
        QVERIFY(m_mock.connectDevice("hci0", keyer));
        startManager();
        QVERIFY(m_manager->isDeviceConnected(keyer));
        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        QMap<QString, btdevice_info_t> list = kr530::VBluetooth::deviceList;
        btdevice_info_t o;
        o.address = other;
        o.name = "Other";
        list[other] = o;
        QString onKeyer, onOther;
        Script script;
        script.add([&] {
            if (!panel->isVisible())
                return false;
            panel->slot_receiveScanResult(list);
            panel->listView->setCurrentIndex(panel->model->index(0, 0));
            onKeyer = panel->key(1);
            panel->listView->setCurrentIndex(panel->model->index(1, 0));
            onOther = panel->key(1);
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QCOMPARE(onKeyer, QString("DISCONNECT"));
        QCOMPARE(onOther, QString("CONNECT"));
        delete panel;
    }

    // EXIT while "Please Wait..." shows over an attempt that never reports
    // back: the press closes the pop-up and the panel; its release then
    // reaches the system menu the panel was opened from, which did not see
    // the press and stays open.
    void exitOverThePopupLeavesTheSystemMenuOpen()
    {
        setBten(1);
        startManager();   // no adapter: the manager knows no device, so none answers
        const bttest::MenuWithPanel opened =
            bttest::newMenuWithPanel(m_window, m_store, kr530::bluetoothPanelProfile());
        BtTestPanel* panel = opened.panel;
        panel->firstTick = false;
        btdevice_info_t headset;
        headset.address = "00:11:22:33:44:41";
        headset.name = "Headset";
        QMap<QString, btdevice_info_t> list{{headset.address, headset}};
        bool menuStayed = false;
        Script script;
        bttest::addOpenFromMenu(script, opened.menu);
        script.add([&] {
            if (!panel->isVisible())
                return false;
            panel->slot_receiveScanResult(list);
            panel->listView->setCurrentIndex(panel->model->index(0, 0));
            Script::later(panel, [panel] { panel->press(Qt::Key_F2); });
            return true;
        });
        bttest::addExitOverPopup(script, panel, opened.menu, menuStayed);
        opened.menu->exec();   // the plain EXIT at the end returns it
        QVERIFY(menuStayed);
        QVERIFY(script.done());
        delete opened.menu;
    }

    // EXIT over either "Please Wait" box of the opening (the environment,
    // then the first scan while its discovery still starts) with Bluetooth
    // on: the press calls off what is left and closes the panel alone; the
    // system menu it was opened from stays, though the release reaches it.
    // The discovery stops once it has started.
    void exitOverAnOpeningBoxClosesThePanelOnly_data()
    {
        QTest::addColumn<bool>("scanBox");   // false: the environment box
        QTest::newRow("environment") << false;
        QTest::newRow("first scan") << true;
    }
    void exitOverAnOpeningBoxClosesThePanelOnly()
    {
        QFETCH(bool, scanBox);
        setBten(1);
        addAdapter();
        startManager();
        std::unique_ptr<bttest::HeldDiscoveryStart> held;
        if (scanBox) {
            held = std::make_unique<bttest::HeldDiscoveryStart>(m_mock, kAdapterPath);
            QVERIFY(held->isLaid());
        }
        const bttest::MenuWithPanel opened =
            bttest::newMenuWithPanel(m_window, m_store, kr530::bluetoothPanelProfile());
        const QString failure = bttest::exitOverOpeningBox(opened, held.get());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (scanBox) {
            QVERIFY(krtest::waitFor([] { return kr530::VBluetooth::discoveryState == STOPPED; }, 30000));
            QVERIFY(!adapterProperty("Discovering").toBool());
            QCOMPARE(m_mock.getCalls(kBluez, kAdapterPath, "StopDiscovery").size(), 1);
        }
        delete opened.menu;
    }

    // EXIT soon after ENTER, while the opening's first command waits on a
    // slow Bluetooth daemon: the box shows its text while that command
    // still runs (the window's thread does not wait on it), the command
    // ends by itself, and nothing starts after the EXIT: no command, no scan.
    void exitDuringASlowSetUpStartsNothingMore_data()
    {
        QTest::addColumn<int>("exitAfterMs");
        QTest::newRow("0.3 s") << 300;
        QTest::newRow("1 s") << 1000;
    }
    void exitDuringASlowSetUpStartsNothingMore()
    {
        QFETCH(int, exitAfterMs);
        setBten(1);
        addAdapter();
        startManager();
        SlowBluetoothctl slow(4);
        const bttest::MenuWithPanel opened =
            bttest::newMenuWithPanel(m_window, m_store, kr530::bluetoothPanelProfile());
        BtTestPanel* panel = opened.panel;
        VRadioSystemSetting* menu = opened.menu;
        QElapsedTimer sinceEnter;
        bool textWhileRunning = false;
        int commandsAtExit = -1;
        int commandsLater = -1;
        bool menuStayed = false;
        Script script;
        script.add([&] {
            if (!menu->isVisible())
                return false;
            Script::later(menu, [&] {
                sinceEnter.start();
                QTest::keyClick(menu, Qt::Key_Enter);
            });
            return true;
        });
        // This step runs on the window's thread: seeing the box's text with
        // the slow command started and not yet ended shows that thread free.
        script.add([&] {
            if (!bttest::openBox<DialogExecuteCmd>() || SlowBluetoothctl::count("start") < 1)
                return false;
            textWhileRunning = SlowBluetoothctl::count("end") == 0;
            return true;
        });
        script.add([&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!sinceEnter.isValid() || sinceEnter.elapsed() < exitAfterMs || !box)
                return false;
            commandsAtExit = krtest::commandLog().size();
            QTest::keyPress(box, Qt::Key_F5);
            return true;
        });
        script.add([&] {
            if (panel->isVisible() || QApplication::activeModalWidget() != menu)
                return false;
            QTest::keyRelease(menu, Qt::Key_F5);
            return true;
        });
        // The slow command ends by itself; then a while for anything that
        // would follow it (the next command, the scan) to show.
        QElapsedTimer sinceEnd;
        script.add([&] {
            if (SlowBluetoothctl::count("end") < 1)
                return false;
            sinceEnd.start();
            return true;
        });
        script.add([&] {
            if (sinceEnd.elapsed() < 1500)
                return false;
            commandsLater = krtest::commandLog().size();
            menuStayed = menu->isVisible();
            if (menuStayed)
                Script::later(menu, [menu] { QTest::keyClick(menu, Qt::Key_F5); });
            return true;
        });
        menu->exec();
        QVERIFY2(script.done(), "the steps to run (the box, EXIT, the slow command's end)");
        QVERIFY2(textWhileRunning, "the box's text while the slow command ran");
        QVERIFY(menuStayed);
        QVERIFY(!panel->isVisible());
        QVERIFY(commandsAtExit > 0);
        QCOMPARE(commandsLater, commandsAtExit);
        QCOMPARE(SlowBluetoothctl::count("start"), 1);
        QVERIFY(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").isEmpty());
        QCOMPARE(panel->scanState, 0);
        delete opened.menu;
    }

    // Closed by its opener (not by EXIT) while the power-on box waits on
    // Bluetooth's daemon: the opening goes no further, so neither the
    // environment nor a scan starts.
    void closedByItsOpenerDuringTheOpeningStartsNothingMore()
    {
        setBten(1);
        addAdapter();
        startManager();
        krtest::StandInGate gate("/bin/bluetoothctl");
        QVERIFY(gate.isLaid());
        BtTestPanel* panel = newPanel();
        const QString failure = bttest::closeByOpenerDuringSetUp(panel, gate);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(krtest::commandLines().filter("rfswitch").isEmpty(), qPrintable(krtest::commandLines().join('\n')));
        QVERIFY(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").isEmpty());
        delete panel;
    }

    // Bluetooth switched off in the panel while the start-up's background
    // power-on runs: the power-on's lines not started are dropped, its end
    // leaves the adapter alone, and the adapter ends unpowered. Held at the
    // gate: its first line (the switch-off waits for that one), or its
    // last, with EXIT over the switch-off's box (which powers the adapter
    // off at once).
    void switchOffDuringTheStartUpPowerOn_data()
    {
        QTest::addColumn<QString>("heldTool");
        QTest::addColumn<QString>("heldArguments");
        QTest::addColumn<bool>("exitOverBox");
        QTest::newRow("first line held") << "/bin/bluetoothctl" << "" << false;
        QTest::newRow("last line held, EXIT over the box") << "/bin/sleep" << "1" << true;
    }
    void switchOffDuringTheStartUpPowerOn()
    {
        QFETCH(QString, heldTool);
        QFETCH(QString, heldArguments);
        QFETCH(bool, exitOverBox);
        setBten(1);
        addAdapter();
        krtest::StandInGate gate(heldTool, heldArguments);
        QVERIFY(gate.isLaid());
        m_manager = kr530::startBluetoothManager(m_window, m_store);
        QVERIFY(krtest::waitFor([&] { return gate.hasStarted(); }, 30000));
        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        int atSwitchOff = -1;
        Script script;
        script.add([&] {
            if (!panel->isVisible())
                return false;
            Script::later(panel, [&] {
                atSwitchOff = krtest::commandLines().size();
                panel->press(Qt::Key_F3);
            });
            return true;
        });
        script.add([&] {
            QWidget* box = bttest::openBox<DialogExecuteCmd>();
            if (!box)
                return false;
            if (exitOverBox)
                QTest::keyClick(box, Qt::Key_F5);
            gate.open();
            return true;
        });
        if (!exitOverBox)
            // Once the box has gone and the switch-off is done.
            script.add([&] {
                if (QApplication::activeModalWidget() != panel)
                    return false;
                panel->close();
                return true;
            });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(!panel->isVisible());
        QCOMPARE(m_store->paramItem("wparam", "bten").value.toInt(), 0);
        QVERIFY(krtest::waitFor([&] { return !m_manager->isPoweringOn() && gate.hasEnded(); }, 30000));
        QVERIFY(krtest::waitFor([&] { return !adapterProperty("Powered").toBool(); }, 30000));
        // A while for a late power-on to show: the queue has emptied.
        QVERIFY(krtest::waitFor([] { return VCommandQueue::module()->isIdle(); }, 30000));
        QCoreApplication::processEvents();
        QVERIFY(m_mock.getCalls(kBluez, kAdapterPath, "StartDiscovery").isEmpty());
        QVERIFY(!adapterProperty("Powered").toBool());
        const QStringList after = krtest::commandLines().mid(atSwitchOff);
        QVERIFY2(after.filter("bluetoothctl").isEmpty(), qPrintable(after.join('\n')));
        delete panel;
    }

    // The panel opened while the start-up's power-on runs waits for it
    // behind its box and does not run its lines again.
    void openedDuringTheStartUpPowerOnPowersOnOnce()
    {
        setBten(1);
        addAdapter();
        krtest::StandInGate gate("/bin/bluetoothctl");
        QVERIFY(gate.isLaid());
        m_manager = kr530::startBluetoothManager(m_window, m_store);
        QVERIFY(krtest::waitFor([&] { return gate.hasStarted(); }, 30000));
        BtTestPanel* panel = newPanel();
        bool waitedBehindBox = false;
        Script script;
        script.add([&] {
            if (!bttest::openBox<DialogExecuteCmd>())
                return false;
            waitedBehindBox = m_manager->isPoweringOn();
            gate.open();
            return true;
        });
        script.add([&] { return qobject_cast<DialogBtExec*>(QApplication::activeModalWidget()); });
        script.add([&] { return panel->scanState == 0 && !qobject_cast<DialogBtExec*>(QApplication::activeModalWidget()); });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(waitedBehindBox);
        const QStringList lines = krtest::commandLines();
        QVERIFY2(lines.count("bluetoothctl power on") == 1, qPrintable(lines.join('\n')));
        QVERIFY(krtest::waitFor([&] { return adapterProperty("Powered").toBool(); }, 30000));
        delete panel;
    }

    void keysToThePanelBase_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passed");
        QTest::newRow("HMIC-LOCK") << 0x4c << int(Qt::KeypadModifier) << "HMIC-LOCK" << true;
        QTest::newRow("LOCK with another text") << 0x4c << int(Qt::KeypadModifier) << "L" << false;
        QTest::newRow("LOCK with Ctrl too") << 0x4c << int(Qt::KeypadModifier | Qt::ControlModifier) << "HMIC-LOCK"
                                            << false;
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier) << "" << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "" << false;
    }

    void keysToThePanelBase()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, passed);
        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        KeyCounter counter;
        m_menu->installEventFilter(&counter);
        bool open = false;
        Script script;
        script.add([&] {
            if (!panel->isVisible())
                return false;
            QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
            QApplication::sendEvent(panel, &press);
            return true;
        });
        script.add([&] {
            QTest::qWait(100);
            open = panel->isVisible();
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(open);
        QCOMPARE(counter.count, passed ? 1 : 0);
        delete panel;
    }
};

KR_TEST_MAIN_GUI(TestKr530BluetoothPanel)
#include "tst_kr530bluetoothpanel.moc"
