/*
 * Maps the entry words of the system menu to functions that open the matching dialog over it. An
 * opener receives just the menu, takes the parameter store and the size from it, blocks in the
 * dialog's exec until the user leaves, and then deletes the dialog through deleteLater. What
 * differs is the preparation before exec and the result taken after it, which goes to the store or
 * out through a signal of the menu.
 */
#include "systemmenuopeners.h"

#include "dialogbluetoothsetting.h"
#include "dialogfactoryreset.h"
#include "dialoglanguagesetting.h"
#include "dialogsysteminfo.h"
#include "dialogtimesetting.h"
#include "dialogwfserversetting.h"
#include "factoryreseterase.h"
#include "dialogwlansetting.h"
#include "uifwupgrade.h"
#include "vtransmitkeyrule.h"
#include "vparamadmin.h"

namespace {

// Runs a dialog modally over the whole menu and deletes it afterwards.
template <typename D>
void runFullSize(VRadioSystemSetting* menu)
{
    runOverMenu<D>(menu, [](D*) {});
}

void openLanguage(VRadioSystemSetting* menu)
{
    auto* dialog = new DialogLanguageSetting(menu, menu->store(), 0, 0, menu->width(), menu->height());
    // The result of exec is not looked at: the signal goes out however the dialog was left, with
    // the name read before the deletion is asked for.
    dialog->exec();
    const QString locale = dialog->translateFileName();
    dialog->deleteLater();
    emit menu->sig_languageChanged(locale);
}

void openFactoryReset(VRadioSystemSetting* menu)
{
    // Hands over the function without calling it, because factoryResetErase blocks the store's
    // write-back as soon as it runs.
    runOverMenu<DialogFactoryReset>(menu, [](DialogFactoryReset* d) { d->setEraseSteps(&factoryResetErase); });
}

void openNewerWfserver(VRadioSystemSetting* menu)
{
    openWfserverSetting(menu, QStringLiteral("KR570"));
}

void openFirmwareUpgrade(VRadioSystemSetting* menu)
{
    auto* dialog = new UiFwUpgrade(menu, menu->portSource());
    VParamAdmin* store = menu->store();
    // The check runs at each upgrade attempt, so it sees the transmission state of that moment; an
    // empty text lets the upgrade go on. Without a store no check is set.
    if (store)
        dialog->setAirCheck([store] {
            return store->airGuard.kept() ? VTransmitKeyRule::refusalText() : QString();
        });
    QObject::connect(dialog, &UiFwUpgrade::sig_uartSuspend, menu, &VRadioSystemSetting::sig_uartSuspend);
    QObject::connect(dialog, &UiFwUpgrade::sig_sendCommand, menu, &VRadioSystemSetting::sig_sendCommand);
    dialog->setGeometry(menu->geometry());
    dialog->exec();
    dialog->deleteLater();
}

} // namespace

void openTimeSetting(VRadioSystemSetting* menu)
{
    const QString group = QStringLiteral("wparam");
    const QString server1 = QStringLiteral("text_ntp_server1");
    const QString server2 = QStringLiteral("text_ntp_server2");
    VParamAdmin* store = menu->store();
    auto* dialog = new DialogTimeSetting(menu);
    dialog->setPalette(menu->palette());
    if (store) {
        dialog->setNtpServer(0, store->paramItem(group, server1).value.toString());
        dialog->setNtpServer(1, store->paramItem(group, server2).value.toString());
    }
    // The order of the test matters: exec comes first, so the dialog also runs without a store,
    // and only an accepted one writes both servers back.
    if (dialog->exec() == QDialog::Accepted && store) {
        store->setParamItem(group, server1, dialog->ntpServer(0));
        store->setParamItem(group, server2, dialog->ntpServer(1));
    }
    dialog->deleteLater();
}

void openWfserverSetting(VRadioSystemSetting* menu, const QString& rigName)
{
    runOverMenu<DialogWfserverSetting>(menu, [](DialogWfserverSetting*) {}, rigName);
}

QMap<QString, VRadioSystemSetting::Opener> systemMenuOpeners()
{
    QMap<QString, VRadioSystemSetting::Opener> openers;
    openers.insert(QStringLiteral("TIME"), &openTimeSetting);
    openers.insert(QStringLiteral("INFO"), &runFullSize<DialogSystemInfo>);
    openers.insert(QStringLiteral("LANGUAGE"), &openLanguage);
    openers.insert(QStringLiteral("UPGRADE"), &openFirmwareUpgrade);
    openers.insert(QStringLiteral("RESET"), &openFactoryReset);
    openers.insert(QStringLiteral("WFSERVER"), &openNewerWfserver);
    openers.insert(QStringLiteral("WLAN"), &runFullSize<DialogWLanSetting>);
    openers.insert(QStringLiteral("BLUETOOTH"), &runFullSize<DialogBluetoothSetting>);
    return openers;
}
