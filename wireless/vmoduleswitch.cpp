/*
 * Queues commands for the wireless module and decides at each one's turn whether it still applies.
 * The guards read the parameter store when called, not when made, so a setting changed during the
 * wait counts. Both background runners build a sequence on the shared module queue, start it and
 * let it delete itself on finishing.
 */
#include "vmoduleswitch.h"

#include "vcommandsequence.h"
#include "vparamadmin.h"

#include <QCoreApplication>
#include <QPointer>

const char* const VModuleSwitch::kRfSwitchOff = "/usr/share/support/rfswitch off";
const char* const VModuleSwitch::kBluetoothStop = "/usr/share/support/usrbluetooth stop";
const char* const VModuleSwitch::kWifiDisconnect = "nmcli dev disconnect wlan0";

namespace {

int wparam(VParamAdmin* store, const char* name)
{
    // Without a store each setting reads as 0, which means off.
    return store ? store->paramItem(QStringLiteral("wparam"), QLatin1String(name)).value.toInt() : 0;
}

} // namespace

bool VModuleSwitch::wanted(VParamAdmin* store)
{
    return wparam(store, "wifien") != 0 || wparam(store, "bten") != 0;
}

VCommandQueue::Guard VModuleSwitch::whileNeitherWanted(VParamAdmin* store)
{
    // A store gone by then wants nothing any more.
    return [s = QPointer<VParamAdmin>(store)] { return !wanted(s.data()); };
}

VCommandQueue::Guard VModuleSwitch::whileBluetoothOff(VParamAdmin* store)
{
    return [s = QPointer<VParamAdmin>(store)] { return wparam(s.data(), "bten") == 0; };
}

VCommandQueue::Guard VModuleSwitch::whileSet(VParamAdmin* store, const char* item)
{
    // Only the pointer `item` is captured, so its text must outlive the guard, as a string literal
    // does.
    return [s = QPointer<VParamAdmin>(store), item] { return wparam(s.data(), item) != 0; };
}

VCommandSequence* VModuleSwitch::runInBackground(const QStringList& lines, VCommandQueue::Guard guard)
{
    auto* sequence =
        new VCommandSequence(VCommandQueue::module(), QStringList(), VCommandRunner::kDefaultTimeoutMs,
                             QCoreApplication::instance());
    for (const QString& line : lines)
        sequence->appendLine(line, guard);
    // Connected before start(), so an early finish is not missed. A caller keeping the returned
    // pointer must allow for this deletion.
    QObject::connect(sequence, &VCommandSequence::finished, sequence, &QObject::deleteLater);
    sequence->start();
    return sequence;
}

VCommandSequence* VModuleSwitch::switchOffInBackground(VParamAdmin* store, bool stopBluetooth)
{
    auto* sequence =
        new VCommandSequence(VCommandQueue::module(), QStringList(), VCommandRunner::kDefaultTimeoutMs,
                             QCoreApplication::instance());
    // Bluetooth stops before the module loses power. With "wifien" 1 and "bten" 0, the stop passes
    // its guard but the switch-off below is skipped.
    if (stopBluetooth)
        sequence->appendSwitchOff(QLatin1String(kBluetoothStop), whileBluetoothOff(store));
    sequence->appendSwitchOff(QLatin1String(kRfSwitchOff), whileNeitherWanted(store));
    QObject::connect(sequence, &VCommandSequence::finished, sequence, &QObject::deleteLater);
    sequence->start();
    return sequence;
}
