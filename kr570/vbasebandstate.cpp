/*
 * Turns board reports into display values through a one-slot mailbox: takeReport() decodes a
 * report and closes the slot, and useReport() converts that copy into meter values, text and scope
 * lines before opening it again. Silence and a lost link both end in dropReportedState(), which
 * withdraws what was last said about transmitting. warningStep() decides whether a warning is
 * active, and useReport() reads that to choose the scope label's text. The tick's order matters:
 * updateTxState() should refresh the cached transmit state before useReport() branches on it.
 */
#include "vbasebandstate.h"

#include "vparamadmin.h"
#include "vparammirror.h"
#include "vresample.h"

#include <QDebug>

#include <algorithm>

const QString VBasebandState::kWarnStyleActive =
    QStringLiteral("QLabel{border:0px;color:rgb(255,0,0);background:rgba(0,0,0,0);}");
const QString VBasebandState::kWarnStyleClear =
    QStringLiteral("QLabel{border:0px;color:rgb(0,255,0);background:rgba(0,0,0,0);}");

// The scope line starts at the same -150 floor that takeReport() uses, while civScopeLine stays
// empty until the first report is used.
VBasebandState::VBasebandState(VParamAdmin* store, VParamMirror* mirror, std::shared_ptr<VTransmitEpoch> epoch)
    : scopeLine(kBins, -150.0f), m_store(store), m_mirror(mirror), m_epoch(std::move(epoch))
{
}

// ---------------------------------------------------------------------------
// Report mailbox
// ---------------------------------------------------------------------------

int VBasebandState::txBins(int scopeSpan)
{
    // Whole multiples of 48 kHz only: 192000 gives 4 and so 128 bins, and 100000 is cut to 2 and
    // gives 256. A span below 48000 gives 0, which must not reach the division.
    const int q = scopeSpan / 48000;
    return q > 0 ? kBins / q : 0;
}

bool VBasebandState::takeReport(const basecomm_pack& report, int scopeSpan, quint64 madeIn)
{
    m_thread.check("VBasebandState::takeReport");
    ticksSinceReport = 0;   // a dropped report still shows the board is there
    // Latched ahead of the mailbox test, so a report about to be dropped still counts. Without an
    // epoch there is no stamp to compare and the bit alone is enough.
    if ((report.status & BasebandStatus::TunerDone) && (!m_epoch || m_epoch->madeSinceTuneStart(madeIn)))
        atuDoneSeen = true;
    if (!reportFree)
        return false;

    const quint32 s = report.status;
    rptTx = s & BasebandStatus::Transmitting;
    rptAtuDone = s & BasebandStatus::TunerDone;
    rptExtPower = s & BasebandStatus::ExternalPower;
    rptCharging = s & BasebandStatus::Charging;
    rptNoBattery = s & BasebandStatus::BatteryNotFound;
    rptBatteryHot = s & BasebandStatus::BatteryHighTemp;
    rptPaHot = s & BasebandStatus::PaHighTemp;
    rptPowerKey = s & BasebandStatus::PowerKey;
    rptMuted = s & BasebandStatus::Muted;
    rptMutedFm = s & BasebandStatus::MutedFm;
    rptDcLow = s & BasebandStatus::DcInLow;
    rptPowerFail = s & BasebandStatus::PowerFail;
    rptBatteryCold = s & BasebandStatus::BatteryLowTemp;
    // The level arrives as a magnitude: 73 means -73 dBm.
    rptLevel = -float(report.rxlevel);
    rptPower = float(report.fwdpower);
    rptSwr = float(report.swr);
    rptAlc = float(report.alc);
    // Voltages come in tenths, so 138 becomes 13.8 V.
    rptVolt1 = float(report.voltage1) * 0.1f;
    rptVolt2 = float(report.voltage2) * 0.1f;
    rptBattery = report.battery;
    rptTune[0] = report.tuner_c;
    rptTune[1] = report.tuner_l;
    rptTune[2] = report.tuner_side;
    rptCountdown = report.powerdown_count;
    rptHmicKey = report.hmic_key;

    if (m_store) {
        m_store->variousSquelchStatus = qint8(rptMuted);
        m_store->squelchStatus = qint8(rptMutedFm);
        m_store->txState = qint8(rptTx);
        m_store->supplyVoltage = std::max(rptVolt1, rptVolt2);
    }

    // Whether the board transmits by itself: told by a report made since
    // the program last keyed or un-keyed it, not by one made before.
    if (m_epoch)
        m_epoch->noteReport(rptTx, madeIn);

    float levels[kBins];
    // Raw bins are offset by 150: a raw 50 stands for -100 dB.
    for (int i = 0; i < kBins; ++i)
        levels[i] = float(report.spectrum[i]) - 150.0f;

    if (!rptTx) {
        std::copy(levels, levels + kBins, reportSpectrum);
    } else {
        // The transmit signal fills only the middle of the span: squeeze the
        // line to the bins it covers and stand it centred on a floor.
        const int c = txBins(scopeSpan);
        resample_1d(levels, unsigned(kBins), txSpectrum, unsigned(c));
        const int half = c / 2;
        const int offset = (kBins - c) / 2;
        // With c = 64, half is 32 and offset 224, so bins 224 to 287 take samples 0 to 63 and the
        // rest get the floor. With c = 0 the whole line is floor. The tests on j keep the index
        // inside the c samples when c is odd and the halves round down.
        for (int i = 0; i < kBins; ++i) {
            const int j = i - offset;
            reportSpectrum[i] = (i > 255 - half && i <= 255 + half && j >= 0 && j < c) ? txSpectrum[j] : -150.0f;
        }
    }

    if (m_store) {
        m_store->externalPower = qint8(rptExtPower);
        m_store->charging = qint8(rptCharging);
    }
    // From here later reports are dropped until useReport() has read this copy, so the decoded
    // fields stay from one report.
    reportFree = false;
    return true;
}

// ---------------------------------------------------------------------------
// Link state
// ---------------------------------------------------------------------------

bool VBasebandState::setBasebandState(qint32 state)
{
    m_thread.check("VBasebandState::setBasebandState");
    if (state == 1) {
        basebandLost = false;
        if (m_mirror)
            m_mirror->forceAll();
        return true;
    }
    if (state == 0) {
        basebandLost = true;
        dropReportedState();
        return true;
    }
    return false;
}

// Warning flags, battery, voltages, receive level, the tuner latch and the mailbox flag keep their
// last values; a waiting report therefore still gets used, with its transmit readings at zero.
void VBasebandState::dropReportedState()
{
    // What the board reported counts only while it reports: a silent board
    // is not shown (nor told to CAT) as transmitting or sending power; its
    // next report sets them again.
    rptTx = false;
    rptPower = 0.0f;
    rptSwr = 0.0f;
    rptAlc = 0.0f;
    powerSmoothed = 0.0f;
    // No report lies behind this change, so it carries MadeNow instead of a link stamp.
    if (m_epoch)
        m_epoch->noteReport(false, VTransmitEpoch::MadeNow);
    if (m_store) {
        m_store->txState = 0;
        m_store->txPower = 0.0f;
        m_store->swrValue = 0.0f;
    }
}

// ---------------------------------------------------------------------------
// Report silence
// ---------------------------------------------------------------------------

bool VBasebandState::silenceStep(bool listening)
{
    m_thread.check("VBasebandState::silenceStep");
    if (!listening) {
        ticksSinceReport = 0;
        return false;
    }
    // The count runs to 133, then goes back to 101 and needs 33 ticks in all to reach 133 again.
    // Going back to 101, not 100, keeps the clearing below to once per silence.
    if (ticksSinceReport < kSilenceTicks + kSilenceRepeatTicks)
        ++ticksSinceReport;
    else
        ticksSinceReport = kSilenceTicks + 1;   // keeps repeating without growing
    // The board's link may be up (a hung board, its report line lost): the
    // silence alone ends what its reports said.
    if (ticksSinceReport == kSilenceTicks)
        dropReportedState();
    // The first test is needed because the remainder is also 0 before the limit, for example at
    // 67, where -33 % 33 is 0.
    return ticksSinceReport >= kSilenceTicks && (ticksSinceReport - kSilenceTicks) % kSilenceRepeatTicks == 0;
}

// ---------------------------------------------------------------------------
// Warning line
// ---------------------------------------------------------------------------

QString VBasebandState::warningText() const
{
    // A lost link hides the other warnings, whose flags only repeat the last report.
    if (basebandLost)
        return QStringLiteral("BASEBAND\nDISCONNECTED");
    QString text;
    if (rptDcLow)
        text += QStringLiteral("DCIN TOO LOW!\n");
    if (rptNoBattery)
        text += QStringLiteral("BATTERY NOT FOUND!\n");
    if (rptBatteryHot)
        text += QStringLiteral("BATTERY HIGH TEMP!\n");
    if (rptBatteryCold)
        text += QStringLiteral("BATTERY LOW TEMP!\n");
    if (rptPaHot)
        text += QStringLiteral("PA HIGH TEMP!\n");
    return text;
}

VBasebandState::warning_step_t VBasebandState::warningStep()
{
    m_thread.check("VBasebandState::warningStep");
    warning_step_t step;
    // Counts 1, 2, 3, 4, 0, so the first action falls on the fifth call.
    warnTick = quint16((warnTick + 1) % 5);
    if (warnTick != 0)
        return step;

    const QString text = warningText();
    warnActive = !text.isEmpty();
    // The style is handed out only when the warning starts or ends, not on each blink.
    if (warnActive != warnShown) {
        warnShown = warnActive;
        step.styleChanged = true;
        step.styleSheet = warnActive ? kWarnStyleActive : kWarnStyleClear;
    }
    if (warnActive) {
        step.textChanged = true;
        // Text and blank alternate every five ticks. The phase also flips while no warning is
        // active, so a new warning may begin with the blank half.
        step.text = warnBlink ? QString() : text;
    }
    warnBlink = !warnBlink;
    return step;
}

// ---------------------------------------------------------------------------
// Transmit state
// ---------------------------------------------------------------------------

bool VBasebandState::updateTxState(qint32& txCache) const
{
    // A cached value other than 0 or 1 counts as a change, which lets a caller force one.
    const qint32 tx = rptTx ? 1 : 0;
    if (tx == txCache)
        return false;
    txCache = tx;
    qDebug() << "trx changed," << tx;
    return true;
}

bool VBasebandState::rxMuteShown(int frontMode) const
{
    if (rptTx)
        return false;
    // Modes 8 and 9 use the FM mute bit, the others the general one.
    return (frontMode == 8 || frontMode == 9) ? rptMutedFm : rptMuted;
}

// ---------------------------------------------------------------------------
// Report use
// ---------------------------------------------------------------------------

int VBasebandState::rxMeterValue(float dbm, int meterMaximum)
{
    // The scale runs from -123 dBm at 0 to -13 dBm at the maximum: with a maximum of 220, -73 dBm
    // gives 100. Levels under -123 give negative values.
    const float l = std::min(std::max(dbm, -150.0f), -13.0f);
    return int(float(meterMaximum) * (l + 123.0f) / 110.0f);
}

int VBasebandState::powerMeterValue(float watts)
{
    // Two slopes: 1 W gives 15, 10 W gives 125.
    return watts < 2.0f ? int(watts * 15.0f) : int(watts * 12.5f);
}

int VBasebandState::swrMeterValue(float swr)
{
    // An SWR of 1.0 stands at 0 and 2.0 at 24.
    return int((swr - 1.0f) * 24.0f);
}

QString VBasebandState::levelText(float dbm)
{
    // The sign counts in the width of four: -5 gives "-005dBm" and -120 gives "-120dBm".
    return QString::asprintf("%04ddBm", int(dbm));
}

VBasebandState::report_step_t VBasebandState::useReport(qint32 tx, int meterMaximum, qint32 wfSpeed,
                                                        bool showRxDbm)
{
    m_thread.check("VBasebandState::useReport");
    report_step_t step;
    if (reportFree)
        return step;
    step.used = true;

    // The copy below writes kBins values, so the line must have that size first.
    if (scopeLine.size() != kBins)
        scopeLine.resize(kBins);
    std::copy(reportSpectrum, reportSpectrum + kBins, scopeLine.begin());

    if (tx != 0) {
        const float p = rptPower * 0.1f;
        // A steady 10 W from zero reads 6, 8.4, then 9.36 W.
        powerSmoothed = powerAlpha * p + (1.0f - powerAlpha) * powerSmoothed;
        if (!warnActive) {
            step.setInfoText = true;
            step.infoText = QString();
        }
        step.mainMeter = powerMeterValue(powerSmoothed);
        const float swr = rptSwr * 0.1f;
        step.postSwr = true;
        step.swr = swr;
        // Only the meter is smoothed; the signal and the store get the raw ratio. Unlike the
        // power, this average is carried over from one transmission to the next.
        swrSmoothed = swrAlpha * swr + (1.0f - swrAlpha) * swrSmoothed;
        step.swrMeter = swrMeterValue(swrSmoothed);
        if (m_store) {
            m_store->txPower = powerSmoothed;
            m_store->smeterDbm = 0.0f;
            m_store->swrValue = swr;
        }
    } else {
        step.setInfoText = true;
        step.infoText = (!warnActive && showRxDbm) ? levelText(rptLevel) : QString();
        step.mainMeter = rxMeterValue(rptLevel, meterMaximum);
        step.swrMeter = 0;
        if (m_store) {
            m_store->smeterDbm = rptLevel;
            m_store->txPower = 0.0f;
        }
        // The next transmission builds up from zero instead of from the last one's power.
        powerSmoothed = 0.0f;
    }

    if (wfSpeed == 0) {
        scopeDivider = 0;
        step.feedScope = true;
    } else {
        // Goes 1, 2, 0, so every third used report is fed, the first after leaving speed 0 being
        // the third.
        scopeDivider = quint8((scopeDivider + 1) % 3);
        step.feedScope = scopeDivider == 0;
    }

    if (civScopeLine.isEmpty())
        civScopeLine.resize(kCivPoints);
    resample_1d(scopeLine.constData(), unsigned(scopeLine.size()), civScopeLine.data(),
                unsigned(civScopeLine.size()));

    // Freed last, once nothing here reads the decoded copy any more.
    reportFree = true;
    return step;
}
