#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One function-key menu item: the key's label and the parameter it edits,
// written "group,name" ("wparam,km"); empty for a tool, or a plain word such
// as "VOICE" for other uses.
struct mfkitem_t
{
    mfkitem_t(const QString& label, const QString& key);

    QString label;
    QString key;
};

// One menu group shown five items (a page) at a time on F1 to F5.
struct mfkgroup_t
{
    mfkgroup_t(QList<mfkitem_t>& items, int itemsPerPage);

    // Key of item page * itemsPerPage + i; empty when outside the list.
    QString keyParamString(int i) const;
    // keyParamString(i) split at "," with empty parts kept.
    QStringList dbTableParamNames(int i) const;

    int page = 0;
    int pageCount = 0;
    int itemsPerPage = 0;
    int selected = 0;
    QList<mfkitem_t> items;
};

// A menu key: group `menu` becomes the current one. Pressed again (it is
// `lastMenu`), a group of several pages shows its next page, wrapping, and a
// selection past the end of a short page moves back onto it. False for a
// group outside the list.
bool selectFunctionMenu(QList<mfkgroup_t>& groups, int menu, int lastMenu);
