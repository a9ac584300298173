#include "../../sim/simharness.h"
#include "krtest.h"
#include "spectrumproc.h"
#include "vparamadmin.h"
#include "vradio.h"

#include <QtTest>

#include <algorithm>
#include <vector>

using namespace kr530;

// The device record's spectrum against the simulated older board: the
// reader's frames through the processor to the window's calls.
class TestVRadioSpectrum : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
    }

    // The board's 14.2 MHz carrier (-55 dBm) lies 1.5 kHz above 14.1985 MHz:
    // inside the USB passband, right of the middle of the spectrum, and the
    // level reads -62 dB (the S-meter's -055dBm).
    void carrierInTheUsbPassband()
    {
        vradio_t* r = vradio_create("/dev/i2c-0", 0x72);
        r->paramAdmin->setParamItem(r->paramAdmin->vfoFrontGroup(), QStringLiteral("freq"), 14198500);
        r->paramAdmin->setParamItem(r->paramAdmin->vfoFrontGroup(), QStringLiteral("mode"), 2);
        vradio_sync_params();
        QVERIFY(krtest::waitFor([&] { return m_sim.value(QStringLiteral("get vfoa:freq")) == "14198500"; }, 20000));
        vradio_set_zoom(0);
        vradio_set_passband(300.0f, 3000.0f);

        std::vector<float> spectrum(kSpectrumPoints);
        uint32_t n = 0;
        int taken = 0;
        // The level settles by 0.35 per spectrum; the first frames may
        // still be of the old frequency.
        QVERIFY(krtest::waitFor([&] {
            if (vradio_read_spectrum(r, spectrum.data(), &n))
                ++taken;
            return taken >= 60;
        }, 60000));
        QCOMPARE(n, kSpectrumPoints);
        const float level = vradio_signal_level(r);
        QVERIFY2(std::abs(level - (-62.0f)) <= 2.0f, qPrintable(QString::number(level)));
        const int peak = int(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
        QVERIFY2(peak > int(kSpectrumPoints / 2), qPrintable(QString::number(peak)));
        QVERIFY2(peak < int(kSpectrumPoints / 2) + 16, qPrintable(QString::number(peak)));
        // The level in dBm as the S-meter shows it.
        QCOMPARE(QString::asprintf("%04ddBm", int(level + 7.0f)).left(3), QStringLiteral("-05"));

        // In LSB the passband mirrors below the carrier: the carrier is out.
        r->paramAdmin->setParamItem(r->paramAdmin->vfoFrontGroup(), QStringLiteral("mode"), 0);
        vradio_apply_passband();
        taken = 0;
        QVERIFY(krtest::waitFor([&] {
            if (vradio_read_spectrum(r, spectrum.data(), &n))
                ++taken;
            return taken >= 40;
        }, 60000));
        QVERIFY2(vradio_signal_level(r) < -90.0f, qPrintable(QString::number(vradio_signal_level(r))));
        vradio_destroy(r);
    }

private:
    SimHarness m_sim;
};

KR_TEST_MAIN_CORE(TestVRadioSpectrum)
#include "tst_vradiospectrum.moc"
