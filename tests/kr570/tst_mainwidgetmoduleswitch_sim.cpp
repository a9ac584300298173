#include "mainwidgettest.h"
#include "moduleswitchround.h"
#include "simharness.h"

using namespace mwtest;

// The window against the simulated board: Wi-Fi or Bluetooth switched on in
// its panel while the system menu's background switch-off of the module
// still runs or waits behind an earlier module line leaves the module on.
class TestMainWidgetModuleSwitchSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;

private slots:
    void initTestCase()
    {
        QVERIFY(startSimWindow(m_sim, w, [](VParamAdmin& s) {
            s.setParamItem("wparam", "mfk_menu_index", 2);
            s.setParamItem("wparam", "mfk_page_index", 0);
            s.setParamItem("wparam", "inter_wifi_bt", 1);
        }));
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }

    // The menu's EXIT with both radios off starts "rfswitch off" in the
    // background; the panel's switch-on comes while it is held.
    void switchOnDuringTheMenusSwitchOffEndsOn_data()
    {
        QTest::addColumn<krtest::ModuleSwitchCase>("c");
        const QString rfswitch = "/usr/share/support/rfswitch";
        QTest::newRow("WLAN") << krtest::ModuleSwitchCase{"WLAN", 3, "DialogWLanSetting", "wifien", rfswitch, "off"};
        QTest::newRow("BLUETOOTH")
            << krtest::ModuleSwitchCase{"BLUETOOTH", 4, "DialogBluetoothSetting", "bten", rfswitch, "off"};
        // An earlier module line held: the switch-off's "rfswitch off" is
        // still queued when the switch-on comes, and must ask then.
        const QString disconnect = "nmcli dev disconnect wlan0";
        QTest::newRow("WLAN, behind an earlier line") << krtest::ModuleSwitchCase{
            "WLAN", 3, "DialogWLanSetting", "wifien", "/bin/nmcli", "dev disconnect wlan0", disconnect};
        QTest::newRow("BLUETOOTH, behind an earlier line") << krtest::ModuleSwitchCase{
            "BLUETOOTH", 4, "DialogBluetoothSetting", "bten", "/bin/nmcli", "dev disconnect wlan0", disconnect};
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
        krtest::runModuleSwitchRow(m_sim, w.get(), w->paramAdmin, [this] { return w->mfkMenuIndex; }, exitOverBox);
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetModuleSwitchSim)
#include "tst_mainwidgetmoduleswitch_sim.moc"
