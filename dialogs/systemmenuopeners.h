#pragma once

#include "vradiosystemsetting.h"

// The dialogs this program puts behind the system menu's entries, by entry
// word. The creator adds what lives elsewhere (Bluetooth).
QMap<QString, VRadioSystemSetting::Opener> systemMenuOpeners();

// Openers both programs put behind their menus.
//
// The time and NTP dialog, its two servers from and to the store.
void openTimeSetting(VRadioSystemSetting* menu);
// The remote-server settings over the whole menu, naming the rig `rigName`
// in a new INI file and on DEFAULT.
void openWfserverSetting(VRadioSystemSetting* menu, const QString& rigName);

// Builds a dialog of type D over the whole menu (`extra` after the usual
// arguments), lets `setUp` prepare it, runs it modally and deletes it
// afterwards.
template <typename D, typename SetUp, typename... Extra>
void runOverMenu(VRadioSystemSetting* menu, SetUp setUp, const Extra&... extra)
{
    auto* dialog = new D(menu, menu->store(), 0, 0, menu->width(), menu->height(), extra...);
    setUp(dialog);
    dialog->exec();
    dialog->deleteLater();
}
