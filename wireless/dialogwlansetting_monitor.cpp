// The WLAN panel's NetworkManager monitor: follows the Wi-Fi switch, animates
// the title and every 5 s either asks for a scan or lists the access points
// (read off the window's thread by WlanNetworkReader).
#include "dialogwlansetting.h"

#include "vparamadmin.h"

#include <QDebug>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

// Passes of slot_wifiMonitor() per refresh. monitorTick runs from 0 to 9 and the refresh falls on
// 0, so code that sets it to 0 gets a refresh at the next pass with Wi-Fi on.
constexpr int kRefreshTicks = 10;

} // namespace

void DialogWLanSetting::slot_wifiMonitor()
{
    const int wifi = wifiEnable();
    // Cleared before the call, because switching on runs a command box, and a pass arriving
    // meanwhile must not apply the switch again.
    if (powerApplyPending) {
        powerApplyPending = false;
        setWifiPowerState(wifi != 0);
    }
    if (wifi != lastWifiEnable) {
        lastWifiEnable = wifi;
        if (wifi == 0) {
            // A read still running now carries an older generation, so applyNetworks() drops its
            // result.
            ++powerGeneration;
            monitorTick = 0;
            scanRequested = false;
            connectFailed = false;
            setPanelTitle(tr(" WLAN POWER OFF"));
        }
        updateParam();
    }
    if (wifi == 0)
        return;

    // Steps through 0 to 4 while a scan is awaited, which gives updateTitle() no dot up to four.
    if (scanRequested)
        dotIndex = quint16((dotIndex + 1) % 5);
    else
        dotIndex = 0;
    updateTitle();
    if (monitorTick == 0)
        refreshNetworks();
    monitorTick = quint16((monitorTick + 1) % kRefreshTicks);
}

void DialogWLanSetting::updateTitle()
{
    static const char* const dots[5] = {"", ".", "..", "...", "...."};
    QString suffix;
    // A failed join hides the scanning dots until a read reaches a device or Wi-Fi goes off.
    if (connectFailed)
        suffix = tr(" CONNECT FAILED");
    else if (scanRequested)
        suffix = tr(" SCANNING") + QLatin1String(dots[dotIndex % 5]);
    setPanelTitle(tr(" WLAN SETTING ") + deviceHwAddress + suffix);
}

void DialogWLanSetting::refreshNetworks()
{
    if (!networkReader) {
        networkReader = new WlanNetworkReader(this);
        connect(networkReader, &WlanNetworkReader::finished, this, &DialogWLanSetting::applyNetworks);
    }
    if (networkReader->isBusy()) {
        // NetworkManager has not answered the last one yet: one at a time.
        qDebug() << "[DEBUG] NetworkManager refresh still running, this one skipped";
        return;
    }
    // Stamps the read with the current power state: one started at generation 4 is discarded if a
    // switch has made it 5 by the time it answers.
    refreshGeneration = powerGeneration;
    networkReader->start(scanRequested);
}

void DialogWLanSetting::applyNetworks(const WlanNetworkRead& result)
{
    // Read before Wi-Fi was switched: it describes a state that is gone.
    if (refreshGeneration != powerGeneration || wifiEnable() == 0)
        return;
    for (const WlanDeviceRead& device : result.devices) {
        // A refresh that reaches a Wi-Fi device ends the "CONNECT FAILED" mark.
        connectFailed = false;
        deviceHwAddress = device.hwAddress;
        // A scan request brings no list, so the old rows stay. The flag set here is handed to the
        // reader at the next refresh, and a listing clears it again.
        if (device.scanAsked) {
            scanRequested = true;
            continue;
        }
        scanRequested = false;
        if (!device.activePath.isEmpty())
            activeConnectionPath = device.activePath;
        // With no active name this empties activeName, so connectToAccessPoint() has nothing to
        // disconnect first. With several, the last one counts.
        activeName = device.activeNames.isEmpty() ? QString() : device.activeNames.last();
        apList = device.accessPoints;
        updateApList(apList, device.activeNames);
    }
}

void DialogWLanSetting::updateApList(const QList<AccessPointProp>& accessPoints, const QStringList& activeNames)
{
    if (&accessPoints != &apList)
        apList = accessPoints;   // the selection reads names from apList
    apModel->clear();
    int selectedRow = -1;
    for (int i = 0; i < accessPoints.size(); ++i) {
        const AccessPointProp& ap = accessPoints.at(i);
        const bool connected = activeNames.contains(ap.ssid);
        if (!selectedSsid.isEmpty() && selectedSsid == ap.ssid)
            selectedRow = i;
        apModel->appendRow(new QStandardItem(ap.toDisplayAccessPoint(connected)));
    }
    // An empty list leaves selectedSsid alone, so the same network is selected again when it
    // returns.
    if (apModel->rowCount() == 0 || !apListView)
        return;
    // The selected network has gone, or none was chosen: the first row takes over. The list cannot
    // be empty here, as each access point added a row.
    if (selectedRow < 0 || selectedSsid.isEmpty()) {
        selectedRow = 0;
        selectedSsid = accessPoints.first().ssid;
    }
    apListView->setCurrentIndex(apModel->index(selectedRow, 0));
}

void DialogWLanSetting::slot_listViewChanged(const QItemSelection& selected)
{
    const QModelIndexList indexes = selected.indexes();
    QString name;
    if (!indexes.isEmpty()) {
        // Rows were added in apList's order, so the row number is also the index there. The range
        // check covers a row the list no longer has.
        const int row = indexes.first().row();
        if (row >= 0 && row < apList.size())
            name = apList.at(row).ssid;
    }
    // Without a valid row the name becomes empty, and connectToAccessPoint() then refuses to
    // start.
    selectedSsid = name;
    if (QPushButton* f2 = functionButton(1))
        f2->setText(!name.isEmpty() && name == activeSsid() ? tr("DISCONNECT") : tr("CONNECT"));
}
