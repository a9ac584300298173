// The display tick's radio-to-screen steps: first tick, transmit state,
// spectrum and meters, the no-reports notice, and the band scope's settings (zoom, peak hold and
// the passband marker) with the processor's passband.
#include "mainwidget.h"

#include "civdevice.h"
#include "civdeviceadmin.h"
#include "kr530params.h"
#include "vbarmeter.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vresample.h"
#include "vscopegl.h"
#include "vsilencenotice.h"

#include <QDebug>

#include <algorithm>

namespace kr530 {

int MainWidget::rxMeterValue(float dbm, int maximum)
{
    const float s = std::min(std::max(dbm, -123.0f), -13.0f);
    return int(float(maximum) * (s + 123.0f) / 110.0f);
}

int MainWidget::txMeterValue(float watts, int maximum)
{
    // The bar is scaled to 10 W; more fills it.
    return std::min(maximum, int(float(maximum) * watts / 10.0f));
}

QString MainWidget::rxLevelText(float dbm)
{
    return QString::asprintf("%04ddBm", int(dbm));
}

bool MainWidget::tickFirst()
{
    if (!firstTick)
        return false;
    firstTick = false;
    bandScope->update();
    bandScope->text = QStringLiteral("IDLE");
    levelMeter->setValue(0);
    levelMeter->replot();
    swrMeter->show();
    swrMeter->setValue(0);
    swrMeter->replot();
    centreMeter->hide();
    centreMeter->setValue(0);
    centreMeter->replot();
    return true;
}

void MainWidget::tickLinkNotice()
{
    // The link state stands still while an upgrade has the reader
    // suspended; afterwards a board left in its loader lets it fall.
    silenceNotice->step(vradio_link_alive() == 0);
    // A PTT press the owner of the air refused in the input worker, or a
    // PTT transmission it took back: the screen says why.
    const unsigned refused = radio ? radio->refusedPttPresses.load() : 0u;
    if (refused != refusedPttSeen) {
        refusedPttSeen = refused;
        const int told = radio->pttRefusal.load();
        const auto why = VAirGuard::Refusal(told & ~vradio_t::PttEnded);
        dispInfoLabel((told & vradio_t::PttEnded) ? VTransmitKeyRule::endedText(why)
                                                  : VTransmitKeyRule::refusalText(why));
    }
}

bool MainWidget::tickTransmitState()
{
    const qint32 tx = vradio_is_tx() ? 1 : 0;
    if (tx == dispItem.tx)
        return false;
    dispItem.tx = tx;
    levelMeter->setTicks(tx ? txTicks : rxTicks);
    levelMeter->setTickString(tx ? txTickLabels : rxTickLabels);
    levelMeter->redrawTicks();
    qDebug() << "trx changed," << tx;
    // A transmitting scope holds its reference at -100 dB.
    bandScope->fixedRef = quint8(tx);
    bandScope->peakHoldDelay = 10;
    bandScope->peakHoldActive = 0;
    scopeRedraw = true;
    return true;
}

void MainWidget::tickSpectrum()
{
    uint32_t n = 0;
    if (!vradio_read_spectrum(radio, spectrumBuffer, &n) || n == 0)
        return;
    spectrumLine.resize(int(n));
    std::copy(spectrumBuffer, spectrumBuffer + n, spectrumLine.begin());

    VParamAdmin* store = paramAdmin();
    const int maximum = levelMeter->bar ? levelMeter->bar->maximum() : 100;
    QString status;
    if (dispItem.tx == 0) {
        const float s = vradio_signal_level(radio) + 7.0f;   // dBm
        lastSmeterDbm = s;
        status = rxLevelText(s);
        const int v = rxMeterValue(s, maximum);
        levelMeter->setValue(v);
        swrMeter->setValue(0);
        store->smeterDbm = float(v);
        store->txPower = 0.0f;
        smoothedPower = 0.0f;
    } else {
        const float p = vradio_tx_power();
        const float alc = vradio_alc();
        smoothedPower = powerFactor * p + (1.0f - powerFactor) * smoothedPower;
        status = QString::asprintf("PWR:%.1fW\r\nALC:%-3d", double(smoothedPower), int(alc));
        levelMeter->setValue(txMeterValue(smoothedPower, maximum));
        store->txPower = smoothedPower;
        const float swr = vradio_swr() * 0.1f;
        smoothedSwr = swrFactor * swr + (1.0f - swrFactor) * smoothedSwr;
        swrMeter->setValue(int((smoothedSwr - 1.0f) * 24.0f));
        store->smeterDbm = 0.0f;
        store->swrValue = swr;
        if (swrNextPoint) {
            swrNextPoint = false;
            emit sig_postSwrValue(smoothedSwr);
        }
    }
    bandScope->text = status;
    bandScope->setSamples(spectrumLine);
    bandScope->update();
    levelMeter->replot();
    swrMeter->replot();

    // The CAT server's scope line.
    if (civScopeLine.size() != kCivScopePoints)
        civScopeLine.resize(kCivScopePoints);
    resample_1d(spectrumLine.constData(), n, civScopeLine.data(), unsigned(civScopeLine.size()));
    if (civAdmin && civAdmin->civDevice)
        civAdmin->civDevice->slot_scopeDataReceiver(civScopeLine);
}

MainWidget::scope_marker_t MainWidget::scopeMarker() const
{
    const VParamAdmin* store = paramAdmin();
    scope_marker_t m;
    const bool splitTx = dispItem.tx != 0 && wparamInt("sple") != 0 && dispItem.atuTuning == 0;
    vnnamespace::vtwinfilter_t filter;
    if (splitTx) {
        m.mode = store->vfoBack(QStringLiteral("mode")).value.toInt();
        filter = store->filterGroup(m.mode);
    } else {
        m.mode = store->vfoFront(QStringLiteral("mode")).value.toInt();
        filter = store->twinFilter();
    }
    m.low = std::max(filter.passband[0].lo, filter.passband[1].lo);
    m.high = std::min(filter.passband[0].hi, filter.passband[1].hi);
    m.shift = float(modeFreqOffset(*store, m.mode));
    // The real passbands (register words 44 to 47) overlap into the
    // processor's level passband.
    const vradio_passband_words_t w = vradio_passband_words();
    m.levelLow = std::max(w.low1, w.low2);
    m.levelHigh = std::min(w.high1, w.high2);
    return m;
}

void MainWidget::tickScopeSettings()
{
    const qint32 fftdec = wparamInt("fftdec");
    const qint32 fftpke = wparamInt("fftpke");
    const scope_marker_t marker = scopeMarker();
    // Besides the steps that force it, a marker or passband that moved
    // without them (a mode or filter change before their steps see it)
    // redraws too.
    const bool changed = fftdec != dispItem.fftdec || fftpke != dispItem.fftpke || !(marker == lastMarker);
    if (!changed && !scopeRedraw)
        return;
    scopeRedraw = false;
    dispItem.fftdec = fftdec;
    dispItem.fftpke = fftpke;
    lastMarker = marker;

    const int zoomStep = std::min(std::max(fftdec, 0), 3);
    bandScope->zoom = float(1 << zoomStep);
    bandScope->peakHoldEnabled = quint8(fftpke != 0);
    bandScope->mode = marker.mode;
    bandScope->passbandLow = marker.low;
    bandScope->passbandHigh = marker.high;
    bandScope->displayOffset = marker.shift;
    // The scope's width is the record's sample rate over the zoom.
    bandScope->span = radio ? radio->sampleRate : bandScope->span;
    bandScope->update();
    vradio_set_zoom(zoomStep);
    vradio_set_passband(float(marker.levelLow), float(marker.levelHigh));
}

} // namespace kr530
