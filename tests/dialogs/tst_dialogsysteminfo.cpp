/*
 * Checks the system information dialog from its helpers up. A canned listing of network interfaces
 * goes straight through the line filter, and a zeroed information block through the text
 * extraction, neither needing a window. The dialog is then built on a parameter store, first to
 * compare its headings under different settings, then to run it with the same listing laid in the
 * simulated root, where the addresses arrive after the headings. Settings and listing must be on
 * disk before the store or dialog that depends on them is created.
 */
#include "basecommtypes.h"
#include "dialogsysteminfo.h"
#include "dialogtest.h"
#include "sysinfotext.h"

#include <QDir>
#include <QTextBrowser>

#include <cstring>

using namespace dlgtest;

namespace {

// The filter rows index into the lines kept from this text, so adding, removing or reordering a
// kept line shifts their indices and the expected counts of 7 and 3.
const QByteArray kIpOutput =
    "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000\n"
    "    link/loopback 00:00:00:00:00:00 brd 00:00:00:00:00:00\n"
    "    inet 127.0.0.1/8 scope host lo\n"
    "2: eth0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc pfifo_fast state UP group default qlen 1000\n"
    "    link/ether 52:54:00:12:34:56 brd ff:ff:ff:ff:ff:ff\n"
    "    inet 10.0.2.15/24 brd 10.0.2.255 scope global eth0\n"
    "    inet6 fe80::5054:ff:fe12:3456/64 scope link \n"
    "3: usb0: <NO-CARRIER,BROADCAST> mtu 1500 qdisc noop state DOWN\n"
    "    link/ether 0a:0b:0c:0d:0e:0f brd ff:ff:ff:ff:ff:ff\n"
    "<eth0> starts with its marker\n"
    "4: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500\n"
    "    inet 192.168.1.57/24 scope global wlan0\n";

bool writeIpFixture(const QByteArray& text)
{
    const QString path = krtest::sysroot() + "/var/lib/sim/ip.addr";
    // Opening a file for writing does not create missing directories, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open or a short write gives false. The file closes as f leaves scope, so the text
    // is complete before the caller starts a dialog.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

class TestDialogSystemInfo : public QObject
{
    Q_OBJECT

private slots:
    void networkLineFilter_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("line");
        QTest::newRow("eth0 before its flags") << 0 << "2: eth0: ";
        QTest::newRow("hardware address before brd") << 1 << "    link/ether 52:54:00:12:34:56 ";
        QTest::newRow("address before brd") << 2 << "    inet 10.0.2.15/24 ";
        QTest::newRow("link/ether of another interface") << 3 << "    link/ether 0a:0b:0c:0d:0e:0f ";
        QTest::newRow("leading marker stays") << 4 << "<eth0> starts with its marker";
        QTest::newRow("wlan0") << 5 << "4: wlan0: ";
        QTest::newRow("address before scope") << 6 << "    inet 192.168.1.57/24 ";
    }
    void networkLineFilter()
    {
        QFETCH(int, index);
        QFETCH(QString, line);
        const QStringList lines = sysinfo::networkLines(kIpOutput);
        // Checked before the indexing below, which needs index to be within the list.
        QCOMPARE(lines.size(), 7);   // no lo, no inet6, no usb0 interface line
        QCOMPARE(lines.at(index), line);
    }

    void outputEndsAtItsFirstNul()
    {
        QByteArray out = kIpOutput;
        // The NUL lands after eth0's three kept lines (interface, hardware address, IPv4 address),
        // so the four later ones must vanish and 3 remain.
        out.insert(out.indexOf("3: usb0"), '\0');
        QCOMPARE(sysinfo::networkLines(out).size(), 3);
    }

    void informationTextsStayInTheirFields()
    {
        basecomm_slave_info_pack info;
        std::memset(&info, 0, sizeof info);
        QVERIFY(sysinfo::basebandTexts(info).hardware.isEmpty());
        QVERIFY(sysinfo::basebandTexts(info).build.isEmpty());
        std::memset(info.hw_version, 'H', sizeof info.hw_version);     // no NUL at all
        // Five bytes are the four characters plus their terminating NUL.
        std::memcpy(info.fpga_version, "F2.1", 5);
        std::memset(info.fw_build, 'B', sizeof info.fw_build);        // the block's last field
        const sysinfo::baseband_texts_t t = sysinfo::basebandTexts(info);
        // The field is filled to its last byte, so the text must stop at the field's 32 bytes
        // rather than at a NUL; running on would pick up bytes of other fields.
        QCOMPARE(t.hardware, QString(32, 'H'));
        QCOMPARE(t.fpga, QStringLiteral("F2.1"));
        // Never filled after the memset, so it must stay empty although other fields hold text.
        QCOMPARE(t.firmware, QString());
        QCOMPARE(t.build, QString(32, 'B'));
    }

    void headingsAndJapaneseMark_data()
    {
        QTest::addColumn<int>("bandsCfg");
        QTest::addColumn<bool>("marked");
        QTest::newRow("bands-cfg 0") << 0 << false;
        QTest::newRow("bands-cfg 1") << 1 << true;
        QTest::newRow("bands-cfg 2") << 2 << false;
    }
    void headingsAndJapaneseMark()
    {
        QFETCH(int, bandsCfg);
        QFETCH(bool, marked);
        {
            // The inner scope matters: QSettings writes its changes out at the latest when
            // destroyed, so the value is on disk before the store below is built.
            QSettings cfg(VPaths::map("/etc/vavided/vavided.conf"), QSettings::IniFormat);
            cfg.setValue("mods/bands-cfg", bandsCfg);
        }
        VParamAdmin store;
        // Shows that the setting reached the store, so a wrong mark further down points to the
        // heading and not to the configuration.
        QCOMPARE(store.bandPlan.bandsCfg(), bandsCfg);
        DialogSystemInfo dialog(nullptr, &store, 0, 0, 800, 480);
        QCOMPARE(dialog.objectName(), QStringLiteral(" SYSTEM INFO"));
        const QStringList lines = dialog.headingLines();
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.at(0).startsWith("APP     : V1.0.7 "), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(0).endsWith("(J)"), marked);
        // The board never connected: its block is all zeros.
        QCOMPARE(lines.at(1), QStringLiteral("FIRMWARE: V "));
        // With nothing read from the board this line ends right at the V, whereas the firmware
        // line keeps a blank after it.
        QCOMPARE(lines.at(2), QStringLiteral("FPGA    : V"));
        QCOMPARE(lines.at(3), QStringLiteral("HARDWARE: V"));
        QCOMPARE(lines.at(4), QStringLiteral("NETWORK:"));
    }

    // The headings show at once; the addresses follow when the command ends.
    void networkLinesFollowTheHeadings()
    {
        QVERIFY(writeIpFixture(kIpOutput));
        VParamAdmin store;
        auto* dialog = new DialogSystemInfo(nullptr, &store, 0, 0, 800, 480);
        run<DialogSystemInfo>(dialog, [](DialogSystemInfo* d) {
            // Checked before any waiting, so the headings cannot depend on the command having
            // finished.
            QVERIFY(d->browser()->toPlainText().contains("NETWORK:"));
            // qWaitFor keeps processing events while it polls, which lets the command's result
            // reach the dialog; it returns as soon as the condition holds, or fails after 20
            // seconds.
            QVERIFY(QTest::qWaitFor([d] { return d->networkDone(); }, 20000));
            const QString text = d->browser()->toPlainText();
            // Matching across the line breaks proves that eth0 comes directly under the heading,
            // with no loopback line between, and that the cut lines keep their trailing blanks.
            QVERIFY2(text.contains("NETWORK:\n2: eth0: \n    link/ether 52:54:00:12:34:56 "), qPrintable(text));
            QVERIFY(!text.contains("127.0.0.1"));
            // Enter does nothing here; F5 leaves.
            tapKey(d, Qt::Key_Enter);
            QVERIFY(d->isVisible());
            tapKey(d, Qt::Key_F5);
            QVERIFY(!d->isVisible());
        });
        // The log separates arguments with tabs, so this also proves that addr and show were
        // passed as separate arguments.
        QVERIFY(krtest::commandLog().join('\n').contains("ip\taddr\tshow"));
        // Removed so that later runs in the same simulated root do not find this listing.
        QFile::remove(krtest::sysroot() + "/var/lib/sim/ip.addr");
    }
};

KR_TEST_MAIN_GUI(TestDialogSystemInfo)
#include "tst_dialogsysteminfo.moc"
