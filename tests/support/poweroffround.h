#pragma once

// The power key (and the board's power fail) against the simulated board,
// for either program's window: from the transmitter's release on nothing
// keys the board, whatever asks after the release (the built-in PTT, CAT's
// transmit on, a modem macro), though the input worker reads a key only once
// the power-off command has returned; a power-off command that fails is
// told on the screen, a press made before keys nothing, and a later press
// keys again. The program's side comes in as hooks.

#include "../cat/civpeer.h"
#include "../sim/simharness.h"
#include "dialogmodem.h"
#include "failingstandin.h"
#include "krtest.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vpoweroffnotice.h"
#include "vradioinputdev.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace krtest {

// Failed power-offs, told in whatever thread failed: counted queued in this
// one, as a window takes them (a spy would count in the failing thread).
struct FailuresTold
{
    FailuresTold()
    {
        QObject::connect(&VPowerOffMark::instance(), &VPowerOffMark::failed, &receiver, [this] { ++count; },
                         Qt::QueuedConnection);
    }
    // Once the one failure is counted and `label` shows it.
    bool toldOnce(QLabel* label)
    {
        return waitFor([&] {
            return count == 1 && label->isVisible() && label->text() == QLatin1String(vpoweroffnotice::kFailedText);
        }, 20000);
    }
    int count = 0;
    QObject receiver;
};

class PowerOffRound
{
public:
    struct Hooks
    {
        QString powerKeyDown;   // the sim's lines that press and let go of the power key
        QString powerKeyUp;
        // The sim's lines that make the board report a power fail counted
        // down to 0 and take it back (empty: the model has none).
        QStringList powerFailOn;
        QStringList powerFailOff;
        std::function<const VRadioInputDev*()> input;
        // Whatever the window and the link were asked before has reached
        // the board.
        std::function<bool()> boardCaughtUp;
        std::function<VParamAdmin*()> store;
        std::function<QWidget*()> window;
        std::function<void()> openModemPanel;   // modal: returns once the panel closed
        std::function<QLabel*()> popupLabel;
        // A microphone key that changes a store item when pressed (the
        // sim's line, the item), and the code the program last read from the
        // board's report (empty: the model's microphone keys do not come
        // through its window).
        QString handKeyDown;
        QString handKeyItem;
        std::function<quint32()> handKeyRead;
        // The clock tick has seen the board's power fail go (it then shows
        // its message no more).
        std::function<bool()> powerFailSeenGone;
    };

    PowerOffRound(SimHarness& sim, Hooks hooks) : m_sim(sim), m_hooks(std::move(hooks)) {}

    bool ok(const QString& line) { return m_sim.command(line).startsWith(QLatin1String("OK")); }
    bool boardTx(const char* want)
    {
        return waitFor([&] { return m_sim.value(QStringLiteral("get tx")) == QLatin1String(want); }, 20000);
    }

    enum Begin { PowerKey, PowerFail };

    // "normal", "toggle" (the built-in PTT keyed before the power-off, then
    // pressed again or clicked after its release), "cat", "macro"; the
    // power-off begun by the power key or by the board's power fail.
    void nothingKeysAfterThePowerKey(const QString& request, Begin begin = PowerKey)
    {
        CivPeer civ;
        QVERIFY(civ.openNode(sysroot() + QStringLiteral("/ext/civ")));
        const bool toggle = request == QLatin1String("toggle");
        if (toggle || request == QLatin1String("normal")) {
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY2(boardTx("1"), "the press never keyed the board");
            if (toggle)
                QVERIFY(ok(QStringLiteral("key release 195")));
        }
        const int logFrom = commandLog().size();
        if (begin == PowerFail)
            QVERIFY2(powerFailReleasedTheTransmitter(logFrom), "the power fail never let the transmitter go");
        else
            QVERIFY2(powerKeyReleasedTheTransmitter(), "the power key never let the transmitter go");
        const quint64 before = keyOns();

        if (toggle) {
            QVERIFY(ok(QStringLiteral("key click 195")));
        } else if (request == QLatin1String("normal")) {
            QVERIFY(ok(QStringLiteral("key release 195")));
            QVERIFY(ok(QStringLiteral("key press 195")));
        } else if (request == QLatin1String("cat")) {
            civ.drain();
            const QByteArray asked = civRequest("1C 00 01");
            civ.write(asked);
            // Where the line echoes the request, the answer is the next frame.
            QByteArray answer = civ.readFrame(5000);
            if (answer == asked)
                answer = civ.readFrame(5000);
            QCOMPARE(answer, civReply("FA"));
        } else {
            // Refused at its ask, and the panel says why.
            QString refusal;
            QVERIFY2(!sendModemMacro(&refusal), "the macro was granted the air while powering off");
            QVERIFY2(!refusal.isEmpty(), "the refused macro said nothing");
        }
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        const QString keyed = keyedSince(before);
        QVERIFY2(keyed.isEmpty(), qPrintable(keyed));
    }

    void aFailedPowerOffIsToldAndLifted()
    {
        FailingStandIn failing(QStringLiteral("/bin/poweroff"));
        QVERIFY(failing.isLaid());
        const int logFrom = commandLog().size();
        QVERIFY2(powerKeyReleasedTheTransmitter(), "the power key never began its sequence");
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        QLabel* label = m_hooks.popupLabel();
        QVERIFY2(waitFor([&] {
                     return label->isVisible() && label->text() == QLatin1String(vpoweroffnotice::kFailedText);
                 }, 20000),
                 qPrintable("the screen says " + label->text()));
        QVERIFY(!VPowerOffMark::isSet());
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "a press after the failed power-off did not key");
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY2(boardTx("0"), "the release did not un-key");
    }

    // A press made while the power-off command runs, which then fails: once
    // the failure is told the press has keyed nothing, neither held past it
    // ("normal") nor as TOGGLE's click ("toggle", the PTT keyed by a click
    // before the power key); a fresh press keys and its end un-keys.
    void aPressDuringAFailingPowerOffNeverKeys(const QString& request)
    {
        const bool toggle = request == QLatin1String("toggle");
        if (toggle) {
            QVERIFY(ok(QStringLiteral("key click 195")));
            QVERIFY2(boardTx("1"), "the click never keyed the board");
        }
        FailingStandIn failing(QStringLiteral("/bin/poweroff"), FailingStandIn::HoldsUntilLetGo);
        QVERIFY(failing.isLaid());
        const int logFrom = commandLog().size();
        QVERIFY2(powerKeyReleasedTheTransmitter(), "the power key never let the transmitter go");
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        const quint64 before = keyOns();
        QLabel* label = m_hooks.popupLabel();
        label->hide();   // an earlier case's notice
        FailuresTold failures;
        // While the command runs (the input worker reads no key then).
        QVERIFY(ok(toggle ? QStringLiteral("key click 195") : QStringLiteral("key press 195")));
        failing.letGo();
        QVERIFY2(failures.toldOnce(label), qPrintable("the screen says " + label->text()));
        QVERIFY(!VPowerOffMark::isSet());
        const QString keyed = keyedSince(before);
        QVERIFY2(keyed.isEmpty(), qPrintable(keyed));

        // Let go; a fresh press keys, and its end (TOGGLE: the next click)
        // un-keys.
        if (!toggle)
            QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "a press after the failure was told did not key");
        QVERIFY(keyOns() > before);
        QVERIFY(ok(QStringLiteral("key release 195")));
        if (toggle)
            QVERIFY(ok(QStringLiteral("key click 195")));
        QVERIFY2(boardTx("0"), "the press's end did not un-key");
    }

    // A microphone key pressed and held while the power fail's command
    // runs, which then fails: the screen tells the failure and the key has
    // changed nothing, still held; let go, a fresh press acts. The program
    // reads the key while the command runs, so its window's thread is free
    // meanwhile; were it not, a watchdog lets the command go at its
    // deadline, and the case fails rather than hangs.
    void aHandKeyDuringAFailingPowerFailChangesNothing()
    {
        const quint32 code = m_hooks.handKeyDown.section(QLatin1Char(' '), 1).toUInt(nullptr, 16);
        QVERIFY(m_hooks.handKeyRead && m_hooks.powerFailSeenGone && code != 0 && !m_hooks.powerFailOn.isEmpty());
        VParamAdmin* store = m_hooks.store();
        const auto item = [&] { return store->paramItem(QStringLiteral("wparam"), m_hooks.handKeyItem).value.toInt(); };
        const int before = item();
        FailingStandIn failing(QStringLiteral("/bin/poweroff"), FailingStandIn::HoldsUntilLetGo);
        QVERIFY(failing.isLaid());
        std::mutex lock;
        std::condition_variable wake;
        bool letGo = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> held(lock);
            wake.wait_for(held, std::chrono::milliseconds(scaledMs(60000)), [&] { return letGo; });
            failing.letGo();
        });
        const auto joined = qScopeGuard([&] {
            {
                std::lock_guard<std::mutex> held(lock);
                letGo = true;
            }
            wake.notify_all();
            watchdog.join();
        });
        QLabel* label = m_hooks.popupLabel();
        label->hide();   // an earlier case's notice
        FailuresTold failures;
        const int logFrom = commandLog().size();
        for (const QString& line : qAsConst(m_hooks.powerFailOn))
            QVERIFY(ok(line));
        QVERIFY2(commandRanSince(logFrom), "the power-off command never ran");
        QVERIFY(ok(m_hooks.handKeyDown));
        QVERIFY2(waitFor([&] { return m_hooks.handKeyRead() == code; }, 20000),
                 "the program read no microphone key while the command ran");
        QVERIFY2(failures.count == 0, "the command was over before the key was read");
        // The supply back before the command fails: the tick's power-fail
        // message no longer covers the failure's.
        for (const QString& line : qAsConst(m_hooks.powerFailOff))
            QVERIFY(ok(line));
        QVERIFY(waitFor(m_hooks.powerFailSeenGone, 20000));
        QVERIFY2(failures.count == 0, "the command was over before the power fail went");
        failing.letGo();
        QVERIFY2(failures.toldOnce(label), qPrintable("the screen says " + label->text()));
        QVERIFY(!VPowerOffMark::isSet());
        // The worker has run after the failure with the key still held.
        QVERIFY(workerCaughtUp());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(m_hooks.boardCaughtUp());
        QCOMPARE(item(), before);
        QCOMPARE(m_sim.value(QStringLiteral("get ") + m_hooks.handKeyItem), QString::number(before));

        // Let go, and seen let go; a fresh press acts.
        QVERIFY(ok(QStringLiteral("hmic 0")));
        QVERIFY(waitFor([&] { return m_hooks.handKeyRead() == 0; }, 20000));
        QVERIFY(workerCaughtUp());
        QVERIFY(ok(m_hooks.handKeyDown));
        QVERIFY2(waitFor([&] { return item() != before; }, 20000), "a fresh press after the failure did nothing");
        QVERIFY(ok(QStringLiteral("hmic 0")));
        QVERIFY(waitFor([&] { return m_hooks.handKeyRead() == 0; }, 20000));
        QVERIFY(workerCaughtUp());
        store->setParamItem(QStringLiteral("wparam"), m_hooks.handKeyItem, before);
    }

    // After a case: nothing held, the refusal lifted as the next case needs
    // it (the radio would be off).
    bool reset()
    {
        ok(QStringLiteral("key release 195"));
        bool sent = true;
        for (const QString& line : qAsConst(m_hooks.powerFailOff))
            sent = ok(line) && sent;
        VPowerOffMark::lift();
        return boardTx("0") && sent;
    }

private:
    quint64 keyOns() { return m_sim.value(QStringLiteral("get keyons")).toULongLong(); }
    // Once every key sent and everything asked has reached the board: what
    // keyed it since `before` key-ons (empty: nothing).
    QString keyedSince(quint64 before)
    {
        if (!workerCaughtUp())
            return QStringLiteral("the input worker never caught up");
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!m_hooks.boardCaughtUp())
            return QStringLiteral("the board never caught up");
        const quint64 now = keyOns();
        if (now != before)
            return QStringLiteral("keyed %1 time(s)").arg(now - before);
        const QString tx = m_sim.value(QStringLiteral("get tx"));
        return tx == QLatin1String("0") ? QString() : QStringLiteral("get tx says ") + tx;
    }
    bool commandRanSince(int logFrom)
    {
        return waitFor([&] { return commandLog().mid(logFrom).join('\n').contains(QLatin1String("poweroff")); },
                       30000);
    }
    // The power key held until its sequence has let the transmitter go.
    bool powerKeyReleasedTheTransmitter()
    {
        if (!ok(m_hooks.powerKeyDown))
            return false;
        const bool began = waitFor([] { return VPowerOffMark::isSet(); }, 30000);
        ok(m_hooks.powerKeyUp);
        return began && boardTx("0");
    }
    // The board reports the power fail at 0 until the tick's power-off has
    // let the transmitter go and run its command.
    bool powerFailReleasedTheTransmitter(int logFrom)
    {
        if (m_hooks.powerFailOn.isEmpty())
            return false;
        for (const QString& line : qAsConst(m_hooks.powerFailOn))
            if (!ok(line))
                return false;
        return commandRanSince(logFrom) && boardTx("0");
    }
    // The input worker has handled every key sent before (the volume knob's
    // function key, which the worker handles itself, three times round).
    bool workerCaughtUp()
    {
        const VRadioInputDev* input = m_hooks.input();
        if (!input)
            return false;
        const int before = input->knobFunction();
        for (int i = 0; i < 3; ++i) {
            const int was = input->knobFunction();
            if (!ok(QStringLiteral("key click 212")) || !waitFor([&] { return input->knobFunction() != was; }, 20000))
                return false;
        }
        return input->knobFunction() == before;
    }
    // Opens the modem panel, clicks a macro and closes the panel once the
    // message asked to transmit and ended, or was refused at its ask (what
    // the panel said goes to `refusal`); false when it never asked.
    bool sendModemMacro(QString* refusal = nullptr)
    {
        m_hooks.store()->setParamItem("wparam", "mdmmode", 0);
        m_hooks.store()->setParamItem("wparam", "msg01", QStringLiteral("TU 73"));
        m_hooks.store()->setParamItem("wparam", "msg02", QStringLiteral("TU 73"));
        bool asked = false;
        QTimer::singleShot(0, m_hooks.window(), [&] {
            auto* panel = m_hooks.window()->findChild<DialogModem*>();
            if (!panel)
                return;
            const auto close = qScopeGuard([panel] { panel->close(); });
            QSignalSpy trx(panel, &DialogModem::sig_setTrxStatus);
            QKeyEvent ctrl4(QEvent::KeyPress, Qt::Key_4, Qt::ControlModifier);
            QCoreApplication::sendEvent(panel, &ctrl4);
            panel->functionButton(1)->click();   // the second macro
            const auto said = [&](int v) {
                for (const QList<QVariant>& args : trx)
                    if (args.at(0).toInt() == v)
                        return true;
                return false;
            };
            waitFor([&] { return said(1) || !panel->txReport().isEmpty(); }, 60000);
            asked = said(1);
            if (!asked) {
                if (refusal)
                    *refusal = panel->txReport();
                return;
            }
            waitFor([&] { return said(0); }, 90000);
        });
        m_hooks.openModemPanel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return asked;
    }

    SimHarness& m_sim;
    Hooks m_hooks;
};

} // namespace krtest
