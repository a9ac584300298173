// The older program keys the simulated board from its input worker, beside
// the key it posts: letting go of the built-in PTT un-keys the board whatever
// window is on top, with the key pressed in the main window and let go over
// the window, or pressed and let go inside it. With the window's thread
// held, every end un-keys from the thread that ended it: the PTT's release,
// CAT's transmit off and its port's silence, the modem message's end.
#include "../../audio/audiotestutil.h"
#include "../../cat/civpeer.h"
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "dialogfactorymode.h"
#include "dialogmodem.h"
#include "heldwindowsim.h"
#include "kr530windowtest.h"
#include "krtest.h"
#include "mainwidget.h"
#include "menupanels.h"
#include "servicepanels.h"
#include "swrscanpanel.h"
#include "vpoweroffmark.h"
#include "vradio.h"
#include "vradioinputdev.h"
#include "simlines.h"

#include <QPushButton>
#include <QScopeGuard>

#include <memory>

using kr530::MainWidget;

class TestKr530PttSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;

    bool ok(const QString& line) { return m_sim.command(line).startsWith(QLatin1String("OK")); }
    bool boardTx(const char* want, int timeoutMs = 20000)
    {
        return krtest::waitFor([&] { return m_sim.value(QStringLiteral("get tx")) == QLatin1String(want); },
                               timeoutMs);
    }
    // The input worker has handled every key sent before (the volume knob's
    // function key, which the worker handles itself, three times round).
    bool workerCaughtUp()
    {
        const VRadioInputDev* input = m_w->radio->inputDev.load();
        if (!input)
            return false;
        const int before = input->knobFunction();
        ok(QStringLiteral("key click 212"));
        if (!krtest::waitFor([&] { return input->knobFunction() != before; }, 20000))
            return false;
        ok(QStringLiteral("key click 212"));
        ok(QStringLiteral("key click 212"));
        return krtest::waitFor([&] { return input->knobFunction() == before; }, 20000);
    }
private slots:
    void initTestCase()
    {
        QVERIFY(kr530test::startSimWindow(m_sim, m_w));
    }
    void cleanupTestCase()
    {
        m_w.reset();
        m_sim.stop();
    }

    void letGoOfThePttUnkeysTheBoard_data()
    {
        QTest::addColumn<QStringList>("lines");
        // Menu 1 (Ctrl+1) keys F1, F3, F4, F5; Ctrl+6; ENTER.
        const QList<QPair<QString, QStringList>> windows = {
            {"first setting panel", {"key click 192", "menu 0", "key click 204", "on top kr530::VRadioSetting"}},
            {"display settings", {"key click 192", "menu 0", "key click 206", "on top kr530::VRadioDisplaySettings"}},
            {"system menu", {"key click 192", "menu 0", "key click 210", "on top VRadioSystemSetting"}},
            {"TIME SETTING",
             {"key click 192", "menu 0", "key click 210", "on top VRadioSystemSetting", "key click 218",
              "on top DialogTimeSetting"}},
            {"memory list", {"key click 192", "menu 0", "key click 211", "on top VRadioChSetting"}},
            {"twin filter", {"key click 200", "on top VRadioFilterSetting"}},
        };
        for (const auto& window : windows) {
            const QByteArray name = window.first.toUtf8();
            QTest::newRow((name + ", pressed in the main window").constData())
                << (QStringList{"key press 195", "tx 1"} + window.second + QStringList{"key release 195", "tx 0"});
            QTest::newRow((name + ", pressed inside").constData())
                << (window.second + QStringList{"key press 195", "tx 1", "key release 195", "tx 0"});
        }
    }
    void letGoOfThePttUnkeysTheBoard()
    {
        QFETCH(QStringList, lines);
        QVERIFY(krtest::showActive(m_w.get()));
        // A case that failed half-way leaves no key held for the next.
        m_sim.command(QStringLiteral("key release 195"));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"), 20000);
        // Away from menu 1, so its key is seen to arrive.
        krtest::postMenuKey(3);
        QTRY_COMPARE_WITH_TIMEOUT(m_w->mfkGroupIndex, 2, 20000);
        QString failure;
        const QMap<QString, std::function<bool()>> checks = {{"menu 0", [this] { return m_w->mfkGroupIndex == 0; }}};
        QVERIFY2(krtest::runSimLines(m_sim, m_w.get(), lines, &failure, checks), qPrintable(failure));
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    // The window's thread is held (a slow command, a long slot): the
    // window's tick, which keys, does not run, yet letting go of the key or
    // CAT's transmit off un-keys the board. This test holds the thread
    // itself: from the release on it processes no event until the board
    // answers un-keyed.
    void letGoWhileTheWindowIsHeldUnkeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("release");
        QTest::newRow("built-in PTT") << "key press 195" << "key release 195";
        QTest::newRow("CAT") << "civ 1C 00 01" << "civ 1C 00 00";
        // No release sent: the CAT port falls silent with the request standing.
        QTest::newRow("CAT, its port falls silent") << "civ 1C 00 01" << "";
    }
    void letGoWhileTheWindowIsHeldUnkeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, release);
        QVERIFY(krtest::showActive(m_w.get()));
        CivPeer civ;
        QVERIFY(civ.openNode(krtest::sysroot() + QStringLiteral("/ext/civ")));
        krtest::HeldWindowSim held;
        QVERIFY(held.connect());
        // Without an event loop, so it serves while the thread is held.
        auto send = [&](const QString& line) {
            if (!line.startsWith(QLatin1String("civ ")))
                return held.command(line).startsWith(QLatin1String("OK"));
            civ.drain();
            civ.write(civRequest(line.mid(4).toLatin1().constData()));
            return true;
        };
        CivDevice* server = m_w->civAdmin->civDevice;
        const CivDevice::Timings saved = server->timings();
        const auto restore = qScopeGuard([&] { server->setTimings(saved); });
        if (release.isEmpty()) {
            // About 3 s of silence ends the request.
            CivDevice::Timings t = saved;
            t.silenceParses = 60;
            server->setTimings(t);
        }
        m_sim.command(QStringLiteral("key release 195"));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"), 20000);
        QVERIFY(send(key));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.value(QStringLiteral("get tx")), QStringLiteral("1"), 20000);

        // From here until `tx` is read back this thread processes no event.
        QElapsedTimer sinceRelease;
        sinceRelease.start();
        if (!release.isEmpty())
            QVERIFY(send(release));
        QString tx;
        const bool unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), 60000, &tx);
        const qint64 ms = sinceRelease.elapsed();
        QVERIFY2(unkeyed, qPrintable(QStringLiteral("the board still says tx %1 20 s after \"%2\" with the "
                                                    "window's thread held").arg(tx, release)));
        qInfo("un-keyed %lld ms after \"%s\", the window's thread held", ms, qPrintable(release));
        // Once the window runs again it agrees.
        QTest::qWait(300);
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    void modemEndWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::newRow("played out") << false;
        QTest::newRow("given up on") << true;
    }
    // The modem panel sends a BPSK macro; once the board is keyed the
    // window's thread is held, and the message ends while it is: its end
    // lets the device record's level fall from the modem's transmit thread.
    void modemEndWhileTheWindowIsHeld()
    {
        QFETCH(bool, stall);
        QVERIFY(krtest::showActive(m_w.get()));
        m_sim.command(QStringLiteral("key release 195"));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"), 20000);
        audiotest::writeControl(QStringLiteral("speed 1\n"));
        const auto unstall = qScopeGuard([] { audiotest::writeControl(QStringLiteral("speed 1\nplayback.stall 0\n")); });
        VParamAdmin* store = m_w->paramAdmin();
        store->setParamItem("wparam", "mdmmode", 0);
        store->setParamItem("wparam", "msg01", QStringLiteral("CQ CQ DE KR530 K"));
        store->setParamItem("wparam", "msg02", QStringLiteral("TU 73"));
        krtest::HeldPanelRound round;
        round.find = [&] { return m_w->findChild<DialogModem*>(); };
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
        const krtest::HeldPanelEnd held =
            krtest::endWhileHeld(m_w.get(), round, [&] { kr530::openModemPanel(m_w.get()); });
        QVERIFY2(held.failure().isEmpty(), qPrintable(held.failure()));
        QTest::qWait(300);
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    // A panel's stop key pressed while the window's thread is held: the
    // input worker ends the transmission the panel keeps; the panel follows
    // once the window runs again.
    void panelStopWhileTheWindowIsHeld_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("stopKey");
        QTest::newRow("SWR sweep, EXIT") << "swr" << 211;
        QTest::newRow("calibration, ENTER") << "calibration" << 218;
    }
    void panelStopWhileTheWindowIsHeld()
    {
        QFETCH(QString, panel);
        QFETCH(int, stopKey);
        QVERIFY(krtest::showActive(m_w.get()));
        m_sim.command(QStringLiteral("key release 195"));
        QVERIFY(boardTx("0"));
        const bool swr = panel == QLatin1String("swr");
        krtest::HeldPanelRound round;
        round.find = [&]() -> QWidget* {
            return swr ? static_cast<QWidget*>(m_w->findChild<kr530::DialogSwrScanner*>())
                       : static_cast<QWidget*>(m_w->findChild<DialogFactoryMode*>());
        };
        // The sweep keys as it opens; the calibration on its first ENTER.
        round.start = [&](QWidget*) { return swr || ok(QStringLiteral("key click 218")); };
        round.stopKey = stopKey;
        round.holdMs = 20000;
        round.followed = [&](QWidget* p) {
            return !p || (swr ? !p->isVisible() : !static_cast<DialogFactoryMode*>(p)->transmitting());
        };
        const krtest::HeldPanelEnd held = krtest::endWhileHeld(m_w.get(), round, [&] {
            if (swr)
                kr530::openSwrScanner(m_w.get());
            else
                kr530::openFactoryMode(m_w.get());
        });
        QVERIFY2(held.failure().isEmpty(), qPrintable(held.failure()));
        QVERIFY(kr530test::boardCaughtUp(m_sim, *m_w));
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
    }

    // The built-in PTT held with the key's auto-repeat; an end cuts it. Its
    // repeats key nothing after the end, only a fresh press keys again.
    void heldPttRepeatsAfterAnEnd_data()
    {
        QTest::addColumn<QString>("end");
        // The power key last: the board is told to power off.
        QTest::newRow("link loss") << "link loss";
        QTest::newRow("power key") << "power key";
    }
    void heldPttRepeatsAfterAnEnd()
    {
        QFETCH(QString, end);
        QVERIFY(krtest::showActive(m_w.get()));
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
        m_sim.command(QStringLiteral("key release 195"));
        QVERIFY(boardTx("0"));
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "the press never keyed the board");
        if (end == QLatin1String("power key")) {
            const int logFrom = krtest::commandLog().size();
            QVERIFY(ok(QStringLiteral("key hold 116 8000")));
            QVERIFY2(repeatUntil([&] { return m_sim.value("get tx") == "0"; }, 30000),
                     "the power key never un-keyed the board");
            QVERIFY(repeatUntil([&] { return krtest::commandLog().mid(logFrom).join('\n').contains("poweroff"); },
                                30000));
            QVERIFY(repeatUntil([&] { return m_sim.value("get poweroff") == "1"; }, 30000));
        } else {
            QVERIFY(ok(QStringLiteral("link drop")));
            QVERIFY2(repeatUntil([&] { return kr530::vradio_link_alive() == 0; }, 60000), "the link's loss went unnoticed");
            QVERIFY(ok(QStringLiteral("link restore")));
            QVERIFY2(repeatUntil([&] { return kr530::vradio_link_alive() != 0; }, 60000), "the link never came back");
        }
        repeatUntil([] { return false; }, 1000);
        QVERIFY(workerCaughtUp());
        QVERIFY(kr530test::boardCaughtUp(m_sim, *m_w));
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
        // After the power key nothing keys until the program ends; this
        // process goes on as the radio would after a failed power-off.
        VPowerOffMark::lift();
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(boardTx("1"), "a fresh press did not key");
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY2(boardTx("0"), "the release did not un-key");
    }
};

KR_TEST_MAIN_GUI(TestKr530PttSim)

#include "tst_kr530ptt_sim.moc"
