#include "firmwareupgrade.h"

#include "uifwupgrade.h"
#include "vpressedkeys.h"
#include "vradioloader.h"
#include "vradiosystemsetting.h"

namespace kr530 {

void openFirmwareUpgrade(VRadioSystemSetting* menu)
{
    auto* dialog = new UiFwUpgrade(menu, vradio_loader_entry());
    // It lives in the link layer, below the key guard; it hands on no key.
    VPressedKeys::guard(dialog, VPressedKeys::Dropped);
    dialog->setGeometry(menu->geometry());
    dialog->exec();
    dialog->deleteLater();
}

} // namespace kr530
