// The twin-filter display, the band scope's span, ticks, band-plan strips and
// passband marker, the receive passband sent to the board, and the scope
// layout.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "spectrogramwidget.h"
#include "vbandplan.h"
#include "vbandscope.h"
#include "vdrawscope.h"
#include "vparamadmin.h"
#include "vtwinfilterwidget.h"
#include "xyplot.h"

#include <QDebug>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Spans and tick steps by "fftdec".
const int kSpanHz[4] = {384000, 192000, 96000, 48000};
const int kTickStepHz[4] = {50000, 25000, 10000, 5000};

const int kModeCw = 4;
const int kModeCwr = 5;
const int kModeNfm = 8;
const int kModeWfm = 9;

int clampDecimation(int fftdec) { return std::min(3, std::max(0, fftdec)); }

bool isCw(int mode) { return mode == kModeCw || mode == kModeCwr; }

} // namespace

int MainWidget::spanForDecimation(int fftdec) { return kSpanHz[clampDecimation(fftdec)]; }

quint32 MainWidget::passbandWord(int low, int high)
{
    // Both edges as 16-bit fields; a negative edge (CW, AM) keeps its
    // two's-complement bits.
    return (quint32(low) << 16) | (quint32(high) & 0xFFFFu);
}

void MainWidget::commonPassband(const vnnamespace::vtwinfilter_fp_t& a, const vnnamespace::vtwinfilter_fp_t& b,
                                int* low, int* high)
{
    *low = int(std::max(a.lo, b.lo));
    *high = int(std::min(a.hi, b.hi));
}

void MainWidget::updateFilterGroup()
{
    static const struct {
        int mode;
        const char* key;
    } groups[] = {{0, "filter_ssb"}, {4, "filter_cw"}, {6, "filter_am"}, {8, "filter_nfm"}, {9, "filter_wfm"}};
    for (const auto& g : groups) {
        const vnnamespace::vtwinfilter_t f = paramAdmin->filterGroup(g.mode);
        int lo = 0, hi = 0;
        commonPassband(f.passband[0], f.passband[1], &lo, &hi);
        emit sig_postParamItem(QString::fromLatin1(g.key), passbandWord(lo, hi));
    }
}

void MainWidget::updateFilterAndSpan(bool& filterDirty, bool& spanDirty, bool& labelDirty)
{
    // CW pitch: the CW filters follow the tone.
    const int cwtone = wparamInt("cwtone");
    if (cwtone != dispItem.cwtone) {
        dispItem.cwtone = cwtone;
        paramAdmin->setTwinFilterGroupOffset(kModeCw, float(cwtone - 800));
        filterDirty = true;
        spanDirty = true;
    }

    const vnnamespace::vtwinfilter_t f = paramAdmin->twinFilter();
    if (f.passband[0] != cachedPassband1 || f.passband[1] != cachedPassband2 || f.limits != cachedLimits) {
        cachedPassband1 = f.passband[0];
        cachedPassband2 = f.passband[1];
        cachedLimits = f.limits;
        filterDirty = true;
    }
    if (f.editIndex != cachedEditIndex) {
        cachedEditIndex = f.editIndex;
        filterDirty = true;
    }
    bool nameChanged = false;
    if (f.name != cachedFilterName) {
        cachedFilterName = f.name;
        nameChanged = true;
    }

    if (nameChanged || filterDirty) {
        const int group = paramAdmin->twinFilterGroupIndex() + 1;
        twinFilterDisplay->activeFilter = f.editIndex;
        if (isCw(paramAdmin->mode())) {
            twinFilterDisplay->minFreq = f.limits.lo - 600.0f;
            twinFilterDisplay->maxFreq = f.limits.hi + 600.0f;
        } else {
            twinFilterDisplay->minFreq = f.limits.lo;
            twinFilterDisplay->maxFreq = f.limits.hi;
        }
        twinFilterDisplay->setFpass(1, f.passband[0]);
        twinFilterDisplay->setFpass(2, f.passband[1]);
        const float common = std::min(f.passband[0].hi, f.passband[1].hi) - std::max(f.passband[0].lo, f.passband[1].lo);
        const QString title = QStringLiteral("FIL%1 B%2").arg(group).arg(int(std::fabs(common)));
        twinFilterDisplay->title = title;
        twinFilterDisplay->subtitle = title;
        twinFilterDisplay->update();

        dispItem.filter1 = paramAdmin->logicFpToRealFp(f.passband[0]);
        dispItem.filter2 = paramAdmin->logicFpToRealFp(f.passband[1]);
        ui->pushButton_frontFilter->setText(QStringLiteral("FIL%1").arg(group));
        emit sig_updateFilter();
        spanDirty = true;
    }

    const int fftdec = wparamInt("fftdec");
    if (fftdec != dispItem.fftdec) {
        dispItem.fftdec = fftdec;
        spanDirty = true;
    }
    const int fftpke = wparamInt("fftpke");
    if (fftpke != dispItem.fftpke) {
        dispItem.fftpke = fftpke;
        bandScope->fillPeak = fftpke != 0;
        spanDirty = true;
    }
    const int zoom = wparamInt("fft_zoom_cw");
    if (zoom != dispItem.fft_zoom_cw) {
        dispItem.fft_zoom_cw = zoom;
        spanDirty = true;
    }
    if (!spanDirty)
        return;

    updateScopeSpan();
    labelDirty = true;
}

void MainWidget::updateScopeSpan()
{
    // The mode is read here but left out of the cache: the tick's change
    // detection owns the cached mode, and a change made by another thread
    // since it ran must still be seen (and redrawn) on the next pass.
    const int mode = paramAdmin->vfoFront(QStringLiteral("mode")).value.toInt();

    int lo = 0, hi = 0;
    commonPassband(dispItem.filter1, dispItem.filter2, &lo, &hi);

    // "fftdec" and "fft_zoom_cw" as the filter stage read them on this pass.
    const int fftdec = clampDecimation(dispItem.fftdec);
    scopeZoom = 1;
    if (isCw(mode)) {
        // The item runs 0..3; a stored value outside it must not shift out
        // of range.
        scopeZoom = 1 << std::min(3, std::max(0, dispItem.fft_zoom_cw));
        qDebug() << "[INFO] update fft zoom cw" << scopeZoom;
    }

    scopeSpan = kSpanHz[fftdec];
    const qint64 centre = paramAdmin->vfoFront(QStringLiteral("freq")).value.toLongLong();
    bandScope->setCenter(centre);
    // Broadcast FM always shows the widest span.
    const int tickDecimation = mode == kModeWfm ? 0 : fftdec;
    bandScope->freqTicks->span = qint64(kSpanHz[tickDecimation]) / scopeZoom;
    bandScope->freqTicks->step = qint64(kTickStepHz[tickDecimation]) / scopeZoom;
    bandScope->freqTicks->update();

    // Band-plan strips; a frequency outside every band keeps the old ones.
    const struct {
        VBandPlan::RegionProp prop;
        QList<VBandRegionMap>* target;
    } strips[] = {
        {VBandPlan::Region0, &bandScope->regionMap0},
        {VBandPlan::Region2, &bandScope->regionMap2},
        {VBandPlan::Region1, &bandScope->regionMap1},
        {VBandPlan::Region3, &bandScope->regionMap3},
    };
    for (const auto& s : strips) {
        const QList<VBandRegionMap> map = paramAdmin->bandPlan.regionMap(centre, s.prop);
        if (!map.isEmpty())
            *s.target = map;
    }

    const quint32 word = passbandWord(lo, hi);
    emit sig_postParamItem(QStringLiteral("rx_filter"), word);

    QString key;
    if (mode == 0 || mode == 1) {
        bandScope->setBandwidthMarker(-lo, -hi);
        key = QStringLiteral("filter_ssb");
    } else if (mode == 2 || mode == 3) {
        bandScope->setBandwidthMarker(lo, hi);
        key = QStringLiteral("filter_ssb");
    } else if (isCw(mode)) {
        bandScope->setBandwidthMarker(lo, hi);
        key = QStringLiteral("filter_cw");
    } else if (mode == 6 || mode == 7) {
        bandScope->setBandwidthMarker(lo, hi);
        key = QStringLiteral("filter_am");
    } else if (mode == kModeNfm) {
        bandScope->setBandwidthMarker(lo, hi);
        key = QStringLiteral("filter_nfm");
    } else if (mode == kModeWfm) {
        bandScope->setBandwidthMarker(-90000, 90000);
        key = QStringLiteral("filter_wfm");
    } else {
        bandScope->setBandwidthMarker(lo, hi);
    }
    if (!key.isEmpty())
        emit sig_postParamItem(key, word);
}

void MainWidget::updateScopeLayout(bool compact)
{
    const int style = wparamInt("scope_style");
    const int view3d = wparamInt("bandscope_3d");
    const bool split = compact || style != 0;

    // The area is 250 high in every layout but the 3-D one, which shortens
    // it again below; a layout after a 3-D one must not keep its height.
    scopeRect.setBottom(scopeRect.top() + 249);
    if (compact) {
        if (spectrogram)
            spectrogram->hide();
        audioScope->hide();
        xyPlot->hide();
        scopeRect.setRight(scopeRect.left() + 799);
        bandScope->setGeometry(scopeRect.left(), scopeRect.top(), 800, 87);
        bandScope->show();
        bandScope->showCurve = true;
        bandScope->showWaterfall = true;
    } else if (split) {
        if (spectrogram)
            spectrogram->hide();
        scopeRect.setRight(scopeRect.left() + 599);
        audioScope->show();
        xyPlot->show();
        bandScope->show();
        bandScope->setGeometry(scopeRect);
        bandScope->showCurve = true;
        bandScope->showWaterfall = true;
        bandScope->showGrid = true;
    } else {
        audioScope->hide();
        xyPlot->hide();
        scopeRect.setRight(scopeRect.left() + 799);
        if (view3d == 0 || !spectrogram) {
            if (spectrogram)
                spectrogram->hide();
            bandScope->setGeometry(scopeRect);
            bandScope->show();
            bandScope->showCurve = true;
            bandScope->showWaterfall = true;
            bandScope->showGrid = true;
        } else {
            scopeRect.setBottom(scopeRect.top() + 219);
            bandScope->hide();
            bandScope->showCurve = false;
            bandScope->showWaterfall = false;
            bandScope->showGrid = false;
            spectrogram->setGeometry(scopeRect);
            spectrogram->show();
            // A strip under the 3-D view keeps the ticks, band plan, centre
            // line and passband marker.
            bandScope->setGeometry(scopeRect.left(), scopeRect.top() + spectrogram->height(), spectrogram->width(), 30);
            bandScope->show();
        }
    }
    bandScope->setFftAve(wparamInt("fftave"));
}
