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

private slots:
    void initTestCase()
    {
        QVERIFY(kr530test::startSimWindow(m_sim, m_w));
        // The tuning lasts long enough to be seen running.
        QVERIFY(ok(QStringLiteral("atu delay 3000")));
        krtest::MessageCapture::install();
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
    void startWhileATransmissionIsKept()
    {
        auto notice = [this] { return m_w->infoPopup->label()->text(); };
        auto clearNotice = [this] { m_w->infoPopup->label()->clear(); };
        krtest::runKeptPairRow(*this, m_sim, QStringLiteral("atustart"), [this](const QString& start) {
            if (start == QLatin1String("tune"))
                return m_w->startAtuTune() ? QStringLiteral("started") : m_w->infoPopup->label()->text();
            if (start == QLatin1String("modem message")) {
                // The modem panel asks at its start and the window keys
                // only what it was granted.
                VAirGuard::Grant grant = store().airGuard.acquire(VAirGuard::Message, "modem message");
                if (!grant.held())
                    return VTransmitKeyRule::refusalText(grant.refusal());
                m_w->slot_modemTrxReceiver(1);
                return QStringLiteral("started");
            }
            QString notice;
            QObject scope;
            QTimer::singleShot(0, &scope, [&] {
                auto* panel = qobject_cast<VPanel*>(QApplication::activeModalWidget());
                if (!panel)
                    return;
                if (start == QLatin1String("calibration"))
                    QTest::keyClick(panel, Qt::Key_Enter);   // the calibration's transmit
                notice = panel->panelTitle();
                panel->close();
            });
            if (start == QLatin1String("SWR sweep"))
                openSwrScanner(m_w.get());
            else
                openFactoryMode(m_w.get());
            // Refused at opening: no panel, the screen says why.
            return notice.isEmpty() ? m_w->infoPopup->label()->text() : notice;
        }, notice, clearNotice);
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
