/*
 * Builds the system menu: the entry texts, the functions that open a dialog for each entry, and
 * the window-sized menu that joins them. newSystemMenu hands over both the openers and the
 * entries, and the caller runs the result. Openers get the menu itself and take the parameter
 * store from it. The two entries that put the board down first check the store's air guard, and
 * leave a message in the menu's title when a transmission is kept.
 */
#include "systemmenu.h"

#include "bluetooth.h"
#include "dialogfactoryreset.h"
#include "dialogsysteminfo.h"
#include "factoryerase.h"
#include "firmwareupgrade.h"
#include "sysinfotext.h"
#include "systemmenuopeners.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vtransmitkeyrule.h"
#include "wlanpanel.h"

namespace kr530 {

namespace {

const char* const kRigName = "KR530";

void openSystemInfo(VRadioSystemSetting* menu)
{
    runOverMenu<DialogSystemInfo>(menu, [menu](DialogSystemInfo* d) {
        d->setContent(systemInfoLines(menu->store()), QFont(QStringLiteral("DejaVu Sans Mono"), 18, QFont::Normal),
                      false);
    });
}

// FACTORY RESET and FIRMWARE UPGRADE put the board down (its power-off
// request, its boot loader): not while a transmission is kept. Asked as the
// menu opens them (refused, the menu's title says why); the reset panel asks
// again at its OK.
bool refusedWhileKept(VPanel* panel, VParamAdmin* store, const char* what, const QString& title)
{
    // Without a store there is no guard to ask, so the entry opens.
    if (!store || !store->airGuard.kept())
        return false;
    qCInfo(logSystem).noquote() << "[INFO]" << what << "refused while a transmission is kept";
    panel->setPanelTitle(title + QStringLiteral(": ") + VTransmitKeyRule::refusalText());
    return true;
}

void openFactoryReset(VRadioSystemSetting* menu)
{
    if (refusedWhileKept(menu, menu->store(), "FACTORY RESET", QStringLiteral(" SYSTEM SETTING")))
        return;
    // The panel only receives the function. The erase steps are not built here, which matters
    // because building them already stops the store from writing back.
    runOverMenu<DialogFactoryReset>(menu, [](DialogFactoryReset* d) { d->setEraseSteps(&eraseAndReboot); });
}

void openUpgrade(VRadioSystemSetting* menu)
{
    if (refusedWhileKept(menu, menu->store(), "FIRMWARE UPGRADE", QStringLiteral(" SYSTEM SETTING")))
        return;
    openFirmwareUpgrade(menu);
}

void openWfserver(VRadioSystemSetting* menu)
{
    openWfserverSetting(menu, QString::fromLatin1(kRigName));
}

} // namespace

QStringList systemMenuEntries()
{
    const QString blank = QStringLiteral(" ");
    // The blanks hold their places in the grid, so FACTORY RESET stays the eleventh entry. Adding
    // an entry means replacing a blank, or the reset moves.
    return {QStringLiteral("TIME\nSETTING"), QStringLiteral("SYSTEM\nINFO"), QStringLiteral("FIRMWARE\nUPGRADE"),
            QStringLiteral("WLAN"),          QStringLiteral("BLUETOOTH"),    QStringLiteral("WFSERVER"),
            blank,                           blank,                          blank,
            blank,                           QStringLiteral("FACTORY\nRESET")};
}

QMap<QString, VRadioSystemSetting::Opener> systemMenuOpeners()
{
    // Each key is one whole line of an entry's text in systemMenuEntries, such as INFO from SYSTEM
    // over INFO. Renaming an entry there means changing its key here as well.
    QMap<QString, VRadioSystemSetting::Opener> openers;
    openers.insert(QStringLiteral("TIME"), &openTimeSetting);
    openers.insert(QStringLiteral("INFO"), &openSystemInfo);
    openers.insert(QStringLiteral("UPGRADE"), &openUpgrade);
    openers.insert(QStringLiteral("RESET"), &openFactoryReset);
    openers.insert(QStringLiteral("WFSERVER"), &openWfserver);
    openers.insert(QStringLiteral("BLUETOOTH"),
                   [](VRadioSystemSetting* menu) { openBluetoothPanel(menu, menu->store()); });
    openers.insert(QStringLiteral("WLAN"), [](VRadioSystemSetting* menu) { openWlanSetting(menu, menu->store()); });
    return openers;
}

VRadioSystemSetting* newSystemMenu(QWidget* window, VParamAdmin* store)
{
    // Without a window the menu takes 800 x 480.
    auto* menu = new VRadioSystemSetting(window, store, 0, 0, window ? window->width() : 800,
                                         window ? window->height() : 480);
    menu->setOpeners(systemMenuOpeners());
    menu->createFunctionButtons({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
                                 QStringLiteral("EXIT")});
    menu->createMenu(systemMenuEntries());
    // F5 goes with the fifth function button, EXIT.
    menu->setExitKey(Qt::Key_F5);
    return menu;
}

QStringList systemInfoLines(VParamAdmin* store)
{
    uint8_t base[128] = {};
    QString text;
    const int result = vradio_read_base_info(base);
    // On failure the buffer is not looked at: text stays empty and the BASE line is still
    // returned, so the panel has two lines either way.
    if (result < 0)
        qCWarning(logSystem).noquote() << "[WARN] system info: the board's text could not be read," << result;
    else
        text = sysinfo::fieldTextUtf8(reinterpret_cast<const char*>(base), sizeof base);
    return {DialogSystemInfo::appLine(store), QStringLiteral("BASE    : ") + text};
}

} // namespace kr530
