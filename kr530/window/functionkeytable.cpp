/*
 * Maps a released function key to the panel it opens. The table is built once, and a lookup walks
 * it from the top and returns the first entry whose group, page and key all fit, -1 fitting any
 * page or key.
 */
#include "functionkeytable.h"

#include "menupanels.h"
#include "servicepanels.h"
#include "systemmenu.h"

namespace kr530 {

namespace {

enum Group { Settings = 0, Tools = 1, Messages = 3 };

// Settings and Tools entries fix the key, so their openers ignore it; Messages entries fix the
// page and pass the key on. Group 3, page 0, key 2 finds TEXT MESSAGE, whose opener gets 2; page 2
// of that group finds nothing.
QList<function_key_action_t> buildTable()
{
    return {
        {Settings, -1, 0, QStringLiteral("RADIO SETTING1"), [](MainWidget* w, int) { toggleRadioSetting(w, 0); }},
        {Settings, -1, 1, QStringLiteral("RADIO SETTING2"), [](MainWidget* w, int) { toggleRadioSetting(w, 1); }},
        {Settings, -1, 2, QStringLiteral("DISPLAY SETTINGS"), [](MainWidget* w, int) { toggleDisplaySettings(w); }},
        {Settings, -1, 3, QStringLiteral("SYSTEM SETTING"), [](MainWidget* w, int) { openSystemMenu(w); }},
        {Settings, -1, 4, QStringLiteral("MEMORY EDIT"), [](MainWidget* w, int) { toggleChannelPanel(w); }},
        {Tools, -1, 0, QStringLiteral("MODEM"), [](MainWidget* w, int) { openModemPanel(w); }},
        {Tools, -1, 1, QStringLiteral("SWR SCAN"), [](MainWidget* w, int) { openSwrScanner(w); }},
        {Tools, -1, 2, QStringLiteral("VOICE CALL"), [](MainWidget* w, int) { openVoiceCall(w); }},
        {Messages, 0, -1, QStringLiteral("TEXT MESSAGE"), [](MainWidget* w, int key) { openTextMessage(w, key); }},
        {Messages, 1, -1, QStringLiteral("VOICE MESSAGE"),
         [](MainWidget* w, int key) { openVoiceRecorder(w, key); }},
    };
}

} // namespace

const QList<function_key_action_t>& functionKeyTable()
{
    // Built on the first call and kept until the program ends, so pointers to its entries stay
    // valid.
    static const QList<function_key_action_t> table = buildTable();
    return table;
}

// The result points into the table passed in, which must therefore outlive it.
const function_key_action_t* findFunctionKeyAction(const QList<function_key_action_t>& table, int group,
                                                   int page, int key)
{
    for (const function_key_action_t& a : table) {
        // An entry with -1 hides later ones it covers, so a more specific entry has to stand
        // before it.
        if (a.group == group && (a.page < 0 || a.page == page) && (a.key < 0 || a.key == key))
            return &a;
    }
    return nullptr;
}

} // namespace kr530
