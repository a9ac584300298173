/*
 * Holds the knob menus as pages of items and does their index arithmetic: page times page size
 * plus key number gives the item. selectFunctionMenu turns the page, wrapping to the first, when
 * the same menu is chosen again.
 */
#include "mfkmenu.h"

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

QStringList mfkgroup_t::dbTableParamNames(int i) const
{
    return keyParamString(i).split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool selectFunctionMenu(QList<mfkgroup_t>& groups, int menu, int lastMenu)
{
    if (menu < 0 || menu >= groups.size())
        return false;
    mfkgroup_t& group = groups[menu];
    if (menu != lastMenu || group.pageCount <= 1)
        return true;
    const int old = group.page;
    group.page = old + 1 >= group.pageCount || old + 1 < 0 ? 0 : old + 1;
    if (group.page != old) {
        const int count = group.items.size();
        // With 7 items, turning to page 1 with key 4 selected gives pos 10; 10 % 7 is 3, so key 1,
        // the last item, becomes selected.
        const int pos = group.itemsPerPage * group.page + group.selected + 1;
        if (count > 0 && pos > count)
            group.selected = qMax(0, group.selected - pos % count);
    }
    return true;
}
