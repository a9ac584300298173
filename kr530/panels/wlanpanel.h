#pragma once

#include "vpanel.h"
#include "wlannetworkreader.h"

#include <QItemSelection>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTimer;
class QWheelEvent;
class QKeyEvent;
class WLanInfoEx;

namespace kr530 {

// The system menu's WLAN panel of the older program: switches Wi-Fi
// ("wifien"), scans and lists the networks NetworkManager sees (read
// without waiting, by WlanNetworkReader), shows and edits NetworkManager's
// own profile of the selected network (WLanInfoEx) and joins or leaves it
// with nmcli argument lists. Closed with Wi-Fi off, it takes the active connection down.
// Form and keys: wlanpanel.cpp; monitor and list:
// wlanpanel_monitor.cpp; joining and leaving:
// wlanpanel_connect.cpp.
class DialogWLanSetting : public VPanel
{
    Q_OBJECT
public:
    DialogWLanSetting(QWidget* parent, VParamAdmin* store, int x, int y, int width, int height);
    ~DialogWLanSetting() override;

    int exec() override;

    // Joins the selected network, or leaves it when it is the active one.
    void connectToAccessPoint();

public slots:
    void slot_wifiMonitor();
    void slot_wifiSwitchClicked();
    void slot_autoConnectClicked();
    void slot_dhcpClicked();
    void slot_listViewChanged(const QItemSelection& selected);
    void slot_pushButtonClicked(bool flag) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // Builds keys, list and form (exec's part before the modal loop).
    void buildPanel();
    void applyFocusIndex();
    void showToggle(QPushButton* button, bool on);
    int wifiEnable() const;
    QLineEdit* field(int index) const;   // 0 Password .. 5 Network Prefix

    // Monitor steps. A read of NetworkManager runs while the ticks go on;
    // its answer moves the monitor on.
    void startRead(bool list);
    void applyRead(const WlanNetworkRead& result);
    void finishScan(const WlanNetworkRead& result);
    void rebuildList();
    QString deviceActiveSsid() const;

    // "nmcli con down <name>" as arguments, the event loop running while it
    // takes (at most 30 s); false (logged) when it failed.
    bool connectionDown(const QString& name);
    // The form's values into a profile.
    void fillProfile(WLanInfoEx& profile) const;

    QFrame* formFrame = nullptr;
    QGridLayout* formGrid = nullptr;
    QList<QPushButton*> switchButtons;   // WIFI Switch, Auto Connect, DHCP
    QList<QLineEdit*> editFields;        // Password .. Network Prefix
    QList<QLabel*> formLabels;
    QListView* apListView = nullptr;
    QStandardItemModel* apModel = nullptr;
    QTimer* monitorTimer = nullptr;
    int focusIndex = 0;
    int scanState = 0;   // 0 idle, 1 scan requested, 2 scanning, 3 scan finished
    int animationPhase = 0;
    int lastWifiEnable = -1;
    QStringList listedSsids;
    QList<AccessPointProp> accessPoints;
    QString activeSsid;
    // The (last) Wi-Fi device as last read; empty: none known.
    QString devicePath;
    QString deviceHwAddress;
    // The name NetworkManager knows the active connection by, as last read.
    QString activeName;
    WlanNetworkReader* networkReader = nullptr;
    int readState = 0;   // the monitor's state when the running read started
    int scanTicks = 0;

    // The rows' security as NetworkManager gives it (WPA or RSN flags), by row.
    QList<bool> listedSecured;
    // Ticks a command box stays after the radio-module script (2 s).
    int switchBoxTicks = 20;
    // Time limit of "con down".
    int downTimeoutMs = 30000;
    bool busy = false;   // a connect or disconnect is under way
    bool built = false;
};

// The system menu's WLAN entry: the panel over the whole menu, run modally
// and deleted afterwards.
void openWlanSetting(QWidget* menu, VParamAdmin* store);

} // namespace kr530
