// Menu 3's message keys: the text macros the modem terminal sends and the
// voice messages the radio plays on the air.
#include "mainwidget.h"

#include "dialogvoicecall.h"
#include "dialogvoicerec.h"
#include "vbandscope.h"
#include "vparamadmin.h"
#include "vtexteditor.h"
#include "vtransmitrequestline.h"

#include <QDebug>

void MainWidget::openTextEditor(int index)
{
    if (index < 0 || index > 4)
        return;
    QString text;
    if (VTextEditor::editMessage(this, paramAdmin, rect(), QStringLiteral("MSG %1").arg(index + 1),
                                 QStringLiteral("msg%1").arg(index + 1, 2, 10, QLatin1Char('0')), &text)) {
        redrawFunctionKeys(mfkMenuIndex);
        qDebug() << "text saved." << text;
    }
}

void MainWidget::openVoiceCall()
{
    const int y = 380;
    auto* panel = new DialogVoiceCall(this, paramAdmin, bandScope->x(), y, 800, height() - y);
    connect(panel, &DialogVoiceCall::sig_postTrx, this, &MainWidget::slot_modemTrxReceiver);
    // A message's end un-keys from the output's thread, through the line of
    // the request it shares with the modem panel (cut once the link is gone).
    std::shared_ptr<VTransmitRequestLine> line = modemTxLine;
    panel->setTransmitEndHook([line] { line->release(); });
    panel->setKeyOnCount(keyOnCount());
    panel->exec();
    panel->deleteLater();
}

void MainWidget::openVoiceRecorder(int index)
{
    if (index < 0 || index > 4)
        return;
    // The baseband routes its audio for recording while the panel is open.
    emit sig_postParamItem(QStringLiteral("rece"), 1u);
    auto* panel = new DialogVoiceRec(this, paramAdmin, 0, 0, width(), height());
    // A stalled capture ends the recording and, with it, recording mode.
    connect(panel, &DialogVoiceRec::sig_recordingMode, this,
            [this](bool on) { emit sig_postParamItem(QStringLiteral("rece"), on ? 1u : 0u); });
    panel->voiceFile = QStringLiteral("voice_msg%1").arg(index + 1, 2, 10, QLatin1Char('0'));
    panel->exec();
    panel->deleteLater();
    emit sig_postParamItem(QStringLiteral("rece"), 0u);
}
