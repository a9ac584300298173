#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;
class VParamAdmin;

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

// The parameter key i of the group's page gives the knob: true with its
// group and name, else false with both cleared (a tool, a plain word, no item).
bool functionKeyParam(const mfkgroup_t& group, int i, QString* table, QString* name);

// What a function key shows for item i of the group's page: the item's label
// (empty past the list) and its value line. The value line of a plain word
// key ("VOICE") or an empty key is the key itself; of a parameter, its
// display value, but a message or text parameter shows only its start
// (functionKeyMessageText).
void functionKeyTexts(const mfkgroup_t& group, int i, const VParamAdmin* store, QString* tag, QString* value);
// A message's start on a key: "<EMPTY>" for none, the first 8 characters and
// "..." from 8 characters up.
QString functionKeyMessageText(const QString& text);

// How a window draws its function keys: the font family and size (tag line
// bold, value line normal), the colours and a translation of both lines
// (none: shown as given).
struct mfk_key_look_t
{
    QString family;
    int pointSize = 16;
    QColor tagColor = Qt::white;
    QColor valueColor = Qt::red;
    std::function<QString(const QString&)> translate;
};

// Draws the key's tag and value into an icon the size of the button and
// clears its text: with no value the tag is centred on the whole key,
// otherwise the tag is centred in the upper half and the value in the lower.
void drawFunctionKey(QPushButton* button, const QString& tag, const QString& value, const mfk_key_look_t& look);
