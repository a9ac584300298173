#include "vblueaudio.h"

#include "workerloop.h"

// The idle Bluetooth audio worker's stop flag, set before or during start().
class TestVBlueAudio : public QObject
{
    Q_OBJECT

private slots:
    void stopBeforeStart()
    {
        VBlueAudio w;
        w.stop();
        w.start(); // returns without a pass
    }

    void stopFromAnotherThread()
    {
        WorkerLoop<VBlueAudio> loop(new VBlueAudio);
        loop.start();
        QVERIFY(krtest::waitFor([&] { return loop.entered(); }, 30000));
        QVERIFY(!loop.left());
        loop.worker()->stop();
        QVERIFY(krtest::waitFor([&] { return loop.left(); }, 30000));
    }
};

KR_TEST_MAIN_CORE(TestVBlueAudio)
#include "tst_vblueaudio.moc"
