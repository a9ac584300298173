#include "wlaninfoex.h"

#include "krtest.h"

#include <QDir>
#include <QFile>

// Connection keyfiles laid in the sysroot and what the reader makes of them.
class TestWLanInfoEx : public QObject
{
    Q_OBJECT

    static QString folder() { return krtest::sysroot() + "/etc/NetworkManager/system-connections"; }

private slots:
    void keyfiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("keyfile"); // empty: no file
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("fields"); // uuid address prefix gateway dns1 dns2 psk
        QTest::addColumn<int>("dhcp");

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
        QTest::newRow("two dns servers")
            << "Three" << QByteArray("[ipv4]\ndns=9.9.9.9;1.1.1.1;\nmethod=Auto\n") << false
            << QStringList{"", "192.168.3.21", "24", "192.168.3.1", "9.9.9.9", "1.1.1.1", ""} << 0;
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
        QCOMPARE(QStringList({info.uuid, info.address, info.prefix, info.gateway, info.dns1, info.dns2, info.psk}),
                 fields);
        QCOMPARE(info.dhcp, dhcp);
    }

    void keyfilePath()
    {
        QCOMPARE(WLanInfoEx::keyfilePath("Shack"),
                 krtest::sysroot() + "/etc/NetworkManager/system-connections/Shack.nmconnection");
        QVERIFY(WLanInfoEx::keyfilePath("a/b").isEmpty());
        QVERIFY(WLanInfoEx::keyfilePath("..").isEmpty());
    }
};

KR_TEST_MAIN_CORE(TestWLanInfoEx)
#include "tst_wlaninfoex.moc"
