#pragma once

#include "vcommandrunner.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The status bar's Wi-Fi and Bluetooth state, without widgets. The clock
// tick calls networkMonitor() and bluetoothMonitor() once a second.
//
// Wi-Fi: every tenth call runs "iw dev wlan0 link" (no shell) through the
// command runner's asynchronous form (the GUI thread never waits), at most
// one run at a time, and reads the station's signal from its output:
// apRssiChanged() with the level 0..100 while associated,
// wifiDisconnected() when not.
// Bluetooth: asks the injected probe whether a device is connected.
class VNetworkStatus : public QObject
{
    Q_OBJECT
public:
    // What a run's output says.
    enum LinkState {
        LinkUnknown,        // no readable signal line: leave the icon as it is
        LinkNotConnected,   // no output or no signal: hide the icon
        LinkSignal          // associated, with a level
    };

    static constexpr int kPollTicks = 10;          // seconds between runs
    static constexpr int kRunTimeoutMs = 9000;     // a hung run frees the next turn

    explicit VNetworkStatus(QObject* parent = nullptr);
    ~VNetworkStatus() override;

    // Once a second.
    void networkMonitor();
    // Once a second: whether the Bluetooth icon is shown.
    bool bluetoothMonitor() const;

    // Whether a device is connected (the Bluetooth manager's answer). None
    // set, or one that returns false: the icon is hidden.
    void setBluetoothProbe(std::function<bool()> probe) { m_bluetoothProbe = std::move(probe); }

    bool isWifiBusy() const { return m_job != nullptr; }
    int monitorTick() const { return m_tick; }

    // Parses the output of "iw dev wlan0 link"; *level is set for LinkSignal.
    static LinkState parseLink(const QString& output, int* level);
    // The signal in dBm as a level 0..100.
    static int levelFromDbm(int dbm);
    // The strength drawing (0 weakest .. 3 strongest) of a level 0..100.
    static int wifiStrengthIndex(int level);
    static QString bluetoothGlyph();

signals:
    void apRssiChanged(int level);
    void wifiDisconnected();

private:
    void onRunFinished(const vcommand_result_t& result);

    int m_tick = 0;
    QPointer<VCommandJob> m_job;
    std::function<bool()> m_bluetoothProbe;
};
