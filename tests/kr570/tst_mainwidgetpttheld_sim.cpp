// Transmit requests against the simulated board while the window's thread
// is held (a slow command, a long slot). The built-in PTT: letting go in
// NORMAL mode un-keys the board from the input worker, without the window;
// a press the window only handles after the key was let go keys nothing;
// TOGGLE stays the window's. The modem panel: a message that ends (played
// out, or its audio given up on) un-keys from the modem's transmit thread.
// The test holds the window's thread itself: while held it processes no
// event and speaks to the board over a connection of its own.
#include "../audio/audiotestutil.h"
#include "dialogfactorymode.h"
#include "dialogmodem.h"
#include "dialogswrscanner.h"
#include "heldwindowsim.h"
#include "mainwidgettest.h"
#include "messagecapture.h"
#include "simharness.h"
#include "vpoweroffmark.h"
#include "vradioinputdev.h"
#include "../cat/civpeer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace mwtest;

namespace {

enum class Case {
    KeyedThenLetGoWhileHeld,    // NORMAL: keyed by the window, let go while it is held
    PressedAndLetGoWhileHeld,   // NORMAL: both while held; the late press keys nothing
    ToggledWhileHeld,           // TOGGLE: both while held; the window follows on afterwards
    ToggledOffWhileHeld,        // TOGGLE: keyed, then the un-keying click while held
    ToggleLetGoWhileHeld,       // TOGGLE: keyed, the key let go while held: stays keyed
};

// Ends that cut a held PTT.
enum class End {
    PowerKey,
    LinkLoss,
};

} // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(End)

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

    // Without processing events: the input worker has handled every key the
    // simulator was sent before this (one more press of the volume knob's
    // function key, which the worker handles itself, three times round to
    // where it was).
    bool workerCaughtUp(krtest::HeldWindowSim& held)
    {
        const int before = w->inputDevice->knobFunction();
        if (!held.command(QStringLiteral("key click 212")).startsWith(QLatin1String("OK")))
            return false;
        QElapsedTimer t;
        t.start();
        while (w->inputDevice->knobFunction() == before) {
            if (t.elapsed() > 20000)
                return false;
            QThread::msleep(5);
        }
        for (int i = 0; i < 2; ++i)
            held.command(QStringLiteral("key click 212"));
        t.restart();
        while (w->inputDevice->knobFunction() != before) {
            if (t.elapsed() > 20000)
                return false;
            QThread::msleep(5);
        }
        return true;
    }
    // Without processing events: the link has delivered everything queued
    // for the board before this (a volume posted behind it reaches the
    // board; the store's own volume is posted again afterwards).
    bool linkCaughtUp(krtest::HeldWindowSim& held)
    {
        const int mark = w->paramAdmin->paramItem("wparam", "rxvol").value.toInt() == 7 ? 8 : 7;
        emit w->sig_postParamItem(QStringLiteral("rxvol"), mark);
        QString v;
        const bool ok = held.waitValue(QStringLiteral("get rxvol"), QString::number(mark), 20000, &v);
        emit w->sig_postParamItem(QStringLiteral("rxvol"), w->paramAdmin->paramItem("wparam", "rxvol").value);
        return ok;
    }

    // The same with the window free.
    bool linkCaughtUpFree()
    {
        krtest::HeldWindowSim held;
        return held.connect() && linkCaughtUp(held);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Case>();
        qRegisterMetaType<End>();
        const auto seed = [](VParamAdmin& s) {
            s.setParamItem("wparam", "vm", 0);
            s.setParamItem("wparam", "pttmode", 0);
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
    void init()
    {
        // A case that failed half-way leaves nothing keyed for the next, and
        // no key the window has still to handle.
        w->paramAdmin->setParamItem("wparam", "pttmode", 0);
        if (w->builtinPttLine->level() == VTransmitRequestLine::Level::Down) {
            // A held request ends at the release, a toggled one at the
            // next press.
            ok(QStringLiteral("key release 195"));
            {
                krtest::HeldWindowSim held;
                QVERIFY(held.connect());
                QVERIFY(workerCaughtUp(held));
            }
            if (w->builtinPttLine->level() == VTransmitRequestLine::Level::Down)
                ok(QStringLiteral("key click 195"));
            QVERIFY(workerSees(VTransmitRequestLine::Level::Up));
        }
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
        w->paramAdmin->setParamItem("wparam", "pttmode", 0);
        // The window follows the line's end on its own, late on a loaded
        // machine; a click here would key again. Only a state left standing
        // is clicked off.
        if (!krtest::waitFor([&] { return w->builtinPttState == 0; }, 20000)) {
            ok(QStringLiteral("key click 195"));
            QVERIFY(krtest::waitFor([&] { return w->builtinPttState == 0 && !w->builtinPttDown; }, 20000));
        }
        QVERIFY2(boardTx("0"), "the board stayed keyed from an earlier case");
        QVERIFY2(setPttMode(m_sim, *w, 0), "PTT MODE still held by an earlier case's transmission");
        spy->clear();
    }

    void letGoWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<Case>("way");
        QTest::newRow("NORMAL, keyed, then let go while held") << Case::KeyedThenLetGoWhileHeld;
        QTest::newRow("NORMAL, pressed and let go while held") << Case::PressedAndLetGoWhileHeld;
        QTest::newRow("TOGGLE, pressed and let go while held") << Case::ToggledWhileHeld;
        QTest::newRow("TOGGLE, keyed, then clicked while held: un-keyed at once") << Case::ToggledOffWhileHeld;
        QTest::newRow("TOGGLE, keyed, PTT let go while the window is held: stays keyed")
            << Case::ToggleLetGoWhileHeld;
    }
    void letGoWhileTheWindowIsHeld()
    {
        QFETCH(Case, way);
        const bool toggle = way != Case::KeyedThenLetGoWhileHeld && way != Case::PressedAndLetGoWhileHeld;
        QVERIFY(setPttMode(m_sim, *w, toggle ? 1 : 0));
        if (way == Case::KeyedThenLetGoWhileHeld || way == Case::ToggleLetGoWhileHeld) {
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY2(boardTx("1"), "the press never keyed the board");
        }
        if (way == Case::ToggledOffWhileHeld) {
            QVERIFY(ok(QStringLiteral("key click 195")));
            QVERIFY2(boardTx("1"), "the click never keyed the board");
            QVERIFY(krtest::waitFor([&] { return w->builtinPttState == 1 && !w->builtinPttDown; }, 20000));
        }
        if (way == Case::ToggleLetGoWhileHeld) {
            krtest::HeldWindowSim held;
            QVERIFY(held.connect());
            // From here until `tx` is read back this thread processes no event.
            QVERIFY(held.command(QStringLiteral("key release 195")).startsWith(QLatin1String("OK")));
            QVERIFY2(workerCaughtUp(held), "the input worker never handled the keys");
            QVERIFY2(linkCaughtUp(held), "the link never delivered what was queued");
            QCOMPARE(held.value(QStringLiteral("get tx")), QStringLiteral("1"));
            // The window runs again: still keyed, until the next click.
            QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
            QCOMPARE(w->builtinPttState, 1);
            QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("1"));
            QVERIFY(ok(QStringLiteral("key click 195")));
            QVERIFY2(boardTx("0"), "the next click did not toggle off");
            QVERIFY(krtest::waitFor([&] { return w->builtinPttState == 0 && !w->builtinPttDown; }, 20000));
            return;
        }
        if (way == Case::ToggledOffWhileHeld) {
            krtest::HeldWindowSim held;
            QVERIFY(held.connect());
            // From here until `tx` is read back this thread processes no event.
            QElapsedTimer sincePress;
            sincePress.start();
            QVERIFY(held.command(QStringLiteral("key click 195")).startsWith(QLatin1String("OK")));
            QString tx;
            const bool unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 20000, &tx);
            QVERIFY2(unkeyed, qPrintable(QStringLiteral("the board still says tx %1 20 s after the un-keying "
                                                        "click with the window's thread held").arg(tx)));
            qInfo("un-keyed %lld ms after the click, the window's thread held", sincePress.elapsed());
            // The window follows: off, and it keys nothing late.
            QVERIFY(krtest::waitFor([&] { return w->builtinPttState == 0 && !w->builtinPttDown; }, 20000));
            QVERIFY2(linkCaughtUpFree(), "the link never delivered what was queued");
            QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
            // And the next click keys again.
            QVERIFY(ok(QStringLiteral("key click 195")));
            QVERIFY2(boardTx("1"), "the next click did not key");
            QVERIFY(ok(QStringLiteral("key click 195")));
            QVERIFY2(boardTx("0"), "the click after did not un-key");
            QVERIFY(krtest::waitFor([&] { return w->builtinPttState == 0 && !w->builtinPttDown; }, 20000));
            return;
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
        if (toggle)
            QVERIFY2(workerCaughtUp(held), "the input worker never handled the keys");
        else
            QVERIFY2(workerSees(VTransmitRequestLine::Level::Up), "the input worker never saw the key let go");
        QString tx;
        const bool unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 20000, &tx);
        const qint64 ms = sinceRelease.elapsed();
        QVERIFY2(unkeyed, qPrintable(QStringLiteral("the board still says tx %1 20 s after the key was let go "
                                                    "with the window's thread held").arg(tx)));
        qInfo("un-keyed %lld ms after the release, the window's thread held", ms);

        // The window runs again and handles the press and the release late.
        if (way == Case::ToggledWhileHeld) {
            // The toggle stands: the window's late press keys, its release
            // leaves it.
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
        krtest::HeldPanelRound round;
        round.find = [&] { return w->findChild<DialogModem*>(); };
        round.start = [&](QWidget* p) {
            auto* panel = static_cast<DialogModem*>(p);
            QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
            QCoreApplication::sendEvent(panel, &ctrl4);
            panel->functionButton(stall ? 0 : 1)->click();
            return true;
        };
        round.keyed = [&] {
            if (stall)
                audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 1\n"));
        };
        const krtest::HeldPanelEnd held = krtest::endWhileHeld(w.get(), round, [&] { w->openModemPanel(); });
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

    // A panel's stop key pressed while the window's thread is held: the
    // input worker ends the transmission the panel keeps, and the panel
    // follows once the window runs again. `start` keys from inside the
    // panel; `stopKey` is the key that stops it.
    void panelStopWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("stopKey");
        QTest::newRow("SWR sweep, STOP") << "swr" << 204;
        QTest::newRow("SWR sweep, EXIT") << "swr" << 211;
        QTest::newRow("calibration, ENTER") << "calibration" << 218;
    }
    void panelStopWhileTheWindowIsHeld()
    {
        QFETCH(QString, panel);
        QFETCH(int, stopKey);
        const bool swr = panel == QLatin1String("swr");
        krtest::HeldPanelRound round;
        round.find = [&]() -> QWidget* {
            return swr ? static_cast<QWidget*>(w->findChild<DialogSwrScanner*>())
                       : static_cast<QWidget*>(w->findChild<DialogFactoryMode*>());
        };
        round.start = [&](QWidget* p) {
            if (swr) {
                static_cast<VPanel*>(p)->functionButton(0)->click();
                return true;
            }
            // The first ENTER after the dialog opens keys already.
            return ok(QStringLiteral("key click 218"));
        };
        round.stopKey = stopKey;
        round.holdMs = 20000;
        // The panel follows when the key reaches it (EXIT closes it).
        round.followed = [&](QWidget* p) {
            if (stopKey == 211)
                return !w->findChild<DialogSwrScanner*>() || !w->findChild<DialogSwrScanner*>()->isVisible();
            return !p
                || (swr ? !static_cast<DialogSwrScanner*>(p)->running()
                        : !static_cast<DialogFactoryMode*>(p)->transmitting());
        };
        const krtest::HeldPanelEnd held = krtest::endWhileHeld(w.get(), round, [&] {
            if (swr)
                w->openSwrScanner();
            else
                w->openFactoryMode();
        });
        QVERIFY2(held.failure().isEmpty(), qPrintable(held.failure()));
        QVERIFY(linkCaughtUpFree());
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    // While many items are queued for the board, the built-in PTT is let go
    // with the window's thread held: its un-key goes ahead of them, so the
    // board is un-keyed while the queue still holds the burst.
    void unkeyGoesAheadOfAQueuedBurst()
    {
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "the press never keyed the board");
        const QString key = w->frontFreqKey();
        const int base = w->paramAdmin->vfoFront("freq").value.toInt();
        const int burst = 400;
        QString tx;
        QString freq;
        bool unkeyed = false;
        {
            krtest::HeldWindowSim held;
            QVERIFY(held.connect());
            // From here on this thread processes no event.
            for (int i = 1; i <= burst; ++i)
                emit w->sig_postParamItem(key, base + 10 * i);
            QVERIFY(held.command(QStringLiteral("key release 195")).startsWith(QLatin1String("OK")));
            unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 30000, &tx);
            freq = held.value(QStringLiteral("get ") + key);
        }
        QVERIFY2(unkeyed, qPrintable("the board still says tx " + tx));
        QVERIFY2(freq != QString::number(base + 10 * burst),
                 qPrintable("the board was un-keyed only after the whole burst, at " + freq));
        // The board back on the VFO's frequency.
        QVERIFY(krtest::waitFor([&] { return m_sim.value("get " + key) == QString::number(base + 10 * burst); },
                                60000));
        emit w->sig_postParamItem(key, base);
        QVERIFY(krtest::waitFor([&] { return m_sim.value("get " + key) == QString::number(base); }, 20000));
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
    }

    // The built-in PTT held with the key's auto-repeat; an end cuts it. Its
    // repeats key nothing after the end, only a fresh press keys again.
    void heldPttRepeatsAfterAnEnd_data()
    {
        QTest::addColumn<End>("end");
        QTest::newRow("power key") << End::PowerKey;
        QTest::newRow("link loss") << End::LinkLoss;
    }
    void heldPttRepeatsAfterAnEnd()
    {
        QFETCH(End, end);
        const auto repeatUntil = [&](const std::function<bool()>& done, int timeoutMs) {
            QElapsedTimer t;
            t.start();
            while (!done()) {
                if (t.elapsed() > timeoutMs)
                    return false;
                ok(QStringLiteral("key repeat 195"));
                QTest::qWait(33);
            }
            return true;
        };
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "the press never keyed the board");
        const int logFrom = krtest::commandLog().size();
        switch (end) {
        case End::PowerKey:
            QVERIFY(ok(QStringLiteral("status set 11")));
            QVERIFY2(repeatUntil([&] { return m_sim.value("get tx") == "0"; }, 30000),
                     "the power key never un-keyed the board");
            QVERIFY(ok(QStringLiteral("status clear 11")));
            QVERIFY(repeatUntil([&] { return krtest::commandLog().mid(logFrom).join('\n').contains("poweroff"); },
                                30000));
            break;
        case End::LinkLoss:
            QVERIFY(ok(QStringLiteral("link drop")));
            QVERIFY2(repeatUntil([&] { return w->builtinPttLine->level() != VTransmitRequestLine::Level::Down; },
                                 60000),
                     "the program never took the held PTT's request as ended by the link's loss");
            QVERIFY(ok(QStringLiteral("link restore")));
            QVERIFY2(repeatUntil([&] {
                         krtest::HeldWindowSim held;
                         return held.connect() && linkCaughtUp(held);
                     }, 60000),
                     "the link never came back");
            break;
        }
        // More repeats, all handled by the worker, the window and the link:
        // the board stays un-keyed.
        repeatUntil([] { return false; }, 1000);
        {
            krtest::HeldWindowSim held;
            QVERIFY(held.connect());
            QVERIFY(workerCaughtUp(held));
        }
        // The window handles what the worker posted, then the link delivers.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(linkCaughtUpFree());
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
        // After the power key nothing keys until the program ends; this
        // process goes on as the radio would after a failed power-off.
        VPowerOffMark::lift();
        // Let go, then a fresh press keys again.
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "a fresh press did not key");
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY2(boardTx("0"), "the release did not un-key");
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
    }

    // While the program has given the board up (the link lost, the board
    // counted out), a TOGGLE click, a NORMAL press or CAT's transmit request
    // keys nothing: it is refused and told (the screen, CAT's NG), and
    // nothing keys when the board returns. A request asked then keys.
    void nothingKeysAcrossABoardLoss_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("TOGGLE click") << "toggle";
        QTest::newRow("NORMAL press held across the return") << "normal";
        QTest::newRow("CAT's transmit request") << "cat";
    }
    void nothingKeysAcrossABoardLoss()
    {
        QFETCH(QString, way);
        QVERIFY(setPttMode(m_sim, *w, way == QLatin1String("toggle") ? 1 : 0));
        CivPeer civ;
        if (way == QLatin1String("cat")) {
            QVERIFY(civ.openNode(krtest::sysroot() + "/ext/civ"));
            QVERIFY(krtest::waitFor([&] {
                civ.drain();
                civ.write(civRequest("19 00"));
                return civ.readFrame(2000) == civReply("19 00 A4");
            }, 60000));
        }
        auto restore = qScopeGuard([&] { ok(QStringLiteral("link restore")); });
        QVERIFY(ok(QStringLiteral("link drop")));
        QVERIFY2(krtest::waitFor([&] { return w->builtinPttLine->boardLost(); }, 120000),
                 "the program never gave the board up");
        w->infoLabel->clear();
        if (way == QLatin1String("cat")) {
            QVERIFY(krtest::waitFor([&] {
                civ.drain();
                civ.write(civRequest("1C 00 01"));
                return civ.readFrame(2000) == civReply("FA");
            }, 60000));
        } else {
            krtest::MessageCapture::install();
            auto uninstall = qScopeGuard([] { krtest::MessageCapture::uninstall(); });
            krtest::MessageCapture::clear();
            QVERIFY(ok(QString::fromLatin1(way == QLatin1String("toggle") ? "key click 195" : "key press 195")));
            // On the screen (a report-silence notice may take the pop-up
            // over in the same pass: the window's line says it too).
            const QString told = QStringLiteral("[INFO] Built-In PTT refused: the baseband board is lost");
            QVERIFY2(krtest::waitFor([&] {
                return w->infoLabel->text() == MainWidget::boardLostText()
                    || krtest::MessageCapture::messages().join('\n').contains(told);
            }, 60000), "the refused press was not told");
        }
        QCOMPARE(w->builtinPttLine->level() == VTransmitRequestLine::Level::Down, false);
        QCOMPARE(w->catPttLine->level() == VTransmitRequestLine::Level::Down, false);

        QVERIFY(ok(QStringLiteral("link restore")));
        QVERIFY2(krtest::waitFor([&] { return !w->builtinPttLine->boardLost(); }, 120000),
                 "the board never came back");
        // Everything queued has reached the board: it was not keyed.
        QVERIFY(linkCaughtUpFree());
        QVERIFY(krtest::waitFor([&] { return !w->baseband->basebandLost; }, 60000));
        QVERIFY(linkCaughtUpFree());
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
        QVERIFY(!w->paramAdmin->airGuard.kept());

        // Asked now: keys, and ends.
        if (way == QLatin1String("cat")) {
            civ.drain();
            civ.write(civRequest("1C 00 01"));
            QCOMPARE(civ.readFrame(5000), civReply("FB"));
            QVERIFY2(boardTx("1"), "CAT's request after the return never keyed");
            civ.drain();
            civ.write(civRequest("1C 00 00"));
            QCOMPARE(civ.readFrame(5000), civReply("FB"));
        } else {
            if (way == QLatin1String("normal")) {
                QVERIFY(ok(QStringLiteral("key release 195")));
                QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown; }, 20000));
            }
            QVERIFY(ok(QString::fromLatin1(way == QLatin1String("toggle") ? "key click 195" : "key press 195")));
            QVERIFY2(boardTx("1"), "a press after the return never keyed");
            QVERIFY(ok(QString::fromLatin1(way == QLatin1String("toggle") ? "key click 195" : "key release 195")));
        }
        QVERIFY2(boardTx("0"), "the end never un-keyed");
    }

    // The board's reported transmission keeps the air only by a report made
    // since the program last keyed or un-keyed it. The report line hung up
    // while the PTT keys, the PTT let go: the board's last report (made
    // keyed) still stands, and keeps nothing.
    void aReportMadeKeyedKeepsNothingAfterTheUnkey()
    {
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "the PTT never keyed");
        QVERIFY(krtest::waitFor([&] { return w->paramAdmin->txState.load() != 0; }, 30000));
        auto restore = qScopeGuard([&] {
            ok(QStringLiteral("key release 195"));
            m_sim.command(QStringLiteral("node create ttyS1"));
        });
        {
            // The window processes no event from here to the check: no
            // report is taken and the silence is not counted.
            krtest::HeldWindowSim held;
            QVERIFY(held.connect());
            QCOMPARE(held.command(QStringLiteral("node hangup ttyS1")), QStringLiteral("OK hung up"));
            QVERIFY(held.command(QStringLiteral("key release 195")).startsWith(QLatin1String("OK")));
            QVERIFY(workerSees(VTransmitRequestLine::Level::Up));
            QCOMPARE(int(w->paramAdmin->txState.load()), 1);
            QVERIFY2(w->keptTest()() == 0, "the board's report made keyed kept the air after the un-key");
        }
        restore.dismiss();
        QCOMPARE(m_sim.command(QStringLiteral("node create ttyS1")), QStringLiteral("OK created"));
        QVERIFY2(boardTx("0"), "the release never un-keyed");
        QVERIFY2(reportsCaughtUp(m_sim, *w), "the reports never came back");
    }

    // A request ends by the mode it was made in, whatever PTT MODE reads
    // when the key next moves (written here past the guard, as a keeper
    // would): a NORMAL press ends at its release, a TOGGLE request at the
    // next press, whose release keys nothing again. The input worker ends
    // it with the window's thread held.
    void aRequestEndsByItsOwnMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("NORMAL press, TOGGLE by its release") << 0;
        QTest::newRow("TOGGLE on, NORMAL by the next press") << 1;
    }
    void aRequestEndsByItsOwnMode()
    {
        QFETCH(int, mode);
        QVERIFY(setPttMode(m_sim, *w, mode));
        QVERIFY(ok(QStringLiteral("key press 195")));
        if (mode == 1)
            QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY2(boardTx("1"), "the press never keyed the board");
        QVERIFY(krtest::waitFor([&] { return w->builtinPttState != 0 && w->builtinPttDown == (mode == 0); }, 20000));
        {
            VAirGuard::Keeper keeper(VAirGuard::Ptt);
            QVERIFY(w->paramAdmin->setParamItem("wparam", "pttmode", 1 - mode));
        }
        QString tx;
        bool unkeyed = false;
        {
            krtest::HeldWindowSim held;
            QVERIFY(held.connect());
            // From here on this thread processes no event.
            QVERIFY(held.command(mode == 0 ? QStringLiteral("key release 195") : QStringLiteral("key press 195"))
                        .startsWith(QLatin1String("OK")));
            QVERIFY2(workerSees(VTransmitRequestLine::Level::Up), "the input worker left the request standing");
            unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 30000, &tx);
            if (mode == 1) {
                QVERIFY(held.command(QStringLiteral("key release 195")).startsWith(QLatin1String("OK")));
                QVERIFY(workerCaughtUp(held));
                QCOMPARE(w->builtinPttLine->level(), VTransmitRequestLine::Level::Up);
            }
        }
        QVERIFY2(unkeyed, qPrintable("the board still says tx " + tx));
        // The window follows and keys nothing again.
        QVERIFY(krtest::waitFor([&] { return !w->builtinPttDown && w->builtinPttState == 0; }, 20000));
        QVERIFY(linkCaughtUpFree());
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
        QCOMPARE(w->builtinPttLine->level(), VTransmitRequestLine::Level::Up);
    }

    // Last: each transmit request ends after the window (and with it the
    // parameter link) is gone, as the CAT server's thread or a late worker
    // may: the end posts nowhere (the memory checker would see a write into
    // the freed link).
    void linesEndAfterTheWindowIsGone()
    {
        const std::shared_ptr<VTransmitRequestLine> lines[] = {w->builtinPttLine, w->catPttLine, w->modemTxLine,
                                                               w->swrTxLine, w->calTxLine};
        for (const auto& line : lines)
            line->request();
        spy.reset();
        w.reset();
        for (const auto& line : lines) {
            line->release(true);
            line->toggle();
            line->toggle();
        }
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetPttHeldSim)

#include "tst_mainwidgetpttheld_sim.moc"
