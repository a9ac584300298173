// The older window's Wi-Fi indicator: the NetworkManager watch asked once a
// second (it never waits for NetworkManager), its strength drawn into the icon.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "vwifistrength.h"
#include "vwifiwatch.h"

#include <QPushButton>

namespace kr530 {

void MainWidget::slot_networkMonitor()
{
    if (!wifiWatch) {
        wifiWatch = new VWifiWatch([this] { return ui->pushButton_WiFi->isHidden(); }, this);
        connect(wifiWatch, &VWifiWatch::sig_strength, this, &MainWidget::slot_apRssiChanged);
        connect(wifiWatch, &VWifiWatch::sig_visible, ui->pushButton_WiFi, &QWidget::setVisible);
    }
    wifiWatch->networkMonitor();
}

void MainWidget::slot_apRssiChanged(int strength)
{
    if (ui->pushButton_WiFi->isHidden())
        ui->pushButton_WiFi->show();
    // The icon font's strength glyphs are empty in the fonts the system
    // has: the level is drawn, as in the Wi-Fi lists.
    wifiLevel = VWifiStrength::levelOf(strength);
    const int side = ui->pushButton_WiFi->minimumHeight() > 0 ? ui->pushButton_WiFi->minimumHeight()
                                                               : ui->pushButton_WiFi->height();
    ui->pushButton_WiFi->setText(QString());
    ui->pushButton_WiFi->setIconSize(QSize(side, side));
    ui->pushButton_WiFi->setIcon(VWifiStrength::pixmap(wifiLevel, side, QColor(Qt::white)));
}

} // namespace kr530
