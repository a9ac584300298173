// Ends the older program reaches while the window's thread is held (a slow
// command, a long slot), against the simulated older board: the voice
// call's message that plays out, is given up on or reaches its limit
// un-keys the board from the output's thread; the tuner's start bit falls
// as soon as the board reports the tuning done, from the frame reader. The
// test holds the window's thread itself: while held it processes no event
// and speaks to the board over a connection of its own.
#include "../../audio/audiotestutil.h"
#include "dialogvoicecall.h"
#include "heldwindowsim.h"
#include "kr530windowtest.h"
#include "krtest.h"
#include "mainwidget.h"
#include "menupanels.h"
#include "simlines.h"
#include "vatucycle.h"
#include "vparamadmin.h"
#include "vpaths.h"
#include "vradio.h"

#include <QPushButton>
#include <QScopeGuard>

#include <memory>

using kr530::MainWidget;

namespace {

enum class End { PlayedOut, Stalled, Limit };

} // namespace

Q_DECLARE_METATYPE(End)

class TestKr530HeldEndsSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;

    bool boardSays(const char* field, const char* want, int timeoutMs = 30000)
    {
        return krtest::waitFor(
            [&] { return m_sim.value(QStringLiteral("get ") + QLatin1String(field)) == QLatin1String(want); },
            timeoutMs);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<End>();
        // The register writer reaches the board.
        QVERIFY(kr530test::startSimWindow(m_sim, m_w, [this] {
            return m_sim.value(QStringLiteral("get vfoa:freq"))
                == m_w->paramAdmin()->paramItem("vfoa", "freq").value.toString();
        }));
    }
    void cleanupTestCase()
    {
        m_w.reset();
        m_sim.stop();
    }

    void voiceMessageEndWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<End>("end");
        QTest::newRow("played out") << End::PlayedOut;
        QTest::newRow("given up on") << End::Stalled;
        QTest::newRow("at its limit") << End::Limit;
    }
    // Menu 1's VOICE CALL sends message 1; once the board is keyed the
    // window's thread is held, and the message ends while it is.
    void voiceMessageEndWhileTheWindowIsHeld()
    {
        QFETCH(End, end);
        QVERIFY(krtest::showActive(m_w.get()));
        QVERIFY(boardSays("tx", "0"));
        // A message keys only while nothing keeps: an earlier case's
        // transmission counts until the board is read un-keyed.
        QVERIFY2(krtest::waitFor([] { return kr530::vradio_transmit_keepers() == 0; }, 20000),
                 "an earlier case's transmission is still kept");
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        const auto unstall = qScopeGuard([] { audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n")); });
        audiotest::writeVoiceMessage(VPaths::appDir(), 1, end == End::PlayedOut ? 8 : 30);
        krtest::HeldPanelRound round;
        round.find = [&] { return m_w->findChild<DialogVoiceCall*>(); };
        round.start = [&](QWidget* p) {
            auto* panel = static_cast<DialogVoiceCall*>(p);
            if (end == End::Limit)
                panel->setTransmitLimitMs(1500);
            panel->functionButton(0)->click();
            return true;
        };
        round.keyed = [&] {
            if (end == End::Stalled)
                audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
        };
        round.holdMs = 60000;
        const krtest::HeldPanelEnd held = krtest::endWhileHeld(m_w.get(), round, [&] { kr530::openVoiceCall(m_w.get()); });
        QVERIFY2(held.failure().isEmpty(), qPrintable(held.failure()));
        QTest::qWait(300);
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    // The tuner is started; the board reports the tuning done while the
    // window's thread is held: the start bit falls all the same. Once the
    // window runs again its cycle stores what the board found.
    void tuneStartFallsWhileTheWindowIsHeld()
    {
        QVERIFY(krtest::showActive(m_w.get()));
        QCOMPARE(m_sim.command(QStringLiteral("atu delay 2000")), QStringLiteral("OK 2000"));
        QVERIFY(m_sim.command(QStringLiteral("tuner 33 44 1")).startsWith(QLatin1String("OK")));
        VParamAdmin* store = m_w->paramAdmin();
        store->setParamItem("wparam", "atue", 0);
        QVERIFY(m_w->startAtuTune());
        // The cycle's first tick sets the start bit.
        QVERIFY2(boardSays("atustart", "1"), "the tuning never started");

        krtest::HeldWindowSim held;
        QVERIFY(held.connect());
        // From here until the bit is read back this thread processes no event.
        QString bit;
        const bool fell = held.waitValue(QStringLiteral("get atustart"), QStringLiteral("0"), 30000, &bit);
        QVERIFY2(fell, qPrintable(QStringLiteral("the start bit still says %1 30 s after the tuning began, the "
                                                 "window's thread held").arg(bit)));

        // The window follows.
        QVERIFY2(krtest::waitFor([&] { return !m_w->atuCycle->running(); }, 30000), "the window's cycle never ended");
        QCOMPARE(m_w->dispItem.atuTuning, 0);
        QCOMPARE(store->paramItem("wparam", "atue").value.toInt(), 1);
        const vnnamespace::vatu_network_t n = store->atuNetworkInfo(store->vfoFront(QStringLiteral("freq")).value.toInt());
        QCOMPARE(int(n.l), 44);
        QCOMPARE(int(n.c), 33);
        QCOMPARE(int(n.s), 1);
        QCOMPARE(m_sim.value(QStringLiteral("get atustart")), QStringLiteral("0"));
    }
};

KR_TEST_MAIN_GUI(TestKr530HeldEndsSim)

#include "tst_kr530heldends_sim.moc"
