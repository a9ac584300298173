/*
 * Checks how board reports become window state, by driving a VBasebandState directly in place of
 * the window and its link. A case hands a report to takeReport, which decodes it into the rpt
 * fields and the store's live status; useReport then consumes it and returns what the meters, the
 * label and the scope should show. The mailbox holds one report, so a case that takes a second
 * must use the first in between. The tick-driven parts, warningStep and silenceStep, count calls
 * instead of time, so the cases run them in loops. State and mirror are rebuilt around a case,
 * while the store is shared by them all.
 */
#include "krtest.h"
#include "vbasebandstate.h"
#include "vparamadmin.h"
#include "vparammirror.h"
#include "vresample.h"
#include "vthreadcheck.h"

#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Fields not set here stay zero, so a case sees just the values it fills in. The spectrum is a
// ramp repeating from 0 to 99, which decodes to -150 up to -51 dB. The default level byte 73
// stands for -73 dBm.
basecomm_pack makeReport(quint32 status = 0, quint8 rxlevel = 73)
{
    basecomm_pack r;
    std::memset(&r, 0, sizeof r);
    r.status = status;
    r.rxlevel = rxlevel;
    for (int i = 0; i < 512; ++i)
        r.spectrum[i] = quint8(i % 100);
    return r;
}

} // namespace

// Emits a report from a worker thread out of a buffer it overwrites at once,
// as a link that reuses its frame buffer would.
class ReportEmitter : public QObject
{
    Q_OBJECT
public:
    // Sends two reports from one buffer. The 0xff fill between them would show up in the first
    // report if the queued delivery referred to the buffer instead of holding its own copy.
    void burst()
    {
        basecomm_pack buf = makeReport(0, 40);
        buf.hmic_key = 0x1234;
        emit report(buf);
        std::memset(&buf, 0xff, sizeof buf);
        emit report(buf);
    }
signals:
    // The parameter is taken by value, and its type must be registered under this name before a
    // queued connection can carry it.
    void report(basecomm_pack r);
};

// The slots whose names end in _data supply the rows for the slot of the same name without that
// ending; Qt Test finds them by name, so both must be renamed together.
class TestVBasebandState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_store.reset(); }

    void mailboxTakesOneReportPerUse();
    void reportCrossingThreadsIsACopy();
    void reportDecodesIntoCopyAndLiveStatus();
    void receiveSpectrumIsLevelsInDb();
    void transmitSpectrumIsNarrowedAndCentred_data();
    void transmitSpectrumIsNarrowedAndCentred();
    void warningTexts_data();
    void warningTexts();
    void warningBlinksOnEveryFifthTick();
    void warningStyleChangesOnlyOnTransitions();
    void basebandStateSetsLostAndForcesMirror();
    void reportSilenceIsNoticedAndRepeated();
    void transmitStateAndReceiveMute();
    void reportedTransmitClearsWhenTheBoardFallsSilent_data();
    void reportedTransmitClearsWhenTheBoardFallsSilent();
    void boardTransmitsByAReportMadeSinceTheLastChange();
    void meterScales_data();
    void meterScales();
    void receiveReportSetsMetersLabelAndStore();
    void transmitReportSmoothsAndPostsSwr();
    void slowWaterfallFeedsEveryThirdReport();
    void civLineTakesOneBinPerPoint();
    void callFromAnotherThreadIsReported_data();
    void callFromAnotherThreadIsReported();

private:
    // The state is built on raw pointers to the store and the mirror. It is declared last so that
    // it is destroyed before them.
    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<VParamMirror> m_mirror;
    std::unique_ptr<VBasebandState> m_state;
};

void TestVBasebandState::initTestCase()
{
    // Needed by reportCrossingThreadsIsACopy: without the registration Qt cannot queue the
    // report's argument to another thread.
    qRegisterMetaType<basecomm_pack>("basecomm_pack");
    // One store for all cases: they use only its live status, which every
    // report rewrites.
    m_store.reset(new VParamAdmin);
}

// Runs before each case and each data row, so the blink phase, the silence count, the smoothed
// meters and the waterfall divider start afresh.
void TestVBasebandState::init()
{
    m_mirror.reset(new VParamMirror);
    m_state.reset(new VBasebandState(m_store.get(), m_mirror.get()));
}

// The state goes first because it was given the mirror's address.
void TestVBasebandState::cleanup()
{
    m_state.reset();
    m_mirror.reset();
}

void TestVBasebandState::mailboxTakesOneReportPerUse()
{
    VBasebandState& s = *m_state;
    QVERIFY(!s.reportWaiting());
    // Using an empty mailbox is allowed and says so through `used`.
    QVERIFY(!s.useReport(0, 100, 0, true).used);

    QVERIFY(s.takeReport(makeReport(0, 50), 384000));
    QVERIFY(s.reportWaiting());
    // A second report before the tick used the first is dropped whole.
    QVERIFY(!s.takeReport(makeReport(BasebandStatus::DcInLow, 90), 384000));
    // Still the first report's 50; the 90 and the low-voltage bit of the refused one left no
    // trace.
    QCOMPARE(s.rptLevel, -50.0f);
    QVERIFY(!s.rptDcLow);

    QVERIFY(s.useReport(0, 100, 0, true).used);
    QVERIFY(!s.reportWaiting());
    QVERIFY(!s.useReport(0, 100, 0, true).used);
    // Once the mailbox has been used, the same level that was refused above is accepted.
    QVERIFY(s.takeReport(makeReport(0, 90), 384000));
    QCOMPARE(s.rptLevel, -90.0f);
}

void TestVBasebandState::reportCrossingThreadsIsACopy()
{
    QThread thread;
    ReportEmitter emitter;
    // From here the emitter's queued calls run in the worker, while the lambda below runs in this
    // thread, because `this` is its context object. That makes the connection a queued one.
    emitter.moveToThread(&thread);
    QList<float> levels;
    QList<quint32> keys;
    connect(&emitter, &ReportEmitter::report, this, [&](const basecomm_pack& r) {
        // What the window's report slot does; the tick runs in between.
        if (m_state->takeReport(r, 384000)) {
            levels << m_state->rptLevel;
            keys << m_state->rptHmicKey;
            // Empties the mailbox, or the second report would be refused and the wait below would
            // end with one level.
            m_state->useReport(0, 100, 0, false);
        }
    });
    thread.start();
    // Queued so that burst runs in the worker; a plain call would emit from this thread.
    QMetaObject::invokeMethod(&emitter, &ReportEmitter::burst, Qt::QueuedConnection);
    QVERIFY(krtest::waitFor([&] { return levels.size() == 2; }));
    thread.quit();
    // The worker must have finished before the emitter, which lives in it, is destroyed at the end
    // of this scope.
    QVERIFY(thread.wait(10000));
    // The first report keeps the level 40 it was emitted with. The second shows the fill: a level
    // byte of 0xff reads -255.
    QCOMPARE(levels, (QList<float>{-40.0f, -255.0f}));
    QCOMPARE(keys, (QList<quint32>{0x1234u, 0xffffffffu}));
}

// Decoding happens in takeReport alone: the first set of checks comes before any useReport. The
// second report sets a disjoint group of bits, so flags are seen to clear as well as to set.
void TestVBasebandState::reportDecodesIntoCopyAndLiveStatus()
{
    basecomm_pack r = makeReport(0, 97);
    // Five bits for the five flags expected true below; the flags expected false guard against a
    // bit landing in its neighbour's field.
    r.status = (1u << 2) | (1u << 3) | (1u << 11) | (1u << 12) | (1u << 15);
    r.fwdpower = 45;
    r.swr = 17;
    r.alc = 3;
    r.voltage1 = 121;
    r.voltage2 = 138;
    r.battery = 64;
    r.tuner_c = 12;
    r.tuner_l = 34;
    r.tuner_side = 1;
    r.powerdown_count = 0x1234;
    r.hmic_key = 0x4d43;
    QVERIFY(m_state->takeReport(r, 384000));

    const VBasebandState& s = *m_state;
    QVERIFY(!s.rptTx);
    QVERIFY(s.rptAtuDone);
    QVERIFY(s.rptExtPower);
    QVERIFY(!s.rptCharging);
    QVERIFY(s.rptPowerKey);
    QVERIFY(s.rptMuted);
    QVERIFY(!s.rptMutedFm);
    QVERIFY(s.rptPowerFail);
    QCOMPARE(s.rptLevel, -97.0f);
    QCOMPARE(s.rptPower, 45.0f);
    QCOMPARE(s.rptSwr, 17.0f);
    QCOMPARE(s.rptAlc, 3.0f);
    // Voltages arrive in tenths of a volt, so 121 becomes 12.1. Power and SWR keep their raw
    // tenths in the rpt fields and are scaled only when the report is used.
    QCOMPARE(s.rptVolt1, 12.1f);
    QCOMPARE(s.rptVolt2, 13.8f);
    QCOMPARE(s.rptBattery, 64);
    QCOMPARE(s.rptTune[0], quint8(12));
    QCOMPARE(s.rptTune[1], quint8(34));
    QCOMPARE(s.rptTune[2], quint8(1));
    QCOMPARE(s.rptCountdown, 0x1234);
    QCOMPARE(s.rptHmicKey, 0x4d43u);

    QCOMPARE(int(m_store->variousSquelchStatus), 1);
    QCOMPARE(int(m_store->squelchStatus), 0);
    QCOMPARE(int(m_store->txState), 0);
    // The store's supply voltage follows voltage2 (138 to 13.8), not voltage1.
    QCOMPARE(float(m_store->supplyVoltage), 13.8f);
    QCOMPARE(int(m_store->externalPower), 1);
    QCOMPARE(int(m_store->charging), 0);

    // Frees the mailbox so that the second report is decoded at all.
    m_state->useReport(0, 100, 0, false);
    r.status = (1u << 1) | (1u << 4) | (1u << 13);
    QVERIFY(m_state->takeReport(r, 384000));
    QVERIFY(m_state->rptTx);
    QCOMPARE(int(m_store->squelchStatus), 1);
    QCOMPARE(int(m_store->variousSquelchStatus), 0);
    QCOMPARE(int(m_store->txState), 1);
    QCOMPARE(int(m_store->charging), 1);
    QCOMPARE(int(m_store->externalPower), 0);
}

// A bin's level is its byte less 150, without limiting: 0 gives -150, 110 gives -40 and 255 gives
// +105. Bin 300 staying in place at a 96 kHz span also shows that a receive spectrum is not
// narrowed. The scope line is filled later, by useReport.
void TestVBasebandState::receiveSpectrumIsLevelsInDb()
{
    basecomm_pack r = makeReport();
    r.spectrum[0] = 0;
    r.spectrum[300] = 110;
    r.spectrum[511] = 255;
    QVERIFY(m_state->takeReport(r, 96000));
    QCOMPARE(m_state->reportSpectrum[0], -150.0f);
    QCOMPARE(m_state->reportSpectrum[300], -40.0f);
    QCOMPARE(m_state->reportSpectrum[511], 105.0f);
    m_state->useReport(0, 100, 0, false);
    QCOMPARE(m_state->scopeLine.size(), 512);
    QCOMPARE(m_state->scopeLine.at(300), -40.0f);
}

// A transmit spectrum is 48 kHz wide, so a wider span packs span / 48000 bins into one point and
// centres the result. For 192 kHz that is 4 bins per point, 512 / 4 = 128 points, starting at (512
// - 128) / 2 = 192.
void TestVBasebandState::transmitSpectrumIsNarrowedAndCentred_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perPoint");
    QTest::newRow("48 kHz") << 48000 << 0 << 512 << 1;
    QTest::newRow("96 kHz") << 96000 << 128 << 256 << 2;
    QTest::newRow("192 kHz") << 192000 << 192 << 128 << 4;
    QTest::newRow("384 kHz") << 384000 << 224 << 64 << 8;
    // Spans the board never uses still stay inside the line.
    QTest::newRow("below 48 kHz") << 20000 << 0 << 0 << 0;
    // With a count of 0 no point is inside, so the whole line is expected at the -150 dB floor.
    QTest::newRow("zero") << 0 << 0 << 0 << 0;
    QTest::newRow("negative") << -96000 << 0 << 0 << 0;
}

void TestVBasebandState::transmitSpectrumIsNarrowedAndCentred()
{
    QFETCH(int, span);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, perPoint);
    // The transmit bit is what selects the narrowing; without it the span would leave the bins
    // where they are.
    basecomm_pack r = makeReport(BasebandStatus::Transmitting);
    for (int i = 0; i < 512; ++i)
        r.spectrum[i] = quint8(100 + (i % 2) * 10);   // pairs average to -45 dB
    QVERIFY(m_state->takeReport(r, span));
    const float* line = m_state->reportSpectrum;
    for (int i = 0; i < 512; ++i) {
        // Points outside the narrowed part must be overwritten with the floor, not left from an
        // earlier line.
        const bool inside = i >= first && i < first + count;
        if (!inside) {
            QCOMPARE(line[i], -150.0f);
        } else if (perPoint == 1) {
            QCOMPARE(line[i], float(100 + (i % 2) * 10) - 150.0f);
        } else {
            // Bytes alternate between 100 and 110, that is -50 and -40 dB, so any even number of
            // neighbouring bins averages to -45, whichever bin the group starts at.
            QCOMPARE(line[i], -45.0f);
        }
    }
}

void TestVBasebandState::warningTexts_data()
{
    QTest::addColumn<quint32>("status");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0u << false << QString();
    // These bits carry state, not warnings, and must leave the text empty.
    QTest::newRow("other bits") << quint32((1u << 1) | (1u << 3) | (1u << 12)) << false << QString();
    QTest::newRow("dc in") << quint32(1u << 14) << false << "DCIN TOO LOW!\n";
    QTest::newRow("no battery") << quint32(1u << 5) << false << "BATTERY NOT FOUND!\n";
    QTest::newRow("battery hot") << quint32(1u << 6) << false << "BATTERY HIGH TEMP!\n";
    QTest::newRow("battery cold") << quint32(1u << 16) << false << "BATTERY LOW TEMP!\n";
    QTest::newRow("pa hot") << quint32(1u << 7) << false << "PA HIGH TEMP!\n";
    // The order of the lines is fixed and is not the bit order: bit 14 comes first and bit 16
    // stands before bit 7.
    QTest::newRow("all, in order") << quint32((1u << 5) | (1u << 6) | (1u << 7) | (1u << 14) | (1u << 16)) << false
                                   << "DCIN TOO LOW!\nBATTERY NOT FOUND!\nBATTERY HIGH TEMP!\n"
                                      "BATTERY LOW TEMP!\nPA HIGH TEMP!\n";
    // The hot amplifier bit is still set in the taken report, but a lost link hides it.
    QTest::newRow("lost replaces the rest") << quint32(1u << 7) << true << "BASEBAND\nDISCONNECTED";
    QTest::newRow("lost alone") << 0u << true << "BASEBAND\nDISCONNECTED";
}

void TestVBasebandState::warningTexts()
{
    QFETCH(quint32, status);
    QFETCH(bool, lost);
    QFETCH(QString, text);
    QVERIFY(m_state->takeReport(makeReport(status), 384000));
    if (lost)
        m_state->setBasebandState(0);
    QCOMPARE(m_state->warningText(), text);
}

// The blink phase is a running count that a new warning does not restart, so what a warning shows
// first depends on where the phase stands when it arrives.
void TestVBasebandState::warningBlinksOnEveryFifthTick()
{
    VBasebandState& s = *m_state;
    // Without a warning the phase still turns every fifth tick.
    for (int i = 0; i < 5; ++i) {
        const auto w = s.warningStep();
        QVERIFY(!w.textChanged);
    }
    // Five calls turned the phase once, to on. The next turn, on tick 5 of the loop below,
    // therefore goes to off and gives the empty text.
    QVERIFY(s.warnBlink);

    QVERIFY(s.takeReport(makeReport(BasebandStatus::PaHighTemp), 384000));
    QStringList texts;
    QList<int> ticks;
    for (int tick = 1; tick <= 30; ++tick) {
        const auto w = s.warningStep();
        if (w.textChanged) {
            texts << w.text;
            ticks << tick;
        }
    }
    // The blank phase counts as a text change too, which is how the label gets cleared between
    // showings.
    QCOMPARE(ticks, (QList<int>{5, 10, 15, 20, 25, 30}));
    // The first fifth tick fell on the blank phase: the text shows 150 ms later.
    QCOMPARE(texts, (QStringList{"", "PA HIGH TEMP!\n", "", "PA HIGH TEMP!\n", "", "PA HIGH TEMP!\n"}));
}

void TestVBasebandState::warningStyleChangesOnlyOnTransitions()
{
    VBasebandState& s = *m_state;
    // Style changes are decided on the fifth tick, so the helper runs five and returns the last
    // step. The calls must stay in multiples of five to keep in line with the phase.
    auto fifth = [&s] {
        VBasebandState::warning_step_t w;
        for (int i = 0; i < 5; ++i)
            w = s.warningStep();
        return w;
    };
    QVERIFY(!fifth().styleChanged);
    s.setBasebandState(0);
    auto w = fifth();
    QVERIFY(w.styleChanged);
    QCOMPARE(w.styleSheet, QStringLiteral("QLabel{border:0px;color:rgb(255,0,0);background:rgba(0,0,0,0);}"));
    // The warning is still active, but the style was already handed out once; only the change from
    // none to active, or back, reports it.
    QVERIFY(!fifth().styleChanged);
    s.setBasebandState(1);
    w = fifth();
    QVERIFY(w.styleChanged);
    QCOMPARE(w.styleSheet, QStringLiteral("QLabel{border:0px;color:rgb(0,255,0);background:rgba(0,0,0,0);}"));
    // Cleared: the label's text is left for the next report to replace.
    QVERIFY(!w.textChanged);
    QVERIFY(!s.warnActive);
}

void TestVBasebandState::basebandStateSetsLostAndForcesMirror()
{
    // A mirror pass first, so that the force flag is known to be down and its rise below can come
    // only from the link's return.
    m_mirror->mirror(*m_store);
    QVERIFY(!m_mirror->remoteForce);
    QVERIFY(m_state->setBasebandState(0));
    QVERIFY(m_state->basebandLost);
    // Losing the link does not force the mirror; the full resend is due when the link comes back.
    QVERIFY(!m_mirror->remoteForce);
    // A value other than 0 and 1 is refused and leaves the link state as it was.
    QVERIFY(!m_state->setBasebandState(2));
    QVERIFY(m_state->basebandLost);
    QVERIFY(m_state->setBasebandState(1));
    QVERIFY(!m_state->basebandLost);
    QVERIFY(m_mirror->remoteForce);

    // The mirror is optional: the link's return must work with none to force.
    VBasebandState alone;   // without a mirror
    QVERIFY(alone.setBasebandState(1));
}

// The silence count starts at the last report taken or refused. The notice appears on tick
// kSilenceTicks and then again after each further kSilenceRepeatTicks, as long as the link is
// listening.
void TestVBasebandState::reportSilenceIsNoticedAndRepeated()
{
    VBasebandState s;
    // The ticks on which the notice is shown, over a run of `ticks`.
    const auto shownOn = [&s](int ticks, bool listening) {
        QList<int> shown;
        for (int i = 1; i <= ticks; ++i) {
            if (s.silenceStep(listening))
                shown << i;
        }
        return shown;
    };
    const int first = VBasebandState::kSilenceTicks;
    const int every = VBasebandState::kSilenceRepeatTicks;
    QCOMPARE(shownOn(first + 3 * every, true), (QList<int>{first, first + every, first + 2 * every, first + 3 * every}));

    // A report (even one the full mailbox drops) ends the silence.
    QVERIFY(s.takeReport(makeReport(0), 384000));
    QVERIFY(!s.takeReport(makeReport(0), 384000));
    // One tick short of the notice. Had the refused report below not restarted the count, the next
    // run would show the notice on its first tick.
    QCOMPARE(shownOn(first - 1, true), QList<int>());
    QVERIFY(!s.takeReport(makeReport(0), 384000));
    QCOMPARE(shownOn(first - 1, true), QList<int>());

    // While the link is lent to the upgrade nothing is expected, and the
    // count starts afresh when it listens again.
    QCOMPARE(shownOn(5 * first, false), QList<int>());
    // The run before left first - 1 ticks counted. The notice on tick `first`, and no sooner,
    // shows that not listening cleared them.
    QCOMPARE(shownOn(first, true), QList<int>{first});
}

// updateTxState compares the last report with the caller's tx, stores the new value there and
// returns true only on a change. The mute shown depends on the mode: 8 and 9 look at the FM mute
// bit, 2 at the plain one.
void TestVBasebandState::transmitStateAndReceiveMute()
{
    VBasebandState& s = *m_state;
    qint32 tx = 0;
    QVERIFY(s.takeReport(makeReport(BasebandStatus::Muted), 384000));
    QVERIFY(!s.updateTxState(tx));
    QVERIFY(s.rxMuteShown(2));
    // Mode 8 ignores the plain mute bit, the only one set here.
    QVERIFY(!s.rxMuteShown(8));
    s.useReport(tx, 100, 0, false);

    QVERIFY(s.takeReport(makeReport(BasebandStatus::Transmitting | BasebandStatus::MutedFm | BasebandStatus::Muted),
                         384000));
    QVERIFY(s.updateTxState(tx));
    QCOMPARE(tx, 1);
    QVERIFY(!s.updateTxState(tx));
    // Both mute bits are set, yet neither is shown, because the board reports transmitting.
    QVERIFY(!s.rxMuteShown(2));
    QVERIFY(!s.rxMuteShown(9));
    s.useReport(tx, 100, 0, false);

    QVERIFY(s.takeReport(makeReport(BasebandStatus::MutedFm), 384000));
    QVERIFY(s.updateTxState(tx));
    QCOMPARE(tx, 0);
    QVERIFY(s.rxMuteShown(8));
    QVERIFY(s.rxMuteShown(9));
    // The reverse of the first report: only the FM bit is set, so mode 4 shows no mute.
    QVERIFY(!s.rxMuteShown(4));
}

// A board that stops reporting while it reported transmitting is not shown,
// nor told to CAT, as transmitting or sending power, whether its link counts
// out or stays up (a hung board, its report line lost); its next report says
// again.
void TestVBasebandState::reportedTransmitClearsWhenTheBoardFallsSilent_data()
{
    QTest::addColumn<bool>("linkCountsOut");
    QTest::newRow("link counts out") << true;
    QTest::newRow("reports stop, link up") << false;
}

void TestVBasebandState::reportedTransmitClearsWhenTheBoardFallsSilent()
{
    QFETCH(bool, linkCountsOut);
    VBasebandState& s = *m_state;
    qint32 tx = 0;
    basecomm_pack report = makeReport(BasebandStatus::Transmitting);
    report.fwdpower = 50;
    report.swr = 15;
    QVERIFY(s.takeReport(report, 384000));
    QVERIFY(s.updateTxState(tx));
    QCOMPARE(int(m_store->txState), 1);
    // Using the report puts the power and SWR into the store, so there is something for the
    // silence to clear, and frees the mailbox for the later report.
    s.useReport(tx, 100, 0, false);
    QVERIFY(float(m_store->txPower) > 0.0f);
    QCOMPARE(float(m_store->swrValue), 1.5f);

    if (linkCountsOut) {
        QVERIFY(s.setBasebandState(0));
    } else {
        // Silence short of the notice is no silence yet.
        for (int i = 1; i < VBasebandState::kSilenceTicks; ++i)
            s.silenceStep(true);
        QVERIFY(!s.updateTxState(tx));
        QCOMPARE(int(m_store->txState), 1);
        QVERIFY(s.silenceStep(true));
        // Silence clears the transmit state without marking the link as lost, so the two causes
        // stay distinct.
        QVERIFY(!s.basebandLost);
    }
    // The caller must see a change here, since this return value is how the window learns that the
    // transmission ended.
    QVERIFY(s.updateTxState(tx));
    QCOMPARE(tx, 0);
    QCOMPARE(int(m_store->txState), 0);
    QCOMPARE(float(m_store->txPower), 0.0f);
    QCOMPARE(float(m_store->swrValue), 0.0f);

    if (linkCountsOut)
        QVERIFY(s.setBasebandState(1));
    QVERIFY(s.takeReport(report, 384000));
    QVERIFY(s.updateTxState(tx));
    QCOMPARE(tx, 1);
    QCOMPARE(int(m_store->txState), 1);
}

void TestVBasebandState::meterScales_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<float>("input");
    QTest::addColumn<int>("expected");
    QTest::newRow("rx -123 dBm") << "rx" << -123.0f << 0;
    QTest::newRow("rx -73 dBm") << "rx" << -73.0f << 45;
    QTest::newRow("rx -13 dBm") << "rx" << -13.0f << 100;
    QTest::newRow("rx -10 dBm limited") << "rx" << -10.0f << 100;
    // Levels below -123 dBm go negative: 7 dB under at 0.9 units per dB is -6.3, cut to -6.
    QTest::newRow("rx -130 dBm negative") << "rx" << -130.0f << -6;
    QTest::newRow("rx -160 dBm limited") << "rx" << -160.0f << -24;
    QTest::newRow("power 1.5 W") << "power" << 1.5f << 22;
    QTest::newRow("power 1.9 W") << "power" << 1.9f << 28;
    QTest::newRow("power 2.0 W") << "power" << 2.0f << 25;
    QTest::newRow("power 5.0 W") << "power" << 5.0f << 62;
    QTest::newRow("power 8.0 W") << "power" << 8.0f << 100;
    QTest::newRow("swr 1.0") << "swr" << 1.0f << 0;
    QTest::newRow("swr 2.0") << "swr" << 2.0f << 24;
    QTest::newRow("swr 1.35") << "swr" << 1.35f << 8;
}

void TestVBasebandState::meterScales()
{
    QFETCH(QString, scale);
    QFETCH(float, input);
    QFETCH(int, expected);
    if (scale == "rx")
        QCOMPARE(VBasebandState::rxMeterValue(input, 100), expected);
    else if (scale == "power")
        QCOMPARE(VBasebandState::powerMeterValue(input), expected);
    else
        QCOMPARE(VBasebandState::swrMeterValue(input), expected);
}

// With receive selected, a report drives the level meter and label, zeroes the SWR meter and the
// stored power, and asks for no SWR post.
void TestVBasebandState::receiveReportSetsMetersLabelAndStore()
{
    VBasebandState& s = *m_state;
    QCOMPARE(VBasebandState::levelText(-73.0f), QStringLiteral("-073dBm"));
    QCOMPARE(VBasebandState::levelText(-120.0f), QStringLiteral("-120dBm"));

    // Seeded as if a transmission had just ended, to see which of the two smoothed values a
    // receive report resets.
    s.powerSmoothed = 3.0f;
    s.swrSmoothed = 1.7f;
    QVERIFY(s.takeReport(makeReport(0, 73), 384000));
    auto r = s.useReport(0, 200, 0, true);
    QVERIFY(r.used);
    // -73 dBm is 45 on a scale of 100, so 90 on this one of 200.
    QCOMPARE(r.mainMeter, 90);
    QCOMPARE(r.swrMeter, 0);
    QVERIFY(r.setInfoText);
    QCOMPARE(r.infoText, QStringLiteral("-073dBm"));
    QVERIFY(!r.postSwr);
    QCOMPARE(float(m_store->smeterDbm), -73.0f);
    QCOMPARE(float(m_store->txPower), 0.0f);
    QCOMPARE(s.powerSmoothed, 0.0f);
    QCOMPARE(s.swrSmoothed, 1.7f);

    // The level is hidden by the setting and by an active warning.
    QVERIFY(s.takeReport(makeReport(0, 73), 384000));
    r = s.useReport(0, 100, 0, false);
    // Hiding the level still writes the label, with an empty text, so that an old reading does not
    // stay on it.
    QVERIFY(r.setInfoText);
    QCOMPARE(r.infoText, QString());
    s.warnActive = true;
    QVERIFY(s.takeReport(makeReport(0, 73), 384000));
    r = s.useReport(0, 100, 0, true);
    QVERIFY(r.setInfoText);
    QCOMPARE(r.infoText, QString());
}

void TestVBasebandState::transmitReportSmoothsAndPostsSwr()
{
    VBasebandState& s = *m_state;
    basecomm_pack p = makeReport(BasebandStatus::Transmitting);
    p.fwdpower = 50;
    p.swr = 15;
    QVERIFY(s.takeReport(p, 384000));
    auto r = s.useReport(1, 100, 0, true);
    QVERIFY(r.postSwr);
    // The posted SWR is the raw 15 / 10, not the smoothed value that moves the meter.
    QCOMPARE(r.swr, 1.5f);
    QCOMPARE(r.swrMeter, 8);                       // (0.9 x 1.5 - 1) x 24
    // A new value weighs 0.6 for power and 0.9 for SWR, the rest coming from the previous smoothed
    // value, which is zero here.
    QCOMPARE(s.powerSmoothed, 0.6f * 5.0f);
    QCOMPARE(r.mainMeter, 37);                     // 3.0 W x 12.5
    QVERIFY(r.setInfoText);
    QCOMPARE(r.infoText, QString());
    QCOMPARE(float(m_store->txPower), s.powerSmoothed);
    QCOMPARE(float(m_store->smeterDbm), 0.0f);
    QCOMPARE(float(m_store->swrValue), 1.5f);

    // Held steady, the needles settle on the plain scale values.
    p.fwdpower = 80;
    p.swr = 20;
    // Enough repeats for the old values to fade out: what is left of them shrinks by 0.4 for power
    // and 0.1 for SWR each time. 8.0 W x 12.5 is then 100 and (2.0 - 1) x 24 is 24.
    for (int i = 0; i < 60; ++i) {
        QVERIFY(s.takeReport(p, 384000));
        r = s.useReport(1, 100, 0, true);
    }
    QCOMPARE(r.mainMeter, 100);
    QCOMPARE(r.swrMeter, 24);

    // While transmitting, a report leaves a warning on the label alone.
    s.warnActive = true;
    QVERIFY(s.takeReport(p, 384000));
    // Unlike receive, which would blank the label here.
    QVERIFY(!s.useReport(1, 100, 0, true).setInfoText);
    s.warnActive = false;

    // Receive resets the power, not the SWR: the next transmission starts
    // from the last smoothed SWR.
    QVERIFY(s.takeReport(makeReport(0), 384000));
    s.useReport(0, 100, 0, true);
    QCOMPARE(s.powerSmoothed, 0.0f);
    const float lastSwr = s.swrSmoothed;
    p.swr = 10;
    QVERIFY(s.takeReport(p, 384000));
    s.useReport(1, 100, 0, true);
    // About 0.9 + 0.1 x 2.0 = 1.1; a reset during receive would have given 0.9.
    QCOMPARE(s.swrSmoothed, 0.9f * 1.0f + (1.0f - 0.9f) * lastSwr);
}

void TestVBasebandState::slowWaterfallFeedsEveryThirdReport()
{
    VBasebandState& s = *m_state;
    // Reports are fed one by one through take and use, and the divider carries over between the
    // runs. Each run here ends on a report that feeds the scope, so the next one starts from a
    // fresh count.
    auto feeds = [&s](qint32 wfSpeed, int reports) {
        QList<bool> f;
        for (int i = 0; i < reports; ++i) {
            s.takeReport(makeReport(), 384000);
            f << s.useReport(0, 100, wfSpeed, false).feedScope;
        }
        return f;
    };
    QCOMPARE(feeds(0, 4), (QList<bool>{true, true, true, true}));
    QCOMPARE(feeds(1, 6), (QList<bool>{false, false, true, false, false, true}));
    // The cache's placeholder before the first comparison counts as slow.
    QCOMPARE(feeds(2147483647, 3), (QList<bool>{false, false, true}));
    // Back at speed 0 the very first report feeds, with no wait for a third.
    QCOMPARE(feeds(0, 1), (QList<bool>{true}));
    QCOMPARE(s.scopeDivider, quint8(0));
}

// The 512 bins are thinned to 475 points by picking bins, not by averaging them, so 37 bins are
// left out.
void TestVBasebandState::civLineTakesOneBinPerPoint()
{
    basecomm_pack r = makeReport();
    // A byte cannot hold an index up to 511, so two neighbouring bins share a value. The exact bin
    // is therefore found through the float array below.
    for (int i = 0; i < 512; ++i)
        r.spectrum[i] = quint8(i / 2);   // bin i reads i / 2 - 150
    QVERIFY(m_state->civScopeLine.isEmpty());
    QVERIFY(m_state->takeReport(r, 384000));
    m_state->useReport(0, 100, 0, false);
    const QVector<float>& civ = m_state->civScopeLine;
    QCOMPARE(civ.size(), 475);
    QCOMPARE(civ.at(0), -150.0f);

    // Mark every bin with its own index to see which one each point took.
    float bins[512];
    float out[475];
    for (int i = 0; i < 512; ++i)
        bins[i] = float(i);
    resample_1d(bins, 512u, out, 475u);
    QCOMPARE(out[474], 510.0f);
    QSet<int> used;
    for (float v : out)
        used.insert(int(v));
    // As many distinct bins as points, so no bin was taken twice.
    QCOMPARE(used.size(), 475);
    const QList<int> unusedSample{13, 27, 41, 498, 511};
    for (int i : unusedSample)
        QVERIFY2(!used.contains(i), qPrintable(QString::number(i)));
    for (int k = 0; k < 475; ++k)
        QCOMPARE(civ.at(k), float(int(out[k]) / 2) - 150.0f);

    // The line is allocated once and reused.
    const float* data = civ.constData();
    QVERIFY(m_state->takeReport(r, 384000));
    m_state->useReport(0, 100, 0, false);
    // Equal addresses mean the second report wrote into the same buffer. constData is used because
    // data() on a shared vector would detach and copy it.
    QCOMPARE(m_state->civScopeLine.constData(), data);
}

// The board transmits by itself only by a report made since the program
// last keyed or un-keyed it: the reports made while the program keyed it
// say nothing of the kind once it has un-keyed, even taken late (they are
// still told as reported); one made since says so again. A board that falls
// silent, or is counted out, transmits nothing.
void TestVBasebandState::boardTransmitsByAReportMadeSinceTheLastChange()
{
    // Shared between the state, which records what the reports say, and the test, which advances
    // it as the program's keying would.
    auto epoch = std::make_shared<VTransmitEpoch>();
    VBasebandState s(m_store.get(), nullptr, epoch);
    const basecomm_pack keyed = makeReport(BasebandStatus::Transmitting);
    // Takes and uses in one go so that the mailbox is free for the next report. madeIn tells in
    // which epoch the report was made, which may be older than the current one.
    auto take = [&s](const basecomm_pack& r, quint64 madeIn) {
        const bool taken = s.takeReport(r, 384000, madeIn);
        s.useReport(0, 100, 0, false);
        return taken;
    };
    epoch->advance();   // the program keys
    const quint64 keyedIn = epoch->current();
    QVERIFY(take(keyed, keyedIn));
    QVERIFY(epoch->boardTransmitting());
    epoch->advance();   // and un-keys
    // Advancing alone is enough to void the earlier report; no new one has to arrive first.
    QVERIFY(!epoch->boardTransmitting());
    QVERIFY(take(keyed, keyedIn));
    QVERIFY(!epoch->boardTransmitting());
    // The store still passes on what was reported, so the late report is refused only as evidence
    // of the board's own transmission.
    QCOMPARE(int(m_store->txState), 1);
    // Made since: the board's own transmission (its VOX).
    QVERIFY(take(keyed, epoch->current()));
    QVERIFY(epoch->boardTransmitting());
    QVERIFY(take(makeReport(0), epoch->current()));
    QVERIFY(!epoch->boardTransmitting());
    // MadeNow counts the report as made in the current epoch.
    QVERIFY(take(keyed, VTransmitEpoch::MadeNow));
    QVERIFY(epoch->boardTransmitting());

    for (int i = 0; i < VBasebandState::kSilenceTicks; ++i)
        s.silenceStep(true);
    QVERIFY(!epoch->boardTransmitting());
    QVERIFY(take(keyed, VTransmitEpoch::MadeNow));
    QVERIFY(epoch->boardTransmitting());
    QVERIFY(s.setBasebandState(0));
    QVERIFY(!epoch->boardTransmitting());
    QVERIFY(s.setBasebandState(1));
}

// The state belongs to the window's thread, the one that made it: a report
// or a link state handed over directly from the link's thread, or a tick run
// elsewhere, is reported at once in the checking builds (naming the call),
// whether or not the window's thread has called yet; the window's own calls
// never are.
void TestVBasebandState::callFromAnotherThreadIsReported_data()
{
    // Ten rows: five calls, each made from the foreign thread before and after the window's own
    // calls. The first order shows that the owner is fixed at construction and not by whichever
    // thread calls first.
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("slipFirst");
    for (const char* call : {"takeReport", "setBasebandState", "silenceStep", "warningStep", "useReport"})
        for (bool slipFirst : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(call, slipFirst ? "before the window" : "after it")))
                << QString(call) << slipFirst;
}

void TestVBasebandState::callFromAnotherThreadIsReported()
{
    QFETCH(QString, call);
    QFETCH(bool, slipFirst);
    if (!VThreadCheck::enabled())
        QSKIP("the thread checks are compiled into the sanitizer and thread-checker builds only");
    QStringList slips;
    const VThreadCheck::SlipHandler before = VThreadCheck::setSlipHandler([&slips](const QString& m) { slips << m; });
    // Puts the old handler back even when a check below returns early; the handler refers to the
    // local list and must not outlive it.
    auto restore = qScopeGuard([&] { VThreadCheck::setSlipHandler(before); });
    VBasebandState& s = *m_state;
    // The order must match `names` below, since the row's call is looked up by its index there.
    const std::function<void()> calls[] = {
        [&] { s.takeReport(makeReport(BasebandStatus::TunerDone), 384000); },
        [&] { s.setBasebandState(1); },
        [&] { s.silenceStep(true); },
        [&] { s.warningStep(); },
        [&] { s.useReport(0, 100, 0, true); },
    };
    const QStringList names = {"takeReport", "setBasebandState", "silenceStep", "warningStep", "useReport"};
    const std::function<void()>& run = calls[names.indexOf(call)];
    // Joined at once, so the foreign call never overlaps the window's calls, and the list of slips
    // can be read afterwards without a lock.
    auto slip = [&run] {
        std::thread t(run);
        t.join();
    };
    if (slipFirst)
        slip();
    for (const auto& own : calls)
        own();
    if (!slipFirst)
        slip();
    // Exactly one: the foreign call is reported and the five calls made from this thread add none.
    QCOMPARE(slips.size(), 1);
    QVERIFY2(slips.first().startsWith(QStringLiteral("VBasebandState::%1 called from thread").arg(call)),
             qPrintable(slips.first()));
}

KR_TEST_MAIN_CORE(TestVBasebandState)
#include "tst_vbasebandstate.moc"
