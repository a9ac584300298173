// The display tick's store-to-screen steps: factory hold, tag buttons, the
// VFO and memory area, the CW tone, the twin filter with the real
// passbands, the volume and knob labels, the scope constants and RIT/XIT.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "panelopeners.h"
#include "vdisplaywatch.h"
#include "vdrawscopegl.h"
#include "vlabelfit.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vqrc.h"
#include "vradio.h"
#include "vradioinputdev.h"
#include "vscopegl.h"
#include "vvfoarea.h"
#include "vvfofrequencywidget.h"
#include "glwidgets.h"

#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace kr530 {

namespace {

// Index of the filter group whose offset follows the CW tone.
const int kModeCw = 4;
// The tone at which the CW filter group needs no offset.
const int kCwPitch = 800;

const char kVolumeLabel[] =
    "<html><head/><body><span style=\" font-size:14pt; font-weight:normal; color:#ffffff;\">%1</span><br>"
    "<span style=\" font-size:20pt; font-weight:bold; color:#ff3f00\">%2</span></body></html>";
// %1 and %3 are the point sizes of the two lines, filled in because each line is fitted to the
// label's width on its own.
const char kKnobLabel[] =
    "<html><head/><body><span style=\" font-size:%1pt; font-weight:normal; color:#ffffff;\">%2</span><br>"
    "<span style=\" font-size:%3pt; font-weight:bold; color:#ff3f00\">%4</span></body></html>";

} // namespace

// Counts display ticks while the key is held. With the default limit of 30 and a 50 ms tick, the
// prompt comes after about 1.5 s. The test is for equality, so a longer hold goes on counting
// without putting the prompt up again.
void MainWidget::tickFactoryHold()
{
    if (!enterHeld)
        return;
    ++enterHoldCount;
    if (enterHoldCount == enterHoldLimit)
        dispInfoLabel(QStringLiteral("释放按键进入工厂模式"));
}

// The watch updates each map entry in place, so the button is drawn from the entry's own last
// value and only when the watch reports a change.
void MainWidget::tickTagButtons()
{
    for (button_map_t& b : buttonMaps) {
        if (VDisplayWatch::watchTagButton(*paramAdmin(), b, dispItem))
            showTagButton(b.button, b.last);
    }
}

bool MainWidget::tickVfo(bool txChanged)
{
    // The older board takes the VFOs from the register block: the watch's
    // posts go nowhere.
    const VDisplayWatch::vfo_changes_t c =
        displayWatch.watchVfo(*paramAdmin(), dispItem, txChanged, [this] { bandScope->resetPeaks = 1; });
    // The redraw and the mode change are separate answers of the watch: a new frequency alone need
    // not force the filter and the scope marker to be redone.
    if (c.vfoRedraw) {
        showVfoMemoItems(dispItem);
        paramAdmin()->updateBandstack();
    }
    if (c.modeChanged)
        scopeRedraw = true;
    return c.modeChanged;
}

bool MainWidget::tickCwTone()
{
    // take() compares, stores the new value and says whether it differed, so dispItem.cwtone
    // already holds the new tone below.
    if (!VDisplayWatch::take(dispItem.cwtone, wparamInt("cwtone")))
        return false;
    // The offset is the tone's distance from the reference pitch: a tone of 700 gives -100, one of
    // 800 gives 0.
    paramAdmin()->setTwinFilterGroupOffset(kModeCw, float(dispItem.cwtone - kCwPitch));
    scopeRedraw = true;
    return true;
}

void MainWidget::tickTwinFilter(bool force)
{
    VParamAdmin* store = paramAdmin();
    // A copy: the store locks each read.
    const vnnamespace::vtwinfilter_t f = store->twinFilter();
    shown_filter_t now;
    now.passband1 = f.passband[0];
    now.passband2 = f.passband[1];
    now.range = f.limits;
    now.index = f.editIndex;
    now.name = f.name;
    // take() stands first so that the cache is brought up to date on a forced call too; otherwise
    // the next unforced tick would see the same filter as new and redraw it.
    if (!VDisplayWatch::take(shownFilter, now) && !force)
        return;

    const QString title = QStringLiteral("FIL%1").arg(store->twinFilterGroupIndex() + 1);
    twinFilterDisplay->activeFilter = f.editIndex;
    if (f.name == QLatin1String("CW")) {
        // CW passbands sit at the tone: drawn shifted by the family's offset.
        twinFilterDisplay->minFreq = f.centre - kCwFilterHalfSpan + f.offset;
        twinFilterDisplay->maxFreq = f.centre + kCwFilterHalfSpan + f.offset;
        twinFilterDisplay->setFpass(1, f.passband[0].lo + f.offset, f.passband[0].hi + f.offset);
        twinFilterDisplay->setFpass(2, f.passband[1].lo + f.offset, f.passband[1].hi + f.offset);
    } else {
        twinFilterDisplay->minFreq = f.limits.lo;
        twinFilterDisplay->maxFreq = f.limits.hi;
        twinFilterDisplay->setFpass(1, f.passband[0]);
        twinFilterDisplay->setFpass(2, f.passband[1]);
    }
    twinFilterDisplay->setTitle(title);
    twinFilterDisplay->update();

    // The conversion starts from the stored passbands, not from the shifted ones drawn for CW.
    const vnnamespace::vtwinfilter_fp_t real1 = store->logicFpToRealFp(f.passband[0]);
    const vnnamespace::vtwinfilter_fp_t real2 = store->logicFpToRealFp(f.passband[1]);
    vradio_passband_words_t words;
    // The casts drop the fraction towards zero: 2799.6 becomes 2799 and -2.7 becomes -2.
    words.low1 = int32_t(real1.lo);
    words.high1 = int32_t(real1.hi);
    words.low2 = int32_t(real2.lo);
    words.high2 = int32_t(real2.hi);
    vradio_set_passband_words(words);

    ui->pushButton_frontFilter->setText(title);
    emit sig_updateFilter();
    // The scope's passband marker is derived from the filter, so the scope step has to run again.
    scopeRedraw = true;
}

void MainWidget::tickVolumeLabel()
{
    // The input device is read through an atomic pointer and may not exist yet; the knob then
    // counts as function 0, the volume.
    const VRadioInputDev* input = radio ? radio->inputDev.load() : nullptr;
    const qint32 function = input ? input->knobFunction() : 0;
    bool changed = VDisplayWatch::take(shownKnobFunction, function);
    // The |= makes every take() run. A short-circuiting || would leave the later cached values
    // stale, and the label is drawn from those.
    changed |= VDisplayWatch::take(shownRxVolume, wparamInt("rxvol"));
    changed |= VDisplayWatch::take(shownSquelch, wparamInt("sqlthr"));
    changed |= VDisplayWatch::take(shownRfGain, wparamInt("rfg"));
    if (!changed)
        return;
    static const char* const captions[] = {"VOLUME", "SQL THR", "RF GAIN"};
    const int values[] = {shownRxVolume, shownSquelch, shownRfGain};
    // Keeps the index inside both three-entry arrays: function 1 shows SQL THR with the squelch
    // value, and one outside 0..2 falls back to the volume.
    const int i = function >= 0 && function <= 2 ? function : 0;
    // Scaled down together where the machine's stand-in for the label font
    // is taller than the label (the value line would be cut off).
    VLabelFit::setFittedText(ui->labelVolum,
                             QString::fromLatin1(kVolumeLabel).arg(QLatin1String(captions[i])).arg(values[i]));
}

void MainWidget::tickKnobLabel()
{
    VParamAdmin* store = paramAdmin();
    const QString key = store->mfkKey;
    bool redraw = false;
    if (VDisplayWatch::take(shownKnobItem, key)) {
        qDebug() << "knob item:" << key;
        // exchange() reads and clears the flag in one step, so a change flagged by another thread
        // is not lost in between. When the key itself changed, this branch is skipped and a raised
        // flag stays for the next tick.
        redraw = true;
    } else if (store->paramChanged.exchange(false)) {
        redraw = true;
    }
    if (redraw) {
        const vnnamespace::vparam_item_t item = store->paramItem(QStringLiteral("wparam"), key);
        // A key without a stored item leaves the label's previous text in place.
        if (!item.name.isEmpty()) {
            const QString value = item.valueForDisp();
            const int width = ui->labelMFK->width();
            const VLook& look = VLook::current();
            const int tagPoints = look.fitFontSize(item.tag, QFont(QStringLiteral("Bahnschrift"), 16), width);
            const int valuePoints = look.fitFontSize(value, QFont(QStringLiteral("Bahnschrift"), 20, QFont::Bold), width);
            VLabelFit::setFittedText(
                ui->labelMFK, QString::fromLatin1(kKnobLabel).arg(tagPoints).arg(item.tag).arg(valuePoints).arg(value));
        }
    }
    // 12. The knob label comes back over the filter display.
    if (ui->labelMFK->isHidden()) {
        ui->labelMFK->show();
        twinFilterDisplay->hide();
    }
}

void MainWidget::tickScopeConstants()
{
    // The result is a bit mask; several settings can change in one tick, so each bit is tested on
    // its own.
    const quint32 c = VDisplayWatch::watchSettings(*paramAdmin(), dispItem);
    // A higher setting means a smaller factor: 4 gives 0.7.
    if (c & VDisplayWatch::FftAve)
        bandScope->smoothing = 0.9f - 0.05f * float(dispItem.fftave);
    if (c & VDisplayWatch::FftRef)
        bandScope->levelOffset = float(dispItem.fftref);
    // The setting is clamped to 0..10 first, which keeps the factor between 0.85 and 0.35; 15 acts
    // like 10.
    if (c & VDisplayWatch::AfFftAve)
        audioScope->smoothing = 0.85f - 0.05f * float(std::min(std::max(dispItem.affftave, 0), 10));
    if (c & VDisplayWatch::AfFftRef)
        audioScope->refLevel = float(dispItem.affftref);
    if (c & VDisplayWatch::WfRef)
        bandScope->waterfallOffset = float(dispItem.wfref);
    if (c & VDisplayWatch::BlLevel)
        vradio_update_backlight();
    if (c & VDisplayWatch::Lock)
        showIconLock(dispItem.lock);
    // 14.
    if (c & (VDisplayWatch::Rit | VDisplayWatch::Xit))
        dispRitXitLabel(dispItem.tx, dispItem.rit, dispItem.xit);
}

void MainWidget::showVfoMemoItems(disp_item_t& items)
{
    VParamAdmin* store = paramAdmin();
    const vvfoarea::shown_t vfos = vvfoarea::shownVfos(items);
    const unsigned f = unsigned(vfos.main.freq);

    // The tuner's stored network for each 50 kHz point.
    const qint32 point = vfos.main.freq / VParamAdmin::atuSaveStep();
    // Integer division puts neighbouring frequencies on one point: with 50 kHz steps, 7074000 Hz
    // is point 141, shared by 7050000 to 7099999. The network is loaded only when the point
    // changes, not at each tuning step.
    if (VDisplayWatch::take(items.atuStep, point)) {
        const vnnamespace::vatu_network_t n = store->atuNetworkInfo(vfos.main.freq);
        const uint8_t lcs[3] = {n.l, n.c, n.s};
        vradio_set_atu_network(lcs);
        qDebug() << "load atu network params," << n.l << n.c << n.s;
    }

    QPushButton* frontVi = ui->pushButton_frontVI;
    // In memory mode the frequency goes into the memory label's text and the large display is left
    // as it was; the other branch therefore sets step and frequency anew before it redraws.
    if (items.vm == 1) {
        mainVfoDisplay->hide();
        memoLabel->show();
        memoLabel->setText(vvfoarea::memoryLabelText(vvfoarea::memoryChannelName(*store), f));
        vvfoarea::showSlotName(frontVi, store->chSlotName());
    } else {
        mainVfoDisplay->show();
        memoLabel->hide();
        mainVfoDisplay->setTuneStep(items.ts);
        mainVfoDisplay->setFrequency(f);
        mainVfoDisplay->redraw();
        vvfoarea::showLetter(frontVi, vfos.letter);
    }

    ui->pushButton_PRE->setStyleSheet(vfos.main.pre != 0 ? vfoTagStyle.on : vfoTagStyle.off);
    ui->pushButton_ATT->setStyleSheet(vfos.main.att != 0 ? vfoTagStyle.on : vfoTagStyle.off);
    ui->pushButton_frontMode->setText(store->modeIndexToName(vfos.main.mode));
    ui->pushButton_frontAGC->setText(vvfoarea::agcText(vfos.main.agc));
    // The group index counts from 0 and the label from 1, as in tickTwinFilter(), which writes the
    // same key.
    ui->pushButton_frontFilter->setText(QStringLiteral("FIL%1").arg(store->twinFilterGroupIndex() + 1));
    // The back area names the VFO that is not in front: letter 0 in front gives B here.
    ui->pushButton_backVI->setText(vfos.letter == 0 ? QStringLiteral("B") : QStringLiteral("A"));
    backVfoDisplay->setFrequency(unsigned(vfos.other.freq));
    backVfoDisplay->redraw();
    ui->pushButton_backMode->setText(store->modeIndexToName(vfos.other.mode));
}

} // namespace kr530
