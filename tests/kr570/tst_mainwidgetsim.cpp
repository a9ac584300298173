#include "mainwidgettest.h"
#include "simharness.h"
#include "threadspy.h"

#include "vwbreceiver.h"
#include "vwbreceivercomm.h"

#include <unistd.h>

using namespace mwtest;

// The main window against the baseband-board simulator: what reaches the
// board's work image and the wide-band receiver module.
class TestMainWidgetSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    // Qt's serial port locks a device by its base name host-wide: a name of
    // this run's own.
    QString m_node = QStringLiteral("ttyACM%1").arg(::getpid());

    bool boardHas(const QString& field, const QString& value, int timeoutMs = 20000)
    {
        return krtest::waitFor([&] { return m_sim.value("get " + field) == value; }, timeoutMs);
    }

    // Module lines since the last clear, without its keep-alive polls.
    QStringList moduleLines()
    {
        QStringList out = m_sim.value("wbr lines").split(' ', Qt::SkipEmptyParts);
        out.removeAll(QStringLiteral("AT+AYT"));
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("vfoa", "freq", 7074000);
            s.setParamItem("vfoa", "mode", 2);
            s.setParamItem("vfob", "freq", 14074000);
            s.setParamItem("vfob", "mode", 3);
        });
        w = std::make_unique<MainWidget>();
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }

    void boardGetsTheInitialSet()
    {
        QVERIFY(boardHas("vfoa:freq", "7074000"));
        QVERIFY(boardHas("vfob:freq", "14074000"));
        QVERIFY(boardHas("vfoa:mode", "2"));
        QVERIFY(boardHas("vfob:mode", "3"));
        QVERIFY(boardHas("vi", "0"));
        QVERIFY(boardHas("iqswap", "0"));
    }

    void boardGetsTheReceivePassband()
    {
        bool filterDirty = false, spanDirty = true, labelDirty = false;
        w->updateFilterAndSpan(filterDirty, spanDirty, labelDirty);
        const vnnamespace::vtwinfilter_t f = w->paramAdmin->twinFilter();
        int lo = 0, hi = 0;
        MainWidget::commonPassband(f.passband[0], f.passband[1], &lo, &hi);
        QVERIFY(lo > 0 && hi > lo);
        QVERIFY(boardHas("rx_filter", QString::number(MainWidget::passbandWord(lo, hi))));
        QVERIFY(boardHas("rx_filter_low", QString::number(lo)));
        QVERIFY(boardHas("rx_filter_high", QString::number(hi)));
    }

    void widebandModuleTakesFrequenciesAbove54MHz()
    {
        // This case sends the frequency by hand; the display tick would send
        // each new one itself.
        w->displayTimer->stop();
        krtest::ThreadSpy state(w->wbReceiver->comm, &VWBReceiverComm::receiverStateChanged);
        QVERIFY(m_sim.command("wbr plug " + m_node).startsWith("OK plugged=1"));
        QVERIFY(krtest::waitFor([&] { return state.count() >= 1; }, 30000));
        QCOMPARE(state.at(0).at(0).toInt(), int(VWBReceiverComm::ReceiverOnLine));
        // The module's own start sends the bypass, and so does the window
        // switching to the module's working set (7.074 MHz stays with the board).
        QVERIFY(krtest::waitFor([&] { return w->receiverSwitch->lastState() == 1; }, 10000));
        QVERIFY(krtest::waitFor([&] { return moduleLines().count("AT+BYPASS=1") >= 2; }, 10000));
        QCOMPARE(m_sim.command("wbr clear"), QStringLiteral("OK"));

        VParamAdmin* store = w->paramAdmin;
        store->widebandReceiverState = 1;
        w->wbReceiver->lastFrequency = 0;

        // 144.3 MHz: the module tunes, the board only swaps I and Q.
        store->setParamItem("vfoa", "freq", 144300000);
        w->updateVfoFrequency(false);
        QVERIFY(krtest::waitFor([&] { return moduleLines().size() >= 2; }, 20000));
        QCOMPARE(moduleLines(), QStringList({"AT+FREQ=144300000", "AT+BYPASS=0"}));
        QVERIFY(boardHas("iqswap", "1"));
        QCOMPARE(m_sim.value("get vfoa:freq"), QStringLiteral("7074000"));

        // The same frequency again: only the bypass goes out.
        w->updateVfoFrequency(false);
        QVERIFY(krtest::waitFor([&] { return moduleLines().size() >= 3; }, 20000));
        QCOMPARE(moduleLines(), QStringList({"AT+FREQ=144300000", "AT+BYPASS=0", "AT+BYPASS=0"}));

        // Forced (the module came back): the frequency goes out again.
        w->updateVfoFrequency(true);
        QVERIFY(krtest::waitFor([&] { return moduleLines().size() >= 5; }, 20000));
        QCOMPARE(moduleLines().mid(3), QStringList({"AT+FREQ=144300000", "AT+BYPASS=0"}));

        // 6 m: the board receives and the module is bypassed.
        store->setParamItem("vfoa", "freq", 50313000);
        w->updateVfoFrequency(false);
        QVERIFY(krtest::waitFor([&] { return moduleLines().size() >= 6; }, 20000));
        QCOMPARE(moduleLines().last(), QStringLiteral("AT+BYPASS=1"));
        QVERIFY(boardHas("vfoa:freq", "50313000"));
        QVERIFY(boardHas("iqswap", "0"));

        store->widebandReceiverState = 0;
        QVERIFY(m_sim.command("wbr unplug").startsWith("OK"));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetSim)
#include "tst_mainwidgetsim.moc"
