/*
 * Turns button clicks into key presses that are posted both to a hidden line edit and to an
 * optional receiving widget. The hidden edit holds the keyboard's text, and each change of it is
 * mirrored into the visible line with a cursor mark. A key set is just data loaded into the same
 * 52 buttons, so switching sets changes captions and codes but no connections. Wheel turns move
 * the selected key, while Enter and F1 to F5 press a button on key down and click it on release,
 * which leads into the same slot as a mouse click. Other keys are passed on to the parent widget.
 */
#include "vvirtualkeyboard.h"

#include "vpressedkeys.h"
#include "vwindowfocus.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kColumns = 13;
// Four rows of kColumns. Each key set below fills exactly 52 entries, hidden ones included, so
// that its keys land in the intended row and column.
constexpr int kKeyCount = 52;

// A held key's repeat stays marked as one: the receiver flips nothing twice.
void post_kevent_to(QWidget* target, QKeyEvent* event)
{
    if (!target)
        return;
    // postEvent() takes ownership and delivers later, when the caller's event may be gone, so a
    // copy is posted.
    QCoreApplication::postEvent(target, VPressedKeys::handOnCopy(*event));
}

void postKeyPress(QWidget* target, int key, const QString& text)
{
    if (!target)
        return;
    // Only a press is sent, never a release. The event queue owns the event and deletes it after
    // delivery.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, false, 1));
}

// Appends `count` hidden keys.
void appendEmpty(QList<vvkb_key_info_t>& keys, int count)
{
    // An empty label makes loadKeys() hide the button, yet the entry still holds its place in the
    // grid.
    for (int i = 0; i < count; ++i)
        keys.append(vvkb_key_info_t(QString(), QString()));
}

void appendSame(QList<vvkb_key_info_t>& keys, const QStringList& labels)
{
    for (const QString& l : labels)
        keys.append(vvkb_key_info_t(l, l));
}

QList<vvkb_key_info_t> buildNumberKeys()
{
    // Built in rows of 13: digits and first signs, then 2 + 1 + 10, then 13 signs, then 3 + SPACE
    // + 9 hidden keys. Adding a key means removing a hidden one, or later keys shift.
    QList<vvkb_key_info_t> keys;
    appendSame(keys, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "!", "\"", "#"});
    appendSame(keys, {"$", "%"});
    keys.append(vvkb_key_info_t(QStringLiteral("&&"), QStringLiteral("&")));   // "&&" shows one "&"
    appendSame(keys, {"'", "(", ")", "*", "+", ",", "-", ".", "/", ":"});
    appendSame(keys, {";", "<", ">", "=", "?", "@", "[", "]", "\\", "^", "_", "`", "|"});
    appendSame(keys, {"{", "}", "~"});
    keys.append(vvkb_key_info_t(QStringLiteral("SPACE"), QStringLiteral(" ")));
    appendEmpty(keys, 9);
    return keys;
}

QList<vvkb_key_info_t> buildAlphabetKeys()
{
    QList<vvkb_key_info_t> keys;
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.append(vvkb_key_info_t(QString(QLatin1Char(c)), QString(QLatin1Char(c))));
    for (char c = 'a'; c <= 'z'; ++c)
        keys.append(vvkb_key_info_t(QString(QLatin1Char(c)), QString(QLatin1Char(c))));
    return keys;
}

QList<vvkb_key_info_t> buildIpv4Keys()
{
    // Each row has 13 entries, of which the first three (two in the last row) are real, giving a
    // keypad. Columns whose buttons are all hidden take no width, so the visible ones spread out.
    QList<vvkb_key_info_t> keys;
    appendSame(keys, {"1", "2", "3"});
    appendEmpty(keys, 10);
    appendSame(keys, {"4", "5", "6"});
    appendEmpty(keys, 10);
    appendSame(keys, {"7", "8", "9"});
    appendEmpty(keys, 10);
    appendSame(keys, {"0", "."});
    appendEmpty(keys, 11);
    return keys;
}

int functionKeyIndex(int key)
{
    // Maps F1 to F5 onto 0 to 4, the positions in functionButtons; relies on Qt numbering the
    // function keys consecutively.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F5)
        return key - Qt::Key_F1;
    return -1;
}

} // namespace

vvkb_key_info_t::vvkb_key_info_t(const QString& keyLabel, const QString& keyValue)
    : label(keyLabel)
    , value(keyValue)
    , code(keyValue.isEmpty() ? -1 : int(keyValue.at(0).unicode()))
{
}

VVirtualKeyboard::VVirtualKeyboard(QWidget* parent)
    : QDialog(parent)
{
    numberKeys = buildNumberKeys();
    alphabetKeys = buildAlphabetKeys();
    ipv4Keys = buildIpv4Keys();
    // This is the order in which F1 cycles; it differs from the enum's values, so typeIndex must
    // not be taken for a KeyType.
    keyTypes << Alphabet << Number << IPv4;

    mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(1, 1, 1, 1);
    mainLayout->setSpacing(1);
    functionLayout = new QHBoxLayout;
    functionLayout->setContentsMargins(1, 1, 1, 1);
    functionLayout->setSpacing(3);
    keyLayout = new QGridLayout;
    keyLayout->setContentsMargins(1, 1, 1, 1);
    keyLayout->setSpacing(1);

    const QFont functionFont(QStringLiteral("DejaVu Sans Mono"), 16, 75);
    const QFont keyFont(QStringLiteral("DejaVu Sans Mono"), 16, 50);

    static const char* const kFunctionTexts[] = {"", "BACKSPACE", "ENTER", "CANCEL", "CLOSE"};
    for (int i = 1; i <= 5; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("F%1").arg(i));
        button->setMinimumHeight(45);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // Clicking a function button must not take the focus frame away from the selected
        // character key.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(functionFont);
        button->setText(QString::fromLatin1(kFunctionTexts[i - 1]));
        connect(button, &QPushButton::clicked, this, &VVirtualKeyboard::slot_buttonClicks);
        functionLayout->addWidget(button);
        functionButtons.append(button);
    }
    // ENTER stays off until setAcceptEnter(true). click() does nothing on a disabled button, so F3
    // is without effect until then too.
    functionButtons.at(2)->setEnabled(false);

    for (int i = 0; i < kKeyCount; ++i) {
        auto* button = new QPushButton(this);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFont(keyFont);
        connect(button, &QPushButton::clicked, this, &VVirtualKeyboard::slot_buttonClicks);
        // Row by row: button 27 goes to row 2, column 1.
        keyLayout->addWidget(button, i / kColumns, i % kColumns);
        keyButtons.append(button);
    }

    // The hidden edit does the actual editing, so Backspace and insertion need no code here;
    // textLine only displays the result.
    textBuffer = new QLineEdit(this);
    textBuffer->hide();
    connect(textBuffer, &QLineEdit::textChanged, this, &VVirtualKeyboard::slot_textChanged);

    textLine = new QLineEdit(this);
    textLine->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid white;}"));
    textLine->setFocusPolicy(Qt::NoFocus);
    textLine->setReadOnly(true);
    textLine->setPlaceholderText(QStringLiteral("|"));
    textLine->setFont(keyFont);
    textLine->setMinimumHeight(20);
    textLine->setMaximumHeight(40);
    textLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    mainLayout->addWidget(textLine);
    mainLayout->addLayout(keyLayout);
    mainLayout->addLayout(functionLayout);
    setLayout(mainLayout);

    // Has to follow the creation of both button lists, since it captions the first function
    // button, fills the character keys and focuses key 0.
    setKeyboardType(Alphabet);
    VPressedKeys::guard(this);
}

void VVirtualKeyboard::setText(const QString& text)
{
    // Goes through the buffer, whose textChanged signal updates the visible line. The receiving
    // widget is not told.
    textBuffer->setText(text);
}

void VVirtualKeyboard::setPrompt(const QString& text)
{
    if (!promptLabel) {
        promptLabel = new QLabel(this);
        promptLabel->setObjectName(QStringLiteral("prompt"));
        promptLabel->setTextFormat(Qt::PlainText);
        promptLabel->setAlignment(Qt::AlignCenter);
        promptLabel->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 16, QFont::Bold));
        promptLabel->setStyleSheet(QStringLiteral("QLabel{color:white;background-color:rgb(64,64,64);}"));
        promptLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Index 0 puts the label above the text line, which was added first.
        mainLayout->insertWidget(0, promptLabel);
    }
    promptLabel->setText(text);
    promptLabel->setVisible(!text.isEmpty());
}

QString VVirtualKeyboard::prompt() const
{
    return promptLabel ? promptLabel->text() : QString();
}

void VVirtualKeyboard::setReceiveWidget(QWidget* widget)
{
    receiveWidget = widget;
}

void VVirtualKeyboard::setAcceptEnter(bool enable)
{
    functionButtons.at(2)->setEnabled(enable);
}

void VVirtualKeyboard::setKeyboardType(KeyType type)
{
    keyType = type;
    // The position in the F1 cycle: Number, enum value 0, gives 1. A type not in the list gives -1
    // from indexOf() and is raised to 0.
    typeIndex = qBound(0, qMax(0, keyTypes.indexOf(type)), 2);
    updateKeys();
    selectKey(0);
}

void VVirtualKeyboard::updateKeys()
{
    switch (keyType) {
    case Alphabet:
        loadKeys(alphabetKeys);
        functionButtons.at(0)->setText(QStringLiteral("ABCabc"));
        break;
    case Number:
        loadKeys(numberKeys);
        functionButtons.at(0)->setText(QStringLiteral("123,.?"));
        break;
    default:
        loadKeys(ipv4Keys);
        functionButtons.at(0)->setText(QStringLiteral("IPv4"));
        break;
    }
}

void VVirtualKeyboard::loadKeys(QList<vvkb_key_info_t>& keys)
{
    for (int i = 0; i < keyButtons.size(); ++i) {
        QPushButton* button = keyButtons.at(i);
        if (i >= keys.size()) {
            button->hide();
            continue;
        }
        const vvkb_key_info_t& key = keys.at(i);
        button->setText(key.label);
        // slot_buttonClicks() reads the typed text back from the object name and the key code from
        // the property, so both must be set together with the caption.
        button->setObjectName(key.value);
        button->setProperty("code", key.code);
        button->setVisible(!key.label.isEmpty());
    }
}

void VVirtualKeyboard::selectKey(int index)
{
    if (index < 0 || index >= keyButtons.size())
        return;
    // keyIndex and the focus are set together: Enter acts on keyIndex, while the operator sees the
    // focus frame.
    keyIndex = index;
    keyButtons.at(index)->setFocus();
}

int VVirtualKeyboard::exec()
{
    return QDialog::exec();
}

void VVirtualKeyboard::slot_buttonClicks()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    qDebug() << button->objectName();

    const int function = functionButtons.indexOf(button);
    switch (function) {
    case 0:
        // Wraps round: from IPv4 at index 2, (2 + 1) % 3 leads back to Alphabet.
        setKeyboardType(keyTypes.at((typeIndex + 1) % keyTypes.size()));
        return;
    case 1:
        // Buffer and receiver get the same key, so that their texts change in step. A receiver
        // that is unset or already deleted is skipped by postKeyPress().
        postKeyPress(textBuffer, Qt::Key_Backspace, QString());
        postKeyPress(receiveWidget, Qt::Key_Backspace, QString());
        return;
    case 2:
        // The buffer is emptied for the next entry while the receiver gets the Enter; the keyboard
        // stays open.
        textBuffer->clear();
        postKeyPress(receiveWidget, Qt::Key_Enter, QString());
        return;
    case 3:
        reject();
        return;
    case 4:
        // Emitted before accept(), so directly connected listeners have the text before exec()
        // returns. CANCEL closes without this signal.
        emit sig_textChanged(textBuffer->text());
        accept();
        return;
    default:
        break;
    }

    const int index = keyButtons.indexOf(button);
    // Keys without a value have an empty name and the code -1, which must not be posted.
    if (index < 0 || button->objectName().isEmpty())
        return;
    const int code = button->property("code").toInt();
    postKeyPress(textBuffer, code, button->objectName());
    postKeyPress(receiveWidget, code, button->objectName());
    // Moves the selection to a key clicked by mouse or touch, so that the wheel and Enter continue
    // from there.
    selectKey(index);
}

void VVirtualKeyboard::slot_textChanged(const QString& text)
{
    // The placeholder doubles as the cursor mark: "AB" is shown as "AB|".
    textLine->setText(text + textLine->placeholderText());
}

void VVirtualKeyboard::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint angle = event->angleDelta();
    // Falls back to the horizontal angle when there is no vertical one. Only the sign counts: one
    // event moves the selection to the next visible key, whatever its size.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return;
    const int direction = delta > 0 ? -1 : 1;
    const int count = keyButtons.size();
    int index = keyIndex;
    for (int tries = 0; tries < count; ++tries) {
        // Adding count keeps the remainder from going negative: from 0 backwards, (0 - 1 + 52) %
        // 52 is 51. In the IPv4 set, going forward from "3" at 2 skips the hidden 3 to 12 and
        // stops at "4" on 13.
        index = (index + direction + count) % count;
        if (!keyButtons.at(index)->isHidden()) {
            selectKey(index);
            return;
        }
    }
}

void VVirtualKeyboard::keyPressEvent(QKeyEvent* event)
{
    const int function = functionKeyIndex(event->key());
    if (function >= 0) {
        // Only shows the button pressed; the action waits for the release.
        functionButtons.at(function)->setDown(true);
        return;
    }
    if (event->key() == Qt::Key_Enter) {
        if (keyIndex >= 0 && keyIndex < keyButtons.size())
            keyButtons.at(keyIndex)->setDown(true);
        return;
    }
    // The base class is not called, so QDialog's own closing on Escape does not happen here.
    post_kevent_to(parentWidget(), event);
}

void VVirtualKeyboard::keyReleaseEvent(QKeyEvent* event)
{
    const int function = functionKeyIndex(event->key());
    const bool enter = event->key() == Qt::Key_Enter;
    // A desktop keyboard's auto-repeat sends releases as well; only the last one acts.
    if ((function >= 0 || enter) && event->isAutoRepeat())
        return;

    if (keyIndex >= 0 && keyIndex < keyButtons.size())
        keyButtons.at(keyIndex)->setDown(false);
    // Lifted before any click() below, because that click may close the dialog.
    for (QPushButton* button : qAsConst(functionButtons))
        button->setDown(false);

    if (function >= 0) {
        functionButtons.at(function)->click();
        return;
    }
    if (enter) {
        if (keyIndex >= 0 && keyIndex < keyButtons.size())
            keyButtons.at(keyIndex)->click();
        return;
    }
    post_kevent_to(parentWidget(), event);
}

void VVirtualKeyboard::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

void VVirtualKeyboard::typeInto(QWidget* panel, QLineEdit* field, KeyType type)
{
    if (!panel || !field)
        return;
    // exec() runs an event loop in which the field may be deleted; the pointer then turns null,
    // which VWindowFocus::restore() accepts.
    QPointer<QLineEdit> guard(field);
    auto* keyboard = new VVirtualKeyboard(panel);
    // An explicit position keeps QDialog from centring itself over the panel. The keyboard covers
    // y 239 to 478.
    keyboard->setGeometry(5, 239, 790, 240);
    keyboard->setReceiveWidget(field);
    // Starts the buffer with the field's text, since from here on both receive the same keys. The
    // result of exec() is not needed, as the field has been typed into directly.
    keyboard->setText(field->text());
    keyboard->setKeyboardType(type);
    keyboard->exec();
    keyboard->deleteLater();
    VWindowFocus::restore(panel, guard);
}
