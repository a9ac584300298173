// The Bluetooth panel's pairing prompt: while the connection pop-up is open,
// each request the manager puts to the operator is answered here, YES on F1
// and NO on F5, or with a passkey typed on the on-screen keyboard.
#include "dialogbluetoothsetting.h"

#include "dialogbtexec.h"
#include "vbluetoothbase.h"
#include "vvirtualkeyboard.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

namespace {

const int kPromptWidth = 520;
const int kPromptHeight = 240;
const quint32 kMaxPasskey = 999999;

} // namespace

void DialogBluetoothSetting::slot_pairingRequest(const QString& name, int kind, const QString& code)
{
    if (!manager)
        return;
    // Only the attempt the operator started may pair.
    if (!connectionPopup) {
        if (kind != VBluetoothBase::PairingDisplay)
            manager->answerPairing(false);
        return;
    }
    if (pairingPrompt)
        pairingPrompt->close();
    askOperator(name, kind, code);
}

void DialogBluetoothSetting::slot_pairingRequestEnded()
{
    if (pairingPrompt)
        pairingPrompt->close();
}

void DialogBluetoothSetting::askOperator(const QString& name, int kind, const QString& code)
{
    QPointer<DialogBluetoothSetting> self(this);
    const QString shownName = name.toHtmlEscaped();

    if (kind == VBluetoothBase::PairingPasskey) {
        // The device shows a passkey: the operator types it.
        QPointer<VVirtualKeyboard> keyboard = new VVirtualKeyboard(connectionPopup);
        pairingPrompt = keyboard.data();
        // The keyboard says what it asks for and for whom: it opens by itself,
        // over the pop-up, not because the operator pressed a key. It grows
        // upwards by the prompt's line, so the keys keep their size.
        keyboard->setGeometry(5, 239 - VVirtualKeyboard::PromptHeight, 790, 240 + VVirtualKeyboard::PromptHeight);
        keyboard->setKeyboardType(VVirtualKeyboard::Number);
        keyboard->setWindowTitle(tr("PASSKEY FOR %1").arg(name));
        keyboard->setPrompt(tr("PASSKEY FOR %1").arg(name));
        QString typed;
        bool given = false;
        connect(keyboard, &VVirtualKeyboard::sig_textChanged, keyboard, [&typed, &given](const QString& text) {
            typed = text;
            given = true;
        });
        bool ended = false;
        connect(manager, &VBluetoothBase::sig_pairingRequestEnded, keyboard, [&ended] { ended = true; });
        keyboard->exec();
        if (keyboard)
            keyboard->deleteLater();
        if (!self || !manager || ended)
            return;
        bool ok = false;
        const uint passkey = typed.trimmed().toUInt(&ok);
        if (given && ok && passkey <= kMaxPasskey && !typed.trimmed().isEmpty())
            manager->supplyPasskey(passkey);
        else
            manager->answerPairing(false);
        return;
    }

    QPointer<VPanel> prompt = new VPanel(connectionPopup ? static_cast<QWidget*>(connectionPopup.data()) : this,
                                         paramAdmin, geometry().x() + (width() - kPromptWidth) / 2,
                                         geometry().y() + 60, kPromptWidth, kPromptHeight);
    prompt->setObjectName(QStringLiteral("PAIRING REQUEST"));
    pairingPrompt = prompt.data();
    prompt->setPanelTitle(tr(" PAIRING REQUEST"));
    const bool needsAnswer = kind != VBluetoothBase::PairingDisplay;
    prompt->createFunctionButtons(needsAnswer ? QStringList{tr("YES"), QStringLiteral(" "), QStringLiteral(" "),
                                                            QStringLiteral(" "), tr("NO")}
                                              : QStringList{QStringLiteral(" "), QStringLiteral(" "),
                                                            QStringLiteral(" "), QStringLiteral(" "), tr("OK")});

    QString question;
    switch (kind) {
    case VBluetoothBase::PairingPinCode:
        question = tr("Give PIN %1 to this device?").arg(code.toHtmlEscaped());
        break;
    case VBluetoothBase::PairingConfirmation:
        question = tr("Does the device show %1?").arg(code.toHtmlEscaped());
        break;
    case VBluetoothBase::PairingDisplay:
        question = tr("Type %1 on the device.").arg(code.toHtmlEscaped());
        break;
    default:
        question = tr("Allow this device to pair?");
        break;
    }
    auto* text = new QLabel(prompt);
    text->setObjectName(QStringLiteral("pairingText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Normal));
    text->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    text->setText(shownName + QStringLiteral("<br><br>") + question);
    text->setGeometry(prompt->userGeometry());

    int answer = -1; // 1 YES, 0 NO
    if (QPushButton* yes = prompt->functionButton(0))
        connect(yes, &QPushButton::clicked, prompt, [&answer, prompt, needsAnswer] {
            if (!needsAnswer)
                return;
            answer = 1;
            prompt->close();
        });
    if (QPushButton* no = prompt->functionButton(4))
        connect(no, &QPushButton::clicked, prompt, [&answer, prompt, needsAnswer] {
            answer = needsAnswer ? 0 : -1;
            prompt->close();
        });
    connect(this, &DialogBluetoothSetting::sig_closePopupDialog, prompt.data(), &QWidget::close);
    // Ended by the manager (cancelled, window closed): nothing to answer.
    bool ended = false;
    connect(manager, &VBluetoothBase::sig_pairingRequestEnded, prompt, [&ended] { ended = true; });
    prompt->exec();
    if (prompt)
        prompt->deleteLater();
    if (!self || !manager || !needsAnswer || ended)
        return;
    // A prompt closed without an answer (the attempt ended) refuses.
    qDebug() << this << "pairing answer" << answer;
    manager->answerPairing(answer == 1);
}
