// The newer window started before its board answers (the simulator's I2C
// link down from the start): a board not yet connected is waited for, not
// taken for one the link has counted out. Nothing is refused as lost
// meanwhile: a press is not told so, CAT's transmit request is granted and
// stands, and the board keys for it once it connects; CAT's end un-keys.
#include "../cat/civpeer.h"
#include "mainwidgettest.h"
#include "messagecapture.h"
#include "simharness.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>

using namespace mwtest;

class TestMainWidgetBoardConnectSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;

    bool ok(const QString& line) { return m_sim.command(line).startsWith(QLatin1String("OK")); }
    bool boardTx(const char* want)
    {
        return krtest::waitFor([&] { return m_sim.value(QStringLiteral("get tx")) == QLatin1String(want); }, 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        // The board does not answer yet when the window starts.
        QVERIFY(ok(QStringLiteral("link drop")));
        w = newWindow([](VParamAdmin& s) { s.setParamItem("wparam", "pttmode", 0); });
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitFor([this] { return w->isActiveWindow(); }, 30000));
        QVERIFY(m_sim.waitInputHeld());
        krtest::MessageCapture::install();
    }
    void cleanupTestCase()
    {
        krtest::MessageCapture::uninstall();
        w.reset();
        m_sim.stop();
    }

    void aBoardNotYetConnectedIsWaitedFor()
    {
        CivPeer civ;
        QVERIFY(civ.openNode(krtest::sysroot() + "/ext/civ"));
        QVERIFY(krtest::waitFor([&] {
            civ.drain();
            civ.write(civRequest("19 00"));
            return civ.readFrame(2000) == civReply("19 00 A4");
        }, 60000));
        auto restore = qScopeGuard([&] { ok(QStringLiteral("link restore")); });
        // The link has told the window it has no board (yet).
        QVERIFY2(krtest::waitFor([&] { return w->baseband->basebandLost; }, 180000),
                 "the link never said the board was not there");
        QVERIFY(!w->paramAdmin->boardLost);
        QVERIFY(!w->builtinPttLine->boardLost());

        // A press is not refused as lost.
        krtest::MessageCapture::clear();
        w->infoLabel->clear();
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY(krtest::waitFor([&] { return w->builtinPttDown; }, 30000));
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 30000));
        QVERIFY2(w->infoLabel->text() != MainWidget::boardLostText(), qPrintable(w->infoLabel->text()));
        for (const QString& m : krtest::MessageCapture::messages())
            QVERIFY2(!m.contains(QLatin1String("the baseband board is lost")), qPrintable(m));

        // CAT's request is granted and stands until the board is there.
        civ.drain();
        civ.write(civRequest("1C 00 01"));
        QCOMPARE(civ.readFrame(30000), civReply("FB"));
        QVERIFY(ok(QStringLiteral("link restore")));
        restore.dismiss();
        QVERIFY2(boardTx("1"), "the board never keyed for CAT's request once it connected");
        civ.drain();
        civ.write(civRequest("1C 00 00"));
        QCOMPARE(civ.readFrame(30000), civReply("FB"));
        QVERIFY2(boardTx("0"), "CAT's end never un-keyed");
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetBoardConnectSim)
#include "tst_mainwidgetboardconnect_sim.moc"
