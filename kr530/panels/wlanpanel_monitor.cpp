// The older WLAN panel's monitor: the Wi-Fi switch, the device, scans and
// the list of networks.
#include "wlanpanel.h"

#include "dialogexecutecmd.h"
#include "vcommandqueue.h"
#include "vmoduleswitch.h"
#include "wlanaprow.h"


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

    // NetworkManager is read without waiting for it: the answer moves the
    // monitor on in a later tick (applyRead()).
    if (networkReader && networkReader->isBusy())
        return;

    switch (scanState) {
    case 0:
        // Looks for the device again while none is known.
        if (wifi != 0 && deviceHwAddress.isEmpty())
            startRead(true);
        break;
    case 1:
        startRead(false);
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
        if (wifi == 0)
            finishScan(WlanNetworkRead());
        else
            startRead(true);
        break;
    default:
        break;
    }
}

void DialogWLanSetting::startRead(bool list)
{
    if (!networkReader) {
        networkReader = new WlanNetworkReader(this);
        connect(networkReader, &WlanNetworkReader::finished, this, &DialogWLanSetting::applyRead);
    }
    readState = scanState;
    // With `list` set the reader lists the networks; otherwise it asks the
    // first Wi-Fi device for a scan.
    networkReader->start(list);
}

void DialogWLanSetting::applyRead(const WlanNetworkRead& result)
{
    qDebug() << "wifiDevice read, wifi device count" << result.devices.size();
    if (result.devices.isEmpty()) {
        deviceHwAddress.clear();
        devicePath.clear();
        setPanelTitle(QStringLiteral(" WLAN SETTING: NO WIFI DEVICE"));
    } else {
        // A later Wi-Fi device replaces an earlier one.
        const WlanDeviceRead& device = result.devices.constLast();
        deviceHwAddress = device.hwAddress;
        devicePath = device.path;
        qDebug() << "wifi device" << devicePath << deviceHwAddress;
        setPanelTitle(QStringLiteral(" WLAN SETTING: MAC ") + deviceHwAddress);
    }
    // Switched off, or a scan asked for, while the read was under way: its
    // state is not the one the monitor is in now.
    if (readState != scanState)
        return;
    switch (readState) {
    case 1: {
        bool asked = false;
        for (const WlanDeviceRead& device : result.devices)
            asked = asked || device.scanAsked;
        if (asked) {
            qDebug() << "wifi request scan";
            setAllButtonsEnable(false);
            scanTicks = 0;
            scanState = 2;
        } else {
            qDebug() << "wifiDevice is not avaliable";
            scanState = 3;
        }
        break;
    }
    case 3:
        finishScan(wifiEnable() != 0 ? result : WlanNetworkRead());
        break;
    default:
        break;
    }
}

void DialogWLanSetting::finishScan(const WlanNetworkRead& result)
{
    qDebug() << "wifi scan finished";
    if (QPushButton* key = functionButton(0))
        key->setText(QStringLiteral("SCAN"));
    setAllButtonsEnable(true);
    accessPoints.clear();
    activeSsid.clear();
    if (!result.devices.isEmpty()) {
        const WlanDeviceRead& device = result.devices.constLast();
        accessPoints = device.accessPoints;
        activeSsid = device.activeSsid;
        activeName = device.activeNames.isEmpty() ? QString() : device.activeNames.constLast();
        qDebug() << "get access points" << accessPoints.size();
    }
    rebuildList();
    scanState = 0;
}

QString DialogWLanSetting::deviceActiveSsid() const
{
    return activeSsid;
}

void DialogWLanSetting::rebuildList()
{
    apModel->clear();
    listedSsids.clear();
    listedSecured.clear();
    for (const AccessPointProp& ap : qAsConst(accessPoints)) {
        if (ap.isHidden())
            continue;
        const bool connected = !activeSsid.isEmpty() && ap.ssid == activeSsid;
        const bool locked = ap.flags != 0;
        auto* item = new QStandardItem(wlanaprow::html(int(ap.strength), locked, ap.ssid, connected));
        item->setEditable(false);
        apModel->appendRow(item);
        listedSsids << ap.ssid;
        // What joining needs: whether the network asks for a key at all.
        listedSecured << ap.isSecured();
    }
    if (apModel->rowCount() > 0 && apListView)
        apListView->setCurrentIndex(apModel->index(0, 0));
}

} // namespace kr530
