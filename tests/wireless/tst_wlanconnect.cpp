#include "vvirtualkeyboard.h"
#include "wlannmcli.h"
#include "wlanpaneltest.h"

#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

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
        QTest::addColumn<bool>("configured");   // CONFIG saved the form: the settings file exists
        QTest::addColumn<bool>("known");        // NetworkManager has the connection
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<bool>("secured");
        QTest::addColumn<bool>("listed");   // false: gone from the listing since it was selected
        QTest::newRow("new network") << "Home Net" << false << false << true << true << true;
        // The settings file alone says nothing of NetworkManager: the
        // connection is still added before it is changed.
        QTest::newRow("configured, new to NetworkManager") << "Home Net" << true << false << false << true << true;
        QTest::newRow("known, static") << "Home Net" << true << true << false << true << true;
        QTest::newRow("known, never configured") << "Home Net" << false << true << true << true << true;
        QTest::newRow("open network") << "Cafe" << false << false << true << false << true;
        // Nothing says it is open: it gets the key like a secured one.
        QTest::newRow("no longer listed") << "Gone Net" << false << false << true << true << false;
        for (const char* n : {"x'y", "a;b", "a:b\\c", "$(touch p)", "../../etc/x", ".", "..", "中文"})
            QTest::newRow(n) << QString::fromUtf8(n) << false << false << true << true << true;
        QTest::newRow("configured, name with ':' and '\\'") << "a:b\\c" << true << false << true << true << true;
    }
    void connectSequence()
    {
        QFETCH(QString, name);
        QFETCH(bool, configured);
        QFETCH(bool, known);
        QFETCH(bool, dhcp);
        QFETCH(bool, secured);
        QFETCH(bool, listed);
        openPanel(1);
        const QString password = QStringLiteral("it's \"quoted\" $HOME");
        if (configured) {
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
        // A name that only differs by its escapes must not count as known.
        setConnections(known ? QStringList{QStringLiteral("Other"), name} : QStringList{QStringLiteral("a\\:b")});
        if (listed) {
            listNetworks({accessPoint(name, secured ? 0x188 : 0, secured ? 0x188 : 0)}, name);
        } else {
            listNetworks({accessPoint(QStringLiteral("Other"), 0, 0)}, QStringLiteral("Other"));
            panel->selectedSsid = name;
        }
        clearLogs();

        panel->key(Qt::Key_F2);

        QList<QStringList> expected{listCall()};
        if (!known)
            expected << QStringList{"con", "add", "type", "wifi", "con-name", name, "ifname", "wlan0", "ssid", name};
        expected << QStringList{"con", "reload", name};
        if (secured)
            expected << QStringList{"con", "mod", name, "wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk",
                                    configured ? password : QString()};
        if (configured)
            expected << QStringList{"con", "mod", name, "ipv4.address", "10.1.2.3", "ipv4.gateway", "10.1.2.1",
                                    "ipv4.dns", "10.1.2.53", "ipv4.method", dhcp ? "auto" : "manual"}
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
        QVERIFY2(!panel->title().contains(QLatin1String("CONNECT FAILED")), qPrintable(panel->title()));
    }

    // nmcli gets the network's own SSID, byte for byte (the SSID the operator
    // types for a hidden one), never the label the list shows; an SSID no
    // text argument can carry unchanged is refused with a message. A hidden
    // network is joined by probing: its profile says it is hidden and the
    // join asks for it, or NetworkManager finds no such network.
    void ssidReachesNmcliAsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("ssid");   // as NetworkManager reports it; empty: hidden
        QTest::addColumn<QString>("typed");     // on the keyboard for a hidden network; empty: cancelled
        QTest::addColumn<QString>("argument");  // what nmcli gets; empty: nmcli is not run
        QTest::addColumn<bool>("failed");       // "CONNECT FAILED" in the title
        const QString thirtyThree(33, QLatin1Char('x'));
        QTest::newRow("hidden") << QByteArray() << "Back Office" << "Back Office" << false;
        QTest::newRow("hidden, quotes and blanks typed") << QByteArray() << " it's \"q\" \\ "
                                                         << " it's \"q\" \\ " << false;
        QTest::newRow("hidden, 32 bytes typed") << QByteArray() << QString(32, QLatin1Char('h'))
                                                << QString(32, QLatin1Char('h')) << false;
        QTest::newRow("hidden, 33 bytes typed") << QByteArray() << thirtyThree << QString() << true;
        QTest::newRow("hidden, cancelled") << QByteArray() << QString() << QString() << false;
        QTest::newRow("32 bytes") << QByteArray(32, 'a') << QString() << QString(32, QLatin1Char('a')) << false;
        // Ten three-byte characters and two letters: 12 characters, 32 bytes.
        const QString wide = QString::fromUtf8("中文中文中文中文中文ab");
        QTest::newRow("32 bytes of UTF-8") << wide.toUtf8() << QString() << wide << false;
        QTest::newRow("blanks and quotes") << QByteArray(" My \"Home\" 'Net' ") << QString()
                                           << " My \"Home\" 'Net' " << false;
        QTest::newRow("label-like name") << QByteArray("Hidden AP (x)") << QString() << "Hidden AP (x)" << false;
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9") << QString() << QString() << true;
        QTest::newRow("invalid bytes") << QByteArray("\xff\xfe net") << QString() << QString() << true;
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80") << QString() << QString() << true;
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << QString() << QString() << true;
    }
    void ssidReachesNmcliAsItsBytes()
    {
        QFETCH(QByteArray, ssid);
        QFETCH(QString, typed);
        QFETCH(QString, argument);
        QFETCH(bool, failed);
        openPanel(1);
        const AccessPointProp ap = AccessPointProp::fromProperties(
            {{"Ssid", ssid}, {"HwAddress", "02:00:00:00:00:07"}, {"WpaFlags", 0x188u}, {"Strength", uchar(60)}});
        QCOMPARE(ap.isHidden(), ssid.isEmpty());
        listNetworks({ap}, ap.ssid);
        if (ap.isHidden() && !typed.isEmpty())
            krtest::setHiddenNetworks({typed});
        clearLogs();

        // The keyboard, when one opens, gets the text and is closed (F5), or
        // cancelled (F4) when there is none to type.
        QString prompt;
        QTimer answer;
        connect(&answer, &QTimer::timeout, panel, [&] {
            for (VVirtualKeyboard* keyboard : panel->findChildren<VVirtualKeyboard*>()) {
                if (!keyboard->isVisible())
                    continue;
                answer.stop();
                prompt = keyboard->prompt();
                keyboard->setText(typed);
                keyboard->findChild<QPushButton*>(typed.isEmpty() ? "F4" : "F5")->click();
                return;
            }
        });
        answer.start(10);
        MessageLog log;
        panel->key(Qt::Key_F2);
        answer.stop();

        QCOMPARE(prompt, ap.isHidden() ? QStringLiteral("SSID OF THE HIDDEN NETWORK") : QString());
        if (argument.isEmpty()) {
            QCOMPARE(nmcliCalls(), QList<QStringList>());
        } else {
            QList<QStringList> expected{
                listCall(),
                {"con", "add", "type", "wifi", "con-name", argument, "ifname", "wlan0", "ssid", argument},
                {"con", "reload", argument},
                {"con", "mod", argument, "wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk", ""},
                {"con", "mod", argument, "ipv4.address", "", "ipv4.gateway", "", "ipv4.dns", "", "ipv4.method", "auto"},
                {"con", "mod", argument, "connection.autoconnect", "yes"}};
            if (ap.isHidden())
                expected << QStringList{"con", "mod", argument, "802-11-wireless.hidden", "yes"};
            expected << QStringList{"con", "reload"};
            if (ap.isHidden())
                expected << QStringList{"dev", "wifi", "connect", argument, "hidden", "yes"};
            else
                expected << QStringList{"dev", "wifi", "connect", argument};
            QCOMPARE(nmcliCalls(), expected);
            // The command runner was handed the same: the command log holds
            // each argument as it was given.
            const QStringList runs = commands();
            QVERIFY2(runs.contains("async-args nmcli con add type wifi con-name " + argument + " ifname wlan0 ssid " + argument),
                     qPrintable(runs.join('\n')));
        }
        for (const QStringList& call : nmcliCalls())
            QVERIFY2(!call.join(' ').contains("Hidden AP (02:"), qPrintable(call.join(' ')));
        QCOMPARE(panel->title().contains(QLatin1String("CONNECT FAILED")), failed);
        if (failed && !ap.isHidden())
            QVERIFY(log.contains(QStringLiteral("[ERR] The SSID is not UTF-8 text, nmcli cannot be given its bytes: ")
                                 + QString::fromLatin1(ssid.toHex(' '))));
    }

    // The terse listing: one name a line, ':' and '\\' escaped.
    void connectionNamesFromTheListing_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QByteArray() << QStringList();
        QTest::newRow("plain") << QByteArray("Home Net\nCafe\n") << QStringList{"Home Net", "Cafe"};
        QTest::newRow("escapes") << QByteArray("a\\:b\\\\c\n") << QStringList{"a:b\\c"};
        QTest::newRow("blank lines, CRLF, no last newline") << QByteArray("\r\nx\r\n\ny") << QStringList{"x", "y"};
        QTest::newRow("lone backslash at the end") << QByteArray("end\\") << QStringList{"end\\"};
        QTest::newRow("UTF-8") << QByteArray("中文\n") << QStringList{QString::fromUtf8("中文")};
    }
    void connectionNamesFromTheListing()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, names);
        QCOMPARE(wlannmcli::parseConnectionNames(output), names);
    }

    void noNetworkSelected()
    {
        openPanel(1);
        MessageLog log;
        panel->key(Qt::Key_F2);
        QVERIFY(log.contains(QStringLiteral("[ERR] No SSID is selected")));
        QVERIFY(nmcliCalls().isEmpty());
    }

    // The password reaches nmcli and nothing else: not the debug lines, not
    // the command log, not the tool's failure message passed on to standard
    // error, not the panel's title.
    void passwordReachesNoOutput()
    {
        openPanel(1);
        const QString password = QStringLiteral("hunter 2 'x");
        panel->field("Password")->setText(password);
        panel->saveSettings(QStringLiteral("net"));
        listNetworks({accessPoint("net")}, QStringLiteral("net"));
        setFailure(QStringLiteral("con mod net wifi-sec"));

        QTemporaryFile err;
        QVERIFY(err.open());
        fflush(stderr);
        const int saved = ::dup(2);
        QVERIFY(saved >= 0);
        QVERIFY(::dup2(err.handle(), 2) >= 0);
        MessageLog log;
        panel->key(Qt::Key_F2);
        fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);

        QVERIFY(nmcliCalls().last().contains(password));   // the tool got it
        QVERIFY(err.seek(0));   // the descriptor shared its offset with standard error
        const QByteArray errText = err.readAll();
        QVERIFY2(errText.contains("wifi-sec.psk ********"), errText.constData());
        QVERIFY2(!errText.contains("hunter"), errText.constData());
        QVERIFY(log.contains(QStringLiteral("wifi-sec.psk")));
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("hunter")), qPrintable(line));
        for (const QString& line : krtest::commandLog())
            QVERIFY2(!line.contains(QLatin1String("hunter")), qPrintable(line));
        QVERIFY(!panel->title().contains(QLatin1String("hunter")));
    }

    void failingStepStopsTheSequence_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("calls");   // nmcli calls made, the failing one included
        QTest::newRow("list") << "-t -f NAME con show" << 1;
        QTest::newRow("add") << "con add" << 2;
        QTest::newRow("reload") << "con reload" << 3;
        QTest::newRow("key") << "con mod net wifi-sec" << 4;
        QTest::newRow("ipv4") << "con mod net ipv4" << 5;
        QTest::newRow("autoconnect") << "con mod net connection" << 6;
        QTest::newRow("connect") << "dev wifi connect" << 8;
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
