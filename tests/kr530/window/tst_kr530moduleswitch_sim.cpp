#include "../../sim/simharness.h"
#include "kr530windowtest.h"
#include "krtest.h"
#include "mainwidget.h"
#include "moduleswitchround.h"
#include "vparamadmin.h"

#include <memory>

using kr530::MainWidget;

// The older window against the simulated older board: Wi-Fi or Bluetooth
// switched on in its panel while the system menu's background switch-off of
// the module still runs leaves the module on.
class TestKr530ModuleSwitchSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> m_w;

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

    // The menu's EXIT with both radios off starts "usrbluetooth stop" and
    // "rfswitch off" in the background; the panel's switch-on comes while
    // one of them is held: the running "rfswitch off", or "usrbluetooth
    // stop" with "rfswitch off" still waiting behind it.
    void switchOnDuringTheMenusSwitchOffEndsOn_data()
    {
        QTest::addColumn<krtest::ModuleSwitchCase>("c");
        const QString rfswitch = "/usr/share/support/rfswitch";
        const QString usrbluetooth = "/usr/share/support/usrbluetooth";
        QTest::newRow("WLAN")
            << krtest::ModuleSwitchCase{"WLAN", -3, "kr530::DialogWLanSetting", "wifien", rfswitch, "off"};
        QTest::newRow("BLUETOOTH")
            << krtest::ModuleSwitchCase{"BLUETOOTH", -4, "DialogBluetoothSetting", "bten", rfswitch, "off"};
        QTest::newRow("WLAN, rfswitch off not started")
            << krtest::ModuleSwitchCase{"WLAN", -3, "kr530::DialogWLanSetting", "wifien", usrbluetooth, "stop"};
    }
    void switchOnDuringTheMenusSwitchOffEndsOn() { switchRound(false); }

    // EXIT over the switch-on's box while it waits behind the held line
    // closes the box; the switch-on the store records still runs.
    void exitOverTheWaitingSwitchOnBoxKeepsItOn_data() { switchOnDuringTheMenusSwitchOffEndsOn_data(); }
    void exitOverTheWaitingSwitchOnBoxKeepsItOn() { switchRound(true); }

private:
    // One round of the menu's switch-off and a panel's switch-on.
    void switchRound(bool exitOverBox)
    {
        krtest::runModuleSwitchRow(
            m_sim, m_w.get(), m_w->paramAdmin(), [this] { return m_w->mfkGroupIndex; }, exitOverBox);
    }
};

KR_TEST_MAIN_GUI(TestKr530ModuleSwitchSim)
#include "tst_kr530moduleswitch_sim.moc"
