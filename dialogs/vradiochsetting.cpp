#include "vradiochsetting.h"

#include "vframestyle.h"
#include "vlabelfit.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpressedkeys.h"
#include "vrefusaltitle.h"
#include "vtransmitkeyrule.h"
#include "vvirtualkeyboard.h"
#include "vwindowfocus.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWheelEvent>

int VRadioChSetting::instanceCounter = 0;
constexpr int VRadioChSetting::channelCount;

namespace {

const QChar kHouseGlyph(0xF015);
const QChar kStarGlyph(0xF005);

// A copy of a key for the main window, which handles it after this handler
// returns, marked as handed on.
void postKeyCopy(QWidget* target, const QKeyEvent* event)
{
    if (!target)
        return;
    QCoreApplication::postEvent(target, VPressedKeys::handOnCopy(*event), Qt::NormalEventPriority);
}

} // namespace

VRadioChSetting::VRadioChSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int width, int height,
                                 SecondKey second)
    : QDialog(parent)
    , paramAdmin(admin)
    , secondKey(second)
{
    // No release goes on from here, not even one whose press came elsewhere.
    VPressedKeys::guard(this, VPressedKeys::Dropped);
    setStyleSheet(vframeStyleSheet());
    setFont(QFont(QStringLiteral("Ubuntu Mono"), 18, QFont::Normal));
    setGeometry(x, y, width, height);
    setObjectName(tr("MEMORY CHANNEL"));

    mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(10);
    mainLayout->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    // The rows' minimum width plus the margins is wider than the panel, and
    // with a substitute font taller: the layout must not grow the panel past
    // the rectangle its opener gave (off the screen's edge), it shares it out.
    mainLayout->setSizeConstraint(QLayout::SetNoConstraint);
    const int h = QFontMetrics(font()).height();

    titleLabel = new QLabel(this);
    titleLabel->setFont(font());
    titleLabel->setText(objectName());
    titleLabel->setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white; background-color: rgb(0,0,255);}"));
    titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QSize titleSize(width - 2 * borderWidth, int(h * 1.15));
    titleLabel->setMinimumSize(titleSize);
    titleLabel->setMaximumSize(titleSize);
    mainLayout->addWidget(titleLabel);
    refusalTitle = new VRefusalTitle(titleLabel, this);

    auto* listLayout = new QVBoxLayout;
    listLayout->setSpacing(8);
    listLayout->setContentsMargins(20, 2, 20, 2);
    // The four rows (two lines each) must fit between the title and the
    // function keys, or the layout overlaps them and cuts their frames: with
    // a taller substitute font the rows' font is made smaller until they do.
    const int keysHeight = 40 + 4;
    const int listRoom = height - 2 * borderWidth - titleSize.height() - keysHeight - 3 * mainLayout->spacing()
                         - 3 * listLayout->spacing() - 4;
    QFont rowFont = font();
    while (rowFont.pointSize() > 10 && 4 * int(2 * 1.15 * QFontMetrics(rowFont).height()) > listRoom)
        rowFont.setPointSize(rowFont.pointSize() - 1);
    const int rh = QFontMetrics(rowFont).height();
    for (int r = 0; r < 4; ++r) {
        auto* row = new QLabel(this);
        row->setFont(rowFont);
        row->setStyleSheet(QStringLiteral("QLabel{border:0px;color:white;background:black;padding-left:10;}"
                                          "QLabel:focus{border:2px dotted rgb(0,255,0);}"));
        row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->setMinimumSize(width - 40, int(2 * 1.15 * rh));
        row->setMaximumSize(width, int(4 * 1.15 * rh));
        rowLabels.append(row);
        listLayout->addWidget(row);
    }
    mainLayout->addLayout(listLayout);
    mainLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));

    auto* fblayout = new QHBoxLayout;
    fblayout->setObjectName(QStringLiteral("fblayout"));
    fblayout->setSpacing(2);
    fblayout->setContentsMargins(0, 2, 0, 2);
    const QString texts[5] = {tr("TAG"), secondKey == SecondKey::Mark ? tr("MARK") : tr("MEM TO VFO"),
                              tr("ERASE MEMO"), tr("SAVE VFO"), tr("EXIT")};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QPushButton(this);
        if (texts[i].isEmpty())
            button->setEnabled(false);
        else
            button->setText(texts[i]);
        button->setMinimumSize(157, 40);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::NoFocus);
        // A key text wider than the key (with the fonts at hand) gets a
        // smaller font rather than touching the key's edges.
        button->setFont(VLabelFit::fontToFit(VLook::current().textKeyFont, texts[i], 157 - 12));
        button->setObjectName(QStringLiteral("Button_F%1").arg(i + 1));
        connect(button, &QPushButton::clicked, this, &VRadioChSetting::slot_buttonClick);
        functionButtons.append(button);
        fblayout->addWidget(button);
    }
    mainLayout->addLayout(fblayout);

    rowLabels.first()->setFocus();
    paramAdmin->updateChList();
    updateChList();
    ++instanceCounter;
}

VRadioChSetting::~VRadioChSetting()
{
    if (instanceCounter > 0)
        --instanceCounter;
    mainLayout->deleteLater();
}

bool VRadioChSetting::reactivate()
{
    if (!isVisible())
        return false;
    VWindowFocus::restore(this, rowLabels.value(selectedRow));
    return true;
}

QString VRadioChSetting::rowText(int channel, const vparam_memo_t& memo) const
{
    const QString number = QString::number(channel + 1);
    if (!memo.valid)
        return QStringLiteral(" CH%1 ").arg(number) + tr("--Empty--");

    QString mark;
    if (memo.flags.contains(QLatin1String("home")))
        mark = kHouseGlyph;
    else if (memo.flags.contains(QLatin1String("star")))
        mark = kStarGlyph;
    QString text;
    if (!mark.isEmpty())
        text = QStringLiteral("<span style= \"font:FontAwesome;color:#ffff00;\">") + mark + QStringLiteral("</span>");
    // The row is rich text: the name is shown as typed, so its own markup
    // characters ("<", "&", quotes) are escaped. One arg() call so that a
    // name holding "%3" is not taken for a place marker.
    text += QStringLiteral("<span style= \"font:\"Ubuntu Mono\";\"> CH%1: %2<br>  VFOA: %3 %4  VFOB: %5 %6</span>")
                .arg(number, memo.chtag.toHtmlEscaped(), QString::number(memo.vfoa.freq),
                     paramAdmin->modeIndexToName(memo.vfoa.mode), QString::number(memo.vfob.freq),
                     paramAdmin->modeIndexToName(memo.vfob.mode));
    // Rich text collapses blanks: kept as typed, the stored row's leading
    // blank and the indent of its second line line up with the empty rows.
    return QStringLiteral("<div style=\"white-space:pre\">") + text + QStringLiteral("</div>");
}

void VRadioChSetting::updateChList()
{
    for (int r = 0; r < rowLabels.size(); ++r) {
        const int channel = firstChannel + r;
        const vparam_memo_t memo = paramAdmin->chItem(channel, 1);
        rowLabels.at(r)->setText(rowText(channel, memo));
        if (r != selectedRow)
            continue;
        currentRecord = memo;
        const bool occupied = memo.valid != 0;
        functionButtons.at(0)->setEnabled(occupied);
        functionButtons.at(1)->setEnabled(occupied);
        functionButtons.at(2)->setEnabled(occupied);
        functionButtons.at(3)->setEnabled(!occupied);
    }
    refusalTitle->setTitle(objectName() + QStringLiteral(" %1/%2").arg(paramAdmin->chList().size()).arg(channelCount));
}

void VRadioChSetting::slot_buttonClick()
{
    const QString name = sender() ? sender()->objectName() : QString();
    const int channel = selectedChannel();
    if (name == QLatin1String("Button_F1")) {
        QPointer<VVirtualKeyboard> keyboard = new VVirtualKeyboard(this);
        connect(keyboard, &VVirtualKeyboard::sig_textChanged, this, &VRadioChSetting::slot_textReceiver);
        keyboard->setGeometry(5, 239, 790, 240);
        keyboard->exec();
        if (keyboard)
            keyboard->deleteLater();
        // The front-panel input goes to the active window: take it back from
        // the closed keyboard where no window manager would hand it over.
        activateWindow();
    } else if (name == QLatin1String("Button_F2")) {
        if (secondKey == SecondKey::Mark) {
            // The store moves the mark: the former home channel loses it.
            paramAdmin->setHomeChItem(channel);
            updateChList();
        } else {
            recallIntoVfos(channel);
        }
    } else if (name == QLatin1String("Button_F3")) {
        const bool erased = paramAdmin->eraseChItem(channel);
        updateChList();
        if (!erased)
            refused();
    } else if (name == QLatin1String("Button_F4")) {
        vparam_memo_t memo;
        const char* const fields[] = {"freq", "mode", "agc", "att", "pre"};
        qint32* const a[] = {&memo.vfoa.freq, &memo.vfoa.mode, &memo.vfoa.agc, &memo.vfoa.att, &memo.vfoa.pre};
        qint32* const b[] = {&memo.vfob.freq, &memo.vfob.mode, &memo.vfob.agc, &memo.vfob.att, &memo.vfob.pre};
        for (int i = 0; i < 5; ++i) {
            const QString field = QString::fromLatin1(fields[i]);
            *a[i] = paramAdmin->vfoFront(field).value.toInt();
            *b[i] = paramAdmin->vfoBack(field).value.toInt();
        }
        memo.valid = 1;
        const bool saved = paramAdmin->saveChItem(channel, memo);
        updateChList();
        if (!saved)
            refused();
    } else if (name == QLatin1String("Button_F5")) {
        deleteLater();
    }
}

void VRadioChSetting::refused()
{
    // The store keeps the channel and the VFOs on the air while a
    // transmission is kept: told until it ends.
    VParamAdmin* store = paramAdmin;
    refusalTitle->show(objectName() + QStringLiteral(": ") + VTransmitKeyRule::refusalText(),
                       [store] { return store->airGuard.kept(); });
}

void VRadioChSetting::recallIntoVfos(int channel)
{
    qDebug() << "[DEBUG] Channel Number" << channel;
    const vparam_memo_t memo = paramAdmin->chItem(channel, 1);
    if (!memo.valid)
        return;
    // The whole channel or none of it: a recall while a transmission is
    // kept would leave the channel's receive settings on the VFO's own
    // frequency.
    if (!paramAdmin->recallIntoVfos(memo))
        refused();
}

void VRadioChSetting::slot_textReceiver(const QString& text)
{
    qDebug().noquote() << "[DEBUG] Channel name typed:" << text;
    if (text == currentRecord.chtag)
        return;
    paramAdmin->saveChItem(selectedChannel(), text);
    updateChList();
}

void VRadioChSetting::focusSelectedRow()
{
    if (selectedRow == lastFocusedRow)
        return;
    lastFocusedRow = selectedRow;
    rowLabels.at(selectedRow)->setFocus();
}

void VRadioChSetting::wheelEvent(QWheelEvent* event)
{
    const int d = event->angleDelta().y();
    const int rows = rowLabels.size();
    const int oldRow = selectedRow;
    bool changed = false;
    if (d < 0) {
        if (selectedRow < rows - 1)
            ++selectedRow;
        else if (firstChannel < channelCount - rows)
            ++firstChannel;
        else
            firstChannel = selectedRow = 0;
        changed = true;
    } else if (d > 0) {
        if (selectedRow > 0)
            --selectedRow;
        else if (firstChannel > 0)
            --firstChannel;
        else {
            firstChannel = channelCount - rows;
            selectedRow = rows - 1;
        }
        changed = true;
    }
    focusSelectedRow();
    if (!changed && selectedRow == oldRow)
        return;
    pagingDirection = -d;
    updateChList();
}

void VRadioChSetting::pageByScreen()
{
    const int rows = rowLabels.size();
    if (pagingDirection > 0) {
        if (firstChannel + rows + rows > channelCount - 1)
            firstChannel = (firstChannel + rows + rows) % channelCount;
        else
            firstChannel += rows;
    } else if (pagingDirection < 0) {
        const int f = firstChannel - rows;
        firstChannel = f < 0 ? 2 * (channelCount / 2 - rows) - f : f;
    }
    updateChList();
}

void VRadioChSetting::customEvent(QEvent* event)
{
    VTransmitKeyRule::handOnRadioEvent(parentWidget(), *event, false);
}

void VRadioChSetting::keyPressEvent(QKeyEvent* event)
{
    const int index = event->key() - Qt::Key_F1;
    if (index >= 0 && index < functionButtons.size()) {
        QPushButton* button = functionButtons.at(index);
        // A second press of F1 while its button is still down goes on, as
        // does the key of a button that cannot act on this channel.
        if (button->isEnabled() && !(index == 0 && button->isDown())) {
            button->setDown(true);
            return;
        }
    }
    handedOn.insert({event->key(), event->text()});
    postKeyCopy(parentWidget(), event);
}

void VRadioChSetting::keyReleaseEvent(QKeyEvent* event)
{
    const int index = event->key() - Qt::Key_F1;
    if (index >= 0 && index < functionButtons.size()) {
        QPushButton* button = functionButtons.at(index);
        if (button->isEnabled()) {
            // Released first: click() clears the down state without a
            // repaint, which would leave the button drawn pressed.
            button->setDown(false);
            button->click();
        }
    } else if (event->key() == Qt::Key_Enter) {
        pageByScreen();
    }
    // The release follows its press: the window that acted on the press
    // (keyed the transmitter, set a button down) sees it end.
    if (handedOn.remove({event->key(), event->text()}))
        postKeyCopy(parentWidget(), event);
    event->accept();
}

void VRadioChSetting::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect r = event->rect();
    const int half = borderWidth / 2;
    painter.fillRect(r.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), QColor(0, 32, 64));
    painter.setPen(QPen(Qt::black, borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(half, half, -half, -half));
}
