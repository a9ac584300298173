// GLib's headers come before Qt's ("signals").
#include "agentcalls.h"

#include "btpaneltest.h"
#include "dialogbtexec.h"
#include "dialogexecutecmd.h"
#include "vbluetooth.h"
#include "vvirtualkeyboard.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>

// The Bluetooth panel with the real manager on the mocked BlueZ: power and
// scans, the list, the knob, connecting with the operator's pairing answer
// and a panel without a manager.
namespace {

using bttest::BtTestPanel;
using bttest::kAdapterPath;
using bttest::kBluez;
using bttest::Script;

const char kDevice1[] = "org.bluez.Device1";
const char kRejected[] = "org.bluez.Error.Rejected";
const QChar kOnGlyph(0xF205);
const QChar kOffGlyph(0xF204);

QString devPath(const QString& address)
{
    return QString(kAdapterPath) + "/dev_" + QString(address).replace(':', '_');
}

using Reply = krtest::AgentReply;

btdevice_info_t entry(const QString& address, const QString& name, const QString& alias, bool paired, int connection)
{
    btdevice_info_t d;
    d.address = address;
    d.name = name;
    d.alias = alias;
    d.paired = paired;
    d.connection = connection;
    return d;
}

} // namespace

class TestDialogBluetoothSetting : public bttest::BtPanelTestBase
{
    Q_OBJECT

    krtest::AgentCalls m_agentCalls{m_mock};
    VBluetooth* m_manager = nullptr;

    void setWparam(const char* name, int value) { m_store->setParamItem("wparam", name, value); }
    int wparam(const char* name) { return m_store->paramItem("wparam", name).value.toInt(); }

    bool startManager()
    {
        m_mock.addAdapter("hci0", "radio");
        m_manager = new VBluetooth(m_window, [this] { return wparam("bten") != 0; });
        // Switched off, the manager searches for nothing.
        const bool searching = wparam("bten") != 0;
        return krtest::waitFor(
            [searching] {
                return VBluetooth::isBluetoothReady() && (!searching || VBluetooth::discoveryState == STARTED);
            },
            30000);
    }

    bool addDevice(const QString& address, const QString& name, int rssi = -60)
    {
        return !m_mock.addDevice("hci0", address, name).isEmpty()
            && m_mock.updateProperties(kBluez, devPath(address), kDevice1, {{"RSSI", QVariant::fromValue<qint16>(rssi)}});
    }

    bool deviceConnected(const QString& address)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kBluez, devPath(address), "org.freedesktop.DBus.Properties", "Get");
        m << QString(kDevice1) << QString("Connected");
        return m_mock.connection().call(m).arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    bool discovering()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kBluez, kAdapterPath, "org.freedesktop.DBus.Properties", "Get");
        m << QString("org.bluez.Adapter1") << QString("Discovering");
        return m_mock.connection().call(m).arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    // BlueZ's call to the manager's agent, placed by the mock.
    std::shared_ptr<Reply> callAgent(const char* method, GVariant* params)
    {
        return m_agentCalls.call(g_dbus_connection_get_unique_name(m_manager->dbusConnection()), method, params);
    }

    QStringList commands()
    {
        QStringList out;
        for (const QString& line : krtest::commandLog())
            out << line.section('\t', 1).replace('\t', ' ');
        return out;
    }

    BtTestPanel* newPanel() { return new BtTestPanel(m_menu, m_store); }

    // Bluetooth on, the manager up and a new device listed that connects
    // when asked but never bonds; BlueZ drops the link when told to.
    bool startWithDeviceThatNeverBonds(const QString& address)
    {
        setWparam("bten", 1);
        return startManager() && addDevice(address, "Headset")
            && krtest::waitFor([&] { return VBluetooth::deviceList.contains(address); }, 30000)
            && m_mock.addMethod(kBluez, devPath(address), kDevice1, "Connect", "", "", "pass")
            && m_mock.addMethod(kBluez, devPath(address), kDevice1, "Disconnect", "", "",
                                "self.UpdateProperties('org.bluez.Device1', {'Connected': dbus.Boolean(False)})");
    }

    // Selects the first row once `rows` are listed and asks to connect it
    // (F2, which opens the connection pop-up).
    static void addConnectFirstRow(Script& script, BtTestPanel* panel, int rows)
    {
        script.add([panel, rows] {
            if (!panel->isVisible() || panel->model->rowCount() < rows)
                return false;
            panel->listView->setCurrentIndex(panel->model->index(0, 0));
            Script::later(panel, [panel] { panel->press(Qt::Key_F2); });
            return true;
        });
    }

    // Once the pop-up and the pairing window stand, BlueZ brings the
    // device's link up, and the manager sees it connected.
    void addLinkUp(Script& script, BtTestPanel* panel, const QString& address)
    {
        script.add([this, panel, address] {
            if (!panel->connectionPopup || VBluetooth::pairingWindowPath().isEmpty())
                return false;
            m_mock.updateProperties(kBluez, devPath(address), kDevice1, {{"Connected", true}});
            return true;
        });
        script.add([this, address] { return m_manager->isDeviceConnected(address); });
    }

private slots:
    void initTestCase() { startBusAndStore(); }
    void cleanupTestCase() { stopBusAndStore(); }

    void init()
    {
        beginCase();
        setWparam("bten", 0);
        setWparam("inter_wifi_bt", 1);
    }

    void cleanup()
    {
        endCase();
        m_manager = nullptr;
    }

    void offWhenBluetoothIsOff()
    {
        QVERIFY(startManager());
        BtTestPanel* panel = newPanel();
        QVERIFY(bttest::runFirstTick(panel));
        QVERIFY(!panel->keyEnabled(0));
        QVERIFY(!panel->keyEnabled(1));
        QCOMPARE(panel->key(1), QString("CONNECT"));
        QCOMPARE(panel->key(2), QString("ON"));
        QCOMPARE(panel->powerSwitch->text(), QString(kOffGlyph));
        QVERIFY(!panel->scanTimer->isActive());
        QVERIFY(commands().isEmpty());
        QCOMPARE(panel->title(), " BLUETOOTH SETTING: MAC " + m_manager->defaultControllerMac());
        delete panel;
    }

    void firstTickSwitchesTheModuleAndScans()
    {
        setWparam("bten", 1);
        setWparam("inter_wifi_bt", 0);
        QVERIFY(startManager());
        BtTestPanel* panel = newPanel();
        bool popupSeen = false;
        bool discoveringSeen = false;
        Script script;
        script.add([&] {
            auto* popup = qobject_cast<DialogBtExec*>(QApplication::activeModalWidget());
            if (!popup)
                return false;
            popupSeen = true;
            return true;
        });
        script.add([&] {
            discoveringSeen = discoveringSeen || VBluetooth::discoveryState == STARTED;
            return panel->scanState == 0 && !qobject_cast<DialogBtExec*>(QApplication::activeModalWidget());
        });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(popupSeen);
        QVERIFY(discoveringSeen);
        const QStringList cmds = commands();
        QVERIFY2(cmds.filter("rfswitch off").size() == 1, qPrintable(cmds.join('\n')));
        QVERIFY(cmds.filter("rfswitch on").isEmpty());
        QCOMPARE(panel->key(0), QString("SCAN"));
        QVERIFY(panel->scanTimer->isActive());
        delete panel;
        // Closing the panel stopped discovery.
        QVERIFY(krtest::waitFor([&] { return !discovering(); }, 30000));
    }

    void scanAnimatesAndTheListFollows()
    {
        setWparam("bten", 1);
        QVERIFY(startManager());
        BtTestPanel* panel = newPanel();
        panel->firstTick = false; // the opening scan is the case above
        // Each animation step is read right after the panel's own tick made
        // it (connected after the panel's slot), so a loaded machine that
        // delays the script cannot hide a frame; the script only waits.
        QStringList texts;
        QObject reading;   // ends the reading with this function, however it returns
        Script script;
        script.add([&] {
            if (!panel->isVisible())
                return false;
            // The timer is made when the panel opens.
            texts << panel->key(0);
            connect(panel->scanTimer, &QTimer::timeout, &reading, [&texts, panel] {
                const QString t = panel->key(0);
                if (texts.last() != t)
                    texts << t;
            });
            Script::later(panel, [panel] { panel->press(Qt::Key_F1); }); // the 10 s pop-up
            return true;
        });
        script.add([&] { return texts.last() == "SCAN" && texts.size() > 3; });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY2(script.done(), qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(texts.value(0), QString("SCAN"));
        QCOMPARE(texts.value(1), QString("SCANNING.  "));
        QVERIFY(texts.contains("SCANNING.. ") && texts.contains("SCANNING...") && texts.contains("SCANNING   "));
        QCOMPARE(texts.last(), QString("SCAN"));

        // Rows follow the manager's list by position.
        QMap<QString, btdevice_info_t> list;
        list["00:00:00:00:00:01"] = entry("00:00:00:00:00:01", "Headset", "alias1", true, 0);
        list["00:00:00:00:00:02"] = entry("00:00:00:00:00:02", "", "Keyer alias", false, 1);
        list["00:00:00:00:00:03"] = entry("00:00:00:00:00:03", "<b>x</b>", "", true, 1);
        panel->slot_receiveScanResult(list);
        QCOMPARE(panel->model->rowCount(), 3);
        QVERIFY(panel->row(0).contains("> Headset</span>"));
        QVERIFY(panel->row(0).contains("<br>paired</span>"));
        QVERIFY(panel->row(1).contains("> Keyer alias</span>"));
        QVERIFY(panel->row(1).contains("<br>connected</span>"));
        QVERIFY(!panel->row(1).contains("paired"));
        QVERIFY(panel->row(2).contains("&lt;b&gt;x&lt;/b&gt;"));
        QVERIFY(!panel->row(2).contains("<b>x</b>"));
        QVERIFY(panel->row(2).contains("<br>paired, connected</span>"));
        QCOMPARE(panel->model->index(2, 1).data().toString(), QString("00:00:00:00:00:03"));
        QCOMPARE(panel->model->index(2, 2).data().toString(), QString("<b>x</b>"));
        panel->listView->setCurrentIndex(panel->model->index(2, 0));
        list.remove("00:00:00:00:00:01");
        list.remove("00:00:00:00:00:02");
        panel->slot_receiveScanResult(list);
        QCOMPARE(panel->model->rowCount(), 1);
        QCOMPARE(panel->model->index(0, 1).data().toString(), QString("00:00:00:00:00:03"));
        list.clear();
        panel->slot_receiveScanResult(list);
        QCOMPARE(panel->model->rowCount(), 0);
        delete panel;
    }

    void knobMovesTheSelection()
    {
        BtTestPanel* panel = newPanel();
        Script script;
        QMap<QString, btdevice_info_t> list;
        for (int i = 1; i <= 3; ++i) {
            const QString a = QString("00:00:00:00:00:0%1").arg(i);
            list[a] = entry(a, QString("Device %1").arg(i), "", false, 0);
        }
        int afterUp = -1;
        int afterModifier = -1;
        script.add([&] {
            if (!panel->isVisible())
                return false;
            panel->slot_receiveScanResult(list);
            panel->listView->setCurrentIndex(panel->model->index(1, 0));
            QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            QApplication::sendEvent(panel, &up);
            return true;
        });
        script.add([&] {
            afterUp = panel->listView->currentIndex().row();
            QWheelEvent mod(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::ShiftModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(panel, &mod);
            return afterUp == 0;
        });
        script.add([&] {
            afterModifier = panel->listView->currentIndex().row();
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QCOMPARE(afterUp, 0);
        QCOMPARE(afterModifier, 0);
        delete panel;
    }

    void connectAsksTheOperator_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("YES on F1") << int(Qt::Key_F1) << true;
        QTest::newRow("NO on F5") << int(Qt::Key_F5) << false;
    }

    void connectAsksTheOperator()
    {
        QFETCH(int, key);
        QFETCH(bool, accepted);
        const QString address = "00:11:22:33:44:0D";
        const QString other = "00:11:22:33:44:0E";
        setWparam("bten", 1);
        QVERIFY(startManager());
        QVERIFY(addDevice(address, "Phone"));
        QVERIFY(addDevice(other, "Stranger"));
        QVERIFY(krtest::waitFor([&] { return VBluetooth::deviceList.contains(address) && VBluetooth::deviceList.contains(other); }, 30000));
        // The mocked device connects only when the test says so.
        QVERIFY(m_mock.addMethod(kBluez, devPath(address), kDevice1, "Connect", "", "", "pass"));

        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        std::shared_ptr<Reply> fromOther;
        std::shared_ptr<Reply> request;
        QString prompt;
        int ticksAfterConnect = 0;
        bool popupSurvivedConnect = false;
        Script script;
        addConnectFirstRow(script, panel, 2); // "...:0D" sorts first
        // BlueZ brings the link up first and asks the agent after it.
        addLinkUp(script, panel, address);
        script.add([&] {
            // A few ticks later the pop-up and the pairing window still stand.
            if (ticksAfterConnect++ < 20)
                return false;
            popupSurvivedConnect = panel->connectionPopup && !VBluetooth::pairingWindowPath().isEmpty();
            fromOther = callAgent("RequestConfirmation", g_variant_new("(ou)", devPath(other).toUtf8().constData(), 1u));
            return true;
        });
        script.add([&] {
            if (!m_agentCalls.answered(fromOther))
                return false;
            request = callAgent("RequestConfirmation", g_variant_new("(ou)", devPath(address).toUtf8().constData(), 4711u));
            return true;
        });
        script.add([&] {
            if (!panel->pairingPrompt || !panel->pairingPrompt->isVisible())
                return false;
            QLabel* text = panel->pairingPrompt->findChild<QLabel*>("pairingText");
            prompt = text ? text->text() : QString();
            QTest::keyClick(panel->pairingPrompt.data(), Qt::Key(key));
            return true;
        });
        script.add([&] {
            if (!m_agentCalls.answered(request))
                return false;
            // BlueZ bonds the device, or drops the link it refused.
            if (accepted)
                m_mock.updateProperties(kBluez, devPath(address), kDevice1, {{"Paired", true}});
            else
                m_mock.updateProperties(kBluez, devPath(address), kDevice1, {{"Connected", false}});
            return true;
        });
        script.add([&] { return !panel->connectionPopup; });
        script.add([&] {
            // Bonded: the row says so at once, not from the next scan on.
            return !accepted
                || (panel->row(0).contains("paired, connected") && panel->key(1) == "DISCONNECT");
        });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(popupSurvivedConnect);
        QCOMPARE(fromOther->errorName, QString(kRejected));
        QVERIFY2(prompt.contains("Phone") && prompt.contains("004711"), qPrintable(prompt));
        QCOMPARE(request->errorName, accepted ? QString() : QString(kRejected));
        QCOMPARE(m_manager->isDeviceConnected(address), accepted);
        QVERIFY(VBluetooth::pairingWindowPath().isEmpty());
        delete panel;
    }

    // A new device that connects but never bonds: EXIT over the pop-up, or
    // the pop-up's own close, calls the attempt off (the link dropped, the
    // pairing window closed) at once; EXIT closes the panel as well.
    void operatorCallsOffAnAttemptThatNeverBonds_data()
    {
        QTest::addColumn<bool>("exit");   // EXIT on F5; false: the pop-up is closed
        QTest::newRow("EXIT") << true;
        QTest::newRow("pop-up closed") << false;
    }
    void operatorCallsOffAnAttemptThatNeverBonds()
    {
        QFETCH(bool, exit);
        const QString address = "00:11:22:33:44:1A";
        QVERIFY(startWithDeviceThatNeverBonds(address));

        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        bool panelOpenAfter = false;
        QString popupText;
        Script script;
        addConnectFirstRow(script, panel, 1);
        // The link comes up; no pairing request ever follows.
        addLinkUp(script, panel, address);
        script.add([&] {
            if (!panel->connectionPopup || panel->connectionPopup->text().isEmpty())
                return false;
            popupText = panel->connectionPopup->text();
            if (exit)
                QTest::keyClick(panel->connectionPopup.data(), Qt::Key_F5);
            else
                panel->connectionPopup->close();
            return true;
        });
        if (!exit) {
            // Back on the panel, which stays open.
            script.add([&] {
                if (panel->connectionPopup)
                    return false;
                panelOpenAfter = panel->isVisible();
                panel->close();
                return true;
            });
        }
        panel->exec();   // EXIT returns it by itself
        QVERIFY(script.done());
        QVERIFY2(popupText.startsWith("Please Wait"), qPrintable(popupText));
        QCOMPARE(panelOpenAfter, !exit);
        QVERIFY(VBluetooth::pairingWindowPath().isEmpty());
        // BlueZ was asked to drop the link.
        QVERIFY(krtest::waitFor([&] { return !deviceConnected(address); }, 30000));
        delete panel;
    }

    // EXIT while "Please Wait..." shows: the press calls the attempt off and
    // closes the panel; its release then reaches the system menu the panel
    // was opened from, which did not see the press and stays open.
    void exitOverThePopupLeavesTheSystemMenuOpen()
    {
        const QString address = "00:11:22:33:44:1B";
        QVERIFY(startWithDeviceThatNeverBonds(address));
        const bttest::MenuWithPanel opened = bttest::newMenuWithPanel(m_window, m_store);
        BtTestPanel* panel = opened.panel;
        panel->firstTick = false;
        bool menuStayed = false;
        Script script;
        bttest::addOpenFromMenu(script, opened.menu);
        addConnectFirstRow(script, panel, 1);
        addLinkUp(script, panel, address);
        bttest::addExitOverPopup(script, panel, opened.menu, menuStayed);
        opened.menu->exec();   // the plain EXIT at the end returns it
        QVERIFY(menuStayed);
        QVERIFY(script.done());
        QVERIFY(VBluetooth::pairingWindowPath().isEmpty());
        QVERIFY(krtest::waitFor([&] { return !deviceConnected(address); }, 30000));
        delete opened.menu;
    }

    // EXIT over either "Please Wait" box of the opening (the radio switch,
    // then the first scan while its discovery still starts) with Bluetooth
    // on: the press calls off what is left and closes the panel alone; the
    // system menu it was opened from stays, though the release reaches it.
    // The discovery stops once it has started.
    void exitOverAnOpeningBoxClosesThePanelOnly_data()
    {
        QTest::addColumn<bool>("scanBox");   // false: the radio-switch box
        QTest::newRow("radio switch") << false;
        QTest::newRow("first scan") << true;
    }
    void exitOverAnOpeningBoxClosesThePanelOnly()
    {
        QFETCH(bool, scanBox);
        setWparam("bten", 1);
        QVERIFY(startManager());
        std::unique_ptr<bttest::HeldDiscoveryStart> held;
        if (scanBox) {
            // The manager's own discovery ended, so the panel's starts anew.
            m_manager->stopDiscovering();
            QVERIFY(krtest::waitFor([] { return VBluetooth::discoveryState == STOPPED; }, 30000));
            QVERIFY(m_mock.clearCalls(kBluez, kAdapterPath));
            held = std::make_unique<bttest::HeldDiscoveryStart>(m_mock, kAdapterPath);
            QVERIFY(held->isLaid());
        }
        const bttest::MenuWithPanel opened = bttest::newMenuWithPanel(m_window, m_store);
        const QString failure = bttest::exitOverOpeningBox(opened, held.get());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(commands().filter("rfswitch on").size() == 1);
        if (scanBox) {
            QVERIFY(krtest::waitFor([] { return VBluetooth::discoveryState == STOPPED; }, 30000));
            QVERIFY(!discovering());
            QCOMPARE(m_mock.getCalls(kBluez, kAdapterPath, "StopDiscovery").size(), 1);
        }
        delete opened.menu;
    }

    // Closed by its opener (not by EXIT) while the radio switch's box runs:
    // the opening goes no further, so no scan starts.
    void closedByItsOpenerDuringTheOpeningScansNothing()
    {
        setWparam("bten", 1);
        QVERIFY(startManager());
        krtest::StandInGate gate("/usr/share/support/rfswitch");
        QVERIFY(gate.isLaid());
        BtTestPanel* panel = newPanel();
        const QString failure = bttest::closeByOpenerDuringSetUp(panel, gate);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(commands().filter("rfswitch").size(), 1);
        delete panel;
    }

    // A passkey request opens the number keyboard with a line saying what is
    // asked and for which device, the name as text; the typed passkey goes
    // back to BlueZ.
    void passkeyPromptNamesTheDevice()
    {
        const QString address = "00:11:22:33:44:1D";
        const QString name = "<b>Bold</b> Tag";
        setWparam("bten", 1);
        QVERIFY(startManager());
        QVERIFY(addDevice(address, name));
        QVERIFY(krtest::waitFor([&] { return VBluetooth::deviceList.contains(address); }, 30000));
        QVERIFY(m_mock.addMethod(kBluez, devPath(address), kDevice1, "Connect", "", "", "pass"));

        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        std::shared_ptr<Reply> request;
        QString prompt;
        Qt::TextFormat format = Qt::RichText;
        int promptTop = 0;
        Script script;
        script.add([&] {
            if (!panel->isVisible() || panel->model->rowCount() < 1)
                return false;
            for (int i = 0; i < panel->model->rowCount(); ++i) {
                if (panel->model->index(i, 1).data().toString() == address)
                    panel->listView->setCurrentIndex(panel->model->index(i, 0));
            }
            Script::later(panel, [panel] { panel->press(Qt::Key_F2); });
            return true;
        });
        script.add([&] {
            if (!panel->connectionPopup || VBluetooth::pairingWindowPath().isEmpty())
                return false;
            request = callAgent("RequestPasskey", g_variant_new("(o)", devPath(address).toUtf8().constData()));
            return true;
        });
        script.add([&] {
            auto* keyboard = qobject_cast<VVirtualKeyboard*>(panel->pairingPrompt.data());
            if (!keyboard || !keyboard->isVisible())
                return false;
            prompt = keyboard->prompt();
            if (auto* label = keyboard->findChild<QLabel*>("prompt")) {
                format = label->textFormat();
                promptTop = label->isVisible() ? label->mapTo(keyboard, QPoint(0, 0)).y() : -1;
            }
            for (const char* digit : {"4", "7", "1", "1"})
                keyboard->findChild<QPushButton*>(digit)->click();
            Script::later(keyboard, [keyboard] { keyboard->findChild<QPushButton*>("F5")->click(); });
            return true;
        });
        // Answered: the rest of the connection is not this case's business.
        script.add([&] {
            if (!m_agentCalls.answered(request))
                return false;
            if (panel->connectionPopup)
                panel->connectionPopup->close();
            Script::later(panel, [panel] { panel->close(); });
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QCOMPARE(prompt, "PASSKEY FOR " + name);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(promptTop >= 0);
        QCOMPARE(request->errorName, QString());
        delete panel;
    }

    void disconnectClosesOnStateZero()
    {
        const QString address = "00:11:22:33:44:0F";
        setWparam("bten", 1);
        QVERIFY(startManager());
        QVERIFY(addDevice(address, "Keyer"));
        QVERIFY(krtest::waitFor([&] { return VBluetooth::deviceList.contains(address); }, 30000));
        QString a = address;
        m_manager->connectDevice(a);
        QVERIFY(krtest::waitFor([&] { return m_manager->isDeviceConnected(address); }, 30000));

        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        bool popupSeen = false;
        Script script;
        script.add([&] {
            if (!panel->isVisible())
                return false;
            QMap<QString, btdevice_info_t> list = VBluetooth::deviceList;
            panel->slot_receiveScanResult(list);
            panel->listView->setCurrentIndex(panel->model->index(0, 0));
            if (panel->key(1) != "DISCONNECT")
                return false;
            Script::later(panel, [panel] { panel->press(Qt::Key_F2); });
            return true;
        });
        script.add([&] {
            popupSeen = popupSeen || panel->connectionPopup;
            return popupSeen && !panel->connectionPopup;
        });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QVERIFY(!m_manager->isDeviceConnected(address));
        // DISCONNECT opens no pairing window.
        QVERIFY(VBluetooth::pairingWindowPath().isEmpty());
        delete panel;
    }

    void withoutManager()
    {
        BtTestPanel* panel = newPanel();
        panel->firstTick = false;
        Script script;
        script.add([&] {
            if (!panel->isVisible())
                return false;
            panel->press(Qt::Key_F2); // nothing to connect
            // Bluetooth on: the module's commands, no scan.
            Script::later(panel, [panel] { panel->press(Qt::Key_F3); });
            return true;
        });
        script.add([&] {
            QWidget* modal = QApplication::activeModalWidget();
            return wparam("bten") == 1 && (!modal || !modal->inherits("DialogExecuteCmd"));
        });
        script.add([&] {
            panel->close();
            return true;
        });
        panel->exec();
        QVERIFY(script.done());
        QCOMPARE(panel->title(), QString(" BLUETOOTH SETTING: NO CONTROLLER"));
        QCOMPARE(wparam("bten"), 1);
        QCOMPARE(panel->powerSwitch->text(), QString(kOnGlyph));
        const QStringList cmds = commands();
        QVERIFY2(cmds.filter("rfswitch on").size() == 1 && cmds.filter("sleep 2").size() == 1,
                 qPrintable(cmds.join('\n')));
        delete panel;
    }
};

KR_TEST_MAIN_GUI(TestDialogBluetoothSetting)
#include "tst_dialogbluetoothsetting.moc"
