#pragma once

#include "basecommtypes.h"
#include "vtransmitepoch.h"
#include "vthreadcheck.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <memory>

class VParamAdmin;
class VParamMirror;

// The main window's side of the baseband reports and the board's link
// state, without widgets: the report mailbox and its decoded copy, the live
// status it writes into the store, the blinking warning line, the meter
// values with their smoothing, the spectrum lines for the band scope and the
// CI-V server, and the lost/ready state. The window owns one, calls it from
// its report slot, its state slot and its display tick, and applies what it
// returns to the widgets.
//
// GUI thread only, the one that makes it (checked in the sanitizer builds:
// a report or a link state handed over directly from the link's thread
// would latch the tuner's done bit and clear the reported state beside the
// window's reads). A report arrives by a queued signal, so what is taken
// here is the copy Qt made for the event, never the link thread's buffer.
class VBasebandState
{
public:
    static constexpr int kBins = 512;          // spectrum bins of a report
    static constexpr int kCivPoints = 475;     // points of the CI-V server's scope line

    // Either pointer may be null (tests): the store's live status is then
    // not written, the mirror not forced. `epoch` gets what each report
    // taken says of the board's transmission, with the report's stamp.
    explicit VBasebandState(VParamAdmin* store = nullptr, VParamMirror* mirror = nullptr,
                            std::shared_ptr<VTransmitEpoch> epoch = nullptr);

    // ===== Report mailbox =================================================
    // Takes the report when the mailbox is free (the tick used the last
    // one) and returns true; otherwise drops it and returns false. Decodes
    // the copy below, writes the store's live status and, while
    // transmitting, narrows the spectrum to the span of the transmit signal
    // (`scopeSpan`: the band scope's undivided span in Hz). `madeIn`: the
    // report link's stamp (see VTransmitEpoch).
    bool takeReport(const basecomm_pack& report, int scopeSpan, quint64 madeIn = VTransmitEpoch::MadeNow);
    bool reportWaiting() const { return !reportFree; }

    bool reportFree = true;
    bool rptTx = false;          // status bit 1
    bool rptAtuDone = false;     // 2
    // The tuner's done bit seen in any report since the tuner's cycle
    // cleared it, one dropped while another waited for the tick included:
    // the board raises the bit only for a while, and a cycle that missed it
    // would keep the air until its time limit. Only a report made after the
    // start reached the board counts: the bit still standing from the last
    // tuning would end the cycle (and free the air) while the board tunes.
    bool atuDoneSeen = false;
    bool rptExtPower = false;    // 3
    bool rptCharging = false;    // 4
    bool rptNoBattery = false;   // 5
    bool rptBatteryHot = false;  // 6
    bool rptPaHot = false;       // 7
    bool rptPowerKey = false;    // 11
    bool rptMuted = false;       // 12: receive muted, modes other than NFM and WFM
    bool rptMutedFm = false;     // 13: receive muted, NFM and WFM
    bool rptDcLow = false;       // 14
    bool rptPowerFail = false;   // 15
    bool rptBatteryCold = false; // 16
    float rptLevel = 0.0f;       // dBm
    float rptPower = 0.0f;       // 0.1 W
    // Before the first report: a healthy supply and a full battery, so the
    // clock tick shows no false alarm.
    float rptSwr = 1.0f;         // 0.1
    float rptAlc = 0.0f;
    float rptVolt1 = 13.8f;      // V
    float rptVolt2 = 8.0f;       // V
    int rptBattery = 100;        // percent
    quint8 rptTune[3] = {0, 0, 0};   // tuner capacitor, inductor, side
    int rptCountdown = 0;        // seconds to power-down
    quint32 rptHmicKey = 0;      // hand-microphone key code
    float reportSpectrum[kBins] = {};   // dB
    float txSpectrum[kBins] = {};       // scratch for the narrowed transmit line

    // ===== Baseband link state ===========================================
    // 1 (ready): clears the lost flag and makes the mirror's next step post
    // everything; 0 (lost): sets it. Other values change nothing. Returns
    // true for 0 and 1.
    bool setBasebandState(qint32 state);
    bool basebandLost = false;

    // ===== Report silence (tick step) =====================================
    // Run on every tick. `listening`: the report link has its port (or has
    // lost it and waits for it again) and is not lent to the firmware
    // upgrade. Counts the ticks since the last report while listening (not
    // listening starts the count afresh) and returns true on the ticks
    // where the notice that the board sends no reports is to be shown
    // again: once the silence reached kSilenceTicks, then every
    // kSilenceRepeatTicks. When the silence reaches kSilenceTicks the
    // reported transmit state and levels are cleared, as when the link
    // counts out: they count only while the board reports.
    bool silenceStep(bool listening);
    // About 3 s and 1 s of 30 ms ticks; reports come every 30 ms.
    static constexpr int kSilenceTicks = 100;
    static constexpr int kSilenceRepeatTicks = 33;
    int ticksSinceReport = 0;

    // ===== Warning line (tick step) =======================================
    struct warning_step_t
    {
        bool styleChanged = false;   // give the label styleSheet
        QString styleSheet;
        bool textChanged = false;    // give the label text
        QString text;
    };
    // Run on every tick; acts on every fifth.
    warning_step_t warningStep();
    // The warning text for the current flags; empty when none is active.
    QString warningText() const;

    static const QString kWarnStyleActive;
    static const QString kWarnStyleClear;
    quint16 warnTick = 0;
    bool warnBlink = false;
    bool warnActive = false;
    bool warnShown = false;

    // ===== Transmit state (tick step) =====================================
    // Compares the report's transmit state with the display cache's and
    // stores it; true when it changed (the caller resets the scopes).
    bool updateTxState(qint32& txCache) const;
    // Whether the receive-mute flag is shown for the front mode.
    bool rxMuteShown(int frontMode) const;

    // ===== Report use (tick step) =========================================
    struct report_step_t
    {
        bool used = false;           // false: no report waited, nothing else is set
        int mainMeter = 0;           // level or power meter value
        int swrMeter = 0;
        bool setInfoText = false;    // give the scope label infoText
        QString infoText;
        bool postSwr = false;        // emit the SWR signal with swr
        float swr = 0.0f;
        bool feedScope = false;      // hand scopeLine to the band scope (and the spectrogram)
    };
    // Uses the waiting report and frees the mailbox. `tx` is the display
    // cache's transmit state, `meterMaximum` the level meter's upper scale
    // value, `wfSpeed` the cached waterfall speed (0 feeds every report,
    // anything else every third), `showRxDbm` the "show_rx_dbm" setting.
    report_step_t useReport(qint32 tx, int meterMaximum, qint32 wfSpeed, bool showRxDbm);

    QVector<float> scopeLine;        // the report's 512 levels, reused
    QVector<float> civScopeLine;     // 475 levels once first filled
    const float powerAlpha = 0.6f;
    float powerSmoothed = 0.0f;      // W
    const float swrAlpha = 0.9f;
    float swrSmoothed = 0.0f;
    quint8 scopeDivider = 0;

    // Meter scales.
    static int rxMeterValue(float dbm, int meterMaximum);
    static int powerMeterValue(float watts);
    static int swrMeterValue(float swr);
    // "-073dBm".
    static QString levelText(float dbm);
    // Bins of the narrowed transmit line for a span: 512 at 48 kHz, 64 at
    // 384 kHz, 0 below 48 kHz.
    static int txBins(int scopeSpan);

private:
    // Clears the reported transmit state and levels, here and in the
    // store's live status.
    void dropReportedState();

    VParamAdmin* m_store;
    VParamMirror* m_mirror;
    std::shared_ptr<VTransmitEpoch> m_epoch;
    VThreadCheck m_thread;
};
