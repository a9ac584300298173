#pragma once

#include "accesspointprop.h"
#include "vpanel.h"
#include "wlannetworkreader.h"

#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QFrame;
class QGridLayout;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTimer;
class QWheelEvent;
class QKeyEvent;
class VCommandQueue;

// The WLAN panel of the system menu: switches Wi-Fi ("wifien"), lists the
// networks NetworkManager sees (refreshed every 5 s), keeps a small settings
// file per network under <application directory>/.config and joins or leaves
// the selected network with "nmcli". Form and keys: dialogwlansetting.cpp;
// settings files, power and joining: dialogwlansetting_connect.cpp; the
// NetworkManager monitor and the list: dialogwlansetting_monitor.cpp.
class DialogWLanSetting : public VPanel
{
    Q_OBJECT
public:
    DialogWLanSetting(QWidget* parent, VParamAdmin* store, int x, int y, int width, int height);
    ~DialogWLanSetting() override;

    int exec() override;

    void updateParam();
    void cyclingSettingWidget(int direction);
    // Switching off runs its commands in the background (they outlive the
    // panel); switching on shows its box once no switch-off command runs.
    void setWifiPowerState(bool on);
    void saveSettings(const QString& name);
    void loadSettings(const QString& name, QMap<QString, QVariant>& values);
    void loadSettings(const QString& name);
    // Name of the active wireless connection as the last listing saw it
    // (and the panel's own joins and leaves since), or empty.
    QString activeSsid();
    void connectToAccessPoint();
    void onModifySettings();
    void updateApList(const QList<AccessPointProp>& accessPoints, const QStringList& activeNames);

    // Path of a network's settings file (empty for no name).
    QString settingsFilePath(const QString& name) const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    // Builds the function keys, the list and the form (the first part of exec).
    void buildPanel();

public slots:
    void slot_pushButtonClicked(bool flag) override;
    void slot_wifiMonitor();
    void slot_listViewChanged(const QItemSelection& selected);
    void slot_OnButtonsClicked();

protected:
    int wifiEnable() const;
    QWidget* settingWidget(const QString& name) const;
    void setSwitchLook(QPushButton* button);
    // Starts a refresh off the window's thread (none while one runs); its
    // result arrives in applyNetworks().
    void refreshNetworks();
    void applyNetworks(const WlanNetworkRead& result);
    bool refreshInFlight() const { return networkReader && networkReader->isBusy(); }
    // The power box, after the switch-off commands still running have ended.
    void runPowerOnBox();
    void updateTitle();
    // Asks NetworkManager whether it has a connection profile of that name
    // (behind the connecting box); false (message logged, title marked)
    // when the listing failed or was called off.
    bool hasConnection(const QString& name, bool* known);
    // Runs a shell-command box; false when one of its commands failed. It
    // stays `lingerTicks` after the last command (negative: the panel's
    // usual time); `output` receives each finished command's output. Given a
    // queue, the commands go through it, as switch-offs when `switchesOff`.
    bool runCommandBox(const QStringList& commands, const QList<QStringList>& args, const QString& title,
                       QString* failure = nullptr, int lingerTicks = -1, QStringList* output = nullptr,
                       VCommandQueue* queue = nullptr, bool switchesOff = false);
    void markConnectFailed(const QString& message);
    const AccessPointProp* accessPointNamed(const QString& name) const;
    // What nmcli is given for the network listed as `name`: its SSID, or
    // the one the operator types for a hidden network. False (logged) when
    // there is none to give.
    bool networkNameFor(const QString& name, QString* network);
    // The on-screen keyboard asking for a hidden network's SSID; false when
    // the operator gave none (or one longer than 802.11 allows).
    bool askHiddenSsid(QString* ssid);

    QString configDir;
    QListView* apListView = nullptr;
    QStandardItemModel* apModel = nullptr;
    QTimer* monitorTimer = nullptr;
    QFrame* settingFrame = nullptr;
    QGridLayout* settingLayout = nullptr;
    QList<QWidget*> settingWidgets;
    QPushButton* wifiSwitchButton = nullptr;
    QPushButton* autoConnectButton = nullptr;
    QPushButton* dhcpButton = nullptr;
    QString selectedSsid;
    QString activeConnectionPath;
    quint16 monitorTick = 0;
    bool scanRequested = false;

    // Monitor.
    QList<AccessPointProp> apList;
    QString deviceHwAddress;
    int lastWifiEnable = -1;
    bool powerApplyPending = true;
    quint16 dotIndex = 0;
    bool connectFailed = false;   // "CONNECT FAILED" in the title until the next refresh
    WlanNetworkReader* networkReader = nullptr;
    // Bumped by every power switch: a refresh read before it is dropped.
    quint32 powerGeneration = 0;
    quint32 refreshGeneration = 0;
    QString activeName;           // see activeSsid()

    // 100 ms ticks a shell-command box stays after its last command.
    int boxTicks = 20;
    bool built = false;
};
