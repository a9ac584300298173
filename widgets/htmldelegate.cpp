#include "htmldelegate.h"

#include "vlabelfit.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace {

// Lays the row's HTML out within `width`. A row wider than that on one line
// (a long name, such as a hidden network's address) has its point sizes
// scaled down together until it fits, rather than wrapping into a taller
// row or running past the list's edge.
void layOut(QTextDocument& doc, const QString& html, int width)
{
    doc.setHtml(html);
    if (width <= 0)
        return;
    for (int percent = 95; doc.idealWidth() > width && percent >= 50; percent -= 5)
        doc.setHtml(VLabelFit::scaledFontSizes(html, percent));
    doc.setTextWidth(width);
}

// The width the text of a row may take.
int textWidth(const QStyleOptionViewItem& opt)
{
    QStyleOptionViewItem o = opt;
    if (o.rect.width() <= 0) {
        const auto* view = qobject_cast<const QAbstractItemView*>(o.widget);
        if (!view)
            return -1;
        o.rect = QRect(0, 0, view->viewport()->width(), 1);
    }
    o.text = QStringLiteral(" ");
    QStyle* style = o.widget ? o.widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget).width();
}

} // namespace

void HtmlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();

    QTextDocument doc;
    layOut(doc, opt.text, textWidth(opt));

    // The style draws background, selection and focus; the document the text.
    opt.text = QString();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    QAbstractTextDocumentLayout::PaintContext ctx;
    if (opt.state & QStyle::State_Selected)
        ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Active, QPalette::HighlightedText));

    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    painter->translate(textRect.topLeft());
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    doc.documentLayout()->draw(painter, ctx);
    painter->restore();
}

QSize HtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument doc;
    layOut(doc, opt.text, textWidth(opt));
    return QSize(int(doc.size().width()), int(doc.size().height()));
}
