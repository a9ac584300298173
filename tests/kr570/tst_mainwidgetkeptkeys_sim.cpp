#include "keptkeycases.h"
#include "mainwidgettest.h"
#include "windowinput.h"

#include "dialogfactorymode.h"
#include "dialogswrscanner.h"
#include "vinfopopup.h"
#include "vpanel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace mwtest;

// What a key does while a transmission is kept, against the simulated board:
// a key that changes the air (VFO, A=B, split, the tuner's cycle, memory
// mode, band, mode, the tuning knob) does nothing, the store and the board's
// VFO registers stay as they were and the transmission's stop still un-keys;
// the backlight key acts; with nothing kept every key acts as before.
class TestMainWidgetKeptKeysSim : public QObject, krtest::KeptKeyWindow
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    krtest::KeptCwMessage m_cw;

    bool ok(const QString& line) { return m_sim.command(line).startsWith(QLatin1String("OK")); }
    bool boardHas(const QString& field, const QString& value) { return krtest::simHas(m_sim, field, value); }
    VParamAdmin& store() override { return *w->paramAdmin; }
    bool tuning() const override { return w->atuCycle.running(); }
    bool reportsCaughtUp() override { return mwtest::reportsCaughtUp(m_sim, *w); }
    int value(const QString& item) override
    {
        // Each tuning the board was asked for stays in its host commands.
        if (item == QLatin1String("tuning"))
            return m_sim.value(QStringLiteral("get hostcmds")).count(QLatin1String("0x8004"));
        if (item == QLatin1String("vm"))
            return w->paramAdmin->vm();
        return krtest::storeValue(*w->paramAdmin, item);
    }

    void keep(const QString& kept) override
    {
        if (kept == QLatin1String("SWR sweep")) {
            w->slot_swrScanTrxReceiver(1);
            w->keepStopKeys(w->swrStopKeys, w->swrTxLine, {int(Qt::Key_F1), int(Qt::Key_F5)});
        } else if (kept == QLatin1String("calibration")) {
            w->slot_calibrationTrxReceiver(1);
            w->keepStopKeys(w->calStopKeys, w->calTxLine, {int(Qt::Key_Enter)});
        } else if (kept == QLatin1String("modem message")) {
            w->slot_modemTrxReceiver(1);
        } else if (kept == QLatin1String("CW message")) {
            m_cw.start();
        } else if (kept == QLatin1String("TOGGLE")) {
            krtest::setStoreValue(*w->paramAdmin, QStringLiteral("pttmode"), 1);
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY(ok(QStringLiteral("key release 195")));
        } else if (kept == QLatin1String("built-in PTT")) {
            QVERIFY(ok(QStringLiteral("key press 195")));
        } else if (kept == QLatin1String("CAT")) {
            w->catPttLine->request();
            w->slot_civTrxStatus(1);
        } else if (kept == QLatin1String("board reporting")) {
            // The board says it transmits by itself (its VOX) while the
            // program asks for nothing.
            QVERIFY(ok(QStringLiteral("status set 1")));
            QVERIFY(krtest::waitFor([this] { return w->paramAdmin->txState.load() != 0; }, 30000));
        } else if (kept == QLatin1String("tuner's cycle")) {
            krtest::keepTunerCycle(m_sim, w->atuCycle, [this] { return w->startAtuTune(); },
                                   [this] { return value(QStringLiteral("tuning")); });
        }
    }
    // The transmission's own stop, from the thread the system ends it in
    // (here the test's: the input worker's press, the modem's end, CAT's),
    // then the window follows.
    void stop(const QString& kept) override
    {
        if (kept == QLatin1String("SWR sweep")) {
            QVERIFY(w->swrStopKeys->press(Qt::Key_F1));
            QVERIFY(boardHas(QStringLiteral("tx"), QStringLiteral("0")));
            w->slot_swrScanTrxReceiver(0);
        } else if (kept == QLatin1String("calibration")) {
            QVERIFY(w->calStopKeys->press(Qt::Key_Enter));
            QVERIFY(boardHas(QStringLiteral("tx"), QStringLiteral("0")));
            w->slot_calibrationTrxReceiver(0);
        } else if (kept == QLatin1String("modem message")) {
            w->modemTxLine->release();
            QVERIFY(boardHas(QStringLiteral("tx"), QStringLiteral("0")));
            w->slot_modemTrxReceiver(0);
        } else if (kept == QLatin1String("CW message")) {
            m_cw.stop();
        } else if (kept == QLatin1String("TOGGLE")) {
            // The second press un-keys.
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY(ok(QStringLiteral("key release 195")));
            QVERIFY(boardHas(QStringLiteral("tx"), QStringLiteral("0")));
            QVERIFY(krtest::waitFor([this] { return !w->builtinPttDown && w->builtinPttState == 0; }, 30000));
            // PTT MODE is held until the board's report of the transmission
            // has gone too.
            QVERIFY(krtest::waitFor([this] { return !w->paramAdmin->airGuard.kept(); }, 30000));
            krtest::setStoreValue(*w->paramAdmin, QStringLiteral("pttmode"), 0);
        } else if (kept == QLatin1String("built-in PTT")) {
            QVERIFY(ok(QStringLiteral("key release 195")));
            // The window has followed (its own 0 for the PTT's bit, which
            // CAT's request shares on the board, is on its way first).
            QVERIFY(krtest::waitFor([this] { return !w->builtinPttDown && w->builtinPttState == 0; }, 30000));
        } else if (kept == QLatin1String("CAT")) {
            w->catPttLine->release();
            QVERIFY(boardHas(QStringLiteral("tx"), QStringLiteral("0")));
            w->slot_civTrxStatus(0);
        } else if (kept == QLatin1String("board reporting")) {
            QVERIFY(ok(QStringLiteral("status clear 1")));
            QVERIFY(krtest::waitFor([this] { return w->paramAdmin->txState.load() == 0; }, 30000));
        } else if (kept == QLatin1String("tuner's cycle")) {
            krtest::stopTunerCycle(m_sim, w->atuCycle, 1000);
        }
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<uint8_t>("uint8_t");
        QVERIFY(startSimWindow(m_sim, w, [](VParamAdmin& s) {
            s.setParamItem("wparam", "pttmode", 0);
            s.setParamItem("wparam", "mfkstep_ssb", 1);
            s.setParamItem("wparam", "txpwr", 5.0f);
            // The microphone's F13 is SPLT.
            s.setParamItem("wparam", "handle_f3", 1);
        }));
        krtest::MessageCapture::install();
    }
    void cleanupTestCase()
    {
        krtest::MessageCapture::uninstall();
        w.reset();
        m_sim.stop();
    }
    void init() { krtest::resetKeptKeyRow(*this, m_sim); }

    void keyWhileATransmissionIsKept_data()
    {
        krtest::addKeptKeyRows({207, 208, 222, 221, 203, 3, true, true, true, true});
    }
    void keyWhileATransmissionIsKept() { krtest::runKeptKeyRow(*this, m_sim, QStringLiteral("hostcmds")); }
    // The microphone's own keys and CAT, which pass no key entry.
    void wayInWhileATransmissionIsKept_data()
    {
        krtest::addKeptKeyRows({207, 208, 222, 221, 203, 3, true, true, true, true}, true);
    }
    void wayInWhileATransmissionIsKept() { krtest::runKeptKeyRow(*this, m_sim, QStringLiteral("hostcmds")); }

    // Every ordered pair of sources: one keeps, another starts. The
    // operator's keys join each other; every other start is refused and
    // told, the kept air stays, its own end un-keys and the start acts at
    // once afterwards.
    void startWhileATransmissionIsKept_data()
    {
        krtest::addKeptPairRows({207, 208, 222, 221, 203, 3, true, true, true, true});
    }
    void startWhileATransmissionIsKept()
    {
        auto notice = [this] { return w->infoPopup->label()->text(); };
        auto clearNotice = [this] { w->infoPopup->label()->clear(); };
        krtest::runKeptPairRow(*this, m_sim, QStringLiteral("hostcmds"), [this](const QString& start) {
            if (start == QLatin1String("tune"))
                return w->startAtuTune() ? QStringLiteral("started") : w->infoPopup->label()->text();
            if (start == QLatin1String("modem message")) {
                w->slot_modemTrxReceiver(1);
                return w->infoPopup->label()->text();
            }
            // A service panel refused at opening shows no panel: the screen
            // says why. One that opened anyway set the board up for its own
            // transmission (the sweep its low power and carrier) under the
            // kept one's: the board's power and carrier bit are compared
            // while it is open, since it puts them back as it closes.
            const auto setUp = [this] {
                return QStringList{QStringLiteral("txpwr=") + m_sim.value(QStringLiteral("get txpwr")),
                                   QStringLiteral("tune_flag=") + m_sim.value(QStringLiteral("get tune_flag"))};
            };
            const QStringList setUpBefore = setUp();
            QString notice = QStringLiteral("no panel");
            QString moved;
            // Compared only once the board has caught up with what the
            // panel sent: a board that never does fails the row.
            bool caughtUp = true;
            QObject scope;
            QTimer::singleShot(0, &scope, [&] {
                auto* panel = qobject_cast<VPanel*>(QApplication::activeModalWidget());
                if (!panel)
                    return;
                caughtUp = krtest::keptKeyBoardCaughtUp(*this, m_sim);
                if (caughtUp && setUp() != setUpBefore)
                    moved = QStringLiteral("the panel set the board up: %1 (was %2)")
                                .arg(setUp().join(' '), setUpBefore.join(' '));
                if (start == QLatin1String("SWR sweep"))
                    panel->functionButton(0)->click();   // START
                else
                    QTest::keyClick(panel, Qt::Key_Enter);   // the calibration's transmit
                notice = panel->panelTitle();
                panel->close();
            });
            if (start == QLatin1String("SWR sweep"))
                w->openSwrScanner();
            else
                w->openFactoryMode();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Failed here, the panel closed first: the row goes on un-keyed.
            if (!caughtUp) {
                const char why[] = "the board did not catch up with the open panel's settings within 30 s";
                QTest::qFail(why, __FILE__, __LINE__);
                return QString::fromLatin1(why);
            }
            if (!moved.isEmpty())
                return moved;
            return notice == QLatin1String("no panel") ? w->infoPopup->label()->text() : notice;
        }, notice, clearNotice);
    }

    // With nothing else kept the sweep keys and its own steps move the
    // board's frequency; its end puts the board back on the VFO.
    void sweepStepsWhileItKeeps()
    {
        krtest::runSweepStepsRow<DialogSwrScanner>(
            m_sim,
            [this] {
                w->openSwrScanner();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            },
            [](DialogSwrScanner* panel) {
                panel->functionButton(0)->click();   // START
                QVERIFY(panel->running());
            },
            nullptr);
        for (const QString& m : krtest::MessageCapture::messages())
            QVERIFY2(!m.contains(QLatin1String("refused while a transmission is kept")), qPrintable(m));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetKeptKeysSim)
#include "tst_mainwidgetkeptkeys_sim.moc"
