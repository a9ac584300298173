/*
 * Shows one clock tick's result on the main form: battery and charge texts, the charge button's
 * style and whether the WfServer button is visible.
 */
#include "vclockstatus.h"

#include "vclocktick.h"
#include "vmainformwidgets.h"

#include <QPushButton>

namespace vclockstatus {

void apply(VMainFormWidgets* form, const vclock_tick_result_t& r)
{
    // A powerIcons value other than these two leaves both icons as they are.
    if (r.powerIcons == vclock_tick_result_t::ShowIcons) {
        form->pushButton_Battery->show();
        form->pushButton_Charge->show();
    } else if (r.powerIcons == vclock_tick_result_t::HideIcons) {
        form->pushButton_Battery->hide();
        form->pushButton_Charge->hide();
    }
    form->pushButton_Battery->setText(r.voltageText);
    form->pushButton_Charge->setText(r.chargeText);
    // A style sheet set again re-polishes the button: only on a change.
    if (form->pushButton_Charge->styleSheet() != r.chargeStyle)
        form->pushButton_Charge->setStyleSheet(r.chargeStyle);
    form->pushButton_WfServer->setVisible(r.wfServerRunning);
}

} // namespace vclockstatus
