// The older program's power key against the simulated older board: nothing
// keys after its release (the built-in PTT let go and pressed again, CAT's
// transmit on, a modem macro); a failed power-off is told and lifts the
// refusal.
#include "../../audio/audiotestutil.h"
#include "mainwidget.h"
#include "menupanels.h"
#include "panelround.h"
#include "poweroffround.h"
#include "vinfopopup.h"
#include "vlook.h"
#include "vpaths.h"
#include "vradio.h"

#include <QFile>

#include <memory>

using kr530::MainWidget;

class TestKr530PowerOffSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;
    std::unique_ptr<krtest::PowerOffRound> m_round;

    // The window has synced and the writer sent what was asked before this:
    // a volume changed now reaches the board.
    bool boardCaughtUp()
    {
        VParamAdmin* store = m_w->paramAdmin();
        const int old = store->paramItem("wparam", "rxvol").value.toInt();
        const int mark = old == 7 ? 8 : 7;
        store->setParamItem("wparam", "rxvol", mark);
        const bool seen = krtest::waitFor([&] { return m_sim.value("get rxvol") == QString::number(mark); }, 20000);
        store->setParamItem("wparam", "rxvol", old);
        return seen;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
        VLook::setCurrent(VLook::older());
        QFile::remove(VPaths::appDir() + QStringLiteral("/vparam.db"));
        m_w = std::make_unique<MainWidget>();
        m_w->clockTimer->stop();
        m_w->delayInitDone = true;   // no power-on box in the way
        QVERIFY(krtest::showActive(m_w.get()));
        QVERIFY(m_w->radio);
        QVERIFY(m_sim.waitInputHeld());
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        krtest::PowerOffRound::Hooks hooks;
        hooks.powerKeyDown = QStringLiteral("key press 116");
        hooks.powerKeyUp = QStringLiteral("key release 116");
        hooks.input = [this] { return m_w->radio->inputDev.load(); };
        hooks.boardCaughtUp = [this] { return boardCaughtUp(); };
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
};

KR_TEST_MAIN_GUI(TestKr530PowerOffSim)

#include "tst_kr530poweroff_sim.moc"
