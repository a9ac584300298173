// The older main window's status area: icons, tag buttons, the pop-up
// message, the RIT/XIT label and the function keys.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "vinfopopup.h"

#include <QLabel>
#include <QPushButton>

namespace kr530 {

void MainWidget::dispInfoLabel(const QString& text)
{
    infoPopup->show(text, 1000);
}

void MainWidget::slot_infoLabelHide()
{
    infoPopup->hide();
}

// Transmit picks the offset as well as the name: tx 0 with rit 10 gives RIT over "+10 Hz", and xit
// is not looked at. The + flag keeps the sign on positive values, so zero reads "+0 Hz".
void MainWidget::dispRitXitLabel(int tx, int rit, int xit)
{
    ui->labelRitXit->setText(
        QStringLiteral("<span style= \"font-family:Ubuntu Mono;font-size:20pt;font-weight:bold;color:#ffffff;\">")
        + (tx ? QStringLiteral("XIT") : QStringLiteral("RIT"))
        + QStringLiteral("<span style= \"font-family:Ubuntu Mono;font-size:18pt;font-weight:normal;color:#ffffff;\"><br>")
        + QString::asprintf("%+d Hz", tx ? xit : rit));
}

void MainWidget::showTagButton(QPushButton* button, int on)
{
    tagStyle.apply(button, on);
}

void MainWidget::showIconSpeakPhone(int on)
{
    // The code point lies in Unicode's private use area, so it shows as an icon only through the
    // FontAwesome font the form sets on this button.
    ui->pushButton_SP->setText(QString(QChar(on ? 0xF028 : 0xF025)));
}

void MainWidget::showIconLock(int on)
{
    ui->pushButton_Lock->setText(QString(QChar(on ? 0xF023 : 0xF09C)));
}

QPushButton* MainWidget::getFunctionKey(int i) const
{
    return ui->functionKey(i);
}

int MainWidget::mfkIndex() const
{
    return ui->focusedFunctionKey();
}

} // namespace kr530
