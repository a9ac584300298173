/*
 * Lets the operator edit one stored text and writes it back only when it is accepted.
 * editMessage() loads the work parameter into the field and runs exec(), which lays out the
 * buttons and the field; the field is then read again on acceptance. While the dialog runs, button
 * clicks arrive in one slot, which turns them into key events for the field, opens the on-screen
 * keyboard or ends the dialog.
 */
#include "vtexteditor.h"

#include "dialogsystemstyle.h"
#include "vparamadmin.h"
#include "vvirtualkeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// The values are positions in functionButtons, so their order must match the captions given in
// exec().
enum Button { Keyboard = 0, Delete, Space, Save, Exit };

// Keys reach the field as posted copies, exactly as a typed key would.
void post_kevent_to(QWidget* target, QKeyEvent* event)
{
    if (!target)
        return;
    // The event queue takes ownership of a posted event and deletes it after delivery, so it must
    // be a heap copy; the caller's event lives on the stack and is gone by then.
    QCoreApplication::postEvent(target, new QKeyEvent(event->type(), event->key(), event->modifiers(),
                                                      event->text(), false, 1));
}

} // namespace

VTextEditor::VTextEditor(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VPanel(parent, admin, x, y, w, h)
{
    applySystemDialogTitle(this, titleLabel, QStringLiteral(" Untitled"));

    textEdit = new QTextEdit(this);
    textEdit->setTextColor(Qt::white);
    textEdit->setWordWrapMode(QTextOption::WordWrap);
    textEdit->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14, QFont::Normal));
    textEdit->setStyleSheet(QStringLiteral("QTextEdit{background-color:black;color:white;}"));
}

void VTextEditor::setTitle(const QString& title)
{
    setPanelTitle(QStringLiteral(" ") + title);
}

int VTextEditor::exec()
{
    createFunctionButtons({tr("KEYBOARD"), tr("DELETE"), tr("SPACE"), tr("SAVE"), tr("EXIT")});
    exitKey = Qt::Key_F5;
    const int top = titleLabel->y() + titleLabel->height() + 1;
    // Both corners are inclusive: columns 5 to width() - 6 leave 5 free pixels on each side, and
    // 54 rows stay free below the field.
    textEdit->setGeometry(QRect(QPoint(5, top), QPoint(width() - 6, height() - 55)));
    textEdit->setFocus(Qt::OtherFocusReason);
    textEdit->setTextColor(Qt::white);
    return VPanel::exec();
}

void VTextEditor::slot_pushButtonClicked(bool)
{
    // A sender that is not in the list gives -1, which ends in the default case.
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case Keyboard:
        openKeyboard();
        break;
    case Delete: {
        // Clicking can move the focus to the button, so it is handed back to the field.
        textEdit->setFocus(Qt::OtherFocusReason);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString());
        post_kevent_to(textEdit, &key);
        break;
    }
    case Space: {
        textEdit->setFocus(Qt::OtherFocusReason);
        // The field inserts the event's text, not its key code, so the blank has to be passed
        // along.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        post_kevent_to(textEdit, &key);
        break;
    }
    case Save:
        accept();
        break;
    case Exit:
        reject();
        break;
    default:
        break;
    }
}

void VTextEditor::slot_textReceiver(QString text)
{
    // Inserted text takes the current character format, so the colour is set first.
    textEdit->setTextColor(Qt::white);
    textEdit->insertPlainText(text);
}

void VTextEditor::openKeyboard()
{
    // exec() runs a nested event loop in which the keyboard may be destroyed; the guarded pointer
    // then reads null and deleteLater() is skipped.
    QPointer<VVirtualKeyboard> keyboard = new VVirtualKeyboard(this);
    keyboard->setGeometry(QRect(QPoint(5, 239), QPoint(794, 478)));
    keyboard->setReceiveWidget(textEdit);
    keyboard->setAcceptEnter(true);
    keyboard->setKeyboardType(VVirtualKeyboard::Alphabet);
    keyboard->exec();
    if (keyboard)
        keyboard->deleteLater();
}

bool VTextEditor::editMessage(QWidget* parent, VParamAdmin* admin, const QRect& rect, const QString& title,
                              const QString& key, QString* saved)
{
    const QString group = QStringLiteral("wparam");
    auto* editor = new VTextEditor(parent, admin, rect.x(), rect.y(), rect.width(), rect.height());
    editor->setTitle(title);
    editor->textEdit->setPlainText(admin->paramItem(group, key).value.toString());
    // setPlainText() leaves the cursor at the start, where new typing would go before the old
    // text.
    editor->textEdit->moveCursor(QTextCursor::End);
    const bool accepted = editor->exec() == QDialog::Accepted;
    if (accepted) {
        // The field is read before the editor is scheduled for deletion. On rejection neither the
        // parameter nor `saved` is touched.
        const QString text = editor->textEdit->toPlainText();
        admin->setParamItem(group, key, text);
        if (saved)
            *saved = text;
    }
    editor->deleteLater();
    return accepted;
}
