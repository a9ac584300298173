#include "mainwidgettest.h"
#include "../link/fakei2cbus.h"

#include "basecommiic.h"
#include "vbasebandstate.h"
#include "vinfopopup.h"
#include "vpoweroffmark.h"
#include "vradioevent.h"
#include "vtransmitkeyrule.h"
#include "vtransmitrequestline.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <thread>

using namespace mwtest;

namespace {

// How a source keys the board and lets it go again, as its own code does;
// `point` is where the SWR sweep measures (the others keep the VFO's).
struct KeyWay
{
    std::function<void(MainWidget*, int point)> on;
    std::function<void(MainWidget*)> off;
};


// A source as the window sees it across a board loss: its ask (the input
// worker's press, the tuner's start, or the panel's or CAT server's grant,
// held here as the panel holds it), its key-on at the window, and its end.
struct GrantHolder
{
    VAirGuard::Grant grant;
    std::atomic<int> told{-1};
};

struct GrantSource
{
    VAirGuard::Source source;
    QString keyItem;   // the post that keys the board
    std::function<bool(MainWidget*)> ask;
    std::function<void(MainWidget*)> keyOn;
    std::function<void(MainWidget*)> end;
    // Why the source was refused or ended, as it was told ("" when not told).
    std::function<QString(MainWidget*)> told;
    // The window holds the grant (the PTT's line, the tuner's cycle); else
    // its panel or the CAT server does, and keys only while it holds it.
    bool windowHolds = false;
};

GrantSource grantSource(const QString& name, const std::shared_ptr<GrantHolder>& held)
{
    // The label's last text (each row starts with it cleared): the window
    // may hide it meanwhile.
    auto windowTold = [](MainWidget* w) { return w->infoLabel->text(); };
    auto holderTold = [held](MainWidget*) {
        const int why = held->told.load();
        return why < 0 ? QString() : VTransmitKeyRule::endedText(VAirGuard::Refusal(why));
    };
    auto panelAsk = [held](VAirGuard::Source source) {
        return [held, source](MainWidget* w) {
            held->grant = w->paramAdmin->airGuard.acquire(source, "test holder",
                                                          [held](VAirGuard::Refusal why) { held->told = int(why); });
            if (!held->grant)
                held->told = int(held->grant.refusal());
            return held->grant.held();
        };
    };
    if (name == "PTT" || name == "TOGGLE") {
        const bool toggles = name == "TOGGLE";
        return {VAirGuard::Ptt, "iptt",
                [toggles](MainWidget* w) {
                    w->paramAdmin->setParamItem("wparam", "pttmode", toggles ? 1 : 0);
                    return w->builtinPttLine->press(toggles);
                },
                [](MainWidget* w) { w->applyBuiltinPTT(true); },
                [](MainWidget* w) {
                    w->builtinPttLine->release();
                    w->applyBuiltinPTT(false);
                },
                windowTold, true};
    }
    if (name == "tune")
        return {VAirGuard::Tune, "host_cmd", [](MainWidget* w) { return w->startAtuTune(); },
                [](MainWidget* w) { w->slot_atuTune(); }, [](MainWidget* w) { w->atuCycle.cancel(); }, windowTold,
                true};
    if (name == "CAT")
        return {VAirGuard::Cat, "civptt", panelAsk(VAirGuard::Cat),
                [](MainWidget* w) {
                    w->catPttLine->request();
                    w->slot_civTrxStatus(1);
                },
                [held](MainWidget* w) {
                    w->catPttLine->release();
                    held->grant.release();
                },
                holderTold};
    if (name == "message")
        return {VAirGuard::Message, "mtx", panelAsk(VAirGuard::Message),
                [](MainWidget* w) { w->slot_modemTrxReceiver(1); },
                [held](MainWidget* w) {
                    w->slot_modemTrxReceiver(0);
                    held->grant.release();
                },
                holderTold};
    if (name == "sweep")
        return {VAirGuard::Sweep, "swrt", panelAsk(VAirGuard::Sweep),
                [](MainWidget* w) { w->slot_swrScanTrxReceiver(1); },
                [held](MainWidget* w) {
                    w->slot_swrScanTrxReceiver(0);
                    held->grant.release();
                },
                holderTold};
    return {VAirGuard::Calibration, "caltx", panelAsk(VAirGuard::Calibration),
            [](MainWidget* w) { w->slot_calibrationTrxReceiver(1); },
            [held](MainWidget* w) {
                w->slot_calibrationTrxReceiver(0);
                held->grant.release();
            },
            holderTold};
}

// The key-ons among the window's posts from `from` on.
int keyOns(const QSignalSpy& spy, int from, const QString& key)
{
    int n = 0;
    for (int i = from; i < spy.size(); ++i)
        if (spy.at(i).at(0).toString() == key && spy.at(i).at(1).toInt() != 0)
            ++n;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(KeyWay)

// The window's radio actions: VFO/memory switching, saving the VFOs to a
// channel, the antenna-tuning cycle and the transmit and tuner requests of
// panels and of the CAT server.
class TestMainWidgetActions : public QObject
{
    Q_OBJECT

    // A window on a store whose band plan was read with the full-band
    // transmit switch set or clear.
    static std::unique_ptr<MainWidget> window(bool fullband)
    {
        const QString conf = "/etc/vavided/vavided.conf";
        QDir().mkpath(krtest::sysroot() + "/etc/vavided");
        if (!writeSysrootFile(conf, fullband ? "[mods]\nfullband-tx=enable\n" : "[mods]\nfullband-tx=off\n"))
            return nullptr;
        auto w = std::make_unique<MainWidget>();
        // The delayed start-up (radio-module power-on box) is not under test.
        w->delayInitTimer->stop();
        return w;
    }

    static void sendKey(MainWidget* w, int key, const QString& text)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier, text, false, 1);
        QApplication::sendEvent(w, &e);
    }

    // The board's report that the tuning finished with network (c, l, s),
    // made under `madeIn` (now by default). `startSent`: the link has sent
    // the cycle's start first (its write stands in here).
    static void tunerReportsDone(MainWidget* w, bool startSent = true, quint8 c = 0, quint8 l = 0, quint8 side = 0,
                                 quint64 madeIn = VTransmitEpoch::MadeNow)
    {
        if (startSent)
            w->transmitEpoch->tuneStartWritten();
        basecomm_pack done{};
        done.status = BasebandStatus::TunerDone;
        done.tuner_c = c;
        done.tuner_l = l;
        done.tuner_side = side;
        w->baseband->reportFree = true;
        w->baseband->takeReport(done, 384000, madeIn);
    }

    static QList<Post> postsOf(const QSignalSpy& spy, const QString& key)
    {
        QList<Post> out;
        for (const Post& p : posts(spy))
            if (p.first == key)
                out << p;
        return out;
    }

    std::unique_ptr<MainWidget> shared;

private slots:
    void switchingAndSavingChannels()
    {
        auto w = window(false);
        QVERIFY(w);
        VParamAdmin* s = w->paramAdmin;
        s->setParamItem("wparam", "vi", 0);
        s->setParamItem("wparam", "vm", 0);
        s->setParamItem("vfoa", "freq", 7074000);
        s->setParamItem("vfoa", "mode", 2);
        s->setParamItem("vfoa", "agc", 1);
        s->setParamItem("vfoa", "att", 1);
        s->setParamItem("vfoa", "pre", 0);
        s->setParamItem("vfob", "freq", 14200000);
        s->setParamItem("vfob", "mode", 4);
        s->setParamItem("vfob", "pre", 1);

        // No channel yet: the memory key stays in VFO mode and says why.
        QVERIFY(s->chList().isEmpty());
        VRadioEvent click(QEvent::Type(VRadioEvent::Clicked), 221);
        QApplication::sendEvent(w.get(), &click);
        QCOMPARE(s->vm(), 0);
        QCOMPARE(w->infoLabel->text(), QString("CHANNEL MEMORY IS EMPTY"));

        // The microphone's W saves both VFOs into the channel number set.
        s->setParamItem("wparam", "chnum", 12);
        sendKey(w.get(), Qt::Key_W, "HMIC-W");
        QCOMPARE(w->infoLabel->text(), QString("SAVE VFO TO CH12 OK"));
        vparam_memo_t ch = s->chItem(12, 1);
        QVERIFY(ch.valid);
        QCOMPARE(ch.vfoa.freq, 7074000);
        QCOMPARE(ch.vfoa.mode, 2);
        QCOMPARE(ch.vfoa.agc, 1);
        QCOMPARE(ch.vfoa.att, 1);
        QCOMPARE(ch.vfob.freq, 14200000);
        QCOMPARE(ch.vfob.mode, 4);
        QCOMPARE(ch.vfob.pre, 1);
        QVERIFY(ch.chtag.isEmpty());
        QCOMPARE(s->chList(), QStringList({"M0012"}));

        // An occupied channel is never overwritten.
        s->setParamItem("vfoa", "freq", 3573000);
        w->saveVFO();
        QCOMPARE(w->infoLabel->text(), QString("CH12 ALREADY EXISTED"));
        QCOMPARE(s->chItem(12, 1).vfoa.freq, 7074000);

        // Now the memory key switches to the channel and back.
        QApplication::sendEvent(w.get(), &click);
        QCOMPARE(s->vm(), 1);
        sendKey(w.get(), Qt::Key_V, "HMIC-V");
        QCOMPARE(s->vm(), 0);
        QCOMPARE(s->vfoFront("freq").value.toInt(), 3573000);
    }

    void tuningCycleStartsOnlyOnTransmitFrequencies_data()
    {
        QTest::addColumn<bool>("fullband");
        QTest::addColumn<int>("freq");
        QTest::addColumn<bool>("starts");
        QTest::newRow("broadcast band, switch clear") << false << 8500000 << false;
        QTest::newRow("broadcast band, switch set") << true << 8500000 << true;
        QTest::newRow("20 m") << false << 14200000 << true;
        QTest::newRow("6 m") << false << 50100000 << true;
        QTest::newRow("55 MHz, switch set") << true << 55000000 << false;
        QTest::newRow("55 MHz, switch clear") << false << 55000000 << false;
    }
    void tuningCycleStartsOnlyOnTransmitFrequencies()
    {
        QFETCH(bool, fullband);
        QFETCH(int, freq);
        QFETCH(bool, starts);
        auto w = window(fullband);
        QVERIFY(w);
        QCOMPARE(w->paramAdmin->bandPlan.fullbandTx(), fullband);
        w->paramAdmin->setVfoFront("freq", freq);
        QVERIFY(w->startAtuTune());
        QVERIFY(w->atuTimer);
        QCOMPARE(w->atuState, 0);

        w->slot_atuTune();
        if (starts) {
            QCOMPARE(w->atuState, 1);
            QCOMPARE(w->dispItem.atuTuning, 1);
            QCOMPARE(w->atuTicksLeft, 120);
            QVERIFY(w->infoLabel->isHidden() || w->infoLabel->text() != "TUNING FREQUENCY OUT-OF-RANGE");
        } else {
            QCOMPARE(w->atuState, 2);
            QCOMPARE(w->dispItem.atuTuning, 0);
            QCOMPARE(w->infoLabel->text(), QString("TUNING FREQUENCY OUT-OF-RANGE"));
            // The refused cycle ends on the timer's next tick.
            QTRY_VERIFY_WITH_TIMEOUT(!w->atuTimer, 10000);
        }
    }

    // A tune keys the carrier: once the power key's sequence has begun it
    // does not start, on a frequency where it otherwise would.
    void tuningCycleRefusedWhilePoweringOff()
    {
        auto w = window(false);
        QVERIFY(w);
        w->paramAdmin->setVfoFront("freq", 14200000);
        auto spy = postSpy(w.get());
        VPowerOffMark::set();
        auto lift = qScopeGuard([] { VPowerOffMark::lift(); });
        // Refused at its ask, and told.
        QVERIFY(!w->startAtuTune());
        QVERIFY(!w->atuTimer);
        QCOMPARE(w->dispItem.atuTuning, 0);
        QCOMPARE(w->infoLabel->text(), QString("POWERING OFF: KEY IGNORED"));
        QVERIFY(postsOf(*spy, "host_cmd").isEmpty());
        QVERIFY(postsOf(*spy, "atuparam").isEmpty());
    }

    void tuningCycleStoresAndPostsTheNetwork()
    {
        auto w = window(false);
        QVERIFY(w);
        VParamAdmin* s = w->paramAdmin;
        s->setVfoFront("freq", 14230000);
        s->setParamItem("wparam", "atue", 0);
        auto spy = postSpy(w.get());
        w->startAtuTune();
        w->slot_atuTune();
        QCOMPARE(w->atuState, 1);
        w->slot_atuTune();   // no result yet
        QCOMPARE(w->atuTicksLeft, 119);

        tunerReportsDone(w.get(), true, 0x12, 0x34, 0x03);   // side: bit 0 only
        QTest::ignoreMessage(QtDebugMsg, "[INFO] atu finished, l = 52, c = 18, s = 3");
        w->slot_atuTune();
        QCOMPARE(w->atuState, 2);
        QCOMPARE(w->dispItem.atuTuning, 0);
        QCOMPARE(s->paramItem("wparam", "atue").value.toInt(), 1);
        const QList<Post> atu = postsOf(*spy, "atuparam");
        QCOMPARE(atu.size(), 1);
        QCOMPARE(atu.at(0).second.toUInt(), 0x12u | 0x34u << 8 | 1u << 16);
        vnnamespace::vatu_network_t expected;
        expected.c = 0x12;
        expected.l = 0x34;
        expected.s = 0x03;
        QCOMPARE(s->atuNetworkInfo(14230000).c, expected.c);
        QCOMPARE(s->atuNetworkInfo(14230000).l, expected.l);

        QTest::ignoreMessage(QtDebugMsg, "[INFO] atu timer destroyed");
        w->slot_atuTune();
        QVERIFY(!w->atuTimer);
        QCOMPARE(w->dispItem.atuTuning, 0);
    }

    // The board raises its done bit only for a while: one seen in a report
    // the window dropped (another waited for the tick) still ends the
    // cycle, though the report taken after it no longer has the bit; a bit
    // seen before the cycle's start does not.
    void tuningCycleEndsOnADoneBitOnlyADroppedReportCarried()
    {
        auto w = window(false);
        QVERIFY(w);
        w->paramAdmin->setVfoFront("freq", 14230000);
        w->paramAdmin->setParamItem("wparam", "atue", 0);
        basecomm_pack done{};
        done.status = BasebandStatus::TunerDone;
        basecomm_pack after{};
        w->baseband->reportFree = true;
        QVERIFY(w->baseband->takeReport(done, 384000));
        w->baseband->reportFree = true;
        QVERIFY(w->baseband->takeReport(after, 384000));
        w->startAtuTune();
        w->slot_atuTune();
        w->transmitEpoch->tuneStartWritten();   // the link sent the start
        w->slot_atuTune();
        QCOMPARE(w->atuState, 1);   // the earlier bit ended nothing

        w->baseband->reportFree = false;   // a report waits for the tick
        QVERIFY(!w->baseband->takeReport(done, 384000));
        w->baseband->reportFree = true;
        QVERIFY(w->baseband->takeReport(after, 384000));
        QVERIFY(!w->baseband->rptAtuDone);
        w->slot_atuTune();
        QCOMPARE(w->atuState, 2);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "atue").value.toInt(), 1);
        w->slot_atuTune();
        QVERIFY(!w->atuTimer);
    }

    // The board's done bit stands for a while after a tuning. A tune asked
    // again in that while, or whose start the link has not yet sent, must
    // not take that bit as its own result: the cycle would end, apply the
    // last network and free the air while the board tunes on. Only a
    // report made after the start reached the board ends it.
    void tuningCycleTakesOnlyADoneMadeAfterItsStart()
    {
        auto w = window(false);
        QVERIFY(w);
        w->paramAdmin->setVfoFront("freq", 14230000);
        w->paramAdmin->setParamItem("wparam", "atue", 0);
        QVERIFY(w->startAtuTune());
        w->slot_atuTune();   // the start is asked
        tunerReportsDone(w.get(), false);   // the last tuning's bit, start unsent
        w->slot_atuTune();
        QCOMPARE(w->atuState, 1);
        QVERIFY(w->atuCycle.holdsAir());

        // Sent now; a report made before the write (its stamp the count
        // before) is still the last tuning's.
        const quint64 before = w->transmitEpoch->current();
        w->transmitEpoch->tuneStartWritten();
        tunerReportsDone(w.get(), false, 0, 0, 0, before);
        w->slot_atuTune();
        QCOMPARE(w->atuState, 1);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "atue").value.toInt(), 0);

        tunerReportsDone(w.get(), false);   // made after the start reached the board
        w->slot_atuTune();
        QCOMPARE(w->atuState, 2);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "atue").value.toInt(), 1);
        w->slot_atuTune();
        QVERIFY(!w->atuTimer);
        QVERIFY(!w->paramAdmin->airGuard.kept());
    }

    void tuningCycleTimesOut_data()
    {
        QTest::addColumn<bool>("doneOnLastTick");
        QTest::newRow("silent tuner") << false;
        QTest::newRow("done on the 120th tick") << true;
    }
    void tuningCycleTimesOut()
    {
        QFETCH(bool, doneOnLastTick);
        auto w = window(false);
        QVERIFY(w);
        w->paramAdmin->setVfoFront("freq", 7100000);
        w->paramAdmin->setParamItem("wparam", "atue", 0);
        w->startAtuTune();
        w->slot_atuTune();
        for (int i = 0; i < 119; ++i)
            w->slot_atuTune();
        QCOMPARE(w->atuState, 1);
        QCOMPARE(w->atuTicksLeft, 1);
        if (doneOnLastTick)
            tunerReportsDone(w.get());
        w->slot_atuTune();
        QCOMPARE(w->atuState, 2);
        QCOMPARE(w->infoLabel->text() == "ATU TIMEOUT", !doneOnLastTick);
        QCOMPARE(w->paramAdmin->paramItem("wparam", "atue").value.toInt(), doneOnLastTick ? 1 : 0);
        w->slot_atuTune();
        QVERIFY(!w->atuTimer);
    }

    void catAndPanelRequests()
    {
        auto w = window(false);
        QVERIFY(w);
        VParamAdmin* s = w->paramAdmin;
        s->setVfoFront("freq", 7100000);
        s->setParamItem("wparam", "atue", 0);

        w->slot_civSetAtu(1);
        QCOMPARE(s->paramItem("wparam", "atue").value.toInt(), 1);
        w->slot_civSetAtu(0);
        QCOMPARE(s->paramItem("wparam", "atue").value.toInt(), 0);
        w->slot_civSetAtu(3);
        w->slot_civSetAtu(-1);
        QCOMPARE(s->paramItem("wparam", "atue").value.toInt(), 0);
        QVERIFY(!w->atuTimer);

        // 2 starts a cycle; another 2 while it runs changes nothing.
        w->slot_civSetAtu(2);
        QVERIFY(w->atuTimer);
        w->slot_atuTune();
        QCOMPARE(w->atuState, 1);
        w->slot_atuTune();
        QTimer* timer = w->atuTimer;
        const int left = w->atuTicksLeft;
        w->slot_civSetAtu(2);
        QCOMPARE(w->atuTimer, timer);
        QCOMPARE(w->atuState, 1);
        QCOMPARE(w->atuTicksLeft, left);

        // The board has what the store holds: nothing goes ahead of the
        // key-ons below.
        w->postOnAirChanges();
        auto spy = postSpy(w.get());
        // CAT's off is not the window's to post: the CAT server's thread
        // un-keyed through the request's own line as it came.
        w->slot_civTrxStatus(1);
        w->slot_civTrxStatus(0);
        // A message no panel holds a grant for asks the owner at its key-on:
        // refused while the tune keeps, it posts nothing and says why.
        w->slot_modemTrxReceiver(1);
        QVERIFY(!w->windowModemGrant.held());
        QCOMPARE(w->infoPopup->label()->text(), VTransmitKeyRule::refusalText());
        // The sweep's and the calibration's key-ons come on the grant their
        // panel holds: the window keys them without asking again.
        w->slot_swrScanTrxReceiver(1);
        w->slot_calibrationTrxReceiver(0);
        const QList<Post> expected = {Post("civptt", 1), Post("tune_flag", 1), Post("swrt", 1), Post("caltx", 0)};
        QList<Post> got;
        for (const Post& p : posts(*spy))
            got << Post(p.first, p.second.toInt());
        QCOMPARE(got, expected);

        // Once every request was ended (power key, quit), a CAT key-on that
        // was still on its way to the window keys nothing.
        w->catPttLine->request();
        w->slot_PowerOff(0);
        spy->clear();
        w->slot_civTrxStatus(1);
        for (const Post& p : posts(*spy))
            QVERIFY2(p.first != QLatin1String("civptt") || p.second.toInt() == 0,
                     "a CAT key-on keyed after every request was ended");
    }

    void keyOnReachesTheBoardBehindTheStoresChanges_data()
    {
        QTest::addColumn<KeyWay>("way");
        QTest::addColumn<int>("reg");
        QTest::addColumn<quint32>("bits");
        QTest::addColumn<bool>("ownPoint");
        // The other VFO was in front a while before the key-on: the display
        // step sent the board its A/B, not the mirror.
        QTest::addColumn<bool>("abByTheDisplayStep");
        const int flags = 48;
        const KeyWay pttNormal{[](MainWidget* w, int) {
                                   w->paramAdmin->setParamItem("wparam", "pttmode", 0);
                                   w->builtinPttLine->request();
                                   w->applyBuiltinPTT(true);
                               },
                               [](MainWidget* w) {
                                   w->builtinPttLine->release();
                                   w->applyBuiltinPTT(false);
                               }};
        const KeyWay cat{[](MainWidget* w, int) {
                             w->catPttLine->request();
                             w->slot_civTrxStatus(1);
                         },
                         [](MainWidget* w) { w->catPttLine->release(); }};
        QTest::newRow("PTT, NORMAL") << pttNormal << flags << quint32(1u << 18) << false << false;
        QTest::newRow("PTT, NORMAL, A/B sent by the display step")
            << pttNormal << flags << quint32(1u << 18) << false << true;
        QTest::newRow("CAT, A/B sent by the display step") << cat << flags << quint32(1u << 18) << false << true;
        QTest::newRow("PTT, TOGGLE") << KeyWay{[](MainWidget* w, int) {
                                                   w->paramAdmin->setParamItem("wparam", "pttmode", 1);
                                                   w->builtinPttLine->toggle();
                                                   w->applyBuiltinPTT(true);
                                               },
                                               [](MainWidget* w) {
                                                   w->builtinPttLine->toggle();
                                                   w->applyBuiltinPTT(true);
                                               }}
                                     << flags << quint32(1u << 18) << false << false;
        QTest::newRow("CAT") << cat << flags << quint32(1u << 18) << false << false;
        QTest::newRow("modem or voice message")
            << KeyWay{[](MainWidget* w, int) { w->slot_modemTrxReceiver(1); },
                      [](MainWidget* w) { w->slot_modemTrxReceiver(0); }}
            << flags << quint32(1u << 14) << false << false;
        // The sweep's panel holds its grant from START to its end: its
        // points and key-on move only its own transmission.
        auto sweepGrant = std::make_shared<VAirGuard::Grant>();
        QTest::newRow("SWR sweep") << KeyWay{[sweepGrant](MainWidget* w, int point) {
                                                 *sweepGrant = w->paramAdmin->airGuard.acquire(VAirGuard::Sweep, "test sweep");
                                                 QVERIFY(sweepGrant->held());
                                                 w->slot_swrScanTune(point);
                                                 w->slot_swrScanTrxReceiver(1);
                                             },
                                             [sweepGrant](MainWidget* w) {
                                                 w->slot_swrScanTrxReceiver(0);
                                                 sweepGrant->release();
                                             }}
                                   << flags << quint32(1u << 4) << true << false;
        // A change another writer makes between the sweep's first point and
        // its key-on is refused (the sweep holds the air): the board keys
        // on the point.
        QTest::newRow("SWR sweep, retuned before its key-on")
            << KeyWay{[sweepGrant](MainWidget* w, int point) {
                          *sweepGrant = w->paramAdmin->airGuard.acquire(VAirGuard::Sweep, "test sweep");
                          QVERIFY(sweepGrant->held());
                          w->slot_swrScanTune(point);
                          w->paramAdmin->setVfoFront("freq", point + 500);
                          w->slot_swrScanTrxReceiver(1);
                      },
                      [sweepGrant](MainWidget* w) {
                          w->slot_swrScanTrxReceiver(0);
                          sweepGrant->release();
                      }}
            << flags << quint32(1u << 4) << true << false;
        QTest::newRow("calibration") << KeyWay{[](MainWidget* w, int) { w->slot_calibrationTrxReceiver(1); },
                                               [](MainWidget* w) { w->slot_calibrationTrxReceiver(0); }}
                                     << flags << quint32(1u << 20) << false << false;
        QTest::newRow("tuner's cycle") << KeyWay{[](MainWidget* w, int) {
                                                     QVERIFY(w->startAtuTune());
                                                     w->slot_atuTune();
                                                 },
                                                 [](MainWidget* w) {
                                                     tunerReportsDone(w);
                                                     w->slot_atuTune();
                                                     w->slot_atuTune();
                                                     QVERIFY(!w->atuTimer);
                                                 }}
                                       << int(BaseCommIIC::RegHostCommand) << quint32(0x8004) << false << false;
    }
    // The store takes a new front VFO from another thread (its frequency and
    // the VFO selection, as CAT writes them), then a source keys: the
    // parameter link writes both to the board before the key-on, whatever
    // the display tick has mirrored. The link's writes are read off its bus.
    void keyOnReachesTheBoardBehindTheStoresChanges()
    {
        QFETCH(KeyWay, way);
        QFETCH(int, reg);
        QFETCH(quint32, bits);
        QFETCH(bool, ownPoint);
        QFETCH(bool, abByTheDisplayStep);
        const int kRounds = 9;
        auto w = window(false);
        QVERIFY(w);
        VParamAdmin* s = w->paramAdmin;
        s->setParamItem("wparam", "vm", 0);

        // The window's own link waits for a board that is not there: it
        // ends (cutting the request lines' road to it), and a link on a
        // recording bus, stepped here, takes its place.
        w->baseCommIic->stop();
        w->paramThread.quit();
        QVERIFY(w->paramThread.wait(120000));
        auto bus = std::make_shared<FakeI2cBus>();
        BaseCommIIC link(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
        link.setBus(bus);
        link.setSleepFunction([](int) {});
        connect(w.get(), &MainWidget::sig_postParamItem, &link, &BaseCommIIC::slot_recieveParamItem,
                Qt::DirectConnection);
        connect(w.get(), &MainWidget::sig_postParamItemFirst, &link, &BaseCommIIC::slot_recieveParamItemFirst,
                Qt::DirectConnection);
        w->baseCommIic = &link;
        const std::pair<std::shared_ptr<VTransmitRequestLine>, QString> lines[] = {
            {w->builtinPttLine, "iptt"}, {w->catPttLine, "civptt"}, {w->modemTxLine, "mtx"},
            {w->swrTxLine, "swrt"}, {w->calTxLine, "caltx"}};
        for (const auto& line : lines) {
            const QString key = line.second;
            line.first->setLink([&link, key] { link.slot_recieveParamItemFirst(key, 0u, QStringList()); });
        }
        auto cut = qScopeGuard([&] {
            for (const auto& line : lines)
                line.first->setLink(nullptr);
            w->baseCommIic = nullptr;
        });

        // The board's registers as the link's writes left them, and as they
        // were when the key-on went out.
        QMap<int, quint32> board;
        QMap<int, quint32> atKeyOn;
        bool keyed = false;
        auto deliver = [&] {
            while (link.queuedCount() > 0)
                link.workPass();
            for (const FakeTransfer& t : bus->takeLog()) {
                if (t.data.size() != 4 && t.data.size() != 2)
                    continue;
                const quint32 word = t.data.size() == 4 ? qFromLittleEndian<quint32>(t.data.constData())
                                                        : qFromLittleEndian<quint16>(t.data.constData());
                const bool keyOn = t.reg == reg && (reg == int(BaseCommIIC::RegHostCommand) ? word == bits
                                                                                              : (word & bits) != 0);
                if (keyOn && !keyed) {
                    atKeyOn = board;
                    keyed = true;
                }
                board[t.reg] = word;
            }
        };
        // The board has what the store holds at the start; the window's first
        // tick (which only zeroes the meters) is behind it.
        w->paramMirror.catchUp(*s, link);
        w->slot_timerUpdate();
        deliver();

        for (int round = 0; round < kRounds; ++round) {
            // Every third round the selection alone changes (A/B).
            const int vi = round % 2;
            const bool retune = round % 3 != 2;
            const int freq = retune ? 14200000 + 1000 * (round + 1) : s->vfoBack("freq").value.toInt();
            std::thread cat([&] {
                if (retune)
                    s->setParamItem(vi == 0 ? "vfoa" : "vfob", "freq", freq);
                s->setParamItem("wparam", "vi", vi);
            });
            cat.join();
            QCOMPARE(s->vfoFront("freq").value.toInt(), freq);
            if (abByTheDisplayStep) {
                // The tick sends what the store holds, then the A/B to the
                // other VFO, which its display step sends; then CAT's one
                // write puts this VFO in front again and keys.
                w->slot_timerUpdate();
                deliver();
                std::thread ab([&] { s->setParamItem("wparam", "vi", 1 - vi); });
                ab.join();
                w->slot_timerUpdate();
                deliver();
                QCOMPARE(int(board.value(52) & 0xFFu), 1 - vi);
                std::thread back([&] { s->setParamItem("wparam", "vi", vi); });
                back.join();
            }

            const int point = 14100000 + 1000 * round;
            keyed = false;
            way.on(w.get(), point);
            deliver();
            QVERIFY2(keyed, qPrintable(QStringLiteral("round %1: never keyed").arg(round)));
            const int freqReg = vi == 0 ? 4 : 28;
            const int want = ownPoint ? point : freq;
            QVERIFY2(atKeyOn.value(freqReg) == quint32(want),
                     qPrintable(QStringLiteral("round %1: keyed on %2 Hz, not %3")
                                    .arg(round)
                                    .arg(atKeyOn.value(freqReg))
                                    .arg(want)));
            QVERIFY2(int(atKeyOn.value(52) & 0xFFu) == vi,
                     qPrintable(QStringLiteral("round %1: keyed before VFO %2 was in front").arg(round).arg(vi)));
            way.off(w.get());
            deliver();
            if (reg != int(BaseCommIIC::RegHostCommand))
                QVERIFY2(!(board.value(reg) & bits), qPrintable(QStringLiteral("round %1: left keyed").arg(round)));
            QVERIFY(!s->airGuard.kept());
        }
    }

    void ft8LinesAreAppendedInOrder()
    {
        auto w = window(false);
        QVERIFY(w);
        w->ft8TextBox->clear();
        w->ft8TextBox->hide();
        w->slot_modemDecodeMessage({});
        QVERIFY(w->ft8TextBox->isHidden());
        w->slot_modemDecodeMessage({"120000 -12 0.2 1234 ~ CQ AB1CD FN42", "120000 -3 0.1 800 ~ K1ABC W9XYZ -10"});
        QCOMPARE(w->ft8TextBox->toPlainText(),
                 QString("120000 -12 0.2 1234 ~ CQ AB1CD FN42\n120000 -3 0.1 800 ~ K1ABC W9XYZ -10\n"));
        QVERIFY(!w->ft8TextBox->isHidden());
        w->slot_modemDecodeMessage({"120015 0 0.0 1500 ~ AB1CD K1ABC R-05"});
        QVERIFY(w->ft8TextBox->toPlainText().endsWith("W9XYZ -10\n120015 0 0.0 1500 ~ AB1CD K1ABC R-05\n"));
    }

    // Every source the window keys, across a board loss and a race: the
    // owner's grant is asked once, held to the source's end, refused and
    // told while the board is counted out, taken back at the count-out (the
    // source ends and says why), and of two sources asking only one keys.
    void grantsAcrossABoardLossAndARace_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("when");
        const char* const sources[] = {"PTT", "TOGGLE", "CAT", "message", "sweep", "calibration", "tune"};
        const char* const whens[] = {"lost before the ask", "lost while keeping", "lost between ask and key-on",
                                     "another's key-on between"};
        for (const char* source : sources)
            for (const char* when : whens)
                QTest::addRow("%s, %s", source, when) << QString(source) << QString(when);
        // The link tells a key-on its write to the board failed (the tuner's
        // start is a host command, not a key-on of the image).
        for (const char* source : sources)
            if (QLatin1String(source) != QLatin1String("tune"))
                QTest::addRow("%s, its key-on's write fails", source) << QString(source)
                                                                      << QStringLiteral("key-on's write fails");
    }

    void grantsAcrossABoardLossAndARace()
    {
        QFETCH(QString, source);
        QFETCH(QString, when);
        // One window for the table: each row leaves the board back and the
        // air free.
        if (!shared) {
            shared = window(false);
            QVERIFY(shared);
        }
        MainWidget* w = shared.get();
        VAirGuard& air = w->paramAdmin->airGuard;
        w->paramAdmin->setVfoFront("freq", 14200000);
        w->countBoard(false);
        w->infoLabel->hide();
        w->infoLabel->clear();
        auto held = std::make_shared<GrantHolder>();
        const GrantSource s = grantSource(source, held);
        auto spy = postSpy(w);
        auto settle = [] {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        auto cleanup = qScopeGuard([&] {
            w->countBoard(false);
            s.end(w);
            held->grant.release();
            settle();
            w->infoLabel->hide();
        });
        const QString lostText = "BASEBAND DISCONNECTED";

        if (when == "lost before the ask") {
            w->countBoard(true);
            QVERIFY(!s.ask(w));
            s.keyOn(w);
            settle();
            QVERIFY2(s.told(w).startsWith(lostText), qPrintable(s.told(w)));
            QCOMPARE(air.granted(), VAirGuard::Sources(0));
            w->countBoard(false);
            settle();
            QCOMPARE(keyOns(*spy, 0, s.keyItem), 0);
            QVERIFY(!w->atuCycle.running());
            return;
        }
        QVERIFY(s.ask(w));
        QVERIFY(air.granted() & s.source);
        if (when == "lost while keeping") {
            s.keyOn(w);
            QCOMPARE(keyOns(*spy, 0, s.keyItem), 1);
            const int atLoss = spy->size();
            w->countBoard(true);
            settle();
            // Ended at the count-out, and told why.
            QCOMPARE(air.granted() & s.source, VAirGuard::Sources(0));
            QVERIFY(!(air.keepers() & s.source));
            QVERIFY2(s.told(w).startsWith(lostText), qPrintable(s.told(w)));
            QVERIFY(!w->atuCycle.running());
            w->countBoard(false);
            if (s.windowHolds)
                s.keyOn(w);
            settle();
            QCOMPARE(keyOns(*spy, atLoss, s.keyItem), 0);
            return;
        }
        if (when == "key-on's write fails") {
            s.keyOn(w);
            QCOMPARE(keyOns(*spy, 0, s.keyItem), 1);
            // Told on the link's thread: the grant goes back there.
            const QString key = s.keyItem;
            std::thread link([w, key] { MainWidget::takeBackFailedKeyOn(w->paramAdmin, key); });
            link.join();
            settle();
            QCOMPARE(air.granted() & s.source, VAirGuard::Sources(0));
            QVERIFY2(s.told(w).startsWith("KEY-ON FAILED: TRANSMISSION ENDED"), qPrintable(s.told(w)));
            // The source ends and asks again: granted and keyed at once.
            s.end(w);
            held->grant.release();
            settle();
            QVERIFY(s.ask(w));
            s.keyOn(w);
            QCOMPARE(keyOns(*spy, 0, s.keyItem), 2);
            return;
        }
        if (when == "lost between ask and key-on") {
            w->countBoard(true);
            s.keyOn(w);
            settle();
            QCOMPARE(air.granted() & s.source, VAirGuard::Sources(0));
            QVERIFY2(s.told(w).startsWith(lostText), qPrintable(s.told(w)));
            w->countBoard(false);
            if (s.windowHolds)
                s.keyOn(w);
            settle();
            QCOMPARE(keyOns(*spy, 0, s.keyItem), 0);
            QVERIFY(!w->atuCycle.running());
            return;
        }
        // Another source asks between this one's grant and its key-on: it
        // is refused (the operator's keys are refused by a source with its
        // own signal, and such a source by them); this one keys alone.
        const bool operatorKey = VAirGuard::operatorKey(s.source);
        auto otherHeld = std::make_shared<GrantHolder>();
        const GrantSource other = grantSource(operatorKey ? "tune" : "PTT", otherHeld);
        QVERIFY(!other.ask(w));
        other.keyOn(w);
        s.keyOn(w);
        settle();
        QCOMPARE(keyOns(*spy, 0, s.keyItem), 1);
        QCOMPARE(keyOns(*spy, 0, other.keyItem), 0);
        QCOMPARE(air.granted(), VAirGuard::Sources(s.source));
        other.end(w);
    }

    void cleanupTestCase() { shared.reset(); }
};

KR_TEST_MAIN_GUI(TestMainWidgetActions)
#include "tst_mainwidgetactions.moc"
