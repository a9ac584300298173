/*
 * Sets up the look and input of widgets handed in and keeps no state between calls. Styling takes
 * effect at once, the keyboard holds its caller in a nested event loop until it closes, and the
 * knob step is only queued, reaching the list once control is back in the event loop.
 */
#include "wlanform.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
const char* const kSwitchOnSheet = "QPushButton{border:0px;color:rgb(0,200,255);background:rgba(0,0,0,0);}";
const char* const kSwitchOffSheet = "QPushButton{border:0px;color:rgb(150,150,150);background:rgba(0,0,0,0);}";
const QChar kSwitchOnGlyph(0xF205);
const QChar kSwitchOffGlyph(0xF204);
} // namespace

void wlanform::styleTitle(QLabel* title)
{
    title->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14, QFont::Normal));
    title->setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(64,64,64);}"));
}

QString wlanform::ipv4Pattern()
{
    // Three ranges: 0 to 199 with optional leading digits, 200 to 249, and 250 to 255. So 7, 007
    // and 249 pass, while 256 fits none of them.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    return QStringLiteral("^") + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet
        + QStringLiteral("\\.") + octet + QStringLiteral("$");
}

void wlanform::showSwitch(QPushButton* button, bool on, const QString& extraSheet)
{
    if (!button)
        return;
    button->setText(on ? kSwitchOnGlyph : kSwitchOffGlyph);
    button->setStyleSheet(QString::fromLatin1(on ? kSwitchOnSheet : kSwitchOffSheet) + extraSheet);
}

void wlanform::editOnKeyboard(QWidget* panel, QLineEdit* field, VVirtualKeyboard::KeyType type)
{
    if (!field)
        return;
    // exec() runs an event loop in which the panel can be deleted, so this guard is set before it
    // and tested after it.
    QPointer<QWidget> self(panel);
    auto* keyboard = new VVirtualKeyboard(panel);
    keyboard->setGeometry(5, 239, 790, 240);
    keyboard->setKeyboardType(type);
    keyboard->setReceiveWidget(field);
    keyboard->setText(field->text());
    keyboard->exec();
    // A panel deleted meanwhile took its children along.
    if (self || !panel)
        keyboard->deleteLater();
}

void wlanform::postListStep(QWidget* list, int delta)
{
    if (!list || delta == 0)
        return;
    // One key per call whatever the size of delta: 3 posts a single Up. The event queue takes
    // ownership of the event and frees it.
    if (delta > 0)
        QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier,
                                                        QStringLiteral("WHEEL-INC")));
    else
        QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier,
                                                        QStringLiteral("WHEEL-DEC")));
}
