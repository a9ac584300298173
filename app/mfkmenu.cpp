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
