#include "mainwidgettest.h"
#include "messagecapture.h"
#include "mockbus.h"
#include "simharness.h"

#include "mainwidgetform.h"
#include "vbluetooth.h"

#include <QPushButton>

// The main window with the baseband-board simulator and the mocked BlueZ:
// the delayed initialisation creates the Bluetooth manager, and the status
// bar's Bluetooth icon follows the connected device.
namespace {

const char kKeyer[] = "00:1A:7D:DA:71:02";

} // namespace

class TestMainWidgetBluetoothSim : public QObject
{
    Q_OBJECT
    krtest::MockBus m_mock;
    SimHarness m_sim;

private slots:
    void initTestCase()
    {
        // The bus first: every connection reads its address on first use.
        QVERIFY2(m_mock.start(krtest::MockBus::BlueZ), qPrintable(m_mock.errorString()));
        QVERIFY(m_sim.start());
        krtest::MessageCapture::install();
    }

    void cleanupTestCase()
    {
        krtest::MessageCapture::uninstall();
        m_sim.stop();
        m_mock.stop();
    }

    void managerAndIconFollowTheConnectedDevice()
    {
        QVERIFY(!m_mock.addAdapter("hci0", "radio").isEmpty());
        QVERIFY(!m_mock.addDevice("hci0", kKeyer, "Connected Keyer").isEmpty());
        QVERIFY(m_mock.connectDevice("hci0", kKeyer));

        auto w = std::make_unique<MainWidget>();
        QVERIFY(!w->bluetoothManager);
        QVERIFY(krtest::waitFor([&] { return w->bluetoothManager != nullptr; }, 60000));
        QVERIFY(krtest::MessageCapture::contains("Create bluetooth admin"));
        QCOMPARE(w->bluetoothManager->parent(), w.get());

        // Bluetooth switched off: the icon stays hidden whatever the
        // adapter lists; switched on, it follows the connected device.
        QCOMPARE(w->paramAdmin->paramItem(QStringLiteral("wparam"), QStringLiteral("bten")).value.toInt(), 0);
        QVERIFY(krtest::waitFor([] { return VBluetooth::hasBluetoothConnected(); }, 30000));
        QTest::qWait(1500);   // more than one status tick after it
        QVERIFY(w->ui->pushButton_Bluetooth->isHidden());
        w->paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("bten"), 1);
        QVERIFY(krtest::waitFor([&] { return !w->ui->pushButton_Bluetooth->isHidden(); }, 30000));
        QVERIFY(m_mock.disconnectDevice("hci0", kKeyer));
        QVERIFY(krtest::waitFor([&] { return w->ui->pushButton_Bluetooth->isHidden(); }, 30000));
        QVERIFY(m_mock.connectDevice("hci0", kKeyer));
        QVERIFY(krtest::waitFor([&] { return !w->ui->pushButton_Bluetooth->isHidden(); }, 30000));
        w->paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("bten"), 0);
        QVERIFY(krtest::waitFor([&] { return w->ui->pushButton_Bluetooth->isHidden(); }, 30000));
        w.reset();
        QVERIFY(!VBluetooth::isBluetoothReady());
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetBluetoothSim)
#include "tst_mainwidgetbluetooth_sim.moc"
