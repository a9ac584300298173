#include "krtest.h"
#include "vnetworkstatus.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

// Written in the form commandsSince() returns: the call form, its status, then the command's
// words.
const QString kIwRun = QStringLiteral("async-args run iw dev wlan0 link");

// Command-log entries from index `from` on, as "form status word...".
QStringList commandsSince(int from)
{
    QStringList out;
    const QStringList lines = krtest::commandLog();
    // Log fields are separated by tabs; the first is dropped and the rest joined with spaces, so
    // an entry can be compared with a plain string such as kIwRun.
    for (int i = from; i < lines.size(); ++i)
        out << lines[i].split(QLatin1Char('\t')).mid(1).join(QLatin1Char(' '));
    return out;
}

QString simState(const char* name)
{
    return krtest::sysroot() + QStringLiteral("/var/lib/sim/") + QLatin1String(name);
}

// Creates the parent directory first. A failed open records the failure but returns only from this
// helper, so the calling test runs on.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The iw stand-in answers as a connected station while wifi.ssid names a
// network, with the level of wifi.signal (default -55 dBm).
void setStation(const QByteArray& ssid, const QByteArray& signal)
{
    // Both files go first, so an empty argument leaves its file absent: no ssid means not
    // connected, no signal means the default level. Nothing carries over from the previous
    // setting.
    QFile::remove(simState("wifi.ssid"));
    QFile::remove(simState("wifi.signal"));
    if (!ssid.isEmpty())
        writeFile(simState("wifi.ssid"), ssid + '\n');
    if (!signal.isEmpty())
        writeFile(simState("wifi.signal"), signal + '\n');
}

// No events are processed between the ticks, so a command started by one of them cannot report
// before this returns.
void tickTimes(VNetworkStatus& s, int n)
{
    for (int i = 0; i < n; ++i)
        s.networkMonitor();
}

} // namespace

class TestVNetworkStatus : public QObject
{
    Q_OBJECT

    int m_logStart = 0;

private slots:
    void init()
    {
        setStation(QByteArray(), QByteArray());
        // The log keeps growing across tests; remembering its length here lets each test look at
        // its own commands only.
        m_logStart = krtest::commandLog().size();
    }

    void parseLink_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("level");
        const QString station = QStringLiteral(
            "Connected to 02:00:00:00:01:00 (on wlan0)\n\tSSID: home\n\tfreq: 2437\n"
            "\tRX: 102400 bytes (800 packets)\n\tTX: 20480 bytes (160 packets)\n"
            "\tsignal: %1 dBm\n\trx bitrate: 72.2 MBit/s\n");
        // The levels fit 2 * (dBm + 100) held within 0 to 100: -55 gives 90, -80 gives 40, while
        // -120 would give -40 and +5 would give 210.
        QTest::newRow("-55 dBm") << station.arg(-55) << int(VNetworkStatus::LinkSignal) << 90;
        QTest::newRow("-80 dBm") << station.arg(-80) << int(VNetworkStatus::LinkSignal) << 40;
        QTest::newRow("-120 dBm") << station.arg(-120) << int(VNetworkStatus::LinkSignal) << 0;
        QTest::newRow("-50 dBm") << station.arg(-50) << int(VNetworkStatus::LinkSignal) << 100;
        QTest::newRow("+5 dBm") << station.arg(5) << int(VNetworkStatus::LinkSignal) << 100;
        QTest::newRow("signal on the fourth line")
            << QStringLiteral("Connected to 02:00:00:00:01:00\n\tSSID: x\n\tfreq: 2412\n\tsignal: -55 dBm\n")
            << int(VNetworkStatus::LinkSignal) << 90;
        // The combined level in front of the brackets counts: -67 gives 66, where the first
        // chain's -69 would give 62.
        QTest::newRow("per-chain levels") << QStringLiteral("Connected\n\tsignal: -67 [-69, -71] dBm\n")
                                          << int(VNetworkStatus::LinkSignal) << 66;
        // Neither a network named "signal" nor the numbers of the RX and TX lines may pass for a
        // level.
        QTest::newRow("byte counters do not count as signal")
            << QStringLiteral("Connected\n\tSSID: signal\n\tRX: 1024 bytes\n\tTX: 2048 bytes\n")
            << int(VNetworkStatus::LinkUnknown) << -1;
        QTest::newRow("signal not a number") << QStringLiteral("Connected\n\tsignal: weak dBm\n")
                                             << int(VNetworkStatus::LinkUnknown) << -1;
        QTest::newRow("not connected") << QStringLiteral("Not connected.\n") << int(VNetworkStatus::LinkNotConnected)
                                       << -1;
        QTest::newRow("no output") << QString() << int(VNetworkStatus::LinkNotConnected) << -1;
    }
    void parseLink()
    {
        QFETCH(QString, output);
        QFETCH(int, state);
        QFETCH(int, level);
        // Rows without a readable level expect this -1 to come back.
        int got = -1;
        QCOMPARE(int(VNetworkStatus::parseLink(output, &got)), state);
        QCOMPARE(got, level);
    }

    void strengthLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("index");
        // Steps are 25 wide, with both sides of each edge listed; 100 stays in the top step,
        // though 100 / 25 would be 4.
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("24") << 24 << 0;
        QTest::newRow("25") << 25 << 1;
        QTest::newRow("40") << 40 << 1;
        QTest::newRow("49") << 49 << 1;
        QTest::newRow("50") << 50 << 2;
        QTest::newRow("74") << 74 << 2;
        QTest::newRow("75") << 75 << 3;
        QTest::newRow("90") << 90 << 3;
        QTest::newRow("100") << 100 << 3;
    }
    void strengthLevels()
    {
        QFETCH(int, level);
        QFETCH(int, index);
        QCOMPARE(VNetworkStatus::wifiStrengthIndex(level), index);
    }

    // Once every ten seconds, through the runner's asynchronous form, with
    // the stand-in answering as an associated station and as not connected.
    void pollsTheStandIn()
    {
        setStation("home", "-80");
        VNetworkStatus status;
        QSignalSpy level(&status, &VNetworkStatus::apRssiChanged);
        QSignalSpy lost(&status, &VNetworkStatus::wifiDisconnected);

        // Nine ticks run nothing; the tenth starts the command.
        tickTimes(status, 9);
        QCOMPARE(commandsSince(m_logStart), QStringList());
        status.networkMonitor();
        QVERIFY(status.isWifiBusy());
        QCOMPARE(commandsSince(m_logStart), QStringList({kIwRun}));
        QVERIFY(level.wait(10000));
        // Taking the entry out empties the spy, so the final size check shows that the
        // disconnected poll sent no level.
        QCOMPARE(level.takeFirst().at(0).toInt(), 40);
        QVERIFY(!status.isWifiBusy());

        setStation("home", QByteArray());   // the stand-in's default -55 dBm
        tickTimes(status, 10);
        QVERIFY(level.wait(10000));
        QCOMPARE(level.takeFirst().at(0).toInt(), 90);

        setStation(QByteArray(), QByteArray());
        tickTimes(status, 10);
        QVERIFY(lost.wait(10000));
        QCOMPARE(level.size(), 0);
        QCOMPARE(commandsSince(m_logStart), QStringList({kIwRun, kIwRun, kIwRun}));
    }

    // A run still out when the next turn comes: that turn is skipped.
    void oneRunAtATime()
    {
        VNetworkStatus status;
        QSignalSpy lost(&status, &VNetworkStatus::wifiDisconnected);
        tickTimes(status, 10);
        QVERIFY(status.isWifiBusy());
        tickTimes(status, 10);   // no events: the first run cannot have reported yet
        QCOMPARE(commandsSince(m_logStart), QStringList({kIwRun}));
        QVERIFY(lost.wait(10000));
        QVERIFY(!status.isWifiBusy());
        // The skipped turn is not made up for later: it takes ten more ticks to get the second
        // run.
        tickTimes(status, 10);
        QCOMPARE(commandsSince(m_logStart), QStringList({kIwRun, kIwRun}));
        // Lets the second run finish before the monitor goes out of scope.
        QVERIFY(lost.wait(10000));
    }

    // A run that cannot start still ends, so the next turn runs again.
    void failedRunFreesTheNextTurn()
    {
        const QString standIn = krtest::sysroot() + QStringLiteral("/bin/iw");
        const QString aside = standIn + QStringLiteral(".aside");
        // With the program moved away the run cannot start, yet the monitor must still report a
        // lost link and become free.
        QVERIFY(QFile::rename(standIn, aside));
        VNetworkStatus status;
        QSignalSpy lost(&status, &VNetworkStatus::wifiDisconnected);
        tickTimes(status, 10);
        QVERIFY(lost.wait(10000));
        QVERIFY(!status.isWifiBusy());
        QVERIFY(QFile::rename(aside, standIn));
        const QStringList log = commandsSince(m_logStart);
        QCOMPARE(log.size(), 1);
        // The status word is "refused" here, where a started command has "run".
        QVERIFY2(log.first().startsWith("async-args refused"), qPrintable(log.first()));

        setStation("home", "-60");
        QSignalSpy level(&status, &VNetworkStatus::apRssiChanged);
        tickTimes(status, 10);
        QVERIFY(level.wait(10000));
        QCOMPARE(level.takeFirst().at(0).toInt(), 80);
    }

    // Ending the monitor with a run out neither crashes nor reports.
    void destroyedWhileRunning()
    {
        auto* status = new VNetworkStatus;
        tickTimes(*status, 10);
        QVERIFY(status->isWifiBusy());
        delete status;
        // Turns the event loop for a moment, so anything the ended run left queued would be
        // delivered now, after the delete.
        QTest::qWait(50);
    }

    void bluetooth()
    {
        VNetworkStatus status;
        QVERIFY(!status.bluetoothMonitor());   // no manager yet
        bool connected = false;
        // The probe reads the local by reference, so flipping it below shows that each call asks
        // again and keeps no earlier answer.
        status.setBluetoothProbe([&connected] { return connected; });
        QVERIFY(!status.bluetoothMonitor());
        connected = true;
        QVERIFY(status.bluetoothMonitor());
        QCOMPARE(VNetworkStatus::bluetoothGlyph(), QString(QChar(0xF293)));
    }
};

KR_TEST_MAIN_CORE(TestVNetworkStatus)
#include "tst_vnetworkstatus.moc"
