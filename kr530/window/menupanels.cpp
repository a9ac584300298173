#include "menupanels.h"

#include "dialogmodem.h"
#include "dialogvoicecall.h"
#include "dialogvoicerec.h"
#include "mainwidget.h"
#include "panelopeners.h"
#include "settingmenus.h"
#include "systemmenu.h"
#include "vdrawscopegl.h"
#include "vradio.h"
#include "vscopegl.h"
#include "vtexteditor.h"

#include <QDebug>
#include <QPointer>

namespace kr530 {

namespace {

// Modeless panels report their end to the window, which redraws its keys.
template <class Panel>
Panel* reportingEnd(MainWidget* window, Panel* panel)
{
    QObject::connect(panel, &QObject::destroyed, window, &MainWidget::slot_panelDestroy);
    return panel;
}

QPoint scopeCorner(const MainWidget* window)
{
    return window->bandScope ? window->bandScope->pos() : window->scopeRect.topLeft();
}

// The band scope at a share of its rectangle's height (the rest of the
// screen goes to a panel), its spectrum taking `split` of that; the audio
// scope fitted to the same height.
void placeScopes(MainWidget* window, float heightShare, float split, int labelPoints)
{
    const QRect full = window->scopeRect;
    const int h = qRound(float(full.height()) * heightShare);
    if (window->bandScope) {
        window->bandScope->setHeightShare(split);
        window->bandScope->labelFont = QFont(QStringLiteral("Bahnschrift SemiBold SemiConden"), labelPoints);
        window->bandScope->setGeometry(full.x(), full.y(), full.width(), h);
    }
    if (window->audioScope) {
        const QRect own = window->audioScopeRect;
        window->audioScope->setGeometry(own.x(), own.y(), own.width(), qMin(h, own.height()));
    }
}

} // namespace

void toggleRadioSetting(MainWidget* window, int set)
{
    const QPoint c = scopeCorner(window);
    radiosetting_params_t params{set, window->paramAdmin(),
                                 QRect(c, QPoint(c.x() + window->width() - 1, window->height() - 1))};
    togglePanel(window->radioSettingPanel, VRadioSetting::instanceCount,
                [&] { return reportingEnd(window, new VRadioSetting(window, &params)); });
}

void toggleDisplaySettings(MainWidget* window)
{
    const QPoint c = scopeCorner(window);
    togglePanel(window->displaySettingsPanel, VRadioDisplaySettings::instanceCount, [&] {
        return reportingEnd(window, new VRadioDisplaySettings(window, window->paramAdmin(), c.x(), c.y(),
                                                              window->width(), window->height() - c.y()));
    });
}

void toggleChannelPanel(MainWidget* window)
{
    const QPoint c = scopeCorner(window);
    const QRect rect(c.x(), c.y() - 50, window->width(), window->height() - c.y() + 50);
    togglePanel(window->channelPanel, ::VRadioChSetting::instanceCounter,
                [&] { return reportingEnd(window, newChannelPanel(window, window->paramAdmin(), rect)); });
}

namespace {

// How many key-ons have reached the board, for a panel that shows its
// transmission only once its own has; null without a device record (no
// board).
std::function<quint64()> keyOnCount()
{
    if (!vradio_current())
        return nullptr;
    return [] { return vradio_key_ons_written(); };
}

} // namespace

void openModemPanel(MainWidget* window)
{
    placeScopes(window, 0.35f, 0.65f, 10);
    const QPoint c = scopeCorner(window);
    const int y = c.y() + (window->bandScope ? window->bandScope->height() : 0) + 1;
    auto* panel = new DialogModem(window, window->paramAdmin(), c.x(), y, 800, window->height() - y,
                                  modemPanelProfile());
    QObject::connect(panel, &DialogModem::sig_setTrxStatus, window, &MainWidget::slot_modemTrxReceiver);
    // A message's end lets the level fall from the modem's transmit thread:
    // the setter drops the transmit bit at once, whatever the window does.
    panel->setTransmitEndHook([] {
        vradio_set_modem_trx(0);
        qDebug() << "modem message ended: un-keyed from the transmit thread";
    });
    panel->setKeyOnCount(keyOnCount());
    panel->setScope(window->audioScope);
    panel->exec();
    panel->deleteLater();
    placeScopes(window, 1.0f, 0.5f, 12);
}

void openVoiceCall(MainWidget* window)
{
    const int y = 380;
    auto* panel = new DialogVoiceCall(window, window->paramAdmin(), scopeCorner(window).x(), y, 800,
                                      window->height() - y);
    QObject::connect(panel, &DialogVoiceCall::sig_postTrx, window, &MainWidget::slot_modemTrxReceiver);
    // A message's end lets the level fall from the output's thread, as the
    // modem message's does.
    panel->setTransmitEndHook([] {
        vradio_set_modem_trx(0);
        qDebug() << "voice message ended: un-keyed from the output's thread";
    });
    panel->setKeyOnCount(keyOnCount());
    panel->exec();
    panel->deleteLater();
}

void openTextMessage(MainWidget* window, int index)
{
    if (index < 0 || index > 4)
        return;
    QString text;
    if (VTextEditor::editMessage(window, window->paramAdmin(), window->rect(),
                                 QStringLiteral("MSG %1").arg(index + 1),
                                 QStringLiteral("msg%1").arg(index + 1, 2, 10, QLatin1Char('0')), &text)) {
        window->redrawFunctionKeys(window->mfkGroupIndex);
        qDebug() << "text saved." << text;
    }
}

void openVoiceRecorder(MainWidget* window, int index)
{
    if (index < 0 || index > 4)
        return;
    // The board routes its audio for recording while the panel is open.
    vradio_set_voice_rec(1);
    auto* panel = new DialogVoiceRec(window, window->paramAdmin(), 0, 0, window->width(), window->height());
    // A stalled capture ends the recording and, with it, recording mode.
    QObject::connect(panel, &DialogVoiceRec::sig_recordingMode, window,
                     [](bool on) { vradio_set_voice_rec(on ? 1 : 0); });
    panel->voiceFile = QStringLiteral("voice_msg%1").arg(index + 1, 2, 10, QLatin1Char('0'));
    panel->exec();
    panel->deleteLater();
    vradio_set_voice_rec(0);
}

void openSystemMenu(MainWidget* window)
{
    VRadioSystemSetting* menu = newSystemMenu(window, window->paramAdmin());
    // Its end may switch the radio module off and brings the menu's keys back.
    QObject::connect(menu, &QObject::destroyed, window, &MainWidget::slot_panelDestroy);
    QPointer<VRadioSystemSetting> guard(menu);
    menu->exec();
    if (guard)
        guard->deleteLater();
}

} // namespace kr530
