// The WLAN panel's NetworkManager monitor: follows the Wi-Fi switch, animates
// the title and every 5 s either asks for a scan or lists the access points.
#include "dialogwlansetting.h"

#include "vpaths.h"
#include "vparamadmin.h"
#include "wlandbus.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDebug>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

namespace {

const QString& kNmService = wlandbus::nmService;
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kApInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
constexpr quint32 kDeviceTypeWifi = 2;
constexpr int kRefreshTicks = 10;

// An array of object paths from a reply argument or a property value; false
// when it is something else.
bool objectPaths(const QVariant& value, QList<QDBusObjectPath>* out)
{
    if (value.userType() == qMetaTypeId<QList<QDBusObjectPath>>()) {
        *out = qvariant_cast<QList<QDBusObjectPath>>(value);
        return true;
    }
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return false;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(value);
    if (arg.currentSignature() != QLatin1String("ao"))
        return false;
    out->clear();
    arg >> *out;
    return true;
}

} // namespace

void DialogWLanSetting::slot_wifiMonitor()
{
    const int wifi = wifiEnable();
    if (powerApplyPending) {
        powerApplyPending = false;
        setWifiPowerState(wifi != 0);
    }
    if (wifi != lastWifiEnable) {
        lastWifiEnable = wifi;
        if (wifi == 0) {
            monitorTick = 0;
            scanRequested = false;
            connectFailed = false;
            setPanelTitle(tr(" WLAN POWER OFF"));
        }
        updateParam();
    }
    if (wifi == 0)
        return;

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
    if (connectFailed)
        suffix = tr(" CONNECT FAILED");
    else if (scanRequested)
        suffix = tr(" SCANNING") + QLatin1String(dots[dotIndex % 5]);
    setPanelTitle(tr(" WLAN SETTING ") + deviceHwAddress + suffix);
}

void DialogWLanSetting::refreshNetworks()
{
    const QDBusConnection bus = wlandbus::connection();
    QDBusInterface manager(kNmService, kNmPath, kNmInterface, bus);
    if (!manager.isValid()) {
        qDebug() << "[ERR] Can't create NetworkManager";
        return;
    }
    const QDBusMessage reply = manager.call(QStringLiteral("GetDevices"));
    QList<QDBusObjectPath> devices;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !objectPaths(reply.arguments().constFirst(), &devices)) {
        qDebug() << "[ERR] NetworkManager.call GetDevices";
        return;
    }

    for (const QDBusObjectPath& device : qAsConst(devices)) {
        const QVariant type = wlandbus::property(bus, device.path(), kDeviceInterface, QStringLiteral("DeviceType"));
        if (type.userType() != QMetaType::UInt || type.toUInt() != kDeviceTypeWifi)
            continue;
        // A refresh that reaches a Wi-Fi device ends the "CONNECT FAILED" mark.
        connectFailed = false;
        QDBusInterface wireless(kNmService, device.path(), kWirelessInterface, bus);
        deviceHwAddress = wlandbus::textProperty(bus, device.path(), kWirelessInterface, QStringLiteral("HwAddress"));
        if (!scanRequested) {
            scanRequested = true;
            wireless.call(QStringLiteral("RequestScan"), QVariantMap());
            continue;
        }
        scanRequested = false;

        QStringList activeNames;
        QList<QDBusObjectPath> actives;
        objectPaths(wlandbus::property(bus, kNmPath, kNmInterface, QStringLiteral("ActiveConnections")), &actives);
        for (const QDBusObjectPath& active : qAsConst(actives)) {
            const QString activeType = wlandbus::textProperty(bus, active.path(), kActiveInterface, QStringLiteral("Type"));
            if (!activeType.contains(QLatin1String("wireless")))
                continue;
            activeConnectionPath = active.path();
            activeNames.append(wlandbus::textProperty(bus, active.path(), kActiveInterface, QStringLiteral("Id")));
        }

        QList<QDBusObjectPath> points;
        const QDBusMessage apReply = wireless.call(QStringLiteral("GetAllAccessPoints"));
        if (apReply.type() == QDBusMessage::ReplyMessage && !apReply.arguments().isEmpty())
            objectPaths(apReply.arguments().constFirst(), &points);
        apList.clear();
        for (const QDBusObjectPath& point : qAsConst(points)) {
            QDBusInterface ap(kNmService, point.path(), kApInterface, bus);
            apList.append(AccessPointProp(ap));
        }
        updateApList(apList, activeNames);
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
    if (apModel->rowCount() == 0 || !apListView)
        return;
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
        const int row = indexes.first().row();
        if (row >= 0 && row < apList.size())
            name = apList.at(row).ssid;
    }
    selectedSsid = name;
    if (QPushButton* f2 = functionButton(1))
        f2->setText(!name.isEmpty() && name == activeSsid() ? tr("DISCONNECT") : tr("CONNECT"));
}
