#include "firmwareupgrade.h"

#include "uifwupgrade.h"
#include "vradioloader.h"
#include "vradiosystemsetting.h"

namespace kr530 {

void openFirmwareUpgrade(VRadioSystemSetting* menu)
{
    auto* dialog = new UiFwUpgrade(menu, vradio_loader_entry());
    dialog->setGeometry(menu->geometry());
    dialog->exec();
    dialog->deleteLater();
}

} // namespace kr530
