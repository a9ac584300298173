#pragma once

#include "btdeviceinfo.h"

#include <QObject>
#include <QString>
#include <QStringList>

// What the Bluetooth panel uses of a Bluetooth manager: the device list,
// discovery, connecting and disconnecting, the state signals and the
// operator's pairing answers. Each model's manager derives from it.
class VBluetoothBase : public QObject
{
    Q_OBJECT

public:
    // The kinds of pairing request put to the operator.
    enum PairingKind {
        PairingPinCode = 1,      // code: the PIN the radio gives on YES
        PairingPasskey = 2,      // the operator types the passkey the device shows
        PairingConfirmation = 3, // code: the six-digit passkey to compare
        PairingAuthorization = 4,
        PairingService = 5, // code: the service UUID
        PairingDisplay = 6, // code: shown by the radio, typed on the device; no answer
    };
    Q_ENUM(PairingKind)

    explicit VBluetoothBase(QObject* parent = nullptr);
    ~VBluetoothBase() override;

    // Whether an adapter and the pairing agent are in use.
    virtual bool isReady() const = 0;
    // The devices seen so far, by address.
    virtual const btdevice_list_t& devices() const = 0;
    virtual bool isDeviceConnected(const QString& address) = 0;
    // The controller's address, empty without one.
    virtual QString defaultControllerMac() = 0;
    // The command lines switching on needs before setPowerState(true) (none
    // by default). They can take seconds, so the caller runs them off the
    // window's thread (the panel behind its "Please Wait" box).
    virtual QStringList powerOnCommands();
    // Those lines run already, started by the manager itself (false by
    // default): a caller switching on waits for them rather than running
    // them a second time.
    virtual bool isPoweringOn() const;
    // Whether a pairing window is open (a manager without operator pairing
    // never opens one).
    virtual bool isPairingWindowOpen() const;

signals:
    // The references are to the manager's own state, valid during the call.
    void sig_updateDeviceList(QMap<QString, btdevice_info_t>& list);
    void sig_powerStateChanged(bool& on);
    void sig_connectionStateChanged(qint32& state);
    void sig_discoveryStateChanged(qint32& state);
    void start();
    // A pairing request for the device of the open pairing window; answer
    // with answerPairing() or supplyPasskey().
    void sig_pairingRequest(const QString& name, int kind, const QString& code);
    // The request shown last ended without the operator (cancelled, window closed).
    void sig_pairingRequestEnded();
    // The pairing window closed: the device bonded, the attempt failed or
    // its time ran out.
    void sig_pairingWindowClosed();

public slots:
    virtual void startDiscovering() = 0;
    virtual void stopDiscovering() = 0;
    virtual void connectDevice(QString& address) = 0;
    virtual void disconnectDevice(QString& address) = 0;
    virtual void setPowerState(bool on);
    // Pairing is accepted only for the device named here, for a while. A
    // manager without operator pairing ignores these.
    virtual void openPairingWindow(const QString& address);
    virtual void closePairingWindow();
    virtual void answerPairing(bool yes);
    virtual void supplyPasskey(quint32 passkey);
};
