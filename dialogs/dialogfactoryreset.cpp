#include "dialogfactoryreset.h"

#include "dialogsystemstyle.h"
#include "factoryreseterase.h"
#include "vparamadmin.h"
#include "vtransmitkeyrule.h"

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

void DialogFactoryReset::refuse(VAirGuard::Refusal why)
{
    armedFlag = 0;
    warningLabel->setText(VTransmitKeyRule::refusalText(why));
}

void DialogFactoryReset::slot_pushButtonClicked(bool)
{
    // Under way nothing stops it, and a second erase would run beside it.
    if (erasingFlag)
        return;
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (index == 0) {
        // Not under a kept transmission: the erase and the reboot would cut
        // it mid-air. Refused and told; the next press arms again.
        if (!armedFlag) {
            const VAirGuard::Refusal why =
                paramAdmin ? paramAdmin->airGuard.refusesStart(VAirGuard::Reset, "factory reset")
                           : VAirGuard::Refusal::None;
            if (why != VAirGuard::Refusal::None) {
                refuse(why);
                return;
            }
            armedFlag = 1;
            warningLabel->setText(tr("WARNING: DO FACTORY RESET\nYOUR DATA WILL LOST!\nPRESS OK BUTTON AGAIN..."));
            return;
        }
        // Held from here to the reboot's end: a key pressed meanwhile is
        // refused, so nothing goes on the air under the erase.
        VAirGuard::Grant air;
        if (paramAdmin) {
            air = paramAdmin->airGuard.acquire(VAirGuard::Reset, "factory reset");
            if (!air) {
                refuse(air.refusal());
                return;
            }
        }
        armedFlag = 0;
        erasingFlag = true;
        for (QPushButton* button : qAsConst(functionButtons))
            button->setText(QStringLiteral(" "));
        warningLabel->setText(tr("FACTORY RESET RUNNING...\nTHE RADIO RESTARTS WHEN DONE"));
        // The panel stays open until the system goes down.
        factoryResetRun(erase ? erase(paramAdmin) : QList<VCommandQueue::Entry>(), std::move(air));
        return;
    }
    armedFlag = 0;
    if (index == 4)
        reject();
}
