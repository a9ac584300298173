// The voice call's message against the simulated board while the window's
// thread is held (a slow command, a long slot): once the board is keyed the
// window processes no event, and the message ends while it does, played
// out, given up on (its device took no audio for the allowance) or at its
// limit. The board is un-keyed from the output's thread, without the window.
#include "../audio/audiotestutil.h"
#include "dialogvoicecall.h"
#include "heldwindowsim.h"
#include "mainwidgettest.h"
#include "simharness.h"
#include "vpaths.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>

using namespace mwtest;

namespace {

enum class End { PlayedOut, Stalled, Limit };

} // namespace

Q_DECLARE_METATYPE(End)

class TestVoiceCallHeldSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    std::unique_ptr<QSignalSpy> spy;

    bool boardTx(const char* want, int timeoutMs = 20000)
    {
        return krtest::waitFor([&] { return m_sim.value(QStringLiteral("get tx")) == QLatin1String(want); },
                               timeoutMs);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<End>();
        const auto seed = [](VParamAdmin& s) {
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("vfoa", "freq", 7100000);
        };
        QVERIFY(startSimWindow(m_sim, w, seed,
                               [this] { return m_sim.value(QStringLiteral("get vfoa:freq")) == "7100000"; }));
        spy = postSpy(w.get());
    }
    void cleanupTestCase()
    {
        spy.reset();
        w.reset();
        m_sim.stop();
    }

    void messageEndWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<End>("end");
        QTest::newRow("played out") << End::PlayedOut;
        QTest::newRow("given up on") << End::Stalled;
        QTest::newRow("at its limit") << End::Limit;
    }
    void messageEndWhileTheWindowIsHeld()
    {
        QFETCH(End, end);
        QVERIFY(boardTx("0"));
        // A message keys only while nothing keeps: an earlier case's
        // transmission counts until the board's report of its end is in.
        QVERIFY2(airClear(m_sim, *w), "an earlier case's transmission is still kept");
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        const auto unstall = qScopeGuard([] { audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n")); });
        audiotest::writeVoiceMessage(VPaths::appDir(), 1, end == End::PlayedOut ? 8 : 30);
        const int from = spy->count();
        krtest::HeldPanelRound round;
        round.find = [&] { return w->findChild<DialogVoiceCall*>(); };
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
        const krtest::HeldPanelEnd held = krtest::endWhileHeld(w.get(), round, [&] { w->openVoiceCall(); });
        QVERIFY2(held.failure().isEmpty(), qPrintable(held.failure()));
        // The window posted the key-on and, with the panel gone, its release.
        QList<int> mtx;
        const QList<Post> all = posts(*spy);
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).first == QLatin1String("mtx"))
                mtx << all.at(i).second.toInt();
        QVERIFY(mtx.contains(1));
        QCOMPARE(mtx.last(), 0);
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }
};

KR_TEST_MAIN_GUI(TestVoiceCallHeldSim)

#include "tst_voicecallheld_sim.moc"
