#include "dialogfactoryreset.h"

#include "dialogsystemstyle.h"
#include "vparamadmin.h"
#include "vtransmitkeyrule.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

DialogFactoryReset::DialogFactoryReset(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VPanel(parent, admin, x, y, w, h)
{
    applySystemDialogTitle(this, titleLabel, tr(" FACTORY RESET"));
    warningLabel = new QLabel(this);
    warningLabel->setStyleSheet(QStringLiteral("QLabel{border: 0px;color:red;background-color: transperant;}"));
}

DialogFactoryReset::~DialogFactoryReset() = default;

QString DialogFactoryReset::warning() const
{
    return warningLabel->text();
}

int DialogFactoryReset::exec()
{
    createFunctionButtons({tr("OK"), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), tr("CANCEL")});
    warningLabel->setGeometry(userGeometry());
    warningLabel->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 24, QFont::Bold));
    warningLabel->setText(tr("WARNING: DO FACTORY RESET\nYOUR DATA WILL LOST!"));
    return VPanel::exec();
}

void DialogFactoryReset::slot_pushButtonClicked(bool)
{
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (index == 0) {
        // Not under a kept transmission: the erase and the reboot would cut
        // it mid-air. Refused and told; the next press arms again.
        if (paramAdmin && paramAdmin->airGuard.kept()) {
            armedFlag = 0;
            qDebug() << "[INFO] factory reset refused while a transmission is kept";
            warningLabel->setText(VTransmitKeyRule::refusalText());
            return;
        }
        if (!armedFlag) {
            armedFlag = 1;
            warningLabel->setText(tr("WARNING: DO FACTORY RESET\nYOUR DATA WILL LOST!\nPRESS OK BUTTON AGAIN..."));
            return;
        }
        // The panel stays open until the system goes down.
        if (erase)
            erase(paramAdmin);
        return;
    }
    armedFlag = 0;
    if (index == 4)
        reject();
}
