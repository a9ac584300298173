// The main window's one-second clock tick and the status icons it keeps
// current: time, voltage, power source and battery, power fail, screen
// saver and backlight, Wi-Fi, Bluetooth, remote server and the CW decoder
// line; and the wide-band receiver's working-set switch.

#include "mainwidget.h"

#include "basecommiic.h"
#include "mainwidgetform.h"
#include "vlabelfit.h"
#include "vnetworkstatus.h"
#include "vbasebandstate.h"
#include "vclockstatus.h"
#include "vparamadmin.h"
#include "vwifistrength.h"

#include <QLabel>
#include <QPushButton>

vclock_report_t MainWidget::clockReport() const
{
    const VBasebandState& b = *baseband;
    vclock_report_t r;
    r.extPower = b.rptExtPower;
    r.charging = b.rptCharging;
    r.noBattery = b.rptNoBattery;
    r.powerFail = b.rptPowerFail;
    r.battery = b.rptBattery;
    r.volt1 = b.rptVolt1;
    r.volt2 = b.rptVolt2;
    r.countdown = b.rptCountdown;
    return r;
}

void MainWidget::slot_rtcUpdate()
{
    const vclock_tick_result_t r = clockTick->tick(clockReport());

    VLabelFit::setFittedText(ui->labelTime, r.timeText);
    vclockstatus::apply(ui, r);
    if (!r.infoText.isEmpty())
        dispInfoLabel(r.infoText, r.infoMs);

    slot_networkMonitor();
    slot_bluetoothMonitor();

    if (wparamInt("cwdecoder") == 0) {
        if (!decodeLine->isHidden()) {
            decodeLine->hide();
            decodeLine->setText(QString());
        }
    } else {
        if (decodeLine->isHidden())
            decodeLine->show();
        // A lost board would only time out: the line keeps its last text.
        if (!baseband->basebandLost && baseCommIic) {
            const float wpm = baseCommIic->cwDecodeWPM();
            QString text;
            baseCommIic->decodeTextMessage(text);
            decodeLine->setText(VClockTick::cwDecodeText(wpm, text));
        }
    }
}

void MainWidget::setBacklightLevel(int level)
{
    clockTick->setBacklightLevel(level);
}

void MainWidget::slot_screenResume()
{
    clockTick->screenResume();
}

void MainWidget::showTagButton(QPushButton* button, int on)
{
    tagStyle.apply(button, on);
}

void MainWidget::slot_swrScanNextPoint()
{
}

void MainWidget::slot_autoCwSendUpdate(const QString& text)
{
    Q_UNUSED(text)
}

void MainWidget::slot_networkMonitor()
{
    networkStatus->networkMonitor();
}

void MainWidget::slot_bluetoothMonitor()
{
    ui->pushButton_Bluetooth->setText(VNetworkStatus::bluetoothGlyph());
    ui->pushButton_Bluetooth->setVisible(networkStatus->bluetoothMonitor());
}

void MainWidget::slot_apRssiChanged(int level)
{
    if (ui->pushButton_WiFi->isHidden())
        ui->pushButton_WiFi->show();
    // The strength glyphs are empty in the icon font: the level is drawn.
    const int side = ui->pushButton_WiFi->minimumHeight();
    ui->pushButton_WiFi->setText(QString());
    ui->pushButton_WiFi->setIconSize(QSize(side, side));
    ui->pushButton_WiFi->setIcon(
        VWifiStrength::pixmap(VNetworkStatus::wifiStrengthIndex(level), side, QColor(Qt::white)));
}

void MainWidget::slot_widebandReceiverStateChanged(qint32 state)
{
    const VReceiverSwitch::Result r = receiverSwitch->apply(state);
    ui->pushButton_WBR->setVisible(r.online);
    emit sig_postParamItem(QStringLiteral("wbrm"), int(state));
    showVfoMemoItems(dispItem);
    updateVfoFrequency(r.force);
    for (const auto& post : VReceiverSwitch::vfoPosts(paramAdmin))
        emit sig_postParamItem(post.first, post.second);
}
