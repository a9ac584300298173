// The older window's one-second clock tick: time, supply and battery from
// the device record, power source and low-battery power-down (the shared
// tick with this model's profile), and the Wi-Fi, Bluetooth and
// remote-server indicators.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "vclockstatus.h"
#include "vclocktick.h"
#include "vradio.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace kr530 {

namespace {

const int kClockTickMs = 1000;

} // namespace

vclock_report_t MainWidget::clockReport()
{
    vclock_report_t r;
    r.extPower = vradio_has_ext_power() != 0;
    r.charging = vradio_is_charging() != 0;
    r.battery = vradio_battery_level();
    r.volt1 = vradio_supply_voltage();
    r.volt2 = vradio_battery_voltage();
    r.linkAlive = vradio_link_alive() != 0;
    return r;
}

void MainWidget::startClockTick()
{
    VClockTick::Hooks hooks;
    // The transmitter is let go at once, in this thread; then the device
    // record writes the store back, raises the power-off bit, waits its
    // second and runs "poweroff" in its input worker, so the screen goes on
    // meanwhile and a key pressed during it is ignored until let go.
    hooks.releaseTransmit = [] { vradio_begin_power_off(); };
    hooks.powerOff = [] { vradio_power_off(); };
    hooks.runPowerOff = [](std::function<void()> powerOff) { vradio_hand_power_off(std::move(powerOff)); };
    clockTick = std::make_unique<VClockTick>(paramAdmin(), hooks, vclock_profile_t::kr530());
    clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, &MainWidget::slot_rtcUpdate);
    clockTimer->start(kClockTickMs);
}

void MainWidget::slot_rtcUpdate()
{
    const vclock_tick_result_t r = clockTick->tick(clockReport());
    externalPower = clockTick->extPowerShown;

    ui->labelTime->setText(r.timeText);
    vclockstatus::apply(ui, r);
    if (!r.infoText.isEmpty())
        dispInfoLabel(r.infoText);

    slot_networkMonitor();
    slot_bluetoothMonitor();
}

void MainWidget::slot_bluetoothMonitor()
{
    ui->pushButton_Bluetooth->setVisible(bluetoothConnected && bluetoothConnected());
}

} // namespace kr530
