#include "wlaninfoex.h"

#include "krtest.h"
#include "nmclistandin.h"

#include <QDir>
#include <QFile>
#include <QWidget>

// Connection keyfiles laid in the sysroot and what the reader makes of them.
class TestWLanInfoEx : public QObject
{
    Q_OBJECT

    static QString folder() { return krtest::sysroot() + "/etc/NetworkManager/system-connections"; }

    // The file is closed when this returns, so a reader built afterwards sees all the bytes. A
    // failed QVERIFY leaves only this helper; the calling test is marked failed but runs on.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void keyfiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("keyfile"); // empty: no file
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("fields"); // uuid address prefix gateway dns1 dns2 psk
        QTest::addColumn<int>("dhcp");

        // What the reader yields when the keyfile gives nothing. The other rows repeat these
        // values for the keys they leave out, so a changed default has to be followed there too.
        const QStringList defaults{"", "192.168.3.21", "24", "192.168.3.1", "8.8.8.8", "8.2.2.2", ""};
        QTest::newRow("missing") << "Absent" << QByteArray() << false << defaults << 0;
        QTest::newRow("address with prefix and gateway")
            << "Shack" << QByteArray("[connection]\nid=Shack\nuuid=5c1a-77\n\n[ipv4]\naddress1=10.0.0.7/16,10.0.0.1\n"
                                     "method=manual\n")
            << true << QStringList{"5c1a-77", "10.0.0.7", "16", "10.0.0.1", "8.8.8.8", "8.2.2.2", ""} << 0;
        QTest::newRow("address without prefix")
            << "Field" << QByteArray("[ipv4]\naddress1=10.0.0.9\n") << false
            << QStringList{"", "10.0.0.9", "24", "192.168.3.1", "8.8.8.8", "8.2.2.2", ""} << 0;
        QTest::newRow("dns with trailing semicolon")
            << "One" << QByteArray("[ipv4]\ndns=9.9.9.9;\nmethod=auto\n") << false
            << QStringList{"", "192.168.3.21", "24", "192.168.3.1", "9.9.9.9", "", ""} << 1;
        QTest::newRow("dns without trailing semicolon")
            << "Two" << QByteArray("[ipv4]\ndns=9.9.9.9\n") << false
            << QStringList{"", "192.168.3.21", "24", "192.168.3.1", "9.9.9.9", "8.2.2.2", ""} << 0;
        // Auto with a capital does not count as auto, so dhcp is 0 here while method=auto gave 1
        // above.
        QTest::newRow("two dns servers")
            << "Three" << QByteArray("[ipv4]\ndns=9.9.9.9;1.1.1.1;\nmethod=Auto\n") << false
            << QStringList{"", "192.168.3.21", "24", "192.168.3.1", "9.9.9.9", "1.1.1.1", ""} << 0;
        // The secret is taken whole: its semicolon and comma do not split it as they would a dns
        // or address1 value, and the carriage return before the newline is dropped.
        QTest::newRow("psk") << "Club Net" << QByteArray("[connection]\nuuid=u-1\n[wifi-security]\nkey-mgmt=wpa-psk\npsk=s3cret;key,2\r\n")
                             << true << QStringList{"u-1", "192.168.3.21", "24", "192.168.3.1", "8.8.8.8", "8.2.2.2", "s3cret;key,2"}
                             << 0;
        // Names that would leave the folder or pick a hidden file are not read.
        QTest::newRow("hostile: up and out") << "../../../tmp/evil" << QByteArray("[connection]\nuuid=stolen\n") << false
                                             << defaults << 0;
        QTest::newRow("hostile: hidden") << ".hidden" << QByteArray("[connection]\nuuid=stolen\n") << false << defaults
                                         << 0;
    }

    void keyfiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, keyfile);
        QFETCH(bool, valid);
        QFETCH(QStringList, fields);
        QFETCH(int, dhcp);
        QVERIFY(QDir().mkpath(folder()));
        if (!keyfile.isEmpty()) {
            // Lay the file where the name points, hostile ones included, so
            // only the reader's refusal keeps it unread.
            const QString path = QDir::cleanPath(folder() + "/" + name + ".nmconnection");
            // The first hostile name climbs three levels, out of system-connections,
            // NetworkManager and etc, and ends at tmp/evil.nmconnection under the sysroot, a
            // folder that may not exist yet.
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(keyfile);
        }
        QObject parent;
        WLanInfoEx info(&parent, name);
        QCOMPARE(info.owner, &parent);
        QCOMPARE(info.connectionName, name);
        QCOMPARE(info.autoConnect, 1);
        QCOMPARE(info.valid, valid);
        // Same order as the fields column; a new field needs the same place in both.
        QCOMPARE(QStringList({info.uuid, info.address, info.prefix, info.gateway, info.dns1, info.dns2, info.psk}),
                 fields);
        QCOMPARE(info.dhcp, dhcp);
    }

    // What saveConnection gives nmcli (the stand-in's log), one argv per call.
    void saveConnection_data()
    {
        QTest::addColumn<bool>("known");       // a keyfile with a UUID exists
        QTest::addColumn<bool>("secured");
        QTest::addColumn<QStringList>("fields");   // address gateway dns1 dns2
        QTest::addColumn<QString>("failing");      // nmcli.fail line, empty: none
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<QStringList>>("calls");

        // Quotes, a semicolon and spaces in the name show that each value reaches nmcli as one
        // argument, not through a shell that would split or expand it.
        const QString n = QStringLiteral("Club \"Net\"; 5G");
        const QStringList mod{"con", "mod", n};
        const QStringList add{"con", "add", "type", "wifi", "con-name", n, "ifname", "wlan0", "ssid", n};
        const QStringList psk = mod + QStringList{"wifi-sec.key-mgmt", "wpa-psk", "wifi-sec.psk", "it's \"x\" $(p)"};
        const QStringList address = mod + QStringList{"ipv4.address", "10.0.0.7/16", "ipv4.method", "manual"};
        const QStringList gateway = mod + QStringList{"ipv4.gateway", "10.0.0.1"};
        const QStringList dns = mod + QStringList{"ipv4.dns", "9.9.9.9"};
        // The plus sign makes nmcli append to the list, where the plain ipv4.dns before it
        // replaces the list. Sent the other way round, the second server would be lost.
        const QStringList dns2 = mod + QStringList{"+ipv4.dns", "1.1.1.1"};
        const QStringList autoOn = mod + QStringList{"connection.autoconnect", "yes"};
        const QStringList all{"10.0.0.7", "10.0.0.1", "9.9.9.9", "1.1.1.1"};

        // With no known UUID the profile is created first, since the con mod calls need one of
        // that name to work on.
        QTest::newRow("new") << false << true << all << "" << true
                             << QList<QStringList>{add, psk, address, gateway, dns, dns2, autoOn};
        QTest::newRow("known") << true << true << all << "" << true
                               << QList<QStringList>{psk, address, gateway, dns, dns2, autoOn};
        // The test sets a psk in this row too; being unsecured is what keeps it out of the calls.
        // Empty fields are skipped, not sent as empty values.
        QTest::newRow("open, empty fields") << true << false << QStringList{"", "", "", ""} << "" << true
                                            << QList<QStringList>{autoOn};
        // The rule gives the opening words of the call that is to fail. That call is still logged,
        // so gateway is the last one expected; the dns and autoconnect calls are not sent.
        QTest::newRow("a failing step ends it") << true << true << all << "con mod " + n + " ipv4.gateway" << false
                                                << QList<QStringList>{psk, address, gateway};
    }

    void saveConnection()
    {
        QFETCH(bool, known);
        QFETCH(bool, secured);
        QFETCH(QStringList, fields);
        QFETCH(QString, failing);
        QFETCH(bool, ok);
        QFETCH(QList<QStringList>, calls);
        const QString name = QStringLiteral("Club \"Net\"; 5G");
        const QString keyfile = folder() + "/" + name + ".nmconnection";
        QVERIFY(QDir().mkpath(folder()));
        // An earlier row may have left the keyfile, which would turn an unknown network into a
        // known one.
        QFile::remove(keyfile);
        krtest::setNmcliConnections(known ? QStringList{name} : QStringList());
        krtest::setNmcliFailure(failing);
        if (known)
            writeFile(keyfile, "[connection]\nuuid=u-1\n");
        krtest::clearNmcliLog();

        QWidget owner;
        WLanInfoEx info(&owner, name);
        QCOMPARE(info.valid, known);
        info.secured = secured;
        info.psk = QStringLiteral("it's \"x\" $(p)");
        info.address = fields.at(0);
        info.prefix = QStringLiteral("16");
        info.gateway = fields.at(1);
        info.dns1 = fields.at(2);
        info.dns2 = fields.at(3);
        QCOMPARE(info.saveConnection(), ok);
        QCOMPARE(krtest::nmcliCalls(), calls);
        QVERIFY(!QFile::exists(krtest::sysroot() + "/p"));
    }

    void activateConnection()
    {
        // The last saveConnection row leaves its failure rule in force, so it is cleared before
        // the first join.
        krtest::setNmcliFailure(QString());
        krtest::clearNmcliLog();
        WLanInfoEx info(nullptr, QStringLiteral("a;b"));
        QVERIFY(info.activateConnection());
        krtest::setNmcliFailure("dev wifi connect");
        QVERIFY(!info.activateConnection());
        const QStringList connect{"dev", "wifi", "connect", "a;b"};
        QCOMPARE(krtest::nmcliCalls(), (QList<QStringList>{connect, connect}));
    }

    // A profile that says its network hides its name keeps saying so, and
    // the join probes for it; the stand-in, as NetworkManager, finds such a
    // network in no other way.
    void hiddenNetworkIsProbed_data()
    {
        QTest::addColumn<QByteArray>("wifiGroup");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden") << QByteArray("[wifi]\nhidden=true\nssid=Back Office\n") << true;
        QTest::newRow("shown") << QByteArray("[wifi]\nssid=Back Office\n") << false;
        QTest::newRow("hidden=false") << QByteArray("[wifi]\nhidden=false\n") << false;
    }
    void hiddenNetworkIsProbed()
    {
        QFETCH(QByteArray, wifiGroup);
        QFETCH(bool, hidden);
        const QString name = QStringLiteral("Back Office");
        QVERIFY(QDir().mkpath(folder()));
        writeFile(folder() + "/" + name + ".nmconnection", "[connection]\nuuid=u-2\n" + wifiGroup);
        krtest::setNmcliConnections({name});
        krtest::setNmcliFailure(QString());
        // The network hides its name in all rows, even those whose profile does not say so; there
        // the join goes out without the hidden argument and fails.
        krtest::setHiddenNetworks({name});
        krtest::clearNmcliLog();

        WLanInfoEx info(nullptr, name);
        QCOMPARE(info.hidden, hidden);
        // Unsecured and with blank addresses, so that saving sends nothing but the hidden and
        // autoconnect settings.
        info.secured = false;
        info.address = info.gateway = info.dns1 = info.dns2 = QString();
        QVERIFY(info.saveConnection());
        // Only a hidden network's join finds it.
        QCOMPARE(info.activateConnection(), hidden);
        const QStringList mod{"con", "mod", name};
        QList<QStringList> calls;
        if (hidden)
            calls << mod + QStringList{"802-11-wireless.hidden", "yes"};
        calls << mod + QStringList{"connection.autoconnect", "yes"};
        calls << (hidden ? QStringList{"dev", "wifi", "connect", name, "hidden", "yes"}
                         : QStringList{"dev", "wifi", "connect", name});
        QCOMPARE(krtest::nmcliCalls(), calls);
        krtest::setHiddenNetworks({});
    }

    void keyfilePath()
    {
        QCOMPARE(WLanInfoEx::keyfilePath("Shack"),
                 krtest::sysroot() + "/etc/NetworkManager/system-connections/Shack.nmconnection");
        // An empty path is the refusal, so a caller has to check for it before opening anything.
        QVERIFY(WLanInfoEx::keyfilePath("a/b").isEmpty());
        QVERIFY(WLanInfoEx::keyfilePath("..").isEmpty());
    }
};

KR_TEST_MAIN_GUI(TestWLanInfoEx)
#include "tst_wlaninfoex.moc"
