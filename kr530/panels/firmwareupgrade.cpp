/*
 * Runs the upgrade dialog over the menu, handing it the descriptor function itself, not a
 * descriptor read beforehand.
 */
#include "firmwareupgrade.h"

#include "uifwupgrade.h"
#include "vradio.h"
#include "vradioloader.h"
#include "vradiosystemsetting.h"

namespace kr530 {

void openFirmwareUpgrade(VRadioSystemSetting* menu)
{
    auto* dialog = new UiFwUpgrade(menu, vradio_loader_entry(), &vradio_uart_fd);
    dialog->setGeometry(menu->geometry());
    dialog->exec();
    dialog->deleteLater();
}

} // namespace kr530
