#include "firmwareupgrade.h"

#include "uifwupgrade.h"
#include "vradio.h"
#include "vradiosystemsetting.h"

namespace kr530 {

void openFirmwareUpgrade(VRadioSystemSetting* menu)
{
    // The older board's boot loader is entered through the device layer
    // (GPIO and the report line it owns): that loader goes in here, in place
    // of the descriptor-only dialog.
    auto* dialog = new UiFwUpgrade(menu, vradio_uart_fd());
    dialog->setGeometry(menu->geometry());
    dialog->exec();
    dialog->deleteLater();
}

} // namespace kr530
