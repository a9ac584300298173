#include "vdelayedinit.h"

#include "dialogexecutecmd.h"
#include "vcommandqueue.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vstartupservices.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

int wparamOf(const VParamAdmin* store, const char* name)
{
    return store ? store->paramItem(QStringLiteral("wparam"), QLatin1String(name)).value.toInt() : 0;
}

} // namespace

const char* const VDelayedInit::kBoxStyle =
    "QLabel{border: 5px solid white;color: white;font-family: ubuntu mono;font-size: 20pt;"
    "font-weight: bold;background-color: black;}";
const char* const VDelayedInit::kRfSwitchOn = "/usr/share/support/rfswitch on";
const char* const VDelayedInit::kRfSwitchOff = "/usr/share/support/rfswitch off";
const char* const VDelayedInit::kWifiDisconnect = "nmcli dev disconnect wlan0";

const char* const VDelayedInit::kBluetoothStart[4] = {
    "/usr/share/support/usrbluetooth start",
    "bluetoothctl power on",
    "bluetoothctl discoverable on",
    "bluetoothctl pairable on",
};

vdelayedinit_profile_t vdelayedinit_profile_t::kr530()
{
    vdelayedinit_profile_t p;
    p.moduleChoice = false;
    p.bluetoothStart = true;
    p.audioBridges = false;
    p.translatedTitle = false;
    return p;
}

void VDelayedInit::runInBox(QWidget* parent, const QStringList& commands, const QString& prefix,
                            QPointer<QDialog>* running)
{
    QPointer<DialogExecuteCmd> box = new DialogExecuteCmd(parent);
    box->setStyleSheet(QLatin1String(VDelayedInit::kBoxStyle));
    box->hide();
    box->cmdList = commands;
    // The start-up set-up is not the operator's to call off.
    box->exitEnds = false;
    // The module's lines keep their order with every other switch of it.
    box->queue = VCommandQueue::module();
    if (running)
        *running = box.data();
    // `running` may belong to an owner gone by now: it is not touched again
    // (it clears itself when the box is deleted).
    box->execCommand(VDelayedInit::kBoxLingerTicks, prefix);
    if (box)
        box->deleteLater();
}

VDelayedInit::VDelayedInit(VParamAdmin* store, BoxRunner box, const vdelayedinit_profile_t& profile)
    : m_store(store)
    , m_box(box ? std::move(box) : BoxRunner([](QWidget* parent, const QStringList& commands, const QString& prefix) {
        runInBox(parent, commands, prefix);
    }))
    , m_profile(profile)
{
}

int VDelayedInit::wparam(const char* name) const
{
    return wparamOf(m_store.data(), name);
}

bool VDelayedInit::switchesModuleOff() const
{
    if (m_profile.moduleChoice && wparam("inter_wifi_bt") == 0)
        return false;
    return wparam("wifien") == 0 && wparam("bten") == 0;
}

QStringList VDelayedInit::radioModuleCommands() const
{
    QStringList commands;
    if (m_profile.moduleChoice && wparam("inter_wifi_bt") == 0)
        return commands;   // an outside module powers itself
    if (wparam("wifien") != 0)
        commands << QLatin1String(kRfSwitchOn);
    if (wparam("bten") != 0) {
        commands << QLatin1String(kRfSwitchOn);
        if (m_profile.bluetoothStart)
            commands << QLatin1String(kBluetoothStart[0]);
    }
    return commands;
}

QStringList VDelayedInit::bluetoothLines() const
{
    QStringList lines;
    if (m_profile.bluetoothStart && wparam("bten") != 0) {
        for (int i = 1; i < int(sizeof kBluetoothStart / sizeof *kBluetoothStart); ++i)
            lines << QLatin1String(kBluetoothStart[i]);
    }
    return lines;
}

void VDelayedInit::powerOnRadioModule(QWidget* boxParent)
{
    if (!m_profile.moduleChoice) {
        if (wparam("wifien") != 0)
            qCDebug(logSystem) << "PWR ON INIT: rfswitch on";
        if (wparam("bten") != 0) {
            qCDebug(logSystem) << "PWR ON INIT: rfswitch on";
            qCDebug(logSystem) << "PWR ON INIT: usrbluetooth start";
        }
    } else if (wparam("inter_wifi_bt") != 0) {
        if (wparam("wifien") != 0)
            qCDebug(logSystem) << "PWR ON INIT: WiFi power on";
        if (wparam("bten") != 0)
            qCDebug(logSystem) << "PWR ON INIT: Bluetooth power on";
    }
    const QStringList commands = radioModuleCommands();
    const QString title = m_profile.translatedTitle ? QCoreApplication::translate("MainWidget", "POWER ON INIT")
                                                    : QStringLiteral("POWER ON INIT");
    if (!commands.isEmpty())
        m_box(boxParent, commands, title + QLatin1Char('\n'));
    // BlueZ's own set-up waits for BlueZ (each line up to its time-out):
    // it follows the box on the module's queue rather than holding the box,
    // and is dropped when Bluetooth was switched off by its turn.
    for (const QString& line : bluetoothLines())
        VCommandQueue::module()->appendLine(line, [s = m_store] { return s && wparamOf(s.data(), "bten") != 0; });
    if (m_store && switchesModuleOff()) {
        // A program that ended before its switch-off ran (killed, or out of
        // time at quit) leaves the module powered against the store: it is
        // switched off here, behind what its queue holds, unless a radio is
        // wanted again by the time the line's turn comes.
        qCDebug(logSystem) << "PWR ON INIT: rfswitch off";
        VCommandQueue::module()->append(VCommandQueue::switchOffLine(QLatin1String(kRfSwitchOff), [s = m_store] {
            return s && wparamOf(s.data(), "wifien") == 0 && wparamOf(s.data(), "bten") == 0;
        }));
    } else if (m_store && wparam("wifien") == 0) {
        // The module stays powered (Bluetooth, or an outside module) while
        // Wi-Fi is off: a network it was left joined to (the switch-off cut
        // short, or never run) is left here, unless Wi-Fi is wanted again by
        // the line's turn.
        qCDebug(logSystem) << "PWR ON INIT: WiFi off, disconnect";
        VCommandQueue::module()->append(VCommandQueue::switchOffLine(
            QLatin1String(kWifiDisconnect), [s = m_store] { return s && wparamOf(s.data(), "wifien") == 0; }));
    }
    qCDebug(logSystem) << "PWR ON INIT: finished";
}

VStartupServices* VDelayedInit::startServices(QObject* owner)
{
    auto* services = new VStartupServices(wparam("wfserver_enable") != 0, m_profile.audioBridges,
                                          owner ? owner : QCoreApplication::instance());
    QObject::connect(services, &VStartupServices::finished, services, &QObject::deleteLater);
    services->start();
    return services;
}
