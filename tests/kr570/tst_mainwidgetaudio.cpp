// The window after its delayed initialisation: the capture feeds the audio
// scope with the fixture's spectrum and the waveform plot with 800-sample
// blocks; a dead capture resets the program; closing joins the thread.

#include "audiotestutil.h"
#include "mainwidgettest.h"
#include "vaudio.h"
#include "vdrawscope.h"
#include "xyplot.h"

#include <QDialog>
#include <QtTest>

#include <algorithm>

using namespace audiotest;
using namespace mwtest;

class TestMainWidgetAudio : public QObject
{
    Q_OBJECT
    std::unique_ptr<MainWidget> w;

    void openAndInitialise()
    {
        w = std::make_unique<MainWidget>();
        w->delayInitTimer->stop();
        w->paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("scope_style"), 1);
        w->delayInitTimer->start(0);
        QVERIFY(krtest::waitFor([&] { return w->delayInitDone && !w->delayInitBox; }, 60000));
        QVERIFY(w->audioCapture);
    }

private slots:
    void cleanup() { w.reset(); }

    void scopeAndPlotShowTheCapture()
    {
        kraudio::FixtureSpec spec;
        spec.carrier(1000, 0.3).snr(30);
        layFixture(spec);
        writeControl(QStringLiteral("speed 4\n"));
        LogCapture log;
        openAndInitialise();
        QVERIFY(log.contains(QStringLiteral("Create audio instance")));
        QVERIFY(log.contains(QStringLiteral("init ok.")));
        QCOMPARE(w->audioCapture->parent(), nullptr);
        int spectra = 0;
        connect(w->audioCapture, &VAudio::sig_fftReady, [&](float*, int32_t n) {
            QCOMPARE(n, 512);
            ++spectra;
        });
        QVERIFY(krtest::waitFor([&] { return spectra >= 3 && w->xyPlot->samples.size() >= 800; }, 30000));
        // The scope shows 0 to 4000 Hz (bins 0 to 256) across its width.
        const auto& line = w->audioScope->inputLine;
        QVERIFY(!line.isEmpty());
        const int peak = int(std::max_element(line.begin(), line.end()) - line.begin());
        const double expected = 64.0 * line.size() / 257.0;
        QVERIFY2(std::abs(peak - expected) <= 3 + line.size() / 257.0,
                 qPrintable(QStringLiteral("peak %1, expected %2").arg(peak).arg(expected)));
        QCOMPARE(w->xyPlot->samples.size() % 800, 0);
        w.reset();
        QVERIFY(log.contains(QStringLiteral("capture thread joined.")));
        QCOMPARE(VAudio::instanceCount, 0);
    }

    // No capture device: retried and logged, then the watchdog resets the
    // program once, writing the store back and ending with a failure status.
    void deadCaptureResetsTheProgram()
    {
        QVERIFY(QFile::remove(QString::fromStdString(kraudio::captureFixturePath(root()))));
        LogCapture log;
        openAndInitialise();
        QVERIFY(krtest::waitFor([&] { return log.contains(QStringLiteral("App fatal error, going to reset. 0")); },
                                60000));
        QVERIFY(log.count(QStringLiteral("pcm capture device not opened")) >= 11);
        QTest::qWait(300);
        QCOMPARE(log.count(QStringLiteral("App fatal error, going to reset.")), 1);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetAudio)
#include "tst_mainwidgetaudio.moc"
