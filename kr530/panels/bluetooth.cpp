/*
 * Supplies the settings that adapt the shared Bluetooth dialog to this radio, runs that dialog
 * over the menu, and creates the manager as a child of the main window. The stored bten value
 * decides whether the manager is powered on at start.
 */
#include "bluetooth.h"

#include "dialogbluetoothsetting.h"
#include "vbluetoothkr530.h"
#include "vlogcategories.h"
#include "vparamadmin.h"

#include <QKeyEvent>
#include <QPointer>

namespace kr530 {

namespace {

// The hand microphone's LOCK key as the input thread posts it.
const int kHmicLockKey = 0x4c;

} // namespace

DialogBluetoothProfile bluetoothPanelProfile()
{
    DialogBluetoothProfile p;
    p.environmentOn = QStringList{QStringLiteral("/usr/share/support/rfswitch on"),
                       QStringLiteral("/usr/share/support/usrbluetooth start"),
                       QStringLiteral("/usr/bin/bluetoothctl power on"),
                       QStringLiteral("/usr/bin/bluetoothctl discoverable on"),
                       QStringLiteral("/usr/bin/bluetoothctl pairable on"),
                       QStringLiteral("sleep 2")};
    p.lingerTicks = 20;
    p.checksReadiness = false;
    p.refreshAsksAddress = false;
    p.scanStepOnFirstTick = true;
    // Key code, keypad modifier and text must all match, so an ordinary L key does not pass.
    p.panelKey = [](const QKeyEvent& e) {
        return e.key() == kHmicLockKey && e.modifiers() == Qt::KeypadModifier && e.text() == QLatin1String("HMIC-LOCK");
    };
    return p;
}

void openBluetoothPanel(QWidget* menu, VParamAdmin* store)
{
    auto* panel = new DialogBluetoothSetting(menu, store, 0, 0, menu->width(), menu->height(), bluetoothPanelProfile());
    panel->exec();
    panel->deleteLater();
}

VBluetooth* startBluetoothManager(QObject* window, VParamAdmin* store)
{
    qCDebug(logSystem) << "Create bluetooth admin";
    auto* manager = new VBluetooth(window);
    // Without a store the manager is still created and returned, but is not powered on here.
    if (store && store->paramItem(QStringLiteral("wparam"), QStringLiteral("bten")).value.toInt() != 0)
        manager->powerOnInBackground([s = QPointer<VParamAdmin>(store)] {
            // bten is read again at the call, so a later switch-off is seen, and the QPointer
            // turns a destroyed store into false.
            return s && s->paramItem(QStringLiteral("wparam"), QStringLiteral("bten")).value.toInt() != 0;
        });
    return manager;
}

} // namespace kr530
