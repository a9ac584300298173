/*
 * Fills in a ready-made set of panel choices; the fields it does not set keep the defaults of the
 * struct.
 */
#include "dialogbluetoothprofile.h"

#include <QKeyEvent>

DialogBluetoothProfile DialogBluetoothProfile::standard()
{
    DialogBluetoothProfile p;
    p.environmentOn = QStringList{QStringLiteral("/usr/share/support/rfswitch on"), QStringLiteral("sleep 2")};
    p.environmentOff = QStringList{QStringLiteral("/usr/share/support/rfswitch off")};
    p.environmentSwitch = QStringLiteral("inter_wifi_bt");
    // The modifiers must be Ctrl alone: Ctrl+Shift+L does not match.
    p.panelKey = [](const QKeyEvent& e) { return e.key() == Qt::Key_L && e.modifiers() == Qt::ControlModifier; };
    return p;
}
