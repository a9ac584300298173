/*
 * Shows a frequency as a row of digit buttons with two point labels, all placed directly on the
 * parent widget. Digits are indexed by power of ten, so digits[0] is the units at the right end.
 * setFont and setFrequency only store values and mark the font or layout as pending; redraw then
 * applies them and writes the texts, so callers have to follow a change with redraw. Frequencies
 * longer than digitCount get extra, narrower digits within the same total width. Digits may be
 * destroyed with the parent first, so the list and the label pointers are checked before use.
 */
#include "vvfofrequencywidget.h"

#include "vlook.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace {

// An unsigned frequency has at most ten decimal digits.
const int kMaxDigits = 10;

// Zero counts as one digit.
int decimalDigits(unsigned v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// n may be at most 9 for a 32-bit unsigned; redraw keeps to that by showing no more than
// kMaxDigits digits.
unsigned powerOfTen(int n)
{
    unsigned p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

VVFOFrequencyWidget::VVFOFrequencyWidget(QObject* parent, int count)
    : QObject(parent)
    , normalStyle(VLook::current().vfoDigitStyle)
    , pointStyle(VLook::current().vfoPointStyle)
    , invertedStyle(QStringLiteral("QPushButton{border:0px;color:black;padding:0px;background-color:white;}"))
    , digitCount(std::min(kMaxDigits, std::max(1, count)))
    , tuneStep(-1)
    , m_host(qobject_cast<QWidget*>(parent))
{
    // Comes before the digits and points are made, because they take digitFont as it is then.
    setFont(QFont(QStringLiteral("Bahnschrift SemiBold SemiConden"), 36));
    setFrequency(1000000);
    for (int i = 0; i < digitCount; ++i)
        digits.append(makeDigit());
    for (QPointer<QLabel>* point : {&mhzPoint, &khzPoint}) {
        *point = new QLabel(QStringLiteral("."), m_host);
        (*point)->setStyleSheet(pointStyle);
        (*point)->setFont(digitFont);
    }
    // Highlights the leading digit; this needs the digits in place, and a tuneStep of -1 so that
    // the call is not skipped as unchanged.
    setTuneStep(digitCount - 1);
    updateSize();
}

VVFOFrequencyWidget::~VVFOFrequencyWidget()
{
    // The elements belong to the parent widget, which may have deleted them.
    for (QPushButton* b : qAsConst(digits))
        b->deleteLater();
    if (mhzPoint)
        mhzPoint->deleteLater();
    if (khzPoint)
        khzPoint->deleteLater();
}

// The connection is bound to this object as well, so it is gone if this object dies before the
// button does.
QPushButton* VVFOFrequencyWidget::makeDigit()
{
    auto* b = new QPushButton(QStringLiteral("0"), m_host);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(normalStyle);
    b->setFont(digitFont);
    // A digit is destroyed with its parent; forget it then.
    connect(b, &QObject::destroyed, this, [this, b]() { digits.removeAll(b); });
    return b;
}

void VVFOFrequencyWidget::setFont(const QFont& font)
{
    digitFont = font;
    updateSize();
    fontPending = true;
}

void VVFOFrequencyWidget::updateSize()
{
    const QFontMetrics fm(digitFont);
    separatorWidth = int(1.3 * fm.boundingRect(QStringLiteral(".")).width());
    digitWidth = int(1.3 * fm.boundingRect(QStringLiteral("0")).width());
    digitHeight = int(0.7 * fm.boundingRect(QStringLiteral("0")).height());
    // The gaps are counted once for each digit and each of the two points, matching the step
    // redraw makes after each element.
    totalWidth = 2 * separatorWidth + digitCount * digitWidth + spacing * (digitCount + 2);
    totalHeight = digitHeight;
}

void VVFOFrequencyWidget::setFrequency(unsigned hz)
{
    if (hz == frequency)
        return;
    // With digitCount 8, going from 7100000 to 14200000 keeps eight digits and the layout, while
    // 144000000 needs nine and marks both as pending.
    frequency = hz;
    // A change in the number of digits shown needs a new layout and font.
    if (shownDigits() != m_laidOutDigits) {
        geometryPending = true;
        fontPending = true;
    }
}

int VVFOFrequencyWidget::shownDigits() const
{
    return std::max(digitCount, decimalDigits(frequency));
}

// For example, 8 digits of 27 pixels, points of 10 and spacing 2 make a total of 256; nine digits
// then get (256 - 20 - 22) / 9 = 23 pixels each.
int VVFOFrequencyWidget::shownDigitWidth(int shown) const
{
    if (shown <= digitCount)
        return digitWidth;
    // The readout keeps its total width; the extra digits share it.
    return std::max(1, (totalWidth - 2 * separatorWidth - spacing * (shown + 2)) / shown);
}

// In that example the stretch becomes 100 * 23 / 27 = 85.
QFont VVFOFrequencyWidget::shownDigitFont(int shown, int width) const
{
    if (shown <= digitCount || digitWidth <= 0)
        return digitFont;
    QFont f = digitFont;
    // Narrow the glyphs, keeping their height; if the font system ignores
    // the stretch, shrink the font instead so that a digit still fits.
    f.setStretch(std::max(1, std::min(100, 100 * width / digitWidth)));
    const int needed = int(1.3 * QFontMetrics(f).boundingRect(QStringLiteral("0")).width());
    // The size is scaled by the ratio of room to need: 36 points needing 27 pixels where 23 are
    // free become about 30.7. A font sized in pixels has no positive point size and takes the
    // second branch.
    if (needed > width) {
        if (f.pointSizeF() > 0)
            f.setPointSizeF(std::max(1.0, f.pointSizeF() * width / std::max(1, needed)));
        else if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, f.pixelSize() * width / std::max(1, needed)));
    }
    return f;
}

void VVFOFrequencyWidget::setTuneStep(int n)
{
    // A negative step means no digit is highlighted, so each one goes back to the normal style.
    if (n < 0) {
        tuneStep = n;
        for (QPushButton* b : qAsConst(digits))
            b->setStyleSheet(normalStyle);
        return;
    }
    // Extra digits beyond digitCount cannot be chosen as the step.
    if (n >= digitCount || n == tuneStep)
        return;
    if (tuneStep >= 0 && tuneStep < digits.size())
        digits[tuneStep]->setStyleSheet(normalStyle);
    if (n < digits.size())
        digits[n]->setStyleSheet(invertedStyle);
    tuneStep = n;
}

void VVFOFrequencyWidget::redraw()
{
    const int shown = std::min(kMaxDigits, shownDigits());
    // The list only grows here; when the frequency gets shorter again, the surplus digits are
    // hidden and kept for reuse.
    while (digits.size() < shown) {
        QPushButton* b = makeDigit();
        // A child added to a parent that is already visible stays invisible until shown
        // explicitly.
        if (hidden)
            b->hide();
        else
            b->show();
        digits.append(b);
    }
    const int width = shownDigitWidth(shown);

    if (fontPending) {
        fontPending = false;
        const QFont narrow = shownDigitFont(shown, width);
        for (QPushButton* b : qAsConst(digits))
            b->setFont(narrow);
        for (QLabel* p : {mhzPoint.data(), khzPoint.data()})
            if (p)
                p->setFont(digitFont);
    }

    if (geometryPending) {
        geometryPending = false;
        // Recorded for setFrequency, which compares against it, and for show, which must not
        // reveal surplus digits.
        m_laidOutDigits = shown;
        int x = posX;
        for (int n = shown - 1; n >= 0; --n) {
            // Going from the highest digit to the right, a point is placed before digits 5 and 2,
            // so 14250000 reads 14.250.000.
            QLabel* point = n == 5 ? mhzPoint.data() : n == 2 ? khzPoint.data() : nullptr;
            if (point) {
                point->setGeometry(x, posY, separatorWidth, digitHeight);
                x += separatorWidth + spacing;
            }
            if (n < digits.size()) {
                digits[n]->setGeometry(x, posY, width, digitHeight);
                x += width + spacing;
            }
        }
        // Digits beyond the ones shown stay out of sight.
        for (int n = 0; n < digits.size(); ++n) {
            if (n >= shown)
                digits[n]->hide();
            else if (!hidden)
                digits[n]->show();
        }
    }

    // Texts are not updated while hidden, so a frequency set meanwhile needs a redraw after show.
    // Leading places show 0: 7100000 in eight digits reads 07.100.000.
    if (!hidden) {
        for (int n = 0; n < digits.size() && n < shown; ++n)
            digits[n]->setText(QString::number((frequency / powerOfTen(n)) % 10));
    }
}

void VVFOFrequencyWidget::hide()
{
    // Remembered so that a redraw in the meantime does not bring the digits back.
    hidden = true;
    for (QPushButton* b : qAsConst(digits))
        b->hide();
    for (QLabel* p : {mhzPoint.data(), khzPoint.data()})
        if (p)
            p->hide();
}

void VVFOFrequencyWidget::show()
{
    hidden = false;
    // Without a recorded layout, the configured count is used.
    const int shown = m_laidOutDigits > 0 ? m_laidOutDigits : digitCount;
    for (int n = 0; n < digits.size(); ++n)
        digits[n]->setVisible(n < shown);
    for (QLabel* p : {mhzPoint.data(), khzPoint.data()})
        if (p)
            p->show();
}

// The elements share no container of their own, so each must be raised separately.
void VVFOFrequencyWidget::raise()
{
    for (QPushButton* b : qAsConst(digits))
        b->raise();
    for (QLabel* p : {mhzPoint.data(), khzPoint.data()})
        if (p)
            p->raise();
}
