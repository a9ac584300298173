#include "mainwidgettest.h"
#include "moduleswitchround.h"
#include "simharness.h"

#include <QApplication>
#include <QPushButton>

using namespace mwtest;

// The window against the simulated board: Wi-Fi or Bluetooth switched on in
// its panel while the system menu's background switch-off of the module
// still runs leaves the module on.
class TestMainWidgetModuleSwitchSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;

    int wparam(const char* name) const { return w->paramAdmin->paramItem("wparam", name).value.toInt(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        seedStore([](VParamAdmin& s) {
            s.setParamItem("wparam", "mfk_menu_index", 2);
            s.setParamItem("wparam", "mfk_page_index", 0);
            s.setParamItem("wparam", "inter_wifi_bt", 1);
        });
        w = std::make_unique<MainWidget>();
        // The power-on box of the delayed start-up would take the input.
        w->delayInitTimer->stop();
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(m_sim.waitInputHeld());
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
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("steps");     // knob steps from the first entry
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("item");  // the radio's switch in the store
        QTest::newRow("WLAN") << "WLAN" << 3 << "DialogWLanSetting" << "wifien";
        QTest::newRow("BLUETOOTH") << "BLUETOOTH" << 4 << "DialogBluetoothSetting" << "bten";
    }
    void switchOnDuringTheMenusSwitchOffEndsOn()
    {
        QFETCH(QString, entry);
        QFETCH(int, steps);
        QFETCH(QString, panel);
        QFETCH(QString, item);
        w->paramAdmin->setParamItem("wparam", "wifien", 0);
        w->paramAdmin->setParamItem("wparam", "bten", 0);
        QVERIFY(krtest::showActive(w.get()));
        // Away from menu 1, so its key is seen to arrive.
        krtest::postMenuKey(3);
        QTRY_COMPARE_WITH_TIMEOUT(w->mfkMenuIndex, 2, 20000);
        const QStringList openMenu = {"key click 192", "menu 0", "key click 210", "on top VRadioSystemSetting"};
        const QStringList leaveMenu = openMenu + QStringList{"key click 211", "menu closed"};
        const QStringList switchOn = openMenu
            + QStringList{QStringLiteral("encoder 2 %1").arg(steps), "entry selected", "key click 218",
                          "on top " + panel, "key click 206", "switch asked"};
        const QMap<QString, std::function<bool()>> checks = {
            {"menu 0", [this] { return w->mfkMenuIndex == 0; }},
            {"menu closed", [this] { return !krtest::windowOnTop(w.get()); }},
            {"entry selected",
             [entry] {
                 auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                 return button && button->text() == entry;
             }},
            {"switch asked", [this, item] { return wparam(item.toLatin1().constData()) == 1; }},
        };
        const QString failure = krtest::switchOnDuringBackgroundOff(m_sim, w.get(), leaveMenu, switchOn, checks);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetModuleSwitchSim)
#include "tst_mainwidgetmoduleswitch_sim.moc"
