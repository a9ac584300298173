#include "keptkeycases.h"
#include "kr530windowtest.h"
#include "krtest.h"
#include "mainwidget.h"
#include "vatucycle.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "windowinput.h"

#include "dialogfactorymode.h"
#include "servicepanels.h"
#include "swrscanpanel.h"
#include "vinfopopup.h"
#include "vpanel.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using kr530::MainWidget;
using namespace kr530;

// The older program: what a key does while a transmission is kept, against
// the simulated older board (the same table as the newer program's, with the
// board reporting that it transmits and the tuner's cycle as kinds kept).
namespace {
const krtest::KeptKeyCodes kCodes{207, 209, 214, 213, 203, 0, false, false, true, true};
} // namespace

class TestKr530KeptKeysSim : public QObject, krtest::KeptKeyWindow
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;
    krtest::KeptCwMessage m_cw;
    QStringList m_said;   // the notices shown

    VParamAdmin& store() override { return *m_w->paramAdmin(); }
    bool ok(const QString& line) { return m_sim.command(line).startsWith(QLatin1String("OK")); }
    bool tuning() const override { return m_w->atuCycle && m_w->atuCycle->running(); }
    int value(const QString& item) override
    {
        if (item == QLatin1String("tuning"))
            return tuning() ? 1 : 0;
        if (item == QLatin1String("vm"))
            return store().vm();
        if (item == QLatin1String("vfob:freq"))
            return store().paramItem(QStringLiteral("vfob"), QStringLiteral("freq")).value.toInt();
        return krtest::storeValue(store(), item);
    }
    void keep(const QString& kept) override
    {
        if (kept == QLatin1String("SWR sweep")) {
            vradio_set_swrscan_trx(1);
            vradio_set_swrscan_stop_keys({int(Qt::Key_F5)});
        } else if (kept == QLatin1String("calibration")) {
            vradio_set_calibration_trx(1);
            vradio_set_calibration_stop_keys({int(Qt::Key_Enter)});
        } else if (kept == QLatin1String("modem message")) {
            vradio_set_modem_trx(1);
        } else if (kept == QLatin1String("CW message")) {
            m_cw.start();
        } else if (kept == QLatin1String("built-in PTT")) {
            QVERIFY(ok(QStringLiteral("key press 195")));
        } else if (kept == QLatin1String("CAT")) {
            vradio_set_civ_trx(1);
        } else if (kept == QLatin1String("board reporting")) {
            // The board says it transmits (its own PTT's TOGGLE mode) while
            // the program asks for nothing.
            QVERIFY(ok(QStringLiteral("status set 1")));
            QVERIFY(krtest::waitFor([this] { return store().txState.load() != 0; }, 30000));
        } else if (kept == QLatin1String("tuner's cycle")) {
            krtest::keepTunerCycle(m_sim, *m_w->atuCycle, [this] { return m_w->startAtuTune(); },
                                   [this] { return m_sim.value(QStringLiteral("get atustart")).toInt(); });
        }
    }
    void stop(const QString& kept) override
    {
        if (kept == QLatin1String("SWR sweep")) {
            QVERIFY(m_w->radio->swrScanStop.press(Qt::Key_F5));
        } else if (kept == QLatin1String("calibration")) {
            QVERIFY(m_w->radio->calibrationStop.press(Qt::Key_Enter));
        } else if (kept == QLatin1String("modem message")) {
            vradio_set_modem_trx(0);
        } else if (kept == QLatin1String("CW message")) {
            m_cw.stop();
        } else if (kept == QLatin1String("built-in PTT")) {
            QVERIFY(ok(QStringLiteral("key release 195")));
        } else if (kept == QLatin1String("CAT")) {
            vradio_set_civ_trx(0);
        } else if (kept == QLatin1String("board reporting")) {
            QVERIFY(ok(QStringLiteral("status clear 1")));
            QVERIFY(krtest::waitFor([this] { return store().txState.load() == 0; }, 30000));
        } else if (kept == QLatin1String("tuner's cycle")) {
            krtest::stopTunerCycle(m_sim, *m_w->atuCycle, 3000);
        }
    }

    // The simulator's link down until the program has counted its board
    // out (its whole block failing as the newer link counts), and back.
    void dropLink()
    {
        QVERIFY(ok(QStringLiteral("link drop")));
        QVERIFY2(krtest::waitFor([] { return vradio_board_lost(); }, 120000), "the board was never counted out");
        QVERIFY(krtest::keptKeyLogged("board counted out"));
    }
    void restoreLink()
    {
        QVERIFY(ok(QStringLiteral("link restore")));
        QVERIFY2(krtest::waitFor([] { return !vradio_board_lost(); }, 60000), "the board never came back");
    }
    uint32_t transmitBits() const
    {
        return m_w->radio->regs.word[vradio_regs_t::Flags].load()
               & (vradio_regs_t::FlagSwrScan | vradio_regs_t::FlagModemTx | vradio_regs_t::FlagCalibrationTx
                  | vradio_regs_t::FlagPtt | vradio_regs_t::FlagAtuStart);
    }
    QString notice() const { return m_w->infoPopup->label()->text(); }
    // A start that is no operator's key, the program's own way; returns the
    // notice it showed.
    QString attemptStart(const QString& start)
    {
        if (start == QLatin1String("tune"))
            return m_w->startAtuTune() ? QStringLiteral("started") : notice();
        if (start == QLatin1String("modem message")) {
            // The modem panel asks at its start and the window keys only
            // what it was granted.
            VAirGuard::Grant grant = store().airGuard.acquire(VAirGuard::Message, "modem message");
            if (!grant.held())
                return VTransmitKeyRule::refusalText(grant.refusal());
            m_w->slot_modemTrxReceiver(1);
            return QStringLiteral("started");
        }
        QString title;
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            auto* panel = qobject_cast<VPanel*>(QApplication::activeModalWidget());
            if (!panel)
                return;
            if (start == QLatin1String("calibration"))
                QTest::keyClick(panel, Qt::Key_Enter);   // the calibration's transmit
            title = panel->panelTitle();
            panel->close();
        });
        if (start == QLatin1String("SWR sweep"))
            openSwrScanner(m_w.get());
        else
            openFactoryMode(m_w.get());
        // Refused at opening: no panel, the screen says why.
        return title.isEmpty() ? notice() : title;
    }
    void runPairRow()
    {
        krtest::runKeptPairRow(
            *this, m_sim, QStringLiteral("atustart"), [this](const QString& start) { return attemptStart(start); },
            [this] { return notice(); }, [this] { m_w->infoPopup->label()->clear(); });
    }
    // Whether the screen said `text`, now or in a notice a later one (the
    // board's silence, said again every second) replaced since m_said was
    // cleared.
    bool told(const QString& text)
    {
        return krtest::waitFor([&] { return !m_said.filter(text).isEmpty() || notice().contains(text); }, 30000);
    }
    // Opens a panel the program's own way; returns the notice it showed
    // (refused at opening: the window's, else the panel's title).
    QString openPanel(const std::function<void()>& open)
    {
        QString title;
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            if (auto* panel = qobject_cast<VPanel*>(QApplication::activeModalWidget())) {
                title = panel->panelTitle();
                panel->close();
            }
        });
        open();
        return title.isEmpty() ? notice() : title;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(kr530test::startSimWindow(m_sim, m_w));
        // The tuning lasts long enough to be seen running.
        QVERIFY(ok(QStringLiteral("atu delay 3000")));
        krtest::MessageCapture::install();
        connect(m_w->infoPopup, &VInfoPopup::shown, this, [this](const QString& text) { m_said << text; });
    }
    void cleanupTestCase()
    {
        krtest::MessageCapture::uninstall();
        m_w.reset();
        m_sim.stop();
    }
    void init() { krtest::resetKeptKeyRow(*this, m_sim); }

    void keyWhileATransmissionIsKept_data()
    {
        krtest::addKeptKeyRows(kCodes);
    }
    void keyWhileATransmissionIsKept() { krtest::runKeptKeyRow(*this, m_sim, QStringLiteral("atustart")); }
    // The microphone's own keys and CAT, which pass no key entry.
    void wayInWhileATransmissionIsKept_data()
    {
        krtest::addKeptKeyRows(kCodes, true);
    }
    void wayInWhileATransmissionIsKept() { krtest::runKeptKeyRow(*this, m_sim, QStringLiteral("atustart")); }

    // Every ordered pair of sources: one keeps, another starts. The
    // operator's keys join each other and the board's own transmission;
    // every other start (a message's too) is refused and told, the kept air
    // stays, its own end un-keys and the start acts at once afterwards.
    void startWhileATransmissionIsKept_data() { krtest::addKeptPairRows(kCodes); }
    void startWhileATransmissionIsKept() { runPairRow(); }

    // The board transmitting by itself (its VOX) after another source kept
    // and ended is the board's own transmission, whichever source keyed
    // last: the operator's keys join it, every other start (the same kind
    // as the one before too) is refused and told.
    void startBesideTheBoardsOwnAfterASource_data() { krtest::addBoardAfterSourceRows(kCodes); }
    void startBesideTheBoardsOwnAfterASource()
    {
        QFETCH(QString, before);
        keep(before);
        auto unkey = qScopeGuard([&] { stop(before); });
        if (QTest::currentTestFailed())
            return;
        if (krtest::keptKindKeysTheBoard(before))
            QVERIFY(krtest::simHas(m_sim, QStringLiteral("tx"), QStringLiteral("1")));
        unkey.dismiss();
        stop(before);
        QVERIFY(krtest::simHas(m_sim, QStringLiteral("tx"), QStringLiteral("0")));
        QVERIFY(krtest::waitFor([this] { return !store().airGuard.kept(); }, 30000));
        QVERIFY(krtest::waitFor([this] { return store().txState.load() == 0; }, 30000));
        // A message granted where it must not be keys on past its row.
        auto messageEnds = qScopeGuard([this] { m_w->slot_modemTrxReceiver(0); });
        runPairRow();
    }

    // The board lost: every source asking during the loss is refused and
    // told, a source keeping at the loss ends and says why, nothing keys
    // during the loss nor on the board's return (only what is asked after).
    void everySourceThroughABoardLoss_data()
    {
        QTest::addColumn<QString>("keeps");
        QTest::newRow("every source asks during the loss") << QString();
        QTest::newRow("PTT and CAT keep at the loss") << QStringLiteral("PTT and CAT");
        QTest::newRow("a modem message keeps at the loss") << QStringLiteral("modem message");
        QTest::newRow("a CW message keeps at the loss") << QStringLiteral("CW message");
        QTest::newRow("the SWR sweep keeps at the loss") << QStringLiteral("SWR sweep");
        QTest::newRow("the tuner's cycle keeps at the loss") << QStringLiteral("tune");
    }
    void everySourceThroughABoardLoss()
    {
        QFETCH(QString, keeps);
        // A start refused is a key ignored; a transmission taken back ended.
        const QString lostText = QStringLiteral("BASEBAND DISCONNECTED: KEY IGNORED");
        const QString endedText = QStringLiteral("BASEBAND DISCONNECTED: TRANSMISSION ENDED");
        const VAirGuard::Refusal lost = VAirGuard::Refusal::BoardLost;
        krtest::MessageCapture::clear();
        m_w->infoPopup->label()->clear();
        m_said.clear();
        auto restoreAtEnd = qScopeGuard([this] {
            if (vradio_board_lost())
                ok(QStringLiteral("link restore"));
            ok(QStringLiteral("key release 195"));
        });
        if (keeps.isEmpty()) {
            dropLink();
            // The PTT: nothing keyed, the screen says why.
            QVERIFY(ok(QStringLiteral("key press 195")));
            QVERIFY2(told(lostText), qPrintable(m_said.join(QLatin1Char('|'))));
            QVERIFY(ok(QStringLiteral("key release 195")));
            // CAT: answered NG.
            QCOMPARE(krtest::keptKeyCat(QStringLiteral("1C 00 01")).toHex(' '), civReply("FA").toHex(' '));
            // A modem or voice message and a CW message, as their panels ask.
            QCOMPARE(store().airGuard.acquire(VAirGuard::Message, "modem message").refusal(), lost);
            QCOMPARE(store().airGuard.acquire(VAirGuard::Morse, "CW message").refusal(), lost);
            // A message keyed though refused keys nothing either.
            m_w->slot_modemTrxReceiver(1);
            QCOMPARE(m_w->radio->modemTrx.load(), uint8_t(0));
            m_w->slot_modemTrxReceiver(0);
            // The sweep and the calibration refused at opening, the tuner's
            // cycle at its start.
            for (const auto& open : {std::function<void()>([this] { openSwrScanner(m_w.get()); }),
                                     std::function<void()>([this] { openFactoryMode(m_w.get()); })}) {
                m_w->infoPopup->label()->clear();
                const QString shown = openPanel(open);
                QVERIFY2(shown.contains(lostText), qPrintable(shown));
            }
            m_w->infoPopup->label()->clear();
            m_said.clear();
            QVERIFY(!m_w->startAtuTune());
            QVERIFY2(told(lostText), qPrintable(m_said.join(QLatin1Char('|'))));
            QCOMPARE(transmitBits(), 0u);
            QVERIFY(!MorseSender::keying());
        } else if (keeps == QLatin1String("PTT and CAT")) {
            QVERIFY(ok(QStringLiteral("key press 195")));
            QCOMPARE(krtest::keptKeyCat(QStringLiteral("1C 00 01")).toHex(' '), civReply("FB").toHex(' '));
            QVERIFY(krtest::simHas(m_sim, QStringLiteral("tx"), QStringLiteral("1")));
            dropLink();
            QCOMPARE(transmitBits(), 0u);
            QCOMPARE(m_w->radio->builtinPtt.load(), uint8_t(0));
            QCOMPARE(m_w->radio->civTrx.load(), uint8_t(0));
            QVERIFY2(told(endedText), qPrintable(m_said.join(QLatin1Char('|'))));
            // The key still held through the return keys nothing.
        } else if (keeps == QLatin1String("modem message")) {
            std::atomic<int> why{-1};
            VAirGuard::Grant grant = store().airGuard.acquire(VAirGuard::Message, "modem message",
                                                              [&why](VAirGuard::Refusal r) { why.store(int(r)); });
            QVERIFY(grant.held());
            m_w->slot_modemTrxReceiver(1);
            QVERIFY(krtest::simHas(m_sim, QStringLiteral("tx"), QStringLiteral("1")));
            dropLink();
            QCOMPARE(why.load(), int(lost));
            QVERIFY(!grant.held());
            QCOMPARE(transmitBits(), 0u);
            restoreLink();
            // The panel's end, after the return, keys nothing.
            m_w->slot_modemTrxReceiver(0);
        } else if (keeps == QLatin1String("CW message")) {
            m_cw.start();
            dropLink();
            QVERIFY2(krtest::waitFor([] { return !MorseSender::keying(); }, 30000), "the CW line keyed on");
            m_cw.stop();
        } else if (keeps == QLatin1String("SWR sweep")) {
            krtest::runSweepStepsRow<DialogSwrScanner>(m_sim, [this] { openSwrScanner(m_w.get()); }, nullptr,
                                                       [&](DialogSwrScanner* panel) {
                dropLink();
                QCOMPARE(transmitBits(), 0u);
                QVERIFY2(krtest::waitFor([&] { return panel->panelTitle().contains(endedText); }, 30000),
                         qPrintable(panel->panelTitle()));
                QCOMPARE(panel->refusal(), lost);
                restoreLink();
                QVERIFY(kr530test::boardCaughtUp(m_sim, *m_w));
                QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
            });
        } else if (keeps == QLatin1String("tune")) {
            krtest::keepTunerCycle(m_sim, *m_w->atuCycle, [this] { return m_w->startAtuTune(); },
                                   [this] { return m_sim.value(QStringLiteral("get atustart")).toInt(); });
            dropLink();
            QVERIFY2(krtest::waitFor([this] { return !tuning(); }, 30000), "the tuner's cycle ran on");
            QVERIFY2(told(endedText), qPrintable(m_said.join(QLatin1Char('|'))));
            QCOMPARE(transmitBits(), 0u);
            m_w->atuCycle->limitTicks = 120;
            QVERIFY(ok(QStringLiteral("atu delay 3000")));
        }
        if (QTest::currentTestFailed())
            return;
        if (vradio_board_lost())
            restoreLink();
        QVERIFY(kr530test::boardCaughtUp(m_sim, *m_w));
        QCOMPARE(m_sim.value(QStringLiteral("get tx")), QStringLiteral("0"));
        QCOMPARE(m_sim.value(QStringLiteral("get atustart")), QStringLiteral("0"));
        QVERIFY(!MorseSender::keying());
        QCOMPARE(store().airGuard.granted(), VAirGuard::Sources(0));
        QVERIFY(ok(QStringLiteral("key release 195")));
        QCOMPARE(krtest::keptKeyCat(QStringLiteral("1C 00 00")).toHex(' '), civReply("FB").toHex(' '));
        // Asked after the return, the PTT keys.
        QVERIFY(ok(QStringLiteral("key press 195")));
        QVERIFY2(krtest::simHas(m_sim, QStringLiteral("tx"), QStringLiteral("1")), "a fresh press did not key");
        QVERIFY(ok(QStringLiteral("key release 195")));
        QVERIFY(krtest::simHas(m_sim, QStringLiteral("tx"), QStringLiteral("0")));
    }

    // With nothing else kept the sweep keys and its own steps move the
    // VFO, on the board too; its end puts the VFO back. The PTT pressed
    // during it is refused: the sweep keeps the air alone, its steps go on.
    void sweepStepsWhileItKeeps()
    {
        bool stepsGoOn = false;
        krtest::runSweepStepsRow<DialogSwrScanner>(m_sim, [this] { openSwrScanner(m_w.get()); }, nullptr,
                                                   [&](DialogSwrScanner*) {
            // The PTT pressed during the sweep is refused and keys nothing;
            // the sweep's next steps still move its own transmission.
            QVERIFY(ok(QStringLiteral("key press 195")));
            auto release = qScopeGuard([this] { ok(QStringLiteral("key release 195")); });
            QVERIFY(krtest::keptKeyLogged("start refused while a transmission is kept"));
            QCOMPARE(m_w->radio->builtinPtt.load(), uint8_t(0));
            const int stepped = store().vfoFront(QStringLiteral("freq")).value.toInt();
            stepsGoOn = krtest::waitFor(
                [&] { return store().vfoFront(QStringLiteral("freq")).value.toInt() != stepped; }, 60000);
            QCOMPARE(m_w->radio->builtinPtt.load(), uint8_t(0));
        });
        QVERIFY(stepsGoOn);
    }
};

KR_TEST_MAIN_GUI(TestKr530KeptKeysSim)
#include "tst_kr530keptkeys_sim.moc"
