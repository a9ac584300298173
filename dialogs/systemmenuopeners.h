#pragma once

#include "vradiosystemsetting.h"

// The dialogs this program puts behind the system menu's entries, by entry
// word. The creator adds what lives elsewhere (Bluetooth).
QMap<QString, VRadioSystemSetting::Opener> systemMenuOpeners();
