// Menu 3's message keys: the text macros the modem terminal sends and the
// voice messages the radio plays on the air.
#include "mainwidget.h"

#include "dialogvoicecall.h"
#include "dialogvoicerec.h"
#include "vbandscope.h"
#include "vparamadmin.h"
#include "vtexteditor.h"

#include <QDebug>
#include <QTextCursor>
#include <QTextEdit>

void MainWidget::openTextEditor(int index)
{
    if (index < 0 || index > 4)
        return;
    const QString key = QStringLiteral("msg%1").arg(index + 1, 2, 10, QLatin1Char('0'));
    const QString group = QStringLiteral("wparam");
    auto* editor = new VTextEditor(this, paramAdmin, 0, 0, width(), height());
    editor->setTitle(QStringLiteral("MSG %1").arg(index + 1));
    // Plain text: a macro is sent as typed, markup characters included.
    editor->textEdit->setPlainText(paramAdmin->paramItem(group, key).value.toString());
    editor->textEdit->moveCursor(QTextCursor::End);
    if (editor->exec() == QDialog::Accepted) {
        const QString text = editor->textEdit->toPlainText();
        paramAdmin->setParamItem(group, key, text);
        redrawFunctionKeys(mfkMenuIndex);
        qDebug() << "text saved." << text;
    }
    editor->deleteLater();
}

void MainWidget::openVoiceCall()
{
    const int y = 380;
    auto* panel = new DialogVoiceCall(this, paramAdmin, bandScope->x(), y, 800, height() - y);
    connect(panel, &DialogVoiceCall::sig_postTrx, this, &MainWidget::slot_modemTrxReceiver);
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
    panel->voiceFile = QStringLiteral("voice_msg%1").arg(index + 1, 2, 10, QLatin1Char('0'));
    panel->exec();
    panel->deleteLater();
    emit sig_postParamItem(QStringLiteral("rece"), 0u);
}
