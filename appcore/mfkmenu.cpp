/*
 * Handles the pages of function-key menus and draws the keys. An item is found from the group's
 * page and the key's position on it; its key string is split into table and name, which
 * functionKeyTexts() uses to read the store. The resulting tag and value are what
 * drawFunctionKey() paints.
 */
#include "mfkmenu.h"

#include "vparamadmin.h"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

mfkitem_t::mfkitem_t(const QString& label_, const QString& key_)
    : label(label_)
    , key(key_)
{
}

mfkgroup_t::mfkgroup_t(QList<mfkitem_t>& items_, int itemsPerPage_)
    : itemsPerPage(itemsPerPage_)
    , items(items_)
{
    // Rounds up so that a part-filled last page counts: 7 items at 5 per page make 2 pages. A page
    // size of 0 gives no pages instead of a division by zero.
    pageCount = itemsPerPage > 0
        ? int(std::ceil(float(items.size()) / float(itemsPerPage)))
        : 0;
}

QString mfkgroup_t::keyParamString(int i) const
{
    const int index = page * itemsPerPage + i;
    if (index < 0 || index >= items.size())
        return QString();
    return items.at(index).key;
}

// An empty key still yields one empty part, so callers test for fewer than two parts, not for an
// empty list.
QStringList mfkgroup_t::dbTableParamNames(int i) const
{
    return keyParamString(i).split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool selectFunctionMenu(QList<mfkgroup_t>& groups, int menu, int lastMenu)
{
    if (menu < 0 || menu >= groups.size())
        return false;
    mfkgroup_t& group = groups[menu];
    // Coming from another menu keeps the page the group last showed.
    if (menu != lastMenu || group.pageCount <= 1)
        return true;
    const int old = group.page;
    group.page = old + 1 >= group.pageCount || old + 1 < 0 ? 0 : old + 1;
    if (group.page != old) {
        const int count = group.items.size();
        // The selection's position in the whole list, counted from 1. With 7 items, 5 per page,
        // page 1 and selected 4, it is 10; 10 % 7 = 3 and 4 - 3 = 1, the last item on that page.
        const int pos = group.itemsPerPage * group.page + group.selected + 1;
        if (count > 0 && pos > count)
            group.selected = qMax(0, group.selected - pos % count);
    }
    return true;
}

bool functionKeyParam(const mfkgroup_t& group, int i, QString* table, QString* name)
{
    const QStringList names = group.dbTableParamNames(i);
    if (names.size() < 2) {
        table->clear();
        name->clear();
        return false;
    }
    *table = names.at(0);
    *name = names.at(1);
    return true;
}

QString functionKeyMessageText(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("<EMPTY>");
    if (text.size() >= 8)
        return text.left(8) + QStringLiteral("...");
    return text;
}

// The value stays empty when the parameter's name is empty or there is no store.
void functionKeyTexts(const mfkgroup_t& group, int i, const VParamAdmin* store, QString* tag, QString* value)
{
    const QStringList names = group.dbTableParamNames(i);
    value->clear();
    if (names.size() < 2) {
        *value = group.keyParamString(i);
    } else if (!names.at(1).isEmpty() && store) {
        const vnnamespace::vparam_item_t item = store->paramItem(names.at(0), names.at(1));
        if (names.at(1).contains(QLatin1String("msg"), Qt::CaseInsensitive)
            || names.at(1).contains(QLatin1String("text"), Qt::CaseInsensitive))
            *value = functionKeyMessageText(item.value.toString());
        else
            *value = item.valueForDisp();
    }
    const int index = group.page * group.itemsPerPage + i;
    *tag = index >= 0 && index < group.items.size() ? group.items.at(index).label : QString();
}

void drawFunctionKey(QPushButton* button, const QString& tag, const QString& value, const mfk_key_look_t& look)
{
    if (!button)
        return;
    QPixmap pixmap(button->size());
    pixmap.fill(Qt::transparent);
    const QString tagText = look.translate ? look.translate(tag) : tag;
    const QString valueText = look.translate ? look.translate(value) : value;
    {
        // The inner block ends the painter before the pixmap is made into an icon.
        QPainter painter(&pixmap);
        painter.setPen(look.tagColor);
        painter.setFont(QFont(look.family, look.pointSize, QFont::Bold));
        if (valueText.isEmpty()) {
            painter.drawText(pixmap.rect(), Qt::AlignCenter, tagText);
        } else {
            // At height 60, h is 30: the tag gets rows 3 to 30 and the value rows 32 to 59.
            const int h = button->height() / 2;
            painter.drawText(QRect(0, 3, pixmap.width(), h + 1 - 3), Qt::AlignCenter, tagText);
            painter.setFont(QFont(look.family, look.pointSize, QFont::Normal));
            painter.setPen(look.valueColor);
            painter.drawText(QRect(0, h + 2, pixmap.width(), 2 * h - (h + 2)), Qt::AlignCenter, valueText);
        }
    }
    button->setText(QString());
    button->setIconSize(pixmap.size());
    button->setIcon(QIcon(pixmap));
}
