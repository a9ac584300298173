#pragma once

#include "vbluezmanager.h"

namespace kr530 {

// The older model's Bluetooth manager. All switching on happens in
// setPowerState(true): the radio module and the Bluetooth service are
// started by command lines when their flag files say they are not, the
// adapter is powered, discoverable and pairable through bluetoothctl, and
// the first call that finds an adapter sets up the bus connection, the
// pairing agent, the callbacks and a discovery filter at -100 dBm, and
// lists the devices connected already. Discovery is the panel's to start.
// The 1 s poll reports what the callbacks changed and watches whether any
// device is connected; it never looks for an adapter.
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

public slots:
    void slot_timeOut() override;
    void setPowerState(bool on) override;

protected:
    vble_agent* pairingAgent() const override { return ownAgent; }

private:
    // First-time set-up; false (and nothing kept but the bus) without an adapter.
    bool setUp();

    bool initialised = false;
    bool lastConnected = false;
    vble_agent* ownAgent = nullptr;
};

} // namespace kr530
