/*
 * Gives the optional half of the manager interface do-nothing defaults: no power-on commands, no
 * pairing window, pairing answers dropped, so a manager overrides just what it supports.
 */
#include "vbluetoothbase.h"

VBluetoothBase::VBluetoothBase(QObject* parent)
    : QObject(parent)
{
}

VBluetoothBase::~VBluetoothBase() = default;

void VBluetoothBase::setPowerState(bool) {}

QStringList VBluetoothBase::powerOnCommands()
{
    return QStringList();
}

bool VBluetoothBase::isPoweringOn() const
{
    return false;
}

bool VBluetoothBase::isPairingWindowOpen() const
{
    return false;
}

void VBluetoothBase::openPairingWindow(const QString&) {}

void VBluetoothBase::closePairingWindow() {}

void VBluetoothBase::answerPairing(bool) {}

void VBluetoothBase::supplyPasskey(quint32) {}
