#pragma once

// The older window's system menu: its entries and the dialogs behind them.
#include "vradiosystemsetting.h"

#include <QMap>
#include <QStringList>

class VParamAdmin;

namespace kr530 {

// The menu's entries in grid order: no language entry, four blanks between
// WFSERVER and FACTORY RESET.
QStringList systemMenuEntries();

// The dialogs behind the entries, by entry word. WLAN is added when its
// panel is in this program; until then the menu logs that nothing is
// behind it.
QMap<QString, VRadioSystemSetting::Opener> systemMenuOpeners();

// The menu over the whole window, filled and keyed, not yet run.
VRadioSystemSetting* newSystemMenu(QWidget* window, VParamAdmin* store);

// The information panel's lines: the program's version and build, and the
// board's own text (read now; a failed read shows nothing after "BASE").
QStringList systemInfoLines(VParamAdmin* store);

} // namespace kr530
