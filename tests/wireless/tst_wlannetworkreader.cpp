#include "krtest.h"
#include "mockbus.h"
#include "vsystembus.h"
#include "wlanbusopen.h"
#include "wlannetworkreader.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

constexpr quint32 kWifi = 2;

// Lets the bus daemon go on by itself after `ms`, unless cancelled first: a
// reader that waits for the daemon in its caller's thread ends the case
// instead of holding it for ever.
class BusWatchdog
{
public:
    BusWatchdog(qint64 daemon, int ms)
        : m_thread([this, daemon, ms] {
            for (int waited = 0; waited < ms && !m_cancelled.load(); waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!m_cancelled.load()) {
                m_fired.store(true);
                // 0 when the bus had ended: a signal to 0 goes to the whole group.
                if (daemon > 0)
                    ::kill(pid_t(daemon), SIGCONT);
            }
        })
    {
    }
    ~BusWatchdog()
    {
        m_cancelled.store(true);
        m_thread.join();
    }
    bool fired() const { return m_fired.load(); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace

// The NetworkManager reader while the bus daemon is stopped before its first
// connect: asking for a read returns at once and its thread goes on; the
// read follows once the daemon answers; a reader gone meanwhile gets nothing.
class TestWlanNetworkReader : public QObject
{
    Q_OBJECT

    krtest::MockBus m_bus;

private slots:
    void init()
    {
        QVERIFY2(m_bus.start(krtest::MockBus::NetworkManager), qPrintable(m_bus.errorString()));
        QVERIFY(!m_bus.addWiFiDevice(QStringLiteral("wlan0"), QStringLiteral("wlan0"), 100).isEmpty());
    }
    // The connection goes with its bus: the next case connects anew.
    void cleanup()
    {
        m_bus.stop();
        QVERIFY(krtest::waitFor([] { return !wlanbus::current().isConnected(); }, 60000));
    }

    // A reader deleted while the connect is out: the answer reaches nothing.
    void readerGoneBeforeTheAnswer()
    {
        QVERIFY(m_bus.freezeBus());
        auto* reader = new WlanNetworkReader;
        int finished = 0;
        connect(reader, &WlanNetworkReader::finished, this, [&finished] { ++finished; });
        {
            BusWatchdog watchdog(m_bus.busProcessId(), krtest::scaledMs(30000));
            QVERIFY(reader->startStatus());
            QVERIFY2(!watchdog.fired(), "the reader waited for the bus daemon in its caller's thread");
        }
        QVERIFY(VSystemBus::connectOutstanding());
        delete reader;
        QVERIFY(m_bus.thawBus());
        QVERIFY2(krtest::waitFor([] { return !VSystemBus::connectOutstanding(); }, 60000), "the connect's answer");
        // Whatever was posted has been delivered (or dropped) by now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(finished, 0);
    }

    // Two readers ask while the daemon stands (the window's watch and a
    // panel): neither holds the thread, both read once it goes on.
    void readFollowsTheBusAnswer()
    {
        QVERIFY(m_bus.freezeBus());
        WlanNetworkReader watch;
        WlanNetworkReader panel;
        QList<WlanNetworkRead> reads;
        for (WlanNetworkReader* reader : {&watch, &panel})
            connect(reader, &WlanNetworkReader::finished, this, [&reads](const WlanNetworkRead& r) { reads << r; });
        bool turned = false;
        {
            BusWatchdog watchdog(m_bus.busProcessId(), krtest::scaledMs(30000));
            QVERIFY(watch.startStatus());
            QVERIFY(panel.start(false));
            QTimer::singleShot(0, this, [&turned] { turned = true; });
            QVERIFY(krtest::waitFor([&] { return turned; }, 60000));
            QVERIFY2(!watchdog.fired(), "the reader waited for the bus daemon in its caller's thread");
        }
        QVERIFY(reads.isEmpty());
        QVERIFY(watch.isBusy() && panel.isBusy());
        QVERIFY(VSystemBus::connectOutstanding());

        QVERIFY(m_bus.thawBus());
        QVERIFY2(krtest::waitFor([&] { return reads.size() == 2; }, 60000), "the reads once the daemon answered");
        for (const WlanNetworkRead& r : qAsConst(reads)) {
            QCOMPARE(r.outcome, WlanNetworkRead::Read);
            QCOMPARE(r.deviceTypes, QList<quint32>({kWifi}));
        }
        QVERIFY(!VSystemBus::connectOutstanding());
        // The connection stays: the next read goes straight to the bus.
        QVERIFY(watch.startStatus());
        QVERIFY(krtest::waitFor([&] { return reads.size() == 3; }, 60000));
        QCOMPARE(reads.last().outcome, WlanNetworkRead::Read);
    }
};

KR_TEST_MAIN_CORE(TestWlanNetworkReader)
#include "tst_wlannetworkreader.moc"
