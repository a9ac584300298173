// The older program's power key against the simulated older board: from
// the transmitter's release on, nothing keys it, whatever asks after the
// release (the built-in PTT let go and pressed again, CAT's transmit on, a
// modem macro). A power-off command that fails is told on the screen, and a
// later press keys again.
#include "../../audio/audiotestutil.h"
#include "../../cat/civpeer.h"
#include "dialogmodem.h"
#include "failingstandin.h"
#include "krtest.h"
#include "mainwidget.h"
#include "menupanels.h"
#include "vinfopopup.h"
#include "vlook.h"
#include "vpaths.h"
#include "vpoweroffmark.h"
#include "vpoweroffnotice.h"
#include "vradio.h"
#include "vradioinputdev.h"
#include "../../sim/simharness.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

using kr530::MainWidget;

class TestKr530PowerOffSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;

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
        if (!ok(QStringLiteral("key press 116")))
            return false;
        const bool began = krtest::waitFor([] { return VPowerOffMark::isSet(); }, 30000);
        ok(QStringLiteral("key release 116"));
        return began && boardTx("0");
    }
    // The input worker has handled every key sent before (the volume knob's
    // function key, which the worker handles itself, three times round).
    bool workerCaughtUp()
    {
        const VRadioInputDev* input = m_w->radio->inputDev.load();
        if (!input)
            return false;
        const int before = input->knobFunction();
        for (int i = 0; i < 3; ++i) {
            const int was = input->knobFunction();
            if (!ok(QStringLiteral("key click 212"))
                || !krtest::waitFor([&] { return input->knobFunction() != was; }, 20000))
                return false;
        }
        return input->knobFunction() == before;
    }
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
    // Opens the modem panel, clicks its first macro and closes the panel
    // once the message asked to transmit and ended; false when it never asked.
    bool sendModemMacro()
    {
        VParamAdmin* store = m_w->paramAdmin();
        store->setParamItem("wparam", "mdmmode", 0);
        store->setParamItem("wparam", "msg01", QStringLiteral("TU 73"));
        bool asked = false;
        QTimer::singleShot(0, m_w.get(), [&] {
            auto* panel = m_w->findChild<DialogModem*>();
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
        kr530::openModemPanel(m_w.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return asked;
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
    }
    void cleanupTestCase()
    {
        m_w.reset();
        m_sim.stop();
    }
    void cleanup()
    {
        // The radio would be off; this process goes on with the next case.
        ok(QStringLiteral("key release 195"));
        VPowerOffMark::lift();
        QVERIFY(boardTx("0"));
    }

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
        QVERIFY(krtest::showActive(m_w.get()));
        CivPeer civ;
        QVERIFY(civ.openNode(krtest::sysroot() + QStringLiteral("/ext/civ")));
        // The PTT keyed when the power key comes, as found in the field.
        if (request == QLatin1String("normal")) {
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY2(boardTx("1"), "the press never keyed the board");
        }
        const int logFrom = krtest::commandLog().size();
        QVERIFY2(powerKeyReleasedTheTransmitter(), "the power key never let the transmitter go");
        const quint64 before = keyOns();

        if (request == QLatin1String("normal")) {
            QVERIFY(ok(QStringLiteral("key release 195")));
            QVERIFY(ok(QStringLiteral("key press 195")));
        } else if (request == QLatin1String("cat")) {
            civ.drain();
            const QByteArray asked = civRequest("1C 00 01");
            civ.write(asked);
            // The line echoes the request: the answer is the next frame.
            QByteArray answer = civ.readFrame(5000);
            if (answer == asked)
                answer = civ.readFrame(5000);
            QCOMPARE(answer, civReply("FA"));
        } else {
            QVERIFY2(sendModemMacro(), "the macro never asked to transmit");
        }
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        QVERIFY(workerCaughtUp());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(boardCaughtUp());
        QCOMPARE(keyOns(), before);
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    // The power-off command fails: the operator is told, and the radio keys
    // again on a later press.
    void aFailedPowerOffIsToldAndLifted()
    {
        QVERIFY(krtest::showActive(m_w.get()));
        krtest::FailingStandIn failing(QStringLiteral("/bin/poweroff"));
        QVERIFY(failing.isLaid());
        const int logFrom = krtest::commandLog().size();
        QVERIFY2(powerKeyReleasedTheTransmitter(), "the power key never began its sequence");
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        QLabel* label = m_w->infoPopup->label();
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

KR_TEST_MAIN_GUI(TestKr530PowerOffSim)

#include "tst_kr530poweroff_sim.moc"
