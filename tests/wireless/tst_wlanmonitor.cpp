/*
 * Drives the WLAN panel against a mocked NetworkManager and checks its title, rows, selection,
 * button and nmcli calls. One mock, one device and one set of access points serve the whole class,
 * while each test gets a fresh window. A test sets the active network where it matters, opens the
 * panel, applies the power state and then ticks through the turns or lists at once. Whatever a
 * test changes in the mock stays for the later ones, so replaced methods and properties are put
 * back.
 */
#include "childprocess.h"
#include "mockbus.h"
#include "vwifistrength.h"
#include "wlandbus.h"
#include "wlanpaneltest.h"

#include <QProcess>
#include <QThreadPool>
#include <QTextDocument>

using namespace wlantest;

namespace {

// Serves both as the bus name and as the interface of the manager object, which NetworkManager
// names alike.
const QString kNm = QString::fromLatin1(krtest::MockBus::NetworkManagerName);
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kApInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
constexpr uint kPsk = 0x100;   // the key management the mock knows

// The rows are rich text. Here escaped characters come back as themselves, a line break becomes a
// newline and the strength image becomes a placeholder character, so callers compare the end of a
// row and not its start.
QString plainText(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

QStringList methods(const QList<krtest::MockCall>& calls)
{
    QStringList names;
    for (const krtest::MockCall& c : calls)
        names << c.method;
    return names;
}

} // namespace

// The monitor against a mocked NetworkManager: scan and listing turns, the
// title, the rows, the selection and the active network.
class TestWlanMonitor : public WlanPanelFixture
{
    Q_OBJECT

    krtest::MockBus bus;
    QString device;
    QStringList names;   // the access points' names as the list shows them

    QStringList rowTexts() const
    {
        QStringList rows;
        for (int i = 0; i < panel->apModel->rowCount(); ++i)
            rows << plainText(panel->apModel->item(i)->text());
        return rows;
    }
    int currentRow() const { return panel->apListView->currentIndex().row(); }

    // A refresh that lists (the scan turn is skipped).
    void listNow()
    {
        // A refresh either asks for a scan or, once this flag is set, lists. Setting it by hand
        // goes straight to the listing, and refreshNow has filled the rows by the time it returns,
        // so callers check them right away.
        panel->scanRequested = true;
        panel->refreshNow();
    }

    // Makes `ssid` the mock's one active network (none for an empty name),
    // with the helper the nmcli stand-in uses.
    void setActive(const QString& ssid)
    {
        // The helper is waited for, so the change is in the mock before the caller goes on. A
        // failed check here ends only this function and not the test that called it.
        krtest::ChildProcess p;
        const QStringList args = ssid.isEmpty() ? QStringList{QStringLiteral("disconnect")}
                                                : QStringList{QStringLiteral("connect"), ssid};
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{krtest::sysroot() + QStringLiteral("/usr/lib/sim/nmmock.py")} + args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(bus.start(krtest::MockBus::NetworkManager), qPrintable(bus.errorString()));
        device = bus.addWiFiDevice(QStringLiteral("wlan0"), QStringLiteral("wlan0"), 30);
        QVERIFY(!device.isEmpty());
        struct Ap { const char* obj; const char* ssid; const char* hw; uchar strength; uint security; };
        // The set covers an empty SSID, a name that looks like markup, one name on two hardware
        // addresses, and strengths close to a limit between drawings, such as 25 and 26. Several
        // tests count on this order: row 0 is ShackNet, 1 Open Cafe, 4 and 5 the twins, 6
        // Wpa2Only.
        const Ap aps[] = {
            {"ap_shack", "ShackNet", "02:00:00:00:01:01", 82, kPsk},
            {"ap_open", "Open Cafe", "02:00:00:00:01:02", 25, 0},
            {"ap_hidden", "", "02:00:00:00:01:03", 47, kPsk},
            {"ap_markup", "<b>x</b>", "02:00:00:00:01:04", 51, kPsk},
            {"ap_twin1", "Twin", "02:00:00:00:01:05", 40, kPsk},
            {"ap_twin2", "Twin", "02:00:00:00:01:06", 76, kPsk},
            {"ap_rsn", "Wpa2Only", "02:00:00:00:01:07", 26, kPsk},
        };
        for (const Ap& ap : aps) {
            const QString path = bus.addAccessPoint(device, QLatin1String(ap.obj), QString::fromUtf8(ap.ssid),
                                                    QLatin1String(ap.hw), 2, 2437, 54000, ap.strength, ap.security);
            QVERIFY(!path.isEmpty());
            // With WpaFlags at zero this point's lock has to come from its other properties;
            // rows() still expects one. The 0u makes it an unsigned value on the bus, the type
            // this property has.
            if (QLatin1String(ap.obj) == QLatin1String("ap_rsn"))
                QVERIFY(bus.updateProperties(kNm, path, kApInterface, {{"WpaFlags", QVariant::fromValue(0u)}}));
        }
        names = QStringList{"ShackNet", "Open Cafe", "Hidden AP (02:00:00:00:01:03)", "<b>x</b>", "Twin", "Twin",
                            "Wpa2Only"};
        setUpStore();
    }
    void cleanupTestCase()
    {
        delete store;
        bus.stop();
    }
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void scanThenListWithTheTitleDots()
    {
        openPanel(1);
        bus.clearCalls(kNm, device);
        panel->tick();   // applies the power state, then asks for a scan
        QCOMPARE(methods(bus.getCalls(kNm, device)), QStringList{"RequestScan"});
        QCOMPARE(panel->title(), QStringLiteral(" WLAN SETTING "));
        QCOMPARE(panel->apModel->rowCount(), 0);

        const QString head = QStringLiteral(" WLAN SETTING 11:22:33:44:55:66 SCANNING");
        QStringList titles;
        // The dots follow the tick number modulo five: tick 1 gives one, tick 4 four, tick 5 none,
        // tick 9 four again.
        for (int i = 0; i < 9; ++i) {
            panel->tick();
            titles << panel->title();
        }
        QCOMPARE(titles, (QStringList{head + ".", head + "..", head + "...", head + "....", head, head + ".",
                                      head + "..", head + "...", head + "...."}));
        QCOMPARE(methods(bus.getCalls(kNm, device)), QStringList{"RequestScan"});

        panel->tick();   // the tenth: the listing
        QCOMPARE(methods(bus.getCalls(kNm, device)), (QStringList{"RequestScan", "GetAllAccessPoints"}));
        QCOMPARE(panel->apModel->rowCount(), names.size());
        QCOMPARE(currentRow(), 0);
        QCOMPARE(panel->selectedSsid, QStringLiteral("ShackNet"));
        panel->tick();
        QCOMPARE(panel->title(), QStringLiteral(" WLAN SETTING 11:22:33:44:55:66"));
    }

    void rows()
    {
        setActive(QString());
        openPanel(1);
        // Takes the power step by itself; leaving it to tick() would ask for a scan as well.
        panel->powerApplied();
        listNow();
        const QStringList rows = rowTexts();
        QCOMPARE(rows.size(), names.size());
        const QChar lock(0xF023);
        for (int i = 0; i < rows.size(); ++i) {
            // The markup name has to come back letter for letter, which it does only if the row
            // escaped it.
            QVERIFY2(rows.at(i).endsWith(QLatin1Char(' ') + names.at(i)), qPrintable(rows.at(i)));
            const bool open = names.at(i) == QLatin1String("Open Cafe");
            QCOMPARE(rows.at(i).contains(lock), !open);
            QVERIFY(!rows.at(i).contains(QLatin1String("connected")));
        }
        // Strength drawings: 82, 25, 47, 51, 40, 76, 26.
        const int levels[] = {3, 0, 1, 2, 1, 3, 1};
        // The pairs narrow down the limits: 25 draws level 0 and 26 level 1, 47 is still 1 and 51
        // already 2, 76 is 3. The raw text is used because plain text loses the image's path.
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY(panel->apModel->item(i)->text().startsWith(
                QStringLiteral("<img src=\"%1\"").arg(VWifiStrength::iconPath(levels[i]))));
    }

    void selectionAfterAListing_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("after");
        QTest::newRow("kept") << "Wpa2Only" << 6 << "Wpa2Only";
        // Twin is in rows 4 and 5; the selection is kept by name alone, so the last match, row 5,
        // wins.
        QTest::newRow("duplicate: the later") << "Twin" << 5 << "Twin";
        QTest::newRow("missing: the first") << "Gone" << 0 << "ShackNet";
        QTest::newRow("none: the first") << "" << 0 << "ShackNet";
    }
    void selectionAfterAListing()
    {
        QFETCH(QString, selected);
        QFETCH(int, row);
        QFETCH(QString, after);
        openPanel(1);
        panel->powerApplied();
        panel->selectedSsid = selected;
        listNow();
        QCOMPARE(currentRow(), row);
        QCOMPARE(panel->selectedSsid, after);
        // Counts on no network being active, as rows() left the mock; with ShackNet active, the
        // rows that fall back to it would read DISCONNECT.
        QCOMPARE(panel->functionButton(1)->text(), QStringLiteral("CONNECT"));
    }

    void activeNetwork()
    {
        setActive(QStringLiteral("ShackNet"));
        openPanel(1);
        panel->powerApplied();
        listNow();
        const QString active = panel->activeConnectionPath;
        QVERIFY2(active.startsWith(QLatin1String("/org/freedesktop/NetworkManager/ActiveConnection/")),
                 qPrintable(active));
        const QStringList rows = rowTexts();
        QVERIFY2(rows.at(0).endsWith(QLatin1String("ShackNet\nconnected")), qPrintable(rows.at(0)));
        for (int i = 1; i < rows.size(); ++i)
            QVERIFY(!rows.at(i).contains(QLatin1String("connected")));
        QCOMPARE(panel->activeSsid(), QStringLiteral("ShackNet"));
        QCOMPARE(panel->functionButton(1)->text(), QStringLiteral("DISCONNECT"));
        // The button follows the selected row: DISCONNECT is offered on the active network,
        // CONNECT on this one.
        panel->apListView->setCurrentIndex(panel->apModel->index(1, 0));
        QCOMPARE(panel->functionButton(1)->text(), QStringLiteral("CONNECT"));

        // An active connection named otherwise marks nothing.
        QVERIFY(bus.updateProperties(kNm, active, kActiveInterface, {{"Id", QStringLiteral("Shack at home")}}));
        // The mark depends on the connection's Id being equal to the SSID, so after the rename row
        // 0 is still in use but reads as a plain network.
        listNow();
        for (const QString& row : rowTexts())
            QVERIFY(!row.contains(QLatin1String("connected")));
        panel->apListView->setCurrentIndex(panel->apModel->index(0, 0));
        QCOMPARE(panel->functionButton(1)->text(), QStringLiteral("CONNECT"));
        QVERIFY(bus.updateProperties(kNm, active, kActiveInterface, {{"Id", QStringLiteral("ShackNet")}}));
    }

    void connectWithANetworkActive_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("row");
        QTest::newRow("the active one: disconnect only") << "ShackNet" << 0;
        QTest::newRow("another one") << "Open Cafe" << 1;
    }
    void connectWithANetworkActive()
    {
        QFETCH(QString, target);
        QFETCH(int, row);
        setActive(QStringLiteral("ShackNet"));
        openPanel(1);
        panel->powerApplied();
        listNow();
        QCOMPARE(panel->activeSsid(), QStringLiteral("ShackNet"));
        panel->apListView->setCurrentIndex(panel->apModel->index(row, 0));
        QCOMPARE(panel->selectedSsid, target);
        // Cleared after the listing, so that the log holds just what F2 causes.
        clearLogs();
        panel->key(Qt::Key_F2);

        QList<QStringList> expected{{"dev", "disconnect", "wlan0"}};
        if (target != QLatin1String("ShackNet")) {
            // Dropping the active network is all F2 does on that network itself. For another one a
            // profile is added, its address fields are emptied with the method set to auto,
            // autoconnect is switched on, and the join comes last, after the reload.
            expected << listCall()
                     << QStringList{"con", "add", "type", "wifi", "con-name", target, "ifname", "wlan0", "ssid", target}
                     << QStringList{"con", "reload", target}
                     << QStringList{"con", "mod", target, "ipv4.address", "", "ipv4.gateway", "", "ipv4.dns", "",
                                    "ipv4.method", "auto"}
                     << QStringList{"con", "mod", target, "connection.autoconnect", "yes"}
                     << QStringList{"con", "reload"} << QStringList{"dev", "wifi", "connect", target};
        }
        QCOMPARE(nmcliCalls(), expected);
        QVERIFY(!panel->title().contains(QLatin1String("CONNECT FAILED")));

        // The mock followed: the next listing marks the new network, or none.
        listNow();
        const QStringList rows = rowTexts();
        // For row 0 the second condition makes every row expect no mark, since F2 disconnected
        // ShackNet; for row 1 only Open Cafe is marked.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).endsWith(QLatin1String("\nconnected")), i == row && i != 0);
    }

    void connectToANetworkNoneHas()
    {
        setActive(QString());
        openPanel(1);
        panel->powerApplied();
        listNow();
        panel->selectedSsid = QStringLiteral("Vanished");   // gone since the listing
        MessageLog log;
        panel->key(Qt::Key_F2);
        QCOMPARE(nmcliCalls().last(), (QStringList{"dev", "wifi", "connect", "Vanished"}));
        QVERIFY(log.contains(QStringLiteral("No network with SSID 'Vanished' found")));
        QVERIFY(panel->title().contains(QLatin1String("CONNECT FAILED")));
        panel->tick();
        QVERIFY(panel->title().contains(QLatin1String("CONNECT FAILED")));
        // With the tick above this makes eleven, and a turn comes every tenth tick, so a refresh
        // falls within them.
        for (int i = 0; i < 10; ++i)
            panel->tick();   // the next refresh ends the mark
        QVERIFY2(!panel->title().contains(QLatin1String("CONNECT FAILED")), qPrintable(panel->title()));
    }

    void wronglyTypedDevices()
    {
        openPanel(1);
        panel->powerApplied();
        // The mock now answers with a plain string where object paths are due. The refresh has to
        // log an error and leave the list empty rather than read the string as a device.
        QVERIFY(bus.addMethod(kNm, kManagerPath, kNm, QStringLiteral("GetDevices"), QString(), QStringLiteral("s"),
                              QStringLiteral("ret = 'wlan0'")));
        MessageLog log;
        listNow();
        QVERIFY(log.contains(QStringLiteral("[ERR] NetworkManager.call GetDevices")));
        QCOMPARE(panel->apModel->rowCount(), 0);
        // The right answer is put back, both for the later tests and to show that the same panel
        // recovers at the next listing.
        QVERIFY(bus.addMethod(kNm, kManagerPath, kNm, QStringLiteral("GetDevices"), QString(), QStringLiteral("ao"),
                              QStringLiteral("ret = [k for k in objects.keys() if '/Devices' in k]")));
        listNow();
        QCOMPARE(panel->apModel->rowCount(), names.size());
    }

    void withoutNetworkManager()
    {
        openPanel(1);
        panel->powerApplied();
        const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // The refresh opens its bus connection anew, so it picks up this address, a socket path
        // inside the sysroot, and fails to connect.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + krtest::sysroot().toLocal8Bit() + "/var/run/no-bus");
        MessageLog log;
        listNow();
        // Restored before the checks: a failing QVERIFY returns at once and would leave the later
        // tests without their bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        QVERIFY(log.contains(QStringLiteral("[ERR] Can't create NetworkManager")));
        QCOMPARE(panel->apModel->rowCount(), 0);
    }

    // NetworkManager slow to answer one of the refresh's calls: the window's
    // thread goes on (a zero-timer and a key are handled while the refresh
    // is out), a second refresh is not started over the first, and the list
    // fills in once the answer comes.
    void slowNetworkManagerLeavesTheWindowFree_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("answer");
        QTest::newRow("GetDevices") << kManagerPath << kNm << "GetDevices"
                                    << "ret = [k for k in objects.keys() if '/Devices' in k]";
        // The device path is known here because Qt Test runs initTestCase before it asks for the
        // data rows.
        QTest::newRow("GetAllAccessPoints") << device << "org.freedesktop.NetworkManager.Device.Wireless"
                                            << "GetAllAccessPoints" << "ret = self.access_points";
    }
    void slowNetworkManagerLeavesTheWindowFree()
    {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QString, answer);
        setActive(QString());
        openPanel(1);
        panel->powerApplied();
        // The usual answer, four seconds late. The checks up to waitForRefresh have to fit in that
        // time.
        QVERIFY(bus.addMethod(kNm, path, interface, method, QString(), QStringLiteral("ao"),
                              QStringLiteral("import time\ntime.sleep(4)\n") + answer));
        bus.clearCalls(kNm, path);
        focusOn(QStringLiteral("Auto Connect"));

        panel->scanRequested = true;   // the listing turn
        panel->startRefresh();
        QVERIFY2(panel->refreshing(), "the refresh ended before the window's thread went on");
        bool timerRan = false;
        bool timerWhileOut = false;
        // The state is noted inside the timer, since the refresh could have ended by the time
        // waitFor returns.
        QTimer::singleShot(0, panel, [&] {
            timerRan = true;
            timerWhileOut = panel->refreshing();
        });
        QVERIFY2(krtest::waitFor([&] { return timerRan; }, 30000), "waited 30 s for a zero-timer");
        QVERIFY2(timerWhileOut, "the zero-timer ran only after the refresh had come back");
        // Moving the focus from Auto Connect to DHCP proves the key was handled while the call was
        // out.
        panel->key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("DHCP"));
        MessageLog log;
        panel->startRefresh();   // one at a time
        QVERIFY(log.contains(QStringLiteral("refresh still running")));
        QVERIFY2(panel->refreshing(), "the slow call answered before the window's checks were done");

        panel->waitForRefresh();
        QCOMPARE(panel->apModel->rowCount(), names.size());
        QCOMPARE(panel->selectedSsid, QStringLiteral("ShackNet"));
        // One call in all: the second startRefresh was turned away before it reached the bus.
        QCOMPARE(bus.getCalls(kNm, path, method).size(), 1);
        QVERIFY(bus.addMethod(kNm, path, interface, method, QString(), QStringLiteral("ao"), answer));
    }

    // The panel closed while its refresh waits on NetworkManager: the answer
    // reaches nothing (the sanitizer build sees any use of the gone panel).
    void closingDuringASlowRefresh()
    {
        openPanel(1);
        panel->powerApplied();
        const QString answer = QStringLiteral("ret = [k for k in objects.keys() if '/Devices' in k]");
        QVERIFY(bus.addMethod(kNm, kManagerPath, kNm, QStringLiteral("GetDevices"), QString(), QStringLiteral("ao"),
                              QStringLiteral("import time\ntime.sleep(2)\n") + answer));
        panel->scanRequested = true;
        panel->startRefresh();
        QVERIFY(panel->refreshing());
        // Takes the panel with it; both pointers are cleared so that cleanup() does not work on
        // deleted objects.
        delete window;
        window = nullptr;
        panel = nullptr;
        // No pool thread may still be at work for the panel once it is gone.
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        // The mock answers in order: this returns once the slow call has
        // been answered; a call of the reader's own connection after it
        // comes back only once that answer has been handled.
        QVERIFY(bus.addMethod(kNm, kManagerPath, kNm, QStringLiteral("GetDevices"), QString(), QStringLiteral("ao"),
                              answer));
        QDBusMessage ping = wlandbus::propertyCall(kManagerPath, kNm, QStringLiteral("Version"));
        wlandbus::openConnection().call(ping);
        // processEvents delivers what the answer queued but leaves deferred deletions waiting, so
        // those are sent by hand after it.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void wifiOffEmptiesTheListAndStopsTheCalls()
    {
        openPanel(1);
        panel->powerApplied();
        listNow();
        // Without rows to begin with, the empty list below would prove nothing.
        QVERIFY(panel->apModel->rowCount() > 0);
        setWparam("wifien", 0);
        panel->tick();
        QCOMPARE(panel->apModel->rowCount(), 0);
        QCOMPARE(panel->selectedSsid, QString());
        QCOMPARE(panel->title(), QStringLiteral(" WLAN POWER OFF"));
        // Both objects are watched: scan and listing calls go to the device, GetDevices to the
        // manager.
        bus.clearCalls(kNm, device);
        bus.clearCalls(kNm, kManagerPath);
        // Twelve ticks are more than the ten of one turn, so a refresh that still took place would
        // show up in the calls.
        for (int i = 0; i < 12; ++i)
            panel->tick();
        QVERIFY(bus.getCalls(kNm, device).isEmpty());
        QVERIFY(bus.getCalls(kNm, kManagerPath).isEmpty());
        QCOMPARE(panel->title(), QStringLiteral(" WLAN POWER OFF"));
    }
};

KR_TEST_MAIN_GUI(TestWlanMonitor)
#include "tst_wlanmonitor.moc"
