// The older program's power key against the simulated older board: nothing
// keys after its release (the built-in PTT let go and pressed again, CAT's
// transmit on, a modem macro); a failed power-off is told and lifts the
// refusal, and a press made before it was told keys nothing.
#include "../../audio/audiotestutil.h"
#include "kr530windowtest.h"
#include "mainwidget.h"
#include "menupanels.h"
#include "panelround.h"
#include "poweroffround.h"
#include "vinfopopup.h"
#include "vradio.h"

#include <memory>

using kr530::MainWidget;

class TestKr530PowerOffSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;
    std::unique_ptr<krtest::PowerOffRound> m_round;

private slots:
    void initTestCase()
    {
        QVERIFY(kr530test::startSimWindow(m_sim, m_w));
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        krtest::PowerOffRound::Hooks hooks;
        hooks.powerKeyDown = QStringLiteral("key press 116");
        hooks.powerKeyUp = QStringLiteral("key release 116");
        hooks.input = [this] { return m_w->radio->inputDev.load(); };
        hooks.boardCaughtUp = [this] { return kr530test::boardCaughtUp(m_sim, *m_w); };
        hooks.store = [this] { return m_w->paramAdmin(); };
        hooks.window = [this] { return m_w.get(); };
        hooks.openModemPanel = [this] { kr530::openModemPanel(m_w.get()); };
        hooks.popupLabel = [this] { return m_w->infoPopup->label(); };
        m_round = std::make_unique<krtest::PowerOffRound>(m_sim, std::move(hooks));
    }
    void cleanupTestCase()
    {
        m_round.reset();
        m_w.reset();
        m_sim.stop();
    }
    void init() { QVERIFY(krtest::showActive(m_w.get())); }
    void cleanup() { QVERIFY(m_round->reset()); }

    void nothingKeysAfterThePowerKey_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("NORMAL: the PTT pressed again") << "normal";
        QTest::newRow("CAT: transmit on") << "cat";
        QTest::newRow("a modem macro") << "macro";
    }
    void nothingKeysAfterThePowerKey()
    {
        QFETCH(QString, request);
        m_round->nothingKeysAfterThePowerKey(request);
    }

    void aFailedPowerOffIsToldAndLifted() { m_round->aFailedPowerOffIsToldAndLifted(); }

    // NORMAL: the PTT pressed while the command runs and held past the
    // failure.
    void aPressDuringAFailingPowerOffNeverKeys() { m_round->aPressDuringAFailingPowerOffNeverKeys("normal"); }
};

KR_TEST_MAIN_GUI(TestKr530PowerOffSim)

#include "tst_kr530poweroff_sim.moc"
