#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace kr530 {

class MainWidget;

// What the release of a function key does, by menu group (and page): opens
// a panel or a tool. Keys without an entry do nothing (the knob groups: the
// click has selected the parameter).
struct function_key_action_t
{
    int group = 0;
    int page = -1;      // -1: any page
    int key = -1;       // 0..4 for F1..F5; -1: any key of the page
    QString name;       // the panel's name in the log
    // Given the window and the key (0..4). Null: the panel is not in this
    // build; its key logs that and changes nothing.
    std::function<void(MainWidget*, int)> open;
};

// The window's table, in the order it is searched.
const QList<function_key_action_t>& functionKeyTable();

// The first entry for a key of the group's page, or null.
const function_key_action_t* findFunctionKeyAction(const QList<function_key_action_t>& table, int group,
                                                   int page, int key);

} // namespace kr530
