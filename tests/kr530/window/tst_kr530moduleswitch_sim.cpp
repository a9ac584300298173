#include "../../sim/simharness.h"
#include "krtest.h"
#include "mainwidget.h"
#include "moduleswitchround.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpaths.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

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

    int wparam(const char* name) const { return m_w->paramAdmin()->paramItem("wparam", name).value.toInt(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
        VLook::setCurrent(VLook::older());
        QFile::remove(VPaths::appDir() + QStringLiteral("/vparam.db"));
        m_w = std::make_unique<MainWidget>();
        m_w->clockTimer->stop();
        m_w->delayInitDone = true;   // no power-on box in the way
        QVERIFY(krtest::showActive(m_w.get()));
        QVERIFY(m_sim.waitInputHeld());
    }
    void cleanupTestCase()
    {
        m_w.reset();
        m_sim.stop();
    }

    // The menu's EXIT with both radios off starts "usrbluetooth stop" and
    // "rfswitch off" in the background; the panel's switch-on comes while
    // the latter is held.
    void switchOnDuringTheMenusSwitchOffEndsOn_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("steps");     // knob steps from the first entry
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("item");  // the radio's switch in the store
        QTest::newRow("WLAN") << "WLAN" << -3 << "kr530::DialogWLanSetting" << "wifien";
        QTest::newRow("BLUETOOTH") << "BLUETOOTH" << -4 << "DialogBluetoothSetting" << "bten";
    }
    void switchOnDuringTheMenusSwitchOffEndsOn()
    {
        QFETCH(QString, entry);
        QFETCH(int, steps);
        QFETCH(QString, panel);
        QFETCH(QString, item);
        m_w->paramAdmin()->setParamItem("wparam", "wifien", 0);
        m_w->paramAdmin()->setParamItem("wparam", "bten", 0);
        QVERIFY(krtest::showActive(m_w.get()));
        // Away from menu 1, so its key is seen to arrive.
        krtest::postMenuKey(3);
        QTRY_COMPARE_WITH_TIMEOUT(m_w->mfkGroupIndex, 2, 20000);
        const QStringList openMenu = {"key click 192", "menu 0", "key click 210", "on top VRadioSystemSetting"};
        const QStringList leaveMenu = openMenu + QStringList{"key click 211", "menu closed"};
        const QStringList switchOn = openMenu
            + QStringList{QStringLiteral("encoder 2 %1").arg(steps), "entry selected", "key click 218",
                          "on top " + panel, "key click 206", "switch asked"};
        const QMap<QString, std::function<bool()>> checks = {
            {"menu 0", [this] { return m_w->mfkGroupIndex == 0; }},
            {"menu closed", [this] { return !krtest::windowOnTop(m_w.get()); }},
            {"entry selected",
             [entry] {
                 auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                 return button && button->text() == entry;
             }},
            {"switch asked", [this, item] { return wparam(item.toLatin1().constData()) == 1; }},
        };
        const QString failure = krtest::switchOnDuringBackgroundOff(m_sim, m_w.get(), leaveMenu, switchOn, checks);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

KR_TEST_MAIN_GUI(TestKr530ModuleSwitchSim)
#include "tst_kr530moduleswitch_sim.moc"
