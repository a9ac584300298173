/*
 * Shows the twin filter held by VParamAdmin and passes the user's edits back to it. updateFilter()
 * reads the filter anew and fills the labels and the drawing; the constructor and each knob step
 * call it. Up and Down are turned into wheel events for the dialog itself, and F1 to F5 into
 * button clicks, so keys share the handlers of knob and touch. Input that is not used here is
 * copied and posted to the parent.
 */
#include "vradiofiltersetting.h"

#include "panelstyles.h"
#include "vlook.h"
#include "vparamadmin.h"
#include "vpressedkeys.h"
#include "vradioevent.h"
#include "vtwinfilterwidget.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

int VRadioFilterSetting::instanceCount = 0;

namespace {

const char* const kLabelFont = "Bahnschrift SemiBold SemiConden";

// A copy of a key event for another widget (normally the main window). The
// copy is never auto-repeated, so the receiver treats it as one deliberate key.
void postKeyCopy(QWidget* target, const QKeyEvent* event)
{
    if (!target)
        return;
    // The event queue takes ownership of what is posted, so the event being handled, which Qt
    // still owns, cannot be passed on itself.
    QCoreApplication::postEvent(target, VPressedKeys::handOnCopy(*event), Qt::NormalEventPriority);
}

// A knob step the panel does not use (the tuning knob carries a modifier).
void postWheelCopy(QWidget* target, const QWheelEvent* event)
{
    if (!target)
        return;
    // The copy carries the vertical step, the positions and the modifiers; the pixel delta and the
    // buttons are left empty.
    const int delta = event->angleDelta().y();
    QCoreApplication::postEvent(target,
                                new QWheelEvent(event->position(), event->globalPosition(), QPoint(0, 0),
                                                QPoint(0, delta), Qt::NoButton, event->modifiers(),
                                                Qt::NoScrollPhase, false),
                                Qt::NormalEventPriority);
}

// A knob step of the multi-function knob, as the input worker sends it.
QWheelEvent* knobStep(int delta)
{
    // Zero positions are enough, because wheelEvent() uses just the angle and the modifiers of
    // such a step.
    return new QWheelEvent(QPointF(0, 0), QPointF(0, 0), QPoint(0, 0), QPoint(0, delta), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
}

bool edited(const vnnamespace::vtwinfilter_t& f)
{
    // A change in either passband counts. The comparison is with the initial values, so a passband
    // moved back to exactly where it began no longer counts as edited.
    return f.passband[0] != f.initialPassband[0] || f.passband[1] != f.initialPassband[1];
}

} // namespace

VRadioFilterSetting::VRadioFilterSetting(QWidget* parent, VParamAdmin* admin, int x, int y, int width, int height,
                                         float cwHalf)
    : QDialog(parent)
    , paramAdmin(admin)
    , cwHalfSpan(cwHalf)
{
    VPressedKeys::guard(this);
    ++instanceCount;
    setGeometry(x, y, width, height);
    // Only the drawing area and the labels are painted; the scope shows through.
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(0, 0, 0, 0)));
    setPalette(pal);

    // Centred across the dialog: with a width of 800 and an area 400 wide, the left edge is at
    // 200.
    area = QRect((width - areaWidth) / 2, 10, areaWidth, areaHeight);

    const QString labelSheet = panelStyleSheet(QStringLiteral(":/qlabel01.qss"));
    // Two labels and three gaps of 10 fill the width: (400 - 30) / 2 = 185 for each label.
    const int labelWidth = (areaWidth - 30) / 2;
    bwLabel = new QLabel(this);
    bwLabel->setStyleSheet(labelSheet);
    bwLabel->setFont(QFont(QString::fromLatin1(kLabelFont), 14, QFont::Normal));
    bwLabel->setGeometry(area.left() + 10, 20, labelWidth, 30);
    shiftLabel = new QLabel(this);
    shiftLabel->setStyleSheet(labelSheet);
    shiftLabel->setFont(QFont(QString::fromLatin1(kLabelFont), 14, QFont::Normal));
    shiftLabel->setGeometry(area.left() + 10 + labelWidth + 10, 20, labelWidth, 30);

    graphic = new VTwinFilterWidget(this);
    // The drawing takes the middle half of the area: 100 high, starting at 10 + 50 = 60.
    const int graphicHeight = int(areaHeight * 0.5);
    graphic->setGeometry(area.left(), area.top() + (areaHeight - graphicHeight) / 2, areaWidth, graphicHeight);

    filterLabel = new QLabel(this);
    filterLabel->setStyleSheet(QStringLiteral("QLabel{border: 0px;color: white;background: transparent;}"));
    filterLabel->setAlignment(Qt::AlignCenter);
    filterLabel->setFont(QFont(QString::fromLatin1(kLabelFont), 18, QFont::Normal));
    // Counted from the top of the dialog, here 60 + 100 = 160, which leaves the filter label a
    // height of 200 - 160 = 40.
    const int graphicBottom = graphic->y() + graphic->height();
    filterLabel->setGeometry(area.left(), graphicBottom, areaWidth, areaHeight - graphicBottom);

    // This writes to the labels and the drawing, so it has to come after all of them are created.
    updateFilter();
}

VRadioFilterSetting::~VRadioFilterSetting()
{
    graphic->deleteLater();
    if (instanceCount > 0)
        --instanceCount;
    qDebug() << this << "destroyed";
}

void VRadioFilterSetting::createButtonBar()
{
    // A second exec() keeps the first bar. Another five buttons would be appended to the lists and
    // no longer match the indexes 0 to 4 that the click slot expects.
    if (buttonBar)
        return;
    buttonLayout = new QHBoxLayout;
    buttonLayout->setSpacing(6);
    buttonLayout->setContentsMargins(3, 3, 3, 3);
    const QString sheet = panelStyleSheet(QStringLiteral(":/pushbutton_style02.qss"));
    const QString texts[5] = {tr("FILTER1"), tr("FILTER2"), tr("FILTER3"), tr("DEFAULT"), tr("CLOSE")};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QPushButton(texts[i], this);
        button->setStyleSheet(sheet);
        button->setMinimumSize(49, 50);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A button that never takes the focus leaves the keys to the dialog, whose handlers
        // translate F1 to F5.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(VLook::current().textKeyFont);
        button->setObjectName(QStringLiteral("Button_F%1").arg(i + 1));
        functionButtons.append(button);
        // Button and key are appended in the same pass, so one index serves both lists: F3 is at
        // 2, as is the FILTER3 button.
        functionKeys.append(uint(Qt::Key_F1) + uint(i));
        connect(button, &QPushButton::clicked, this, &VRadioFilterSetting::slot_pushButtonClicked);
        buttonLayout->addWidget(button);
    }
    buttonBar = new QFrame(this);
    buttonBar->setGeometry(0, height() - 55, width(), 56);
    // Installing the layout also makes the bar the parent of the buttons, which were created under
    // the dialog.
    buttonBar->setLayout(buttonLayout);
    buttonBar->show();
}

int VRadioFilterSetting::exec()
{
    createButtonBar();
    return QDialog::exec();
}

void VRadioFilterSetting::updateFilter()
{
    const vnnamespace::vtwinfilter_t f = paramAdmin->twinFilter();
    const vnnamespace::vtwinfilter_fp_t fp = f.actualFp();

    bwLabel->setText(tr("BW: ") + QString::asprintf("%d", int(std::fabs(fp.hi - fp.lo))));
    // The shift is the middle of the passband less the filter's centre: edges 500 and 2700 with
    // centre 1500 give 1600 - 1500, shown as +100. The cast drops the fraction, so half a hertz
    // either way reads 0.
    const int shift = int((fp.hi + fp.lo) * 0.5f - f.centre);
    // A centred passband reads "0", not "+0".
    shiftLabel->setText(tr("SHIFT: ") + QString::asprintf(shift == 0 ? "%d" : "%+d", shift));
    // The group index counts from 0 and the label from 1, so index 0 reads FILTER 1.
    QString number = QString::asprintf("FILTER %d", paramAdmin->twinFilterGroupIndex() + 1);
    if (edited(f))
        number += QLatin1Char('*');
    filterLabel->setText(number);

    graphic->activeFilter = f.editIndex;
    updateDispEdge();
    if (f.name == QLatin1String("CW")) {
        setCwRange(f);
        // The offset added to the passbands is also in the edges set by setCwRange(); both must
        // carry it, or the passbands would be drawn shifted against the scale. setFpass() counts
        // the passbands from 1, the array from 0.
        graphic->setFpass(1, {f.passband[0].lo + f.offset, f.passband[0].hi + f.offset});
        graphic->setFpass(2, {f.passband[1].lo + f.offset, f.passband[1].hi + f.offset});
    } else {
        graphic->setFpass(1, f.passband[0]);
        graphic->setFpass(2, f.passband[1]);
    }
    const QString centre = f.centerFreqency();
    graphic->title = centre;
    graphic->subtitle = centre;
    graphic->update();
}

void VRadioFilterSetting::updateDispEdge()
{
    const vnnamespace::vtwinfilter_t f = paramAdmin->twinFilter();
    if (f.name == QLatin1String("SSB")) {
        graphic->minFreq = f.centre - 3000.0f;
        graphic->maxFreq = f.centre + 3000.0f;
    } else if (f.name == QLatin1String("CW")) {
        setCwRange(f);
    } else {
        // The inner edges of the two initial passbands, widened by 5000 on each side: -3000..3000
        // and -4000..4000 give -8000..8000. Using the initial rather than the current edges keeps
        // the scale still while a passband is moved.
        graphic->minFreq = std::max(f.initialPassband[0].lo, f.initialPassband[1].lo) - 5000.0f;
        graphic->maxFreq = std::min(f.initialPassband[0].hi, f.initialPassband[1].hi) + 5000.0f;
    }
}

void VRadioFilterSetting::setCwRange(const vnnamespace::vtwinfilter_t& f)
{
    // With centre 0, offset 700 and a half span of 1200 the drawing runs from -500 to 1900.
    graphic->minFreq = f.centre - cwHalfSpan + f.offset;
    graphic->maxFreq = f.centre + cwHalfSpan + f.offset;
}

// Announces the texts by signal alone; the buttons of the dialog's own bar are not touched.
void VRadioFilterSetting::updateFunctionButtons()
{
    emit sig_setFunctionButtons(0, QStringLiteral("FILTER1"), QString());
    emit sig_setFunctionButtons(1, QStringLiteral("FILTER2"), QString());
    emit sig_setFunctionButtons(2, QStringLiteral("FILTER3"), QString());
    emit sig_setFunctionButtons(3, QStringLiteral("DEFAULT"), QString());
    emit sig_setFunctionButtons(4, QString(), QString());
}

void VRadioFilterSetting::slot_pushButtonClicked(bool flag)
{
    Q_UNUSED(flag);
    // The position in the list selects the action. A call that does not come from one of these
    // buttons gives -1 and falls through to the default case.
    const int index = functionButtons.indexOf(qobject_cast<QPushButton*>(sender()));
    switch (index) {
    case 0:
    case 1:
    case 2:
        paramAdmin->setTwinFilterGroupIndex(index);
        graphic->update();
        break;
    case 3:
        paramAdmin->resetTwinFilter();
        graphic->update();
        break;
    case 4:
        close();
        break;
    default:
        break;
    }
}

int VRadioFilterSetting::buttonIndexOfKey(int key) const
{
    // Gives -1 for a key that has no button, and for every key until createButtonBar() has filled
    // the list.
    return functionKeys.indexOf(uint(key));
}

void VRadioFilterSetting::customEvent(QEvent* event)
{
    // Front-panel keys belong to the main window.
    const auto* radio = dynamic_cast<VRadioEvent*>(event);
    // Qt deletes the delivered event after handling, so the parent gets a new one with the same
    // type and code.
    if (radio && parentWidget())
        QCoreApplication::postEvent(parentWidget(), new VRadioEvent(event->type(), radio->code()),
                                    Qt::NormalEventPriority);
}

void VRadioFilterSetting::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (event->modifiers() == Qt::NoModifier && delta != 0) {
        // The angle is used as it comes, without dividing by 120 per notch, and with its sign
        // turned: Up posts -1 and so changes the filter by +1, Down by -1.
        paramAdmin->modifyTwinFilter(float(-delta));
        updateFilter();
        event->accept();
        return;
    }
    postWheelCopy(parentWidget(), event);
}

void VRadioFilterSetting::keyPressEvent(QKeyEvent* event)
{
    // Pressing a function key just shows its button as down; the action follows on release.
    const int index = buttonIndexOfKey(event->key());
    if (index >= 0 && index < functionButtons.size()) {
        QPushButton* button = functionButtons.at(index);
        if (!button->isDown())
            button->setDown(true);
        event->ignore();
        return;
    }
    const int key = event->key();
    // Ctrl+F and Ctrl+1 to Ctrl+6 close the dialog, but the handler runs on, so the parent
    // receives the key as well.
    if ((event->modifiers() & Qt::ControlModifier) && (key == Qt::Key_F || (key >= Qt::Key_1 && key <= Qt::Key_6)))
        accept();
    postKeyCopy(parentWidget(), event);
}

void VRadioFilterSetting::keyReleaseEvent(QKeyEvent* event)
{
    const int index = buttonIndexOfKey(event->key());
    if (index >= 0 && index < functionButtons.size()) {
        QPushButton* button = functionButtons.at(index);
        button->setDown(false);
        // The click emits the same signal as a touch, so the key ends in slot_pushButtonClicked()
        // too.
        button->click();
        event->ignore();
        return;
    }
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Enter: {
            // Index 0 becomes 1 and anything else becomes 0. The setter returns the filter, whose
            // editIndex tells the drawing which passband is now active.
            const int next = paramAdmin->twinFilterIndex() == 0 ? 1 : 0;
            graphic->activeFilter = paramAdmin->setTwinFilterIndex(next).editIndex;
            graphic->update();
            return;
        }
        case Qt::Key_Up:
            // The step is queued and comes back through wheelEvent(), which changes the filter and
            // refreshes the labels just as for the knob.
            QCoreApplication::postEvent(this, knobStep(-1), Qt::NormalEventPriority);
            return;
        case Qt::Key_Down:
            QCoreApplication::postEvent(this, knobStep(1), Qt::NormalEventPriority);
            return;
        default:
            break;
        }
    }
    postKeyCopy(parentWidget(), event);
}

void VRadioFilterSetting::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The pen is centred on the outline, so about half of its 4 pixels fall outside the area.
    painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(0, 32, 64));
    painter.drawRect(area);
}
