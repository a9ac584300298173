/*
 * Runs the receiver link in this process against a module played by the simulator, which the tests
 * steer and question with `wbr` text commands. The first test follows the link from plug-in
 * through start-up, keep-alive, unplugging and return, judged by its state signal and by the lines
 * the module received. The second leaves the link out, writes to the device node itself and checks
 * the module's raw replies. Both share one harness, started before the first test and stopped
 * after the last.
 */
#include "krtest.h"
#include "threadspy.h"
#include "simharness.h"
#include "vwbreceiver.h"
#include "vwbreceivercomm.h"


#include <fcntl.h>
#include <unistd.h>

// The wide-band receiver link against the simulator's module.
class TestSimWbReceiver : public QObject
{
    Q_OBJECT
private:
    SimHarness m_sim;
    // Qt's serial port locks a device by its base name host-wide: a name of
    // this run's own.
    QString m_node = QStringLiteral("ttyACM%1").arg(::getpid());

    // The record comes back as one line split at blanks, so this works only for commands without a
    // blank in them.
    QStringList lines() { return m_sim.value("wbr lines").split(' ', Qt::SkipEmptyParts); }

private slots:
    void initTestCase() { QVERIFY(m_sim.start()); }
    void cleanupTestCase() { m_sim.stop(); }

    void findInitialiseKeepAliveAndCommands()
    {
        VWBReceiver rx;
        krtest::ThreadSpy state(rx.comm, &VWBReceiverComm::receiverStateChanged);
        // Posted while no module is there: kept for later.
        rx.comm->postAtCommand("AT+FREQ=145500000\r\n");
        QTest::qWait(300);
        QVERIFY(m_sim.command("wbr plug " + m_node).startsWith("OK plugged=1"));
        QVERIFY(krtest::waitFor([&] { return state.count() >= 1; }, 30000));
        QCOMPARE(state.at(0).at(0).toInt(), int(VWBReceiverComm::ReceiverOnLine));
        QVERIFY(krtest::waitFor([&] { return m_sim.value("wbr status").contains("freq=145500000"); }, 10000));
        // Eight start-up lines, then the command posted before plug-in: it follows the default
        // 97100000, so 145500000 is the frequency that stays. Cutting at nine keeps later
        // keep-alive lines out of the comparison.
        QCOMPARE(lines().mid(0, 9),
                 QStringList({ "AT+INIT", "AT+LNAGAIN=15", "AT+VGAGAIN=0", "AT+MIXERGAIN=0", "AT+LNAAGCENA=1",
                               "AT+MIXERAGCENA=1", "AT+FREQ=97100000", "AT+BYPASS=1", "AT+FREQ=145500000" }));

        // Start from an emptied record, so the AT+AYT found next was sent after this point.
        QCOMPARE(m_sim.command("wbr clear"), QString("OK"));
        QVERIFY(krtest::waitFor([&] { return lines().contains("AT+AYT"); }, 10000));

        rx.comm->postAtCommand("AT+BYPASS=0\r\n");
        QVERIFY(krtest::waitFor([&] { return m_sim.value("wbr status").contains("bypass=0"); }, 10000));

        // Pulled out: offline after the errors pile up.
        QVERIFY(m_sim.command("wbr unplug").startsWith("OK plugged=0"));
        QVERIFY(krtest::waitFor([&] { return state.count() >= 2; }, 60000));
        QCOMPARE(state.at(1).at(0).toInt(), int(VWBReceiverComm::ReceiverOffLine));

        // Plugged in again: found and initialised again.
        QVERIFY(m_sim.command("wbr plug " + m_node).startsWith("OK plugged=1"));
        QVERIFY(krtest::waitFor([&] { return state.count() >= 3; }, 30000));
        QCOMPARE(state.at(2).at(0).toInt(), int(VWBReceiverComm::ReceiverOnLine));
    }

    void moduleAnswersItsCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("init") << "AT+INIT" << true;
        QTest::newRow("frequency") << "AT+FREQ=97100000" << true;
        QTest::newRow("frequency out of range") << "AT+FREQ=99" << false;
        QTest::newRow("bypass") << "AT+BYPASS=1" << true;
        QTest::newRow("bypass bad value") << "AT+BYPASS=7" << false;
        QTest::newRow("gain") << "AT+LNAGAIN=15" << true;
        QTest::newRow("unknown") << "AT+SELFDESTRUCT=1" << false;
        QTest::newRow("garbage") << "hello" << false;
    }
    void moduleAnswersItsCommands()
    {
        QFETCH(QString, line);
        QFETCH(bool, accepted);
        QVERIFY(m_sim.command("wbr plug " + m_node).startsWith("OK"));
        const QString dev = krtest::sysroot() + "/dev/" + m_node;
        // Non-blocking, so a read with nothing waiting returns at once and waitFor can keep to its
        // time limit.
        const int fd = ::open(dev.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const QByteArray out = (line + "\r\n").toLatin1();
        QCOMPARE(::write(fd, out.constData(), size_t(out.size())), ssize_t(out.size()));
        QByteArray got;
        const bool answered = krtest::waitFor([&] {
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
            // A reply may arrive in pieces, such as "OK" and then "\r\n"; the bytes are gathered
            // until the line end is there.
            return got.endsWith("\r\n");
        }, 5000);
        ::close(fd);
        QVERIFY(answered);
        QCOMPARE(got, accepted ? QByteArray("OK\r\n") : QByteArray("ERROR\r\n"));
    }
};

KR_TEST_MAIN_CORE(TestSimWbReceiver)
#include "tst_simwbreceiver.moc"
