// The 30 ms display tick, the baseband reports and the board's link state.
#include "mainwidget.h"

#include "basebandcalibration.h"
#include "basecomm.h"
#include "basecommiic.h"
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "mainwidgetform.h"
#include "spectrogramwidget.h"
#include "vbandplan.h"
#include "vbandscope.h"
#include "vlogcategories.h"
#include "vmeter.h"
#include "vparamadmin.h"
#include "vradioinputdev.h"
#include "vsilencenotice.h"
#include "vtranslator.h"

#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace {

// Function-key groups whose keys show the noise-reduction and keyer values.
const int kKeyerGroup = 2;
const int kNoiseGroup = 4;

// The calibration block's band entries, as the board lists them.
const char* const kBandLogFormats[11] = {
    "160m %lld  - %lld", "80m  %lld  - %lld", "60m  %lld  - %lld", "40m  %lld  - %lld",
    "30m  %lld - %lld",  "20m  %lld - %lld",  "17m  %lld - %lld",  "15m  %lld - %lld",
    "12m  %lld - %lld",  "10m  %lld - %lld",  "6m   %lld - %lld",
};

// Band-plan entries of the eleven amateur bands 160 m .. 6 m.
const int kBandPlanEntries[11] = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21};

} // namespace

const QVector<float>& MainWidget::catScopeLine() const
{
    return baseband->civScopeLine;
}

void MainWidget::slot_timerUpdate()
{
    // 1. Language refresh.
    const bool languageRefresh = languageChanged;
    if (languageChanged) {
        languageChanged = false;
        const bool english = wparamInt("language") == 0;
        const QFont font(QStringLiteral("Ubuntu"), english ? 16 : 14, 75);
        ui->pushButton_NB->setMinimumWidth(english ? 45 : 75);
        ui->pushButton_NR->setMinimumWidth(english ? 45 : 60);
        ui->pushButton_DNF->setMinimumWidth(english ? 50 : 55);
        ui->pushButton_SQL->setMinimumWidth(english ? 55 : 50);
        for (QPushButton* b : {ui->pushButton_ATT, ui->pushButton_PRE, ui->pushButton_frontAGC,
                               ui->pushButton_frontFilter, ui->pushButton_frontMode, ui->pushButton_backMode})
            b->setFont(font);
        ui->pushButton_ATT->setText(VTranslator::translate(QStringLiteral("ATT")));
        ui->pushButton_PRE->setText(VTranslator::translate(QStringLiteral("PRE")));
        ui->pushButton_Lock->show();
        redrawFunctionKeys(mfkMenuIndex);
        dispItem.lock = -1;   // the settings step redraws the lock icon
    }

    // 2. Factory hold of the Enter key: the hint shows once per hold.
    if (enterHeld) {
        ++enterHoldTicks;
        if (enterHoldTicks == enterHoldLimit)
            dispInfoLabel(QStringLiteral("释放按键进入工厂模式"), 1000);
    }

    // 3. The first tick only zeroes the meters.
    if (meterReset) {
        meterReset = false;
        mainMeter->value = 0;
        swrMeter->value = 0;
        mainMeter->update();
        swrMeter->update();
        return;
    }

    // 4. Warning line, blinking on every fifth tick.
    const VBasebandState::warning_step_t warning = baseband->warningStep();
    if (warning.styleChanged)
        infoLine->setStyleSheet(warning.styleSheet);
    if (warning.textChanged)
        infoLine->setText(warning.text);

    // Reports stopped while the link listens (a board left in its boot
    // loader by a failed upgrade, a board that hung, its report line lost
    // while the link waits for it to come back): the frozen scope and
    // meters would otherwise look like a quiet band.
    const bool listening = baseComm && !baseComm->isPaused()
                           && (baseComm->portDescriptor() > 0 || baseComm->lineEverOpened());
    if (baseband->silenceStep(listening))
        dispInfoLabel(VTranslator::translate(VSilenceNotice::text()),
                      VBasebandState::kSilenceRepeatTicks * 30 + 500);

    // 5. Transmit state: the scopes restart their level tracking.
    const bool txChanged = baseband->updateTxState(dispItem.tx);
    if (txChanged) {
        const bool receiving = dispItem.tx == 0;
        bandScope->autoReference = receiving;
        bandScope->magData->locked = false;
        bandScope->magData->mean = bandScope->magData->maxLevel;
        bandScope->magData->trackedMean = bandScope->magData->maxLevel;
        if (spectrogram)
            spectrogram->autoReference = receiving;
    }

    // 6. The waiting report: meters, level text, spectra.
    if (baseband->reportWaiting()) {
        const VBasebandState::report_step_t r =
            baseband->useReport(dispItem.tx, mainMeter->maximum, dispItem.wf_speed, wparamInt("show_rx_dbm") != 0);
        if (r.setInfoText)
            infoLine->setText(r.infoText);
        if (r.postSwr)
            emit sig_postSwrValue(r.swr);
        // The meters repaint their segments only when these move them.
        mainMeter->setValue(r.mainMeter);
        swrMeter->setValue(r.swrMeter);
        if (r.feedScope) {
            bandScope->setSamples(baseband->scopeLine);
            bandScope->update();
            if (spectrogram && !spectrogram->isHidden())
                spectrogram->pushSpectrum(baseband->scopeLine.constData());
        }
        // The report refilled the CAT line; the server copies it (or skips
        // it while its previous line is still unsent).
        if (civAdmin)
            civAdmin->civDevice->slot_scopeDataReceiver(catScopeLine());
    }

    // 7. Tag buttons, VFO and memory values, receive-mute flag.
    for (button_map_t& b : buttonMaps) {
        if (VDisplayWatch::watchTagButton(*paramAdmin, b, dispItem))
            showTagButton(b.button, b.last);
    }

    const VDisplayWatch::vfo_changes_t vfo =
        displayWatch.watchVfo(*paramAdmin, dispItem, txChanged, [this] { updateVfoFrequency(false); });
    // The VFO step has just read the front mode into the cache.
    if (dispItem.tx == 0)
        ui->labelRxMuteFlag->setVisible(baseband->rxMuteShown(dispItem.front.mode));
    else if (!ui->labelRxMuteFlag->isHidden())
        ui->labelRxMuteFlag->hide();
    bool spanDirty = vfo.scopeRedraw;
    bool filterDirty = vfo.modeChanged;
    bool labelDirty = languageRefresh;
    bool ritXitDirty = languageRefresh || txChanged;
    // A language change redraws the VFO row in the new language.
    if (vfo.vfoRedraw || languageRefresh) {
        showVfoMemoItems(dispItem);
        emit sig_redrawSettingMenu();
        labelDirty = true;
        spanDirty = true;
        filterDirty = true;
    }

    // 8, 9. Twin filter, CW pitch, scope span and passband marker.
    const qint32 cwtoneBefore = dispItem.cwtone;
    updateFilterAndSpan(filterDirty, spanDirty, labelDirty);
    const bool cwtoneChanged = dispItem.cwtone != cwtoneBefore;

    // 10, 11. Volume label and knob-menu label.
    updateVolumeLabel(languageRefresh, vfo.modeChanged);
    updateKnobMenuLabel(labelDirty);

    // 12. Function keys of the keyer and noise-reduction groups.
    const bool keysChanged = VDisplayWatch::watchFunctionKeys(*paramAdmin, dispItem) || cwtoneChanged;
    if (keysChanged && (mfkMenuIndex == kKeyerGroup || mfkMenuIndex == kNoiseGroup))
        redrawFunctionKeys(mfkMenuIndex);

    // 13. Scope, waterfall, backlight, lock, RIT/XIT and colours.
    applyDisplaySettings(VDisplayWatch::watchSettings(*paramAdmin, dispItem), ritXitDirty);

    // 14. Mirroring to the board.
    paramMirror.mirror(*paramAdmin);
}

// ---------------------------------------------------------------------------
// Reports and link state
// ---------------------------------------------------------------------------

void MainWidget::slot_slaveReportMessage(const basecomm_pack& report, quint64 madeIn)
{
    // At most one report waits for the tick; later ones are dropped with
    // their key codes.
    if (!baseband->takeReport(report, scopeSpan, madeIn))
        return;
    if (inputDevice) {
        inputDevice->slot_inputMessageReceiver(QStringLiteral("handle_key"), QVariant(uint(baseband->rptHmicKey)));
        inputDevice->slot_inputMessageReceiver(QStringLiteral("power_key"), QVariant(uint(baseband->rptPowerKey)));
    }
}

void MainWidget::slot_basebandStateChanged(qint32 state)
{
    if (state == 1) {
        qCDebug(logSystem) << "[INFO] Baseband is ready";
        if (baseCommIic) {
            const TRX_CALIBRATE cal = baseCommIic->calibrateData();
            for (int i = 0; i < 11; ++i) {
                const qint64 low = cal.band[i].low;
                const qint64 high = cal.band[i].high;
                qCDebug(logSystem).noquote()
                    << QString::asprintf(kBandLogFormats[i], static_cast<long long>(low), static_cast<long long>(high));
            }
            const int fullband = cal.fullband_tx;
            const int biasDrive = cal.bias_drive;
            const int biasFinal = cal.bias_final;
            const int smeterOffset = cal.smeter_offset;
            qCDebug(logSystem).noquote() << QString::asprintf("FullBandTx: %d", fullband);
            qCDebug(logSystem).noquote() << QString::asprintf("Bias drive: %d", biasDrive);
            qCDebug(logSystem).noquote() << QString::asprintf("Bias final: %d", biasFinal);
            qCDebug(logSystem).noquote() << QString::asprintf("S-Meter offset: %d", smeterOffset);

            applyCalibrationBiases(cal, *paramAdmin);

            updateBasebandParams();
            updateBandEdge();
            baseCommIic->updateCalibrateData();
        }
        emit sig_postParamItem(QStringLiteral("host_cmd"), 0x8003u);
        emit sig_postParamItem(QStringLiteral("host_cmd"), 0x8002u);
    } else if (state == 0) {
        qCDebug(logSystem) << "[INFO] Baseband disconnected";
        // The link's thread ended the built-in PTT's request as it went.
        // Without an input worker (no level reported) the window's own
        // state stands.
        if (builtinPttLine->level() == VTransmitRequestLine::Level::Up)
            builtinPttState = 0;
    }
    // Ready clears the lost flag and makes the next tick post everything.
    baseband->setBasebandState(state);
}

void MainWidget::updateBasebandParams()
{
    postVfoSets();
    updateFilterGroup();
}

void MainWidget::updateBandEdge()
{
    if (!baseCommIic)
        return;
    TRX_CALIBRATE cal = baseCommIic->calibrateData();
    const VBandPlan& plan = paramAdmin->bandPlan;
    for (int i = 0; i < 11; ++i) {
        const int entry = kBandPlanEntries[i];
        if (entry >= plan.bandCount())
            break;   // a short band plan leaves the board's own edges
        const VBandMapItem& band = plan.bandItem(entry);
        cal.band[i].low = band.edge.low;
        cal.band[i].high = band.edge.high;
        cal.band[i].txen = band.txEnable ? 1 : 0;
    }
    cal.fullband_tx = plan.fullbandTx() ? 1 : 0;
    baseCommIic->setCalibrateBlock(cal);
}

void MainWidget::slot_calibrateParameterChanged(const QString& key, const QVariant& value)
{
    emit sig_postParamItem(key, value);
}

void MainWidget::slot_saveCalibrateParameters()
{
    qCDebug(logSystem) << "[INFO] save calibrate parameters";
    if (baseCommIic)
        baseCommIic->setCalibrateData(QStringLiteral("host_cmd"), 0x8005u);
}

void MainWidget::slot_receiveCommand(quint32 cmd)
{
    if (baseCommIic)
        baseCommIic->setCalibrateData(QStringLiteral("host_cmd"), cmd);
}

void MainWidget::slot_uartSuspend(bool suspend)
{
    if (!baseComm)
        return;
    if (suspend)
        baseComm->pause();
    else
        baseComm->resume();
}
