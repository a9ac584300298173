// Transmit requests against the simulated board while the window's thread
// is held (a slow command, a long slot). The built-in PTT: letting go in
// NORMAL mode un-keys the board from the input worker, without the window;
// a press the window only handles after the key was let go keys nothing;
// TOGGLE stays the window's. The modem panel: a message that ends (played
// out, or its audio given up on) un-keys from the modem's transmit thread.
// The test holds the window's thread itself: while held it processes no
// event and speaks to the board over a connection of its own.
#include "../audio/audiotestutil.h"
#include "dialogmodem.h"
#include "heldwindowsim.h"
#include "mainwidgettest.h"
#include "simharness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace mwtest;

namespace {

enum class Case {
    KeyedThenLetGoWhileHeld,    // NORMAL: keyed by the window, let go while it is held
    PressedAndLetGoWhileHeld,   // NORMAL: both while held; the late press keys nothing
    ToggledWhileHeld,           // TOGGLE: both while held; the window toggles on afterwards
};

} // namespace

Q_DECLARE_METATYPE(Case)

class TestMainWidgetPttHeldSim : public QObject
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
    bool ok(const QString& line) { return m_sim.command(line).startsWith(QLatin1String("OK")); }
    // The "iptt" values the window posted from its `from`th post on.
    QList<int> iptt(int from) const
    {
        QList<int> out;
        const QList<Post> all = posts(*spy);
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).first == QLatin1String("iptt"))
                out << all.at(i).second.toInt();
        return out;
    }
    // Without processing events: until the input worker reports `level`.
    bool workerSees(VTransmitRequestLine::Level level)
    {
        QElapsedTimer t;
        t.start();
        while (w->builtinPttLine->level() != level) {
            if (t.elapsed() > 20000)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Case>();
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
        spy = postSpy(w.get());
    }
    void cleanupTestCase()
    {
        spy.reset();
        w.reset();
        m_sim.stop();
    }
    void init()
    {
        // A case that failed half-way leaves nothing keyed for the next, and
        // no key the window has still to handle.
        if (w->builtinPttLine->level() == VTransmitRequestLine::Level::Down) {
            ok(QStringLiteral("key release 195"));
            QVERIFY(workerSees(VTransmitRequestLine::Level::Up));
        }
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
        w->paramAdmin->setParamItem("wparam", "pttmode", 0);
        if (w->builtinPttState != 0) {
            ok(QStringLiteral("key click 195"));
            QVERIFY(krtest::waitFor([&] { return w->builtinPttState == 0 && !w->builtinPttDown; }, 20000));
        }
        QVERIFY2(boardTx("0"), "the board stayed keyed from an earlier case");
        spy->clear();
    }

    void letGoWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<Case>("way");
        QTest::newRow("NORMAL, keyed, then let go while held") << Case::KeyedThenLetGoWhileHeld;
        QTest::newRow("NORMAL, pressed and let go while held") << Case::PressedAndLetGoWhileHeld;
        QTest::newRow("TOGGLE, pressed and let go while held") << Case::ToggledWhileHeld;
    }
    void letGoWhileTheWindowIsHeld()
    {
        QFETCH(Case, way);
        w->paramAdmin->setParamItem("wparam", "pttmode", way == Case::ToggledWhileHeld ? 1 : 0);
        if (way == Case::KeyedThenLetGoWhileHeld) {
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY2(boardTx("1"), "the press never keyed the board");
        }

        krtest::HeldWindowSim held;
        QVERIFY(held.connect());
        const int from = spy->count();
        // From here until `tx` is read back this thread processes no event.
        if (way != Case::KeyedThenLetGoWhileHeld)
            QVERIFY(held.command(QStringLiteral("key press 195")).startsWith(QLatin1String("OK")));
        QVERIFY2(workerSees(VTransmitRequestLine::Level::Down), "the input worker never saw the key pressed");
        QElapsedTimer sinceRelease;
        sinceRelease.start();
        QVERIFY(held.command(QStringLiteral("key release 195")).startsWith(QLatin1String("OK")));
        QVERIFY2(workerSees(VTransmitRequestLine::Level::Up), "the input worker never saw the key let go");
        QString tx;
        const bool unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 20000, &tx);
        const qint64 ms = sinceRelease.elapsed();
        QVERIFY2(unkeyed, qPrintable(QStringLiteral("the board still says tx %1 20 s after the key was let go "
                                                    "with the window's thread held").arg(tx)));
        qInfo("un-keyed %lld ms after the release, the window's thread held", ms);

        // The window runs again and handles the press and the release late.
        if (way == Case::ToggledWhileHeld) {
            // TOGGLE is the window's: its late press keys, its release leaves it.
            QVERIFY2(krtest::waitFor([&] { return w->builtinPttState == 1 && !w->builtinPttDown; }, 20000),
                     "the window's toggle never happened");
            QVERIFY(!iptt(from).contains(0));
            QVERIFY2(boardTx("1"), "the window's toggle never keyed the board");
            QVERIFY(ok(QStringLiteral("key click 195")));
            QVERIFY2(boardTx("0"), "the next press did not toggle off");
            QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
            return;
        }
        // The late press keys nothing: the window posts only its release's
        // un-key.
        QVERIFY2(krtest::waitFor([&] { return iptt(from).contains(0) && !w->builtinPttDown; }, 20000),
                 "the window never handled the release");
        QStringList shown;
        for (int v : iptt(from))
            shown << QString::number(v);
        QVERIFY2(!iptt(from).contains(1), qPrintable("\"iptt\" posted: " + shown.join(' ')));
        QCOMPARE(w->builtinPttState, 0);
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
        // And the key works as before.
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "the key no longer keys");
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY2(boardTx("0"), "the key no longer un-keys");
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
    }

    void modemEndWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::newRow("played out") << false;
        QTest::newRow("given up on") << true;
    }
    // Menu 1 F1's modem panel sends a BPSK macro; once the board is keyed
    // the window's thread is held, and the message ends while it is.
    void modemEndWhileTheWindowIsHeld()
    {
        QFETCH(bool, stall);
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        const auto unstall = qScopeGuard([] { audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n")); });
        w->paramAdmin->setParamItem("wparam", "mdmmode", 0);
        w->paramAdmin->setParamItem("wparam", "msg01", QStringLiteral("CQ CQ DE KR570 K"));
        w->paramAdmin->setParamItem("wparam", "msg02", QStringLiteral("TU 73"));
        const int from = spy->count();
        bool opened = false;
        bool keyed = false;
        bool unkeyed = false;
        qint64 ms = -1;
        QString tx;
        QTimer::singleShot(0, w.get(), [&] {
            auto* panel = w->findChild<DialogModem*>();
            if (!panel)
                return;
            opened = true;
            // Whatever happens below, the panel closes and the window's
            // own opener returns.
            const auto close = qScopeGuard([panel] { panel->close(); });
            QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
            QCoreApplication::sendEvent(panel, &ctrl4);
            panel->functionButton(stall ? 0 : 1)->click();
            keyed = boardTx("1", 60000);
            if (!keyed)
                return;
            if (stall)
                audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
            krtest::HeldWindowSim held;
            if (!held.connect())
                return;
            // From here until `tx` is read back this thread processes no event.
            QElapsedTimer sinceKeyed;
            sinceKeyed.start();
            unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 90000, &tx);
            ms = sinceKeyed.elapsed();
        });
        w->openModemPanel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(opened, "the modem panel never opened");
        QVERIFY2(keyed, "the macro never keyed the board");
        QVERIFY2(unkeyed, qPrintable(QStringLiteral("the board still says tx %1 %2 ms after it keyed, the message's "
                                                    "end due with the window's thread held").arg(tx).arg(ms)));
        qInfo("un-keyed %lld ms into the hold", ms);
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

KR_TEST_MAIN_GUI(TestMainWidgetPttHeldSim)

#include "tst_mainwidgetpttheld_sim.moc"
