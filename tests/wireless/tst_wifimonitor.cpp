#include "wifimonitor.h"

#include "workerloop.h"

// The idle Wi-Fi worker's stop flag, set before or during start().
class TestWifiMonitor : public QObject
{
    Q_OBJECT

private slots:
    void stopBeforeStart()
    {
        WifiMonitor w;
        w.stop();
        w.start(); // returns without a pass
    }

    void stopFromAnotherThread()
    {
        WorkerLoop<WifiMonitor> loop(new WifiMonitor);
        loop.start();
        QVERIFY(krtest::waitFor([&] { return loop.entered(); }, 30000));
        QVERIFY(!loop.left());
        loop.worker()->stop();
        QVERIFY(krtest::waitFor([&] { return loop.left(); }, 30000));
    }
};

KR_TEST_MAIN_CORE(TestWifiMonitor)
#include "tst_wifimonitor.moc"
