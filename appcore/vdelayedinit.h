#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QObject;
class QWidget;
class VParamAdmin;
class VStartupServices;

// The system side of the main window's delayed initialisation, five seconds
// after start-up: switching the built-in Wi-Fi/Bluetooth module on in a
// progress box, starting the remote-server daemon and loading the audio
// server's bridge modules. The window creates its own objects (Bluetooth
// manager, FT8 decoder, audio capture) between the two calls:
//
//   VDelayedInit init(paramAdmin);
//   init.powerOnRadioModule(this);
//   ... create the window's objects ...
//   init.startServices(this);
//
// Every command goes through the command runner; the services run off the
// window's thread (VStartupServices). The model's differences come in a
// profile.
struct vdelayedinit_profile_t
{
    // Only a built-in module ("inter_wifi_bt") is switched on.
    bool moduleChoice = true;
    // Bluetooth's own start after the module: "usrbluetooth start" in the
    // box, then the "bluetoothctl" power, discoverable and pairable lines
    // behind it.
    bool bluetoothStart = false;
    // The audio server's bridge modules are loaded when missing.
    bool audioBridges = true;
    // The box's title goes through the label translator.
    bool translatedTitle = true;

    static vdelayedinit_profile_t standard() { return vdelayedinit_profile_t(); }
    static vdelayedinit_profile_t kr530();
};

class VDelayedInit
{
public:
    // Runs the module's commands in a modal progress box that closes itself
    // after them (default: DialogExecuteCmd on `parent`).
    using BoxRunner = std::function<void(QWidget* parent, const QStringList& commands, const QString& prefix)>;

    static const char* const kBoxStyle;
    static const char* const kRfSwitchOn;
    static const char* const kRfSwitchOff;
    // Wi-Fi leaves its network, as the WLAN panel's switch-off does.
    static const char* const kWifiDisconnect;
    static const char* const kBluetoothStart[4];
    static constexpr int kBoxLingerTicks = 20;     // 100 ms ticks after the last command

    // The default box runner: a DialogExecuteCmd on `parent`, styled, run
    // modally and scheduled for deletion. While it runs, `*running` (when
    // given) points to it, so an owner torn down meanwhile can take it off.
    static void runInBox(QWidget* parent, const QStringList& commands, const QString& prefix,
                         QPointer<QDialog>* running = nullptr);

    // `store` must outlive this object.
    explicit VDelayedInit(VParamAdmin* store, BoxRunner box = BoxRunner(),
                          const vdelayedinit_profile_t& profile = vdelayedinit_profile_t::standard());

    // The module's power-on commands, run in the box: one "rfswitch on" for
    // Wi-Fi and one for Bluetooth, when enabled (and, where the profile asks,
    // the module is the built-in one); Bluetooth's service start after them
    // where the profile has it.
    QStringList radioModuleCommands() const;
    // Where the profile has Bluetooth's own start and Bluetooth is enabled:
    // the "bluetoothctl" lines, queued on the module's queue behind the box
    // (never in it: a frozen BlueZ would hold the box for each line's
    // time-out).
    QStringList bluetoothLines() const;

    // Switches the radio module on (when there is anything to switch, in the
    // box, whose nested event loop keeps the window running) and logs the end
    // of the power-on step. When neither radio is wanted (and the module is
    // the built-in one, where the profile asks) the module is switched off in
    // the background instead, on its queue, without a box; otherwise, with
    // Wi-Fi off, Wi-Fi leaves its network there. Both are switch-offs.
    void powerOnRadioModule(QWidget* boxParent);

    // Starts, without waiting for them, the remote-server daemon when
    // enabled and the missing audio bridges (where the profile has them);
    // the end of the delayed initialisation is logged when they are done.
    // The returned object belongs to `owner` (the application when null) and
    // deletes itself once finished; an owner deleted earlier drops the
    // commands not started yet.
    VStartupServices* startServices(QObject* owner = nullptr);

private:
    int wparam(const char* name) const;
    bool switchesModuleOff() const;

    // The box's nested event loop can see the window, and the store with it,
    // taken down.
    QPointer<VParamAdmin> m_store;
    BoxRunner m_box;
    vdelayedinit_profile_t m_profile;
};
