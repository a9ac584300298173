#include "bluetoothmgmt.h"

#include "krtest.h"
#include "mockbus.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothServiceDiscoveryAgent>
#include <QMutex>

// The Qt Bluetooth manager on the mocked BlueZ without a controller: its
// construction, the two pairing rules and the service lines, all read from
// its debug lines. Devices and services are built by the test.
namespace {

QMutex g_lock;
QStringList g_lines;

void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker l(&g_lock);
    g_lines << text;
}

int count(const QString& needle)
{
    QMutexLocker l(&g_lock);
    int n = 0;
    for (const QString& line : g_lines)
        n += line.contains(needle) ? 1 : 0;
    return n;
}

int pairingRequests()
{
    return count("WH-CH500 found with associated address:") + count("CELLUILARE TROVATo");
}

} // namespace

class TestBluetoothMgmt : public QObject
{
    Q_OBJECT

    krtest::MockBus m_bus;

private slots:
    void initTestCase()
    {
        // Qt Bluetooth reads the bus address on its first use: the mock first.
        QVERIFY2(m_bus.start(krtest::MockBus::BlueZ), qPrintable(m_bus.errorString()));
        qInstallMessageHandler(capture);
    }

    void init()
    {
        QMutexLocker l(&g_lock);
        g_lines.clear();
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        m_bus.stop();
    }

    void constructedWithoutAdapter()
    {
        BluetoothMgmt mgmt;
        QCOMPARE(count("local device name:"), 0);
        // The scan was asked for: without a controller the agent says why.
        auto* agent = mgmt.findChild<QBluetoothDeviceDiscoveryAgent*>();
        QVERIFY(agent);
        QVERIFY(krtest::waitFor([&] { return agent->error() != QBluetoothDeviceDiscoveryAgent::NoError; }, 30000));
    }

    void pairingRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("requests");
        QTest::newRow("headset") << "WH-CH500" << "11:22:33:44:55:66" << 1;
        QTest::newRow("headset in lower case") << "wh-ch500" << "11:22:33:44:55:66" << 0;
        QTest::newRow("phone") << "Phone" << BluetoothMgmt::kPhoneAddress << 1;
        QTest::newRow("both rules") << "WH-CH500" << BluetoothMgmt::kPhoneAddress << 2;
        QTest::newRow("neither") << "Keyer" << "11:22:33:44:55:67" << 0;
    }

    void pairingRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(int, requests);
        BluetoothMgmt mgmt;
        mgmt.foundDevices(QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0));
        QCOMPARE(count("Found new device:"), 1);
        QCOMPARE(pairingRequests(), requests);
    }

    // Each successful pairing adds a connection: a later service is logged
    // once per pairing, and listed once.
    void servicesAfterTwoPairings()
    {
        BluetoothMgmt mgmt;
        const QBluetoothAddress headset(QStringLiteral("11:22:33:44:55:66"));
        mgmt.pairingDone(headset, QBluetoothLocalDevice::Unpaired);
        QCOMPARE(count("PAIRING done"), 0);
        mgmt.pairingDone(headset, QBluetoothLocalDevice::Paired);
        mgmt.pairingDone(headset, QBluetoothLocalDevice::AuthorizedPaired);
        QCOMPARE(count("PAIRING done"), 2);

        auto* agent = mgmt.findChild<QBluetoothServiceDiscoveryAgent*>();
        QVERIFY(agent);
        QCOMPARE(agent->remoteAddress(), headset);
        QBluetoothServiceInfo service;
        service.setDevice(QBluetoothDeviceInfo(headset, QStringLiteral("WH-CH500"), 0));
        service.setServiceName(QStringLiteral("Serial Port"));
        emit agent->serviceDiscovered(service);
        QCOMPARE(count("Found new service:"), 2);
        QCOMPARE(count("TROVATO SERVIZIO E LO AGGIUNGO ALLA LISTA DI SERVICESINFO"), 1);
        QCOMPARE(count("Found new service: \"Serial Port\" ( \"11:22:33:44:55:66\" )"), 2);
    }
};

KR_TEST_MAIN_CORE(TestBluetoothMgmt)
#include "tst_bluetoothmgmt.moc"
