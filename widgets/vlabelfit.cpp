/*
 * Shrinks text until a label's size hint fits inside the label. setFittedText() tries the text as
 * given, then rescales the sizes named in rich text or hands the label to fitFont(), which lowers
 * its font point by point. Both measure with fits() after each change and stop at the first fit or
 * at their lower limit.
 */
#include "vlabelfit.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>

namespace VLabelFit {

namespace {

const int kSmallestPoints = 6;

} // namespace

QString scaledFontSizes(const QString& text, int percent)
{
    static const QRegularExpression size(QStringLiteral("font-size:\\s*(\\d+)pt"));
    QString out;
    out.reserve(text.size());
    int last = 0;
    QRegularExpressionMatchIterator it = size.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Integer division rounds down: 18pt at 95 percent gives 17, and 10pt at 50 percent is
        // held at 6.
        const int points = qMax(kSmallestPoints, m.captured(1).toInt() * percent / 100);
        out += text.midRef(last, m.capturedStart(1) - last);
        out += QString::number(points);
        last = m.capturedEnd(1);
    }
    out += text.midRef(last);
    return out;
}

bool fits(QLabel* label)
{
    // The style sheet's border and padding are part of the size hint once
    // the label is polished.
    label->ensurePolished();
    const QSize need = label->sizeHint();
    return need.width() <= label->width() && need.height() <= label->height();
}

void setFittedText(QLabel* label, const QString& text)
{
    label->setText(text);
    if (fits(label))
        return;
    if (Qt::mightBeRichText(text) && text.contains(QLatin1String("font-size"))) {
        // Each pass scales the original text, so rounding does not add up. If even 30 percent is
        // too large, that last version stays set.
        for (int percent = 95; percent >= 30; percent -= 5) {
            label->setText(scaledFontSizes(text, percent));
            if (fits(label))
                return;
        }
        return;
    }
    fitFont(label);
}

QFont fontToFit(const QFont& font, const QString& text, int width)
{
    QFont f = font;
    while (f.pointSize() > kSmallestPoints && QFontMetrics(f).horizontalAdvance(text) > width)
        f.setPointSize(f.pointSize() - 1);
    return f;
}

void fitFont(QLabel* label)
{
    QFont f = label->font();
    while (!fits(label) && f.pointSize() > kSmallestPoints) {
        f.setPointSize(f.pointSize() - 1);
        label->setFont(f);
    }
}

} // namespace VLabelFit
