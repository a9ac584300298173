#include "krtest.h"

#include "kr530params.h"
#include "mainwidget.h"
#include "spectrumproc.h"
#include "vbarmeter.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vresample.h"
#include "vdrawscopegl.h"
#include "vscopegl.h"
#include "glwidgets.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using kr530::MainWidget;

namespace {

// The window with its tick stopped: each case runs the steps itself.
struct Window
{
    std::unique_ptr<MainWidget> w{new MainWidget};
    Window() { w->displayTimer->stop(); }
    MainWidget* operator->() const { return w.get(); }
    kr530::spectrum_proc_t* proc() const { return w->radio->spectrumProc; }
    VParamAdmin* store() const { return w->paramAdmin(); }
    void set(const char* name, int v) { store()->setParamItem("wparam", name, v); }

    // One block of a tone `bins` FFT bins off the centre into the processor,
    // as the frame reader hands it.
    void feed(float bins = -8.0f, float amplitude = 0.01f)
    {
        std::vector<std::complex<float>> b(512);
        for (size_t i = 0; i < b.size(); ++i) {
            const double ph = 2.0 * M_PI * double(bins) * double(i) / 512.0;
            b[i] = {float(amplitude * std::cos(ph)), float(amplitude * std::sin(ph))};
        }
        kr530::spectrum_proc_process(proc(), b.data(), 512);
    }
    void frameByte(int offset, uint8_t v)
    {
        QMutexLocker lock(&w->radio->frameMutex);
        w->radio->frame.bytes[offset] = v;
    }
};

} // namespace

class TestKr530Tick : public QObject
{
    Q_OBJECT
private slots:
    void levelMeterAndText_data()
    {
        QTest::addColumn<float>("dbm");
        QTest::addColumn<int>("meter");
        QTest::addColumn<QString>("text");
        QTest::newRow("-130: empty") << -130.0f << 0 << "-130dBm";
        QTest::newRow("-123: empty") << -123.0f << 0 << "-123dBm";
        QTest::newRow("-68: half") << -68.0f << 50 << "-068dBm";
        QTest::newRow("-13: full") << -13.0f << 100 << "-013dBm";
        QTest::newRow("0: full") << 0.0f << 100 << "0000dBm";
        QTest::newRow("-55") << -55.0f << 61 << "-055dBm";
    }
    void levelMeterAndText()
    {
        QFETCH(float, dbm);
        QFETCH(int, meter);
        QFETCH(QString, text);
        QCOMPARE(MainWidget::rxMeterValue(dbm, 100), meter);
        QCOMPARE(MainWidget::rxLevelText(dbm), text);
    }

    void powerMeter_data()
    {
        QTest::addColumn<float>("watts");
        QTest::addColumn<int>("meter");
        QTest::newRow("0 W") << 0.0f << 0;
        QTest::newRow("5 W") << 5.0f << 50;
        QTest::newRow("10 W fills") << 10.0f << 100;
        QTest::newRow("15 W fills") << 15.0f << 100;
    }
    void powerMeter()
    {
        QFETCH(float, watts);
        QFETCH(int, meter);
        QCOMPARE(MainWidget::txMeterValue(watts, 100), meter);
    }

    void firstTickOnlyResets()
    {
        Window w;
        w.feed();
        w->slot_timerUpdate();
        QCOMPARE(w->bandScope->text, QStringLiteral("IDLE"));
        QVERIFY(!w->swrMeter->hidden);
        QVERIFY(w->centreMeter->hidden);
        // The spectrum waits for the next tick.
        QVERIFY(w.proc()->ready.load());
        w->slot_timerUpdate();
        QVERIFY(!w.proc()->ready.load());
        QVERIFY(w->bandScope->text.endsWith(QStringLiteral("dBm")));
    }

    // A received spectrum: level text, meter, the store's S-meter value,
    // the scope's columns and the CAT line.
    void receivedSpectrum()
    {
        Window w;
        w->tickFirst();
        w.feed(-8.0f, 0.01f);   // inside 300..3000 Hz in USB
        w->tickSpectrum();
        const float level = kr530::vradio_signal_level(w->radio);
        QVERIFY(level > -145.0f);
        const float s = level + 7.0f;
        QCOMPARE(w->bandScope->text, MainWidget::rxLevelText(s));
        QCOMPARE(w->levelMeter->value, MainWidget::rxMeterValue(s, 100));
        QCOMPARE(w.store()->smeterDbm.load(), float(w->levelMeter->value));
        QCOMPARE(w.store()->txPower.load(), 0.0f);
        QCOMPARE(w->spectrumLine.size(), 512);
        QCOMPARE(w->civScopeLine.size(), 475);
        // 512 onto 475: one value per point, never averaged.
        QVector<float> expected(475);
        resample_1d(w->spectrumLine.constData(), 512, expected.data(), 475);
        QCOMPARE(w->civScopeLine, expected);
        QCOMPARE(w->civScopeLine[1], w->spectrumLine[1]);
        // No new spectrum: nothing moves.
        w->bandScope->text = QStringLiteral("kept");
        w->tickSpectrum();
        QCOMPARE(w->bandScope->text, QStringLiteral("kept"));
    }

    // Zoomed spectra are shorter: the CAT line grows them to 475 points.
    void catLineOfAZoomedSpectrum()
    {
        Window w;
        w->tickFirst();
        w.set("fftdec", 1);
        w->tickScopeSettings();
        w.feed();
        w->tickSpectrum();
        QCOMPARE(w->spectrumLine.size(), 256);
        for (int i : {0, 1, 100, 474})
            QCOMPARE(w->civScopeLine[i], w->spectrumLine[int(float(i) * 256.0f / 475.0f)]);
    }

    void transmittingMetersAndSwrPoint()
    {
        Window w;
        w->tickFirst();
        QSignalSpy spy(w.w.get(), &MainWidget::sig_postSwrValue);
        w->slot_swrScanNextPoint();
        // Receiving: the request waits.
        w.feed();
        w->tickSpectrum();
        QCOMPARE(spy.count(), 0);

        w.frameByte(4105, 50);   // 5.0 W
        w.frameByte(4106, 15);   // SWR 1.5
        w.frameByte(4107, 7);
        w.store()->txState = 1;
        const QImage rxStrip = w->levelMeter->tickLabel->pixmap(Qt::ReturnByValue).toImage();
        QVERIFY(w->tickTransmitState());
        // The power scale, drawn again.
        QCOMPARE(w->levelMeter->tickStrings, w->txTickLabels);
        QVERIFY(w->levelMeter->tickLabel->pixmap(Qt::ReturnByValue).toImage() != rxStrip);
        QCOMPARE(w->bandScope->fixedRef, quint8(1));
        QCOMPARE(w->bandScope->peakHoldDelay, 10);
        QVERIFY(!w->tickTransmitState());
        // Transmitting, but no new spectrum yet: still waiting.
        w->tickSpectrum();
        QCOMPARE(spy.count(), 0);
        w.feed();
        w->tickSpectrum();
        const float p = 0.6f * 5.0f;
        const float swr = 0.9f * 1.5f;
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toFloat(), swr);
        QCOMPARE(w->bandScope->text, QString::asprintf("PWR:%.1fW\r\nALC:%-3d", double(p), 7));
        QCOMPARE(w->levelMeter->value, MainWidget::txMeterValue(p, 100));
        QCOMPARE(w->swrMeter->value, int((swr - 1.0f) * 24.0f));
        QCOMPARE(w.store()->txPower.load(), p);
        QCOMPARE(w.store()->swrValue.load(), 1.5f);
        QCOMPARE(w.store()->smeterDbm.load(), 0.0f);
        // Smoothed on: 0.6 and 0.9 of the new value.
        w.feed();
        w->tickSpectrum();
        QCOMPARE(w.store()->txPower.load(), 0.6f * 5.0f + 0.4f * p);
        QCOMPARE(spy.count(), 1);   // one point per request
        // 10 W or more fills the meter.
        w.frameByte(4105, 120);
        for (int i = 0; i < 6; ++i) {
            w.feed();
            w->tickSpectrum();
        }
        QCOMPARE(w->levelMeter->value, 100);
        // Back to receive: the S-meter scale and the held reference released.
        w.store()->txState = 0;
        QVERIFY(w->tickTransmitState());
        QCOMPARE(w->bandScope->fixedRef, quint8(0));
    }

    void zoomSteps_data()
    {
        QTest::addColumn<int>("fftdec");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("span");
        QTest::newRow("0") << 0 << 1.0f << 100000.0f;
        QTest::newRow("1") << 1 << 2.0f << 50000.0f;
        QTest::newRow("2") << 2 << 4.0f << 25000.0f;
        QTest::newRow("3") << 3 << 8.0f << 12500.0f;
    }
    void zoomSteps()
    {
        QFETCH(int, fftdec);
        QFETCH(float, zoom);
        QFETCH(float, span);
        Window w;
        w.set("fftdec", fftdec);
        w->tickScopeSettings();
        QCOMPARE(w->bandScope->zoom, zoom);
        // The scope spans the record's sample rate, not 96 kHz.
        QCOMPARE(w->bandScope->span, 100000.0f);
        QCOMPARE(w->radio->span, span);
        QCOMPARE(w.proc()->request.zoom, int32_t(zoom));
        // Nothing changed: nothing is set again.
        w->bandScope->zoom = 99.0f;
        w->tickScopeSettings();
        QCOMPARE(w->bandScope->zoom, 99.0f);
        // A forced redraw sets it again.
        w->scopeRedraw = true;
        w->tickScopeSettings();
        QCOMPARE(w->bandScope->zoom, zoom);
    }

    // The marker is the overlap of the twin filter's passbands in the mode
    // shown; the processor measures in the overlap of the real passbands
    // (words 44 to 47), mirrored where the mode hears below the carrier.
    void markerAndLevelPassband_data()
    {
        QTest::addColumn<int>("frontMode");
        QTest::addColumn<int>("backMode");
        QTest::addColumn<bool>("splitTx");
        QTest::addColumn<int>("markerMode");
        QTest::addColumn<float>("shift");
        QTest::addColumn<float>("procLow");
        QTest::addColumn<float>("procHigh");
        QTest::newRow("USB") << 2 << 0 << false << 2 << 0.0f << 350.0f << 2700.0f;
        QTest::newRow("LSB mirrored") << 0 << 2 << false << 0 << 0.0f << -2700.0f << -350.0f;
        QTest::newRow("CW shifted by the tone") << 4 << 2 << false << 4 << 600.0f << 350.0f << 2700.0f;
        QTest::newRow("CWR mirrored") << 5 << 2 << false << 5 << -600.0f << -2700.0f << -350.0f;
        QTest::newRow("split transmit: the back VFO's mode") << 2 << 0 << true << 0 << 0.0f << 350.0f << 2700.0f;
    }
    void markerAndLevelPassband()
    {
        QFETCH(int, frontMode);
        QFETCH(int, backMode);
        QFETCH(bool, splitTx);
        QFETCH(int, markerMode);
        QFETCH(float, shift);
        QFETCH(float, procLow);
        QFETCH(float, procHigh);
        Window w;
        w.set("cwtone", 600);
        w.store()->setParamItem(w.store()->vfoFrontGroup(), "mode", frontMode);
        w.store()->setParamItem(w.store()->vfoBackGroup(), "mode", backMode);
        w.set("sple", splitTx ? 1 : 0);
        w->dispItem.tx = splitTx ? 1 : 0;
        auto& word = w->radio->regs.word;
        word[kr530::vradio_regs_t::Passband1Low] = 300;
        word[kr530::vradio_regs_t::Passband1High] = 2700;
        word[kr530::vradio_regs_t::Passband2Low] = 350;
        word[kr530::vradio_regs_t::Passband2High] = 2900;
        w->tickScopeSettings();

        const MainWidget::scope_marker_t m = w->scopeMarker();
        QCOMPARE(m.mode, markerMode);
        const vnnamespace::vtwinfilter_t f =
            splitTx ? w.store()->filterGroup(backMode) : w.store()->twinFilter();
        QCOMPARE(w->bandScope->mode, markerMode);
        QCOMPARE(w->bandScope->passbandLow, std::max(f.passband[0].lo, f.passband[1].lo));
        QCOMPARE(w->bandScope->passbandHigh, std::min(f.passband[0].hi, f.passband[1].hi));
        QCOMPARE(w->bandScope->displayOffset, shift);
        QCOMPARE(w.proc()->request.low, procLow);
        QCOMPARE(w.proc()->request.high, procHigh);
        QCOMPARE(w.proc()->request.rate, 100000.0f);
        // A moved passband word redraws without a forcing step.
        word[kr530::vradio_regs_t::Passband1High] = 2500;
        w->tickScopeSettings();
        QCOMPARE(std::fabs(w.proc()->request.high - w.proc()->request.low), 2500.0f - 350.0f);
    }

    // The audio capture's spectrum and samples go to the audio scope and
    // the waveform plot (copied: the pointers live only during the call).
    void audioFeeds()
    {
        Window w;
        std::vector<float> mag(512, -50.0f);
        w->slot_audioFFTReady(mag.data(), int32_t(mag.size()));
        QCOMPARE(w->audioScope->inputLine[10], -50.0f);
        w->slot_audioFFTReady(nullptr, 10);
        std::vector<float> sam(800, 0.25f);
        w->slot_audioSamReady(sam.data(), int32_t(sam.size()));
        QCOMPARE(w->xyPlot->samples.size(), 800);
    }
};

KR_TEST_MAIN_GUI(TestKr530Tick)
#include "tst_kr530tick.moc"
