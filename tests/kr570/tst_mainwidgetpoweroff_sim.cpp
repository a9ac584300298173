// The newer program's power key and the board's power fail against the
// simulated board: nothing keys after the release (the built-in PTT in
// TOGGLE and NORMAL mode, CAT's transmit on, a modem macro); a failed
// power-off is told and lifts the refusal, and a press made before it was
// told keys nothing; a microphone key held through a failing power fail's
// command changes nothing.
#include "../audio/audiotestutil.h"
#include "mainwidgettest.h"
#include "poweroffround.h"
#include "vinfopopup.h"

using namespace mwtest;

class TestMainWidgetPowerOffSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    std::unique_ptr<krtest::PowerOffRound> m_round;

private slots:
    void initTestCase()
    {
        const auto seed = [](VParamAdmin& s) {
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("wparam", "pttmode", 0);
            s.setParamItem("wparam", "handle_f3", 1);
            s.setParamItem("vfoa", "freq", 7100000);
        };
        QVERIFY(startSimWindow(
            m_sim, w, seed, [this] { return m_sim.value(QStringLiteral("get vfoa:freq")) == "7100000"; }, 20000));
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        krtest::PowerOffRound::Hooks hooks;
        // The power key is a bit of the board's report.
        hooks.powerKeyDown = QStringLiteral("status set 11");
        hooks.powerKeyUp = QStringLiteral("status clear 11");
        hooks.powerFailOn = QStringList{QStringLiteral("countdown 0"), QStringLiteral("status set 15")};
        hooks.powerFailOff = QStringList{QStringLiteral("status clear 15"), QStringLiteral("countdown 30")};
        // The tick reads the power fail from its first second on.
        w->clockTick->powerIconDelay = 0;
        hooks.input = [this] { return w->inputDevice; };
        // The link has delivered everything queued before: a volume posted
        // behind it reaches the board.
        hooks.boardCaughtUp = [this] {
            return krtest::volumeMarkReachesBoard(
                m_sim, [this] { return w->paramAdmin->paramItem("wparam", "rxvol").value.toInt(); },
                [this](int v) { emit w->sig_postParamItem(QStringLiteral("rxvol"), v); }, 20000);
        };
        hooks.store = [this] { return w->paramAdmin; };
        hooks.window = [this] { return w.get(); };
        hooks.openModemPanel = [this] { w->openModemPanel(); };
        hooks.popupLabel = [this] { return w->infoPopup->label(); };
        // The microphone's F13 (HANDLE F3 set to SPLT) steps split.
        hooks.handKeyDown = QStringLiteral("hmic 0x13");
        hooks.handKeyItem = QStringLiteral("sple");
        hooks.handKeyRead = [this] { return w->baseband->rptHmicKey; };
        hooks.powerFailSeenGone = [this] { return !w->clockTick->powerFailPoweredOff; };
        m_round = std::make_unique<krtest::PowerOffRound>(m_sim, std::move(hooks));
    }
    void cleanupTestCase()
    {
        m_round.reset();
        w.reset();
        m_sim.stop();
    }
    void cleanup()
    {
        QVERIFY(m_round->reset());
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
        // The tick has seen the power fail go: the next one powers off again.
        QVERIFY(krtest::waitFor([&] { return !w->clockTick->powerFailPoweredOff; }, 20000));
        QVERIFY2(setPttMode(m_sim, *w, 0), "PTT MODE still held by the case's transmission");
        w->builtinPttState = 0;
    }

    void nothingKeysAfterThePowerKey_data()
    {
        using Round = krtest::PowerOffRound;
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("begin");
        QTest::newRow("TOGGLE: a PTT click") << "toggle" << int(Round::PowerKey);
        QTest::newRow("NORMAL: the PTT pressed again") << "normal" << int(Round::PowerKey);
        QTest::newRow("CAT: transmit on") << "cat" << int(Round::PowerKey);
        QTest::newRow("a modem macro") << "macro" << int(Round::PowerKey);
        QTest::newRow("power fail, TOGGLE: a PTT click") << "toggle" << int(Round::PowerFail);
        QTest::newRow("power fail, NORMAL: the PTT pressed again") << "normal" << int(Round::PowerFail);
        QTest::newRow("power fail, CAT: transmit on") << "cat" << int(Round::PowerFail);
    }
    void nothingKeysAfterThePowerKey()
    {
        QFETCH(QString, request);
        QFETCH(int, begin);
        QVERIFY(setPttMode(m_sim, *w, request == QLatin1String("toggle") ? 1 : 0));
        m_round->nothingKeysAfterThePowerKey(request, krtest::PowerOffRound::Begin(begin));
    }

    void aFailedPowerOffIsToldAndLifted() { m_round->aFailedPowerOffIsToldAndLifted(); }

    void aPressDuringAFailingPowerOffNeverKeys_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("TOGGLE: a PTT click") << "toggle";
        QTest::newRow("NORMAL: the PTT held past the failure") << "normal";
    }
    void aPressDuringAFailingPowerOffNeverKeys()
    {
        QFETCH(QString, request);
        QVERIFY(setPttMode(m_sim, *w, request == QLatin1String("toggle") ? 1 : 0));
        m_round->aPressDuringAFailingPowerOffNeverKeys(request);
    }

    void aHandKeyDuringAFailingPowerFailChangesNothing() { m_round->aHandKeyDuringAFailingPowerFailChangesNothing(); }
};

KR_TEST_MAIN_GUI(TestMainWidgetPowerOffSim)

#include "tst_mainwidgetpoweroff_sim.moc"
