#include "wlanpaneltest.h"

using namespace wlantest;

// Joining and leaving networks: the nmcli argument vectors, in order, as the
// stand-in received them.
class TestWlanConnect : public WlanPanelFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpStore(); }
    void cleanupTestCase() { delete store; }
    void init() { setUpWindow(); }
    void cleanup() { tearDownWindow(); }

    void connectSequence_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<bool>("secured");
        QTest::addColumn<bool>("listed");   // false: gone from the listing since it was selected
        QTest::newRow("new network") << "Home Net" << false << true << true << true;
        QTest::newRow("existing, static") << "Home Net" << true << false << true << true;
        QTest::newRow("open network") << "Cafe" << false << true << false << true;
        // Nothing says it is open: it gets the key like a secured one.
        QTest::newRow("no longer listed") << "Gone Net" << false << true << true << false;
        for (const char* n : {"x'y", "a;b", "$(touch p)", "../../etc/x", ".", "..", "中文"})
            QTest::newRow(n) << QString::fromUtf8(n) << false << true << true << true;
    }
    void connectSequence()
    {
        QFETCH(QString, name);
        QFETCH(bool, existing);
        QFETCH(bool, dhcp);
        QFETCH(bool, secured);
        QFETCH(bool, listed);
        openPanel(1);
        const QString password = QStringLiteral("it's \"quoted\" $HOME");
        if (existing) {
            panel->dhcpButton->setChecked(dhcp);
            panel->autoConnectButton->setChecked(false);
            panel->field("Password")->setText(password);
            panel->field("IP Address")->setText(QStringLiteral("10.1.2.3"));
            panel->field("Gateway")->setText(QStringLiteral("10.1.2.1"));
            panel->field("DNS Server")->setText(QStringLiteral("10.1.2.53"));
            panel->saveSettings(name);
            // What the form shows afterwards does not reach the connection.
            panel->field("Password")->setText(QStringLiteral("form only"));
        }
        if (listed) {
            listNetworks({accessPoint(name, secured ? 0x188 : 0, secured ? 0x188 : 0)}, name);
        } else {
            listNetworks({accessPoint(QStringLiteral("Other"), 0, 0)}, QStringLiteral("Other"));
            panel->selectedSsid = name;
        }
        clearLogs();

        panel->key(Qt::Key_F2);

        QList<QStringList> expected;
        if (!existing)
            expected << QStringList{"con", "add", "type", "wifi", "con-name", name, "ifname", "wlan0", "ssid", name};
        expected << QStringList{"con", "reload", name};
        if (secured)
            expected << QStringList{"con", "mod", name, "wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk",
                                    existing ? password : QString()};
        if (existing)
            expected << QStringList{"con", "mod", name, "ipv4.address", "10.1.2.3", "ipv4.gateway", "10.1.2.1",
                                    "ipv4.dns", "10.1.2.53", "ipv4.method", "manual"}
                     << QStringList{"con", "mod", name, "connection.autoconnect", "no"};
        else
            expected << QStringList{"con", "mod", name, "ipv4.address", "", "ipv4.gateway", "", "ipv4.dns", "",
                                    "ipv4.method", "auto"}
                     << QStringList{"con", "mod", name, "connection.autoconnect", "yes"};
        expected << QStringList{"con", "reload"} << QStringList{"dev", "wifi", "connect", name};
        QCOMPARE(nmcliCalls(), expected);

        // Every call went as an argument list; none reached a line or a shell.
        for (const QString& c : commands())
            QVERIFY2(c.startsWith(QLatin1String("args nmcli")) || c.startsWith(QLatin1String("async-args nmcli")),
                     qPrintable(c));
        QVERIFY(QFile::exists(panel->settingsFilePath(name)));
        QVERIFY(!QFile::exists(krtest::sysroot() + QStringLiteral("/p")));
        QVERIFY(!panel->title().contains(QLatin1String("CONNECT FAILED")));
    }

    void noNetworkSelected()
    {
        openPanel(1);
        MessageLog log;
        panel->key(Qt::Key_F2);
        QVERIFY(log.contains(QStringLiteral("[ERR] No SSID is selected")));
        QVERIFY(nmcliCalls().isEmpty());
    }

    void failingStepStopsTheSequence_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("calls");   // nmcli calls made, the failing one included
        QTest::newRow("add") << "con add" << 1;
        QTest::newRow("reload") << "con reload" << 2;
        QTest::newRow("key") << "con mod net wifi-sec" << 3;
        QTest::newRow("ipv4") << "con mod net ipv4" << 4;
        QTest::newRow("autoconnect") << "con mod net connection" << 5;
        QTest::newRow("connect") << "dev wifi connect" << 7;
    }
    void failingStepStopsTheSequence()
    {
        QFETCH(QString, failing);
        QFETCH(int, calls);
        openPanel(1);
        listNetworks({accessPoint("net")}, QStringLiteral("net"));
        setFailure(failing);
        MessageLog log;
        panel->key(Qt::Key_F2);
        QCOMPARE(nmcliCalls().size(), calls);
        QVERIFY(nmcliCalls().last().join(QLatin1Char(' ')).startsWith(failing));
        QVERIFY(log.contains(QStringLiteral("simulated failure of 'nmcli ") + failing));
        QVERIFY2(panel->title().contains(QLatin1String("CONNECT FAILED")), qPrintable(panel->title()));
    }
};

KR_TEST_MAIN_GUI(TestWlanConnect)
#include "tst_wlanconnect.moc"
