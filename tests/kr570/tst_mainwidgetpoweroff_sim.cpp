// The power key against the simulated board: from the transmitter's release
// on, nothing keys it, whatever asks after the release (the built-in PTT in
// TOGGLE and NORMAL mode, CAT's transmit on, a modem macro), though the
// input worker reads a press only once the power-off command has returned.
// A power-off command that fails is told on the screen, and a later press
// keys again.
#include "../audio/audiotestutil.h"
#include "../cat/civpeer.h"
#include "dialogmodem.h"
#include "failingstandin.h"
#include "mainwidgettest.h"
#include "simharness.h"
#include "vinfopopup.h"
#include "vpoweroffmark.h"
#include "vpoweroffnotice.h"
#include "vradioinputdev.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace mwtest;

class TestMainWidgetPowerOffSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;

    bool ok(const QString& line) { return m_sim.command(line).startsWith(QLatin1String("OK")); }
    bool boardTx(const char* want)
    {
        return krtest::waitFor([&] { return m_sim.value(QStringLiteral("get tx")) == QLatin1String(want); }, 20000);
    }
    quint64 keyOns() { return m_sim.value(QStringLiteral("get keyons")).toULongLong(); }
    bool commandRanSince(int logFrom)
    {
        return krtest::waitFor(
            [&] { return krtest::commandLog().mid(logFrom).join('\n').contains(QLatin1String("poweroff")); }, 30000);
    }
    // The power key held until its sequence has let the transmitter go.
    bool powerKeyReleasedTheTransmitter()
    {
        if (!ok(QStringLiteral("status set 11")))
            return false;
        const bool began = krtest::waitFor([] { return VPowerOffMark::isSet(); }, 30000);
        ok(QStringLiteral("status clear 11"));
        return began && boardTx("0");
    }
    // The input worker has handled every key sent before (the volume knob's
    // function key, which the worker handles itself, three times round).
    bool workerCaughtUp()
    {
        const int before = w->inputDevice->knobFunction();
        for (int i = 0; i < 3; ++i) {
            const int was = w->inputDevice->knobFunction();
            if (!ok(QStringLiteral("key click 212"))
                || !krtest::waitFor([&] { return w->inputDevice->knobFunction() != was; }, 20000))
                return false;
        }
        return w->inputDevice->knobFunction() == before;
    }
    // The link has delivered everything queued before (a volume posted
    // behind it reaches the board).
    bool linkCaughtUp()
    {
        const int stored = w->paramAdmin->paramItem("wparam", "rxvol").value.toInt();
        const int mark = stored == 7 ? 8 : 7;
        emit w->sig_postParamItem(QStringLiteral("rxvol"), mark);
        const bool seen = krtest::waitFor([&] { return m_sim.value("get rxvol") == QString::number(mark); }, 20000);
        emit w->sig_postParamItem(QStringLiteral("rxvol"), stored);
        return seen;
    }
    // Opens the modem panel, clicks its first macro and closes the panel
    // once the message asked to transmit and ended; false when it never asked.
    bool sendModemMacro()
    {
        w->paramAdmin->setParamItem("wparam", "mdmmode", 0);
        w->paramAdmin->setParamItem("wparam", "msg01", QStringLiteral("TU 73"));
        bool asked = false;
        QTimer::singleShot(0, w.get(), [&] {
            auto* panel = w->findChild<DialogModem*>();
            if (!panel)
                return;
            const auto close = qScopeGuard([panel] { panel->close(); });
            QSignalSpy trx(panel, &DialogModem::sig_setTrxStatus);
            QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
            QCoreApplication::sendEvent(panel, &ctrl4);
            panel->functionButton(1)->click();
            const auto said = [&](int v) {
                for (const QList<QVariant>& args : trx)
                    if (args.at(0).toInt() == v)
                        return true;
                return false;
            };
            asked = krtest::waitFor([&] { return said(1); }, 60000);
            krtest::waitFor([&] { return said(0); }, 90000);
        });
        w->openModemPanel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return asked;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("wparam", "pttmode", 0);
            s.setParamItem("vfoa", "freq", 7100000);
        });
        w = std::make_unique<MainWidget>();
        // The power-on box of the delayed start-up would take the input.
        w->delayInitTimer->stop();
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(krtest::waitFor([&] { return m_sim.value(QStringLiteral("get vfoa:freq")) == "7100000"; }, 20000));
        audiotest::writeControl(QStringLiteral("speed 1\n"));
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }
    void cleanup()
    {
        // The radio would be off; this process goes on with the next case.
        ok(QStringLiteral("key release 195"));
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
        VPowerOffMark::lift();
        w->paramAdmin->setParamItem("wparam", "pttmode", 0);
        w->builtinPttState = 0;
        QVERIFY(boardTx("0"));
    }

    void nothingKeysAfterThePowerKey_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("TOGGLE: a PTT click") << "toggle";
        QTest::newRow("NORMAL: the PTT pressed again") << "normal";
        QTest::newRow("CAT: transmit on") << "cat";
        QTest::newRow("a modem macro") << "macro";
    }
    void nothingKeysAfterThePowerKey()
    {
        QFETCH(QString, request);
        CivPeer civ;
        if (request == QLatin1String("cat")) {
            QVERIFY(civ.openNode(krtest::sysroot() + "/ext/civ"));
            QVERIFY(krtest::waitFor([&] {
                civ.drain();
                civ.write(civRequest("19 00"));
                return civ.readFrame(2000) == civReply("19 00 A4");
            }, 60000));
        }
        const bool toggle = request == QLatin1String("toggle");
        w->paramAdmin->setParamItem("wparam", "pttmode", toggle ? 1 : 0);
        // The PTT keyed when the power key comes, as found in the field.
        if (toggle || request == QLatin1String("normal")) {
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY2(boardTx("1"), "the press never keyed the board");
            if (toggle)
                QVERIFY(ok(QStringLiteral("key release 195")));
        }
        const int logFrom = krtest::commandLog().size();
        QVERIFY2(powerKeyReleasedTheTransmitter(), "the power key never let the transmitter go");
        const quint64 before = keyOns();

        // After the release; the input worker reads a key only once the
        // power-off command has returned.
        if (toggle) {
            QVERIFY(ok(QStringLiteral("key click 195")));
        } else if (request == QLatin1String("normal")) {
            QVERIFY(ok(QStringLiteral("key release 195")));
            QVERIFY(ok(QStringLiteral("key press 195")));
        } else if (request == QLatin1String("cat")) {
            civ.drain();
            civ.write(civRequest("1C 00 01"));
            QCOMPARE(civ.readFrame(5000), civReply("FA"));
        } else {
            QVERIFY2(sendModemMacro(), "the macro never asked to transmit");
        }
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        QVERIFY(workerCaughtUp());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(linkCaughtUp());
        QCOMPARE(keyOns(), before);
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    // The power-off command fails: the operator is told, and the radio keys
    // again on a later press.
    void aFailedPowerOffIsToldAndLifted()
    {
        krtest::FailingStandIn failing(QStringLiteral("/bin/poweroff"));
        QVERIFY(failing.isLaid());
        const int logFrom = krtest::commandLog().size();
        QVERIFY2(powerKeyReleasedTheTransmitter(), "the power key never began its sequence");
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        QLabel* label = w->infoPopup->label();
        QVERIFY2(krtest::waitFor([&] {
                     return label->isVisible() && label->text() == QLatin1String(vpoweroffnotice::kFailedText);
                 }, 20000),
                 qPrintable("the screen says " + label->text()));
        QVERIFY(!VPowerOffMark::isSet());
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "a press after the failed power-off did not key");
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY2(boardTx("0"), "the release did not un-key");
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetPowerOffSim)

#include "tst_mainwidgetpoweroff_sim.moc"
