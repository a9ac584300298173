/*
 * The dialog lives on the stack, so closing it also destroys it.
 */
#include "fwupgradeopener.h"

#include "uifwupgrade.h"
#include "vradioloader.h"

namespace kr530 {

int openFirmwareUpgrade(QWidget* parent)
{
    UiFwUpgrade dialog(parent, vradio_loader_entry());
    return dialog.exec();
}

} // namespace kr530
