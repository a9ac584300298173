#include "dialogfactoryreset.h"

#include "dialogsystemstyle.h"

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
