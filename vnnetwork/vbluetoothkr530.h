#pragma once

#include "vbluezmanager.h"

#include <QPointer>

#include <functional>

class VCommandSequence;

namespace kr530 {

// The older model's Bluetooth manager. All switching on happens here, in
// two steps: the power-on command lines (the radio module and the Bluetooth
// service started when their flag files say they are not, the adapter
// powered, discoverable and pairable through bluetoothctl, "sleep 1"), run
// off the window's thread by whoever switches on, then setPowerState(true):
// the first call asks BlueZ for the adapter without waiting, and the answer
// that finds one sets up the bus connection, the
// pairing agent, the callbacks and a discovery filter at -100 dBm, and
// lists the devices connected already. Discovery is the panel's to start;
// a scan asked for while the adapter is still being looked for starts once
// it is found, unless stopped first.
// The 1 s poll reports what the callbacks changed and watches whether any
// device is connected. It looks for an adapter while switched on without
// one (the switch-on's lookup found none: BlueZ or the adapter not up yet)
// and after BlueZ lost the one set up (BlueZ stopped or restarted, the
// adapter removed, the bus gone): every tick until one is found, which is
// set up as the first was, powered as the operator last switched (off stays
// off), its agent registered with the BlueZ that is there now, and the scan
// asked meanwhile started.
class VBluetooth : public VBluezManager
{
    Q_OBJECT

public:
    explicit VBluetooth(QObject* parent);
    ~VBluetooth() override;

    // The Bluetooth service is up: "/usr/tmp/vavided/.btflag" reads '1'.
    static bool isBluetoothReady();
    // An adapter is in use and at least one device is connected.
    static bool hasBluetoothConnected();

    bool isReady() const override { return adapter && ownAgent; }
    // Read from the flag files when asked.
    QStringList powerOnCommands() override;
    // The start-up's switching on: the power-on lines one after another in
    // the background on the module's queue, then setPowerState(true). Each
    // asks `wanted` when its turn comes: once Bluetooth is no longer wanted
    // the lines left are skipped and the adapter is not powered. A second
    // call while they run does nothing. No `wanted`: always wanted.
    void powerOnInBackground(std::function<bool()> wanted = {});
    // Its lines are still running.
    bool isPoweringOn() const override { return !powerOn.isNull(); }

public slots:
    void slot_timeOut() override;
    void setPowerState(bool on) override;
    // Without an adapter yet the scan is kept for the adapter found next.
    void startDiscovering() override;
    void stopDiscovering() override;

private:
    // First-time set-up: opens the bus and asks BlueZ for the adapter,
    // neither waiting (one connect or lookup out at a time); its answer sets up with the adapter powered as
    // the last switch asked. No adapter: nothing kept but the bus, and the
    // next switch (or, after a loss, the next tick) asks again.
    void setUp();
    // The bus is open: the adapter is asked for.
    void connectionOpened() override;
    void adapterFound(vble_adapter* found) override;

    QPointer<VCommandSequence> powerOn;
    // The operator's last switch, whatever the state when it came.
    bool wantedOn = false;
    bool initialised = false;
    // No adapter while one is wanted (none found yet, or the one set up
    // went with BlueZ): looked for on each tick.
    bool followingBluez = false;
    // A scan asked for before the adapter was found.
    bool scanAsked = false;
    bool lastConnected = false;
    vble_agent* ownAgent = nullptr;
};

} // namespace kr530
