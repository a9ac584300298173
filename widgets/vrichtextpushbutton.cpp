#include "vrichtextpushbutton.h"

#include "vlabelfit.h"
#include "vlook.h"

#include <QPainter>
#include <QPen>
#include <QTextDocument>

namespace {
// Room kept free at each side of a tag: the cell's border and focus frame.
const int kTagSideMargin = 4;
} // namespace

VRichTextPushButton::VRichTextPushButton(QWidget* parent)
    : QPushButton(nullptr)
    , tagText(QStringLiteral("Title"))
    , valueText(QStringLiteral("Param"))
    , tagColor(qRgba(255, 255, 255, 255))
    , valueColor(qRgba(255, 0, 0, 255))
    , tagFont(new QFont(VLook::current().tagFont))
    , valueFont(new QFont(VLook::current().valueFont))
    , rich(VLook::current().richButtons)
{
    setParent(parent);
}

VRichTextPushButton::~VRichTextPushButton()
{
    delete tagFont;
    delete valueFont;
}

void VRichTextPushButton::setText(uint which, const QString& text, uint rgb)
{
    bool changed = false;
    if (which & 1u) {
        if (tagText != text || tagColor != rgb) {
            tagText = text;
            tagColor = rgb;
            changed = true;
        }
    }
    if (which & 2u) {
        if (valueText != text || valueColor != rgb) {
            valueText = text;
            valueColor = rgb;
            changed = true;
        }
    }
    if (changed)
        update();
}

QRect VRichTextPushButton::tagBand(int w, int h, int topMargin)
{
    const int hh = h / 2;
    return QRect(QPoint(0, topMargin), QPoint(w - 1, topMargin + hh - 2));
}

QRect VRichTextPushButton::valueBand(int w, int h)
{
    const int hh = h / 2;
    return QRect(QPoint(0, hh), QPoint(w - 1, 2 * hh - 1));
}

void VRichTextPushButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);

    QPainter painter(this);
    painter.save();
    const int w = width();
    const int h = height();
    const QRect tagRect = tagBand(w, h, topMargin);

    if (!rich) {
        painter.setFont(*tagFont);
        painter.setPen(QColor::fromRgba(tagColor));
        painter.drawText(tagRect, Qt::AlignCenter, tagText);
    } else {
        if (showSwatch)
            paintSwatch(&painter);
        paintRichTag(&painter, tagRect);
    }

    painter.setFont(*valueFont);
    painter.setPen(QColor::fromRgba(valueColor));
    painter.drawText(valueBand(w, h), Qt::AlignCenter, valueText);
    painter.restore();
}

void VRichTextPushButton::paintSwatch(QPainter* painter)
{
    const int w = width();
    const int h = height();
    const QColor c = QColor::fromRgba(swatchColor);
    if (c.alpha() < 255) {
        // A checkerboard under a transparent colour shows its alpha.
        painter->fillRect(rect(), Qt::white);
        for (int j = 0; j <= h / 10; ++j)
            for (int k = 0; k <= w / 20; ++k)
                painter->fillRect(QRect(QPoint(20 * k + 10 * (j % 2), 10 * j),
                                        QPoint(20 * k + 10 * (j % 2) + 9, 10 * j + 9)),
                                  Qt::gray);
    }
    painter->fillRect(rect(), c);
    // The swatch covers the style's focus frame: the selected cell
    // draws it again on top.
    if (hasFocus()) {
        painter->setPen(QPen(QColor(255, 127, 0), 3, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void VRichTextPushButton::paintRichTag(QPainter* painter, const QRect& tagRect)
{
    const int w = width();
    const int h = height();
    const int hh = h / 2;
    if (!tagText.contains(QLatin1String("<html>"))) {
        // A tag wider than the cell (with the fonts at hand) is drawn
        // smaller rather than losing its first and last letters.
        painter->setFont(VLabelFit::fontToFit(*tagFont, tagText, w - 2 * kTagSideMargin));
        painter->setPen(QColor::fromRgba(tagColor));
        painter->drawText(tagRect, Qt::AlignCenter, tagText);
        return;
    }
    QTextDocument doc;
    doc.setHtml(tagText);
    doc.setTextWidth(w);
    // A two-line tag in a low cell (four rows a page) would run into the
    // value line: scale it down into the upper half, centred.
    const qreal tall = doc.size().height();
    painter->save();
    if (tall > hh && tall > 0) {
        const qreal f = qreal(hh) / tall;
        painter->translate((w - w * f) / 2, 0);
        painter->scale(f, f);
    }
    doc.drawContents(painter, QRectF(0, 0, w, h));
    painter->restore();
}
