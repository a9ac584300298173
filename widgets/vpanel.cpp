#include "vpanel.h"

#include "vframestyle.h"
#include "vlook.h"
#include "vpressedkeys.h"
#include "vtransmitkeyrule.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

namespace {

// Hands a copy of a key event to another widget (normally the main window),
// which handles it after this handler returns. A held key's repeat stays
// marked as one, so the receiver flips nothing a second time.
void post_kevent_to(QWidget* target, QKeyEvent* event)
{
    if (!target)
        return;
    QCoreApplication::postEvent(target, VPressedKeys::handOnCopy(*event),
                                Qt::NormalEventPriority);
}

const char* const kNormalButtonSheet =
    "QPushButton{border-top-width:1px;border-top-color:rgb(50,50,50);border-bottom-width:2px;"
    "border-bottom-color:rgb(10,10,10);border-left-width:1px;border-left-color:rgb(50,50,50);"
    "border-right-width:2px;border-right-color:rgb(10,10,10);border-radius:2px;border-style: outset;"
    "background-color:rgb(30,30,30);color:white;padding:0px;}"
    "QPushButton:pressed{border-top-width:2px;border-top-color:rgb(10,10,10);border-bottom-width:1px;"
    "border-bottom-color:rgb(50,50,50);border-left-width:2px;border-left-color:rgb(10,10,10);"
    "border-right-width:1px;border-right-color:rgb(50,50,50);border-radius:2px;border-style: inset;"
    "background-color:rgb(30,30,30);color:white;padding-top:2px;}"
    "QPushButton:focus{outline:3px dotted rgb(255,127,0);}"
    "QPushButton:disabled{color:rgb(50,50,50);}";

QString selectedButtonSheet()
{
    QString sheet = QString::fromLatin1(kNormalButtonSheet);
    // Only the first rule changes: a pressed button keeps the dark background.
    const QString normalBg = QStringLiteral("background-color:rgb(30,30,30)");
    const int at = sheet.indexOf(normalBg);
    if (at >= 0)
        sheet.replace(at, normalBg.size(), QStringLiteral("background-color:rgba(0,255,100,100)"));
    return sheet;
}

constexpr int kBarPadding = 3;

} // namespace

VPanel::VPanel(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : QDialog(parent)
    , paramAdmin(admin)
{
    initialPalette = palette();

    setFont(VLook::current().panelFont);
    setGeometry(x, y, w, h);
    setStyleSheet(vframeStyleSheet());

    titleLabel = new QLabel(this);
    titleLabel->setFont(font());
    titleLabel->setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(0,0,255);}"));
    setPanelTitle(QStringLiteral("Untitled"));

    functionBarLayout = new QHBoxLayout;
    functionBarLayout->setSpacing(6);
    functionBarLayout->setContentsMargins(kBarPadding, kBarPadding, kBarPadding, kBarPadding);
    functionBar = new QFrame(this);
    placeFunctionBar();
    functionBar->setLayout(functionBarLayout);
    VPressedKeys::guard(this);
}

VPanel::~VPanel() = default;

void VPanel::placeFunctionBar()
{
    functionBar->setGeometry(margin, height() - 2 * kBarPadding - functionBarHeight, width() - 2 * margin,
                             functionBarHeight + 2 * kBarPadding);
}

void VPanel::setPanelTitle(const QString& title)
{
    const int lineHeight = int(QFontMetrics(titleLabel->font()).lineSpacing() * 1.15);
    titleLabel->setGeometry(margin, margin, width() - 2 * margin, lineHeight);
    titleLabel->setText(title);
}

QString VPanel::panelTitle() const
{
    return titleLabel->text();
}

QRect VPanel::userGeometry()
{
    const int top = titleLabel->y() + titleLabel->height();
    return QRect(margin + 1, top + 1, width() - 2 * (margin + 1),
                 height() - top - functionBarHeight - margin - 2);
}

void VPanel::createFunctionButtons(const QStringList& labels)
{
    cleanButtons();
    if (labels.isEmpty()) {
        functionBar->hide();
        return;
    }
    if (functionBar->isHidden())
        functionBar->show();

    // One font for the whole bar, chosen by its first label.
    const QFont buttonFont = VLook::current().functionKeyFont(labels.first());

    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(this);
        button->setMinimumSize(49, functionBarHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(buttonFont);
        button->setText(labels.at(i));
        button->setObjectName(QStringLiteral("Button_F%1").arg(i + 1));
        functionButtons.append(button);
        functionBarLayout->addWidget(button, 0);
        functionKeys.append(uint(Qt::Key_F1) + uint(i));
        connect(button, &QPushButton::clicked, this, &VPanel::slot_pushButtonClicked);
    }
    placeFunctionBar();
}

void VPanel::cleanButtons()
{
    while (QLayoutItem* item = functionBarLayout->takeAt(0))
        delete item;
    // A subclass may rebuild its bar from a button's own click: delete the
    // old buttons once that click has returned, and keep them out of sight
    // and out of name look-ups until then.
    for (QPushButton* button : qAsConst(functionButtons)) {
        button->disconnect(this);
        button->hide();
        button->setObjectName(QString());
        button->deleteLater();
    }
    functionButtons.clear();
    functionKeys.clear();
}

QPushButton* VPanel::functionButton(int index) const
{
    if (index < 0 || index >= functionButtons.size())
        return nullptr;
    return functionButtons.at(index);
}

void VPanel::selectFunctionButton(int index)
{
    selectedButton = index;
    const QString normal = QString::fromLatin1(kNormalButtonSheet);
    const QString selected = selectedButtonSheet();
    for (int i = 0; i < functionButtons.size(); ++i)
        functionButtons.at(i)->setStyleSheet(i == index ? selected : normal);
}

bool VPanel::setPushButton(QKeyEvent* event)
{
    if (functionButtons.isEmpty())
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const int index = functionKeys.indexOf(uint(event->key()));
    if (index < 0 || index >= functionButtons.size())
        return false;

    QPushButton* button = functionButtons.at(index);
    if (event->type() == QEvent::KeyPress) {
        if (!button->isDown())
            button->setDown(true);
        return true;
    }
    // A desktop keyboard's auto-repeat also sends releases; only the real one clicks.
    if (event->isAutoRepeat())
        return true;
    QPointer<VPanel> self(this);
    QPointer<QPushButton> guard(button);
    button->setDown(false);
    button->click();
    if (self && guard)
        selectFunctionButton(index);
    return true;
}

void VPanel::setFunctionButtonText(int index, const QString& html)
{
    QPushButton* button = functionButton(index);
    if (!button)
        return;
    QTextDocument doc;
    doc.setHtml(html);
    doc.setTextWidth(doc.idealWidth());
    const QSizeF size = doc.size();
    QPixmap pixmap(int(size.width()), int(size.height()));
    if (pixmap.isNull())
        return;
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        doc.drawContents(&painter);
    }
    // Two-line labels can be taller than the bar: scale them to fit the
    // button rather than cut the second line.
    const int room = button->height() - 4;
    if (room > 0 && pixmap.height() > room)
        pixmap = pixmap.scaledToHeight(room, Qt::SmoothTransformation);
    button->setText(QString());
    button->setIconSize(pixmap.size());
    button->setIcon(QIcon(pixmap));
}

void VPanel::setFunctionButtonText(int index, const QString& line1, const QString& line2)
{
    QPushButton* button = functionButton(index);
    if (!button)
        return;
    const int w = button->width();
    const int h = button->height();
    QPixmap pixmap(w, h);
    if (pixmap.isNull())
        return;
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.drawText(QRect(0, 2, w, h / 2 - 1), Qt::AlignCenter, line1);
        painter.drawText(QRect(0, h / 2, w, h / 2), Qt::AlignCenter, line2);
    }
    button->setText(QString());
    button->setIconSize(pixmap.size());
    button->setIcon(QIcon(pixmap));
}

void VPanel::setAllButtonsEnable(bool enable)
{
    for (QPushButton* button : qAsConst(functionButtons))
        button->setEnabled(enable);
}

void VPanel::customEvent(QEvent* event)
{
    // The radio keys' clicks and long presses belong to the main window
    // (the backlight key among them): on to the parent, which may be a
    // panel itself and hands them on in turn.
    // While a transmission is kept, the main window's key rule decides.
    VTransmitKeyRule::handOnRadioEvent(parentWidget(), *event, true);
}

void VPanel::wheelEvent(QWheelEvent*)
{
    // Knob turns that reach a panel are consumed here and go nowhere.
}

void VPanel::keyPressEvent(QKeyEvent* event)
{
    if (setPushButton(event)) {
        event->ignore();
        return;
    }
    qDebug() << parent();
    post_kevent_to(parentWidget(), event);
}

void VPanel::keyReleaseEvent(QKeyEvent* event)
{
    if (exitKey != 0 && event->key() == exitKey) {
        if (event->isAutoRepeat())
            return;
        // The key's press may have pushed its button down; leave it up again.
        const int index = functionKeys.indexOf(uint(event->key()));
        if (QPushButton* button = functionButton(index))
            button->setDown(false);
        close();
        return;
    }
    if (setPushButton(event)) {
        event->ignore();
        return;
    }
    qDebug() << parent();
    post_kevent_to(parentWidget(), event);
}

void VPanel::slot_pushButtonClicked(bool)
{
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    if (index >= 0 && index == exitButton - 1)
        close();
}
