/*
 * Shows a frequency as ten digit cells and two points in one row, and reports clicks and wheel
 * turns without acting on them itself. Each setter stores its value and then rewrites the cells
 * through updateDigits(), which derives text, marking and visibility from the stored state alone.
 * Fonts and heights come from updateSize(), which runs again after a resize or a change of scale.
 * Both walk fixed cell indices, so the constructor has to create the cells and points before
 * calling them.
 */
#include "vvfofreqwidget.h"

#include <QFontMetrics>
#include <QSpacerItem>
#include <QWheelEvent>

namespace {

const char* const kDigitNames[10] = {"1GHz", "100MHz", "10MHz", "1MHz", "100kHz",
                                     "10kHz", "1kHz", "100Hz", "10Hz", "1Hz"};

} // namespace

VVfoFreqWidget::VVfoFreqWidget(QWidget* parent)
    : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    for (int i = 0; i < 10; ++i) {
        auto* cell = new VVfoFreqChar(QStringLiteral("0"), this);
        // slot_DigitClicked() finds the clicked cell by this name, so the names have to stay
        // unique and in the table's order.
        cell->setObjectName(QString::fromLatin1(kDigitNames[i]));
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(cell, &QPushButton::clicked, this, &VVfoFreqWidget::slot_DigitClicked);
        // Connected signal to signal, so a wheel turn over a cell leaves the same way as one over
        // the widget itself.
        connect(cell, &VVfoFreqChar::sig_OnWheelEvent, this, &VVfoFreqWidget::sig_OnWheelEvent);
        digits.append(cell);
    }
    mhzPoint = new VVfoFreqChar(QStringLiteral("."), this);
    khzPoint = new VVfoFreqChar(QStringLiteral("."), this);

    layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));
    for (int i = 0; i <= 3; ++i)
        layout->addWidget(digits[i]);
    layout->addWidget(mhzPoint);
    for (int i = 4; i <= 6; ++i)
        layout->addWidget(digits[i]);
    layout->addWidget(khzPoint);
    for (int i = 7; i <= 9; ++i)
        layout->addWidget(digits[i]);

    updateSize();
    updateDigits();
}

void VVfoFreqWidget::setFrequency(qint64 hz)
{
    frequency = hz < 0 ? 0 : hz;
    updateDigits();
}

void VVfoFreqWidget::setSelectedDigit(int power)
{
    selectedDigit = power;
    updateDigits();
}

void VVfoFreqWidget::setLowerDigitsScale(double scale)
{
    lowerDigitsScale = scale;
    updateSize();
    updateDigits();
}

void VVfoFreqWidget::updateSize()
{
    const QFont big = font();
    const int h = height();
    const QFontMetrics bigFm(big);
    for (int i = 0; i <= 6; ++i) {
        digits[i]->setFont(big);
        digits[i]->setFixedHeight(h);
        digits[i]->setMinimumWidth(bigFm.horizontalAdvance(QLatin1Char('0')));
        digits[i]->textTop = 0;
    }
    QFont small(big.family());
    const int bigSize = big.pointSize() > 0 ? big.pointSize() : 0;
    // A 20 pt font at the default scale of 0.65 gives 13 pt small digits and a textTop of 7. A
    // font sized in pixels reports -1 points, counted as 0 above; the floor of 1 keeps
    // setPointSize() in its valid range.
    small.setPointSize(std::max(1, int(bigSize * lowerDigitsScale)));
    small.setWeight(big.weight() > 57 ? 1 : 0);
    small.setItalic(false);
    const QFontMetrics smallFm(small);
    const int top = bigSize - small.pointSize();
    for (int i = 7; i <= 9; ++i) {
        digits[i]->setFont(small);
        digits[i]->setFixedHeight(h);
        digits[i]->setMinimumWidth(smallFm.horizontalAdvance(QLatin1Char('0')));
        digits[i]->textTop = top;
    }
    for (VVfoFreqChar* p : {mhzPoint, khzPoint}) {
        p->setFont(small);
        p->setFixedHeight(h);
        p->setMinimumWidth(smallFm.horizontalAdvance(QLatin1Char('.')));
        p->textTop = top;
    }
}

void VVfoFreqWidget::updateDigits()
{
    qint64 div = 1000000000;
    for (int i = 0; i < 10; ++i, div /= 10) {
        digits[i]->setText(QString::number((frequency / div) % 10));
        // selectedDigit is a power of ten while the cells count down from 1 GHz: power 3 marks
        // cell 6, and -1 gives 10, which matches no cell.
        digits[i]->selected = (i == 9 - selectedDigit);
        digits[i]->update();
    }
    // The 1 MHz cell is left out here and stays visible, so 500 kHz reads 0.500.000.
    digits[2]->setVisible(frequency >= 10000000);
    digits[1]->setVisible(frequency >= 100000000);
    digits[0]->setVisible(frequency >= 1000000000);
}

void VVfoFreqWidget::slot_DigitClicked()
{
    const QObject* s = sender();
    if (!s)
        return;
    for (int i = 0; i < 10; ++i) {
        if (s->objectName() == QLatin1String(kDigitNames[i])) {
            // Sends the cell index, not the power of ten: the 1 Hz cell reports 9, whereas
            // setSelectedDigit(0) marks it.
            emit sig_OnDigitClicked(i);
            return;
        }
    }
}

void VVfoFreqWidget::wheelEvent(QWheelEvent* event)
{
    emit sig_OnWheelEvent(event);
}

void VVfoFreqWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}

void VVfoFreqWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateSize();
    updateDigits();
}
