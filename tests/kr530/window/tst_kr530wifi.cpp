#include "kr530windowtest.h"
#include "krtest.h"
#include "mainwidget.h"
#include "mainwidgetform.h"
#include "messagecapture.h"
#include "mockbus.h"
#include "vlook.h"
#include "vwifiwatch.h"

#include <QDBusObjectPath>
#include <QPushButton>
#include <QTimer>

#include <memory>

using kr530::MainWidget;
using krtest::MockBus;

namespace {

const QString kNm = QLatin1String(MockBus::NetworkManagerName);
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPoint = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");

} // namespace

// The older window's Wi-Fi icon on the mocked NetworkManager (one mock for
// the process): the strength levels and the icon following the active
// connection.
class TestKr530Wifi : public QObject
{
    Q_OBJECT

    MockBus m_bus;
    std::unique_ptr<MainWidget> m_w;
    QString m_device;
    QString m_ap;

    QPushButton* icon() const { return m_w->ui->pushButton_WiFi; }

    // Ticks the watch until `pred` holds (a tick starts a read unless one is
    // out). Deferred deletes are delivered as the window's event loop would
    // (processEvents alone keeps them).
    template <typename Pred>
    bool tickUntil(Pred pred)
    {
        return krtest::waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            m_w->slot_networkMonitor();
            return pred();
        }, 20000);
    }

    bool setStrength(int s)
    {
        return m_bus.updateProperties(kNm, m_ap, kAccessPoint, {{QStringLiteral("Strength"), QVariant::fromValue(uchar(s))}});
    }

private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        m_bus.setParameters(MockBus::NetworkManager, QStringLiteral("{\"Version\": \"1.42.0\"}"));
        QVERIFY2(m_bus.start(MockBus::NetworkManager), qPrintable(m_bus.errorString()));
        m_device = m_bus.addWiFiDevice(QStringLiteral("mock_WiFi0"), QStringLiteral("wlan0"), 100);
        QVERIFY(!m_device.isEmpty());
        m_ap = m_bus.addAccessPoint(m_device, QStringLiteral("Mock_AP0"), QStringLiteral("home"),
                                    QStringLiteral("00:11:22:33:44:55"), 2, 2437, 54000, 24, 0);
        QVERIFY(!m_ap.isEmpty());
    }

    void init()
    {
        m_w = kr530test::newWindow();
        m_w->show();
    }

    void cleanup() { m_w.reset(); }

    // No access point: the device is followed, the icon stays hidden; with
    // one (set on the device), the icon shows its strength level, and the
    // ticks follow the strength as it changes.
    void strengthLevels()
    {
        QVERIFY(tickUntil([&] { return m_w->wifiWatch && !m_w->wifiWatch->devicePath().isEmpty(); }));
        QVERIFY(icon()->isHidden());
        QVERIFY(m_bus.addProperty(kNm, m_device, kWireless, QStringLiteral("ActiveAccessPoint"),
                                  QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))));
        QVERIFY2(m_bus.setProperty(kNm, m_device, kWireless, QStringLiteral("ActiveAccessPoint"),
                                   QVariant::fromValue(QDBusObjectPath(m_ap))),
                 qPrintable(m_bus.errorString()));
        QVERIFY(tickUntil([&] { return !icon()->isHidden(); }));
        QCOMPARE(m_w->wifiLevel, 0);
        const std::pair<int, int> levels[] = {{25, 1}, {49, 1}, {50, 2}, {74, 2}, {75, 3}, {24, 0}};
        for (const auto& [strength, level] : levels) {
            QVERIFY(setStrength(strength));
            QVERIFY2(tickUntil([&] { return m_w->wifiLevel == level; }),
                     qPrintable(QStringLiteral("%1: %2").arg(strength).arg(m_w->wifiLevel)));
        }
        QVERIFY(!icon()->icon().isNull());
    }

    // The active connection's state shows and hides the icon.
    void iconOnActivation()
    {
        const QString connection = m_bus.addWiFiConnection(m_device, QStringLiteral("home"), QStringLiteral("home"),
                                                           QStringLiteral("wpa-psk"));
        const QString active = m_bus.addActiveConnection({m_device}, connection, m_ap, QStringLiteral("home"), 1);
        QVERIFY(!active.isEmpty());
        QVERIFY(tickUntil([&] { return m_w->wifiWatch && m_w->wifiWatch->deviceSeen().connectionPath == active; }));
        icon()->hide();
        for (uint state : {4u, 2u}) {
            QVERIFY2(m_bus.updateProperties(kNm, active, kActive, {{QStringLiteral("State"), state}}), qPrintable(m_bus.errorString()));
            QVERIFY(m_bus.emitSignal(kNm, active, kActive, QStringLiteral("StateChanged"), QStringLiteral("uu"),
                                     {state, 0u}));
            QVERIFY(tickUntil([&] { return icon()->isVisible() == (state == 2); }));
        }
    }

    // NetworkManager silent right after a device appears: a tick only starts
    // a read, and a read it leaves unanswered changes nothing shown; once it
    // answers again the new device is counted.
    void silentNetworkManagerChangesNothing()
    {
        QVERIFY(tickUntil([&] { return m_w->wifiWatch && m_w->wifiWatch->devicePath() == m_device; }));
        const int count = m_w->wifiWatch->interfaceCount();
        const bool hidden = icon()->isHidden();
        const QString ethernet =
            m_bus.addEthernetDevice(QStringLiteral("mock_Ethernet0"), QStringLiteral("eth0"), 100);
        QVERIFY(!ethernet.isEmpty());
        QVERIFY(krtest::waitFor([&] { return !m_w->wifiWatch->isReading(); }, 60000));
        krtest::MessageCapture::install();
        krtest::MessageCapture::clear();
        QVERIFY(m_bus.freeze(MockBus::NetworkManager));
        m_w->slot_networkMonitor();
        QVERIFY(m_w->wifiWatch->isReading());
        // D-Bus gives up on the read after its own 25 s.
        const bool gaveUp = krtest::waitFor([&] { return !m_w->wifiWatch->isReading(); }, 60000);
        QVERIFY(m_bus.thaw(MockBus::NetworkManager));
        const QStringList said = krtest::MessageCapture::messages();
        krtest::MessageCapture::uninstall();
        QVERIFY(gaveUp);
        QCOMPARE(m_w->wifiWatch->devicePath(), m_device);
        QCOMPARE(m_w->wifiWatch->interfaceCount(), count);
        QCOMPARE(icon()->isHidden(), hidden);
        QVERIFY2(said.filter(QStringLiteral("wifiDevice destroyed.")).isEmpty(), qPrintable(said.join('\n')));

        QVERIFY(tickUntil([&] { return m_w->wifiWatch->interfaceCount() == count + 1; }));
        QCOMPARE(m_w->wifiWatch->devicePath(), m_device);
        QVERIFY(m_bus.removeObject(kNm, ethernet));
    }

    // The adapter going away takes its device object with it (and the icon);
    // the adapter coming back gets a new object on a later tick. Last, as it
    // leaves the mock's device without its access point.
    void removeAndReAddDevice()
    {
        const QString manager = QStringLiteral("/org/freedesktop/NetworkManager");
        QVERIFY(tickUntil([&] { return m_w->wifiWatch && m_w->wifiWatch->devicePath() == m_device; }));

        QVERIFY2(m_bus.removeObject(kNm, m_device), qPrintable(m_bus.errorString()));
        QVERIFY2(m_bus.setProperty(kNm, manager, kNm, QStringLiteral("Devices"),
                                   QVariant::fromValue(QList<QDBusObjectPath>())),
                 qPrintable(m_bus.errorString()));
        QVERIFY2(m_bus.emitSignal(kNm, manager, kNm, QStringLiteral("DeviceRemoved"), QStringLiteral("o"),
                                  {QVariant::fromValue(QDBusObjectPath(m_device))}),
                 qPrintable(m_bus.errorString()));
        QVERIFY(tickUntil([&] { return m_w->wifiWatch->devicePath().isEmpty(); }));
        QCOMPARE(m_w->wifiWatch->interfaceCount(), 0);
        QVERIFY(icon()->isHidden());

        m_device = m_bus.addWiFiDevice(QStringLiteral("mock_WiFi0"), QStringLiteral("wlan0"), 100);
        QVERIFY(!m_device.isEmpty());
        QVERIFY(tickUntil([&] { return !m_w->wifiWatch->devicePath().isEmpty(); }));
        QCOMPARE(m_w->wifiWatch->interfaceCount(), 1);
        QCOMPARE(m_w->wifiWatch->devicePath(), m_device);
    }
};

KR_TEST_MAIN_GUI(TestKr530Wifi)
#include "tst_kr530wifi.moc"
