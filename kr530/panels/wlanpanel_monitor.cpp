// The older WLAN panel's monitor: the Wi-Fi switch, the device, scans and
// the list of networks.
#include "wlanpanel.h"

#include "dialogexecutecmd.h"
#include "vcommandqueue.h"
#include "vmoduleswitch.h"
#include "wlanaprow.h"

#include <NetworkManagerQt/AccessPoint>
#include <NetworkManagerQt/Manager>
#include <NetworkManagerQt/WirelessDevice>

#include <QDebug>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

namespace kr530 {

namespace {
// Ticks in the scanning state before the list is read again.
constexpr int kScanTicks = 5;
} // namespace

void DialogWLanSetting::slot_wifiMonitor()
{
    const int wifi = wifiEnable();
    if (wifi != lastWifiEnable) {
        lastWifiEnable = wifi;
        if (QPushButton* sw = switchButtons.value(0))
            showToggle(sw, wifi != 0);
        if (wifi == 0) {
            scanState = 3;
        } else {
            QPointer<DialogWLanSetting> self(this);
            QPointer<DialogExecuteCmd> box = new DialogExecuteCmd(this);
            box->cmdList << QStringLiteral("/usr/share/support/rfswitch on");
            // Behind a switch-off still on its way; "wifien" already says
            // on, so EXIT closes the box and the switch-on still runs, unless
            // Wi-Fi is switched off again before its turn.
            box->queue = VCommandQueue::module();
            box->keepQueuedOnExit = true;
            box->guard = VModuleSwitch::whileSet(paramAdmin, "wifien");
            box->execCommand(switchBoxTicks, QString());
            const bool exit = box && box->exitPressed();
            if (box)
                box->deleteLater();
            if (!self)
                return;
            if (exit) {
                close();
                return;
            }
            scanState = 1;
        }
    }

    if (wifi != 0 && !wirelessDevice)
        findWirelessDevice();

    switch (scanState) {
    case 1:
        if (wirelessDevice) {
            qDebug() << "wifi request scan";
            setAllButtonsEnable(false);
            scanTicks = 0;
            // The reply is not awaited: the list is read a few ticks later.
            wirelessDevice->requestScan(QVariantMap());
            scanState = 2;
        } else {
            qDebug() << "wifiDevice is not avaliable";
            scanState = 3;
        }
        break;
    case 2: {
        static const char* const phases[] = {"SCANNING   ", "SCANNING.  ", "SCANNING.. ", "SCANNING..."};
        animationPhase = (animationPhase + 1) % 4;
        if (QPushButton* key = functionButton(0))
            key->setText(QLatin1String(phases[animationPhase]));
        if (++scanTicks > kScanTicks)
            scanState = 3;
        break;
    }
    case 3:
        qDebug() << "wifi scan finished";
        if (QPushButton* key = functionButton(0))
            key->setText(QStringLiteral("SCAN"));
        setAllButtonsEnable(true);
        if (wifi == 0 || !wirelessDevice) {
            accessPoints.clear();
            activeSsid.clear();
        } else {
            accessPoints = wirelessDevice->accessPoints();
            qDebug() << "get access points" << accessPoints.size();
            activeSsid = deviceActiveSsid();
        }
        rebuildList();
        scanState = 0;
        break;
    default:
        break;
    }
}

void DialogWLanSetting::findWirelessDevice()
{
    const NetworkManager::Device::List devices = NetworkManager::networkInterfaces();
    qDebug() << "wifiDevice is not avaliable,network device list size" << devices.size();
    if (devices.isEmpty()) {
        setPanelTitle(QStringLiteral(" WLAN SETTING: NO WIFI DEVICE"));
        return;
    }
    for (const NetworkManager::Device::Ptr& device : devices) {
        qDebug() << device->type();
        if (device->type() != NetworkManager::Device::Wifi)
            continue;
        // A later Wi-Fi device replaces an earlier one.
        if (wirelessDevice)
            wirelessDevice->deleteLater();
        wirelessDevice = new NetworkManager::WirelessDevice(device->uni(), nullptr);
        qDebug() << "create wifi device" << wirelessDevice->hardwareAddress();
        setPanelTitle(QStringLiteral(" WLAN SETTING: MAC ") + wirelessDevice->hardwareAddress());
    }
}

QString DialogWLanSetting::deviceActiveSsid() const
{
    if (!wirelessDevice)
        return QString();
    const NetworkManager::AccessPoint::Ptr ap = wirelessDevice->activeAccessPoint();
    return ap ? ap->ssid() : QString();
}

void DialogWLanSetting::rebuildList()
{
    apModel->clear();
    listedSsids.clear();
    listedSecured.clear();
    for (const QString& path : qAsConst(accessPoints)) {
        const NetworkManager::AccessPoint ap(path, nullptr);
        const QString ssid = ap.ssid();
        if (ssid.isEmpty())
            continue;
        const bool connected = !activeSsid.isEmpty() && ssid == activeSsid;
        const bool locked = int(ap.capabilities()) != 0;
        auto* item = new QStandardItem(wlanaprow::html(ap.signalStrength(), locked, ssid, connected));
        item->setEditable(false);
        apModel->appendRow(item);
        listedSsids << ssid;
        // What joining needs: whether the network asks for a key at all.
        listedSecured << (int(ap.wpaFlags()) != 0 || int(ap.rsnFlags()) != 0);
    }
    if (apModel->rowCount() > 0 && apListView)
        apListView->setCurrentIndex(apModel->index(0, 0));
}

} // namespace kr530
