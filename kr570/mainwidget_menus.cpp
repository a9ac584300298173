// The knob menus shown on F1 to F5: building them, restoring the stored menu
// and page, and painting the keys' tag and value lines.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "vparamadmin.h"
#include "vtranslator.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

namespace {

// One item for each of the keys F1 to F5, so redrawFunctionKeys() paints a whole page in one pass.
const int kItemsPerPage = 5;
// Has to match the number of groups appended in mfkGroupInit(). redrawFunctionKeys() refuses
// higher indices, so a sixth menu would not be drawn until this is raised.
const int kMenuCount = 5;

} // namespace

// A menu's number is its place in the append order, and that number is what mfk_menu_index stores;
// reordering the groups would make a stored index open a different menu. An item's second text,
// where it reads "wparam,km", names a parameter group and a parameter in it.
void MainWidget::mfkGroupInit()
{
    mfkGroups.clear();

    // Menu 0: setting panels. Their labels go through the label translator.
    QList<mfkitem_t> tools = {
        {QStringLiteral("SETTING1"), QString()}, {QStringLiteral("SETTING2"), QString()},
        {QStringLiteral("DISPLAY"), QString()},  {QStringLiteral("SYSTEM"), QString()},
        {QStringLiteral("MEMORY"), QString()},
    };
    mfkGroups.append(mfkgroup_t(tools, kItemsPerPage));

    // Menu 1: tools.
    QList<mfkitem_t> apps = {
        {tr("MODEM"), QString()},       {tr("SWR SCAN"), QString()}, {tr("VOICE CALL"), QString()},
        {tr("FT8 DECODER"), QString()}, {QString(), QString()},
    };
    // The empty fifth item fills the page, so F5 has no tool in this menu.
    mfkGroups.append(mfkgroup_t(apps, kItemsPerPage));

    // Menu 2: CW keyer.
    QList<mfkitem_t> keyer = {
        {tr("<1>KEY TYPE"), QStringLiteral("wparam,km")},
        {tr("KEY SPEED"), QStringLiteral("wparam,ks")},
        {tr("IAMBIC"), QStringLiteral("wparam,kimb")},
        {tr("TONE"), QStringLiteral("wparam,cwtone")},
        {tr("TONE LEVEL"), QStringLiteral("wparam,cwvol")},
        {tr("<2>QSK TIME"), QStringLiteral("wparam,qsktime")},
        {tr("DI/DA RATIO"), QStringLiteral("wparam,kr")},
        {tr("CW TRAINER"), QStringLiteral("wparam,cwtrain")},
        {tr("CW DECODER"), QStringLiteral("wparam,cwdecoder")},
        {tr("CWD THRESH"), QStringLiteral("wparam,cwdecthresh")},
    };
    // Pages are cut by position, five items each. The <1> and <2> marks are plain text on the
    // first and sixth items, so inserting an item means moving them by hand.
    mfkGroups.append(mfkgroup_t(keyer, kItemsPerPage));

    // Menu 3: text messages, then voice messages.
    QList<mfkitem_t> messages = {
        {tr("<1> MSG 1"), QStringLiteral("wparam,msg01")}, {tr("MSG 2"), QStringLiteral("wparam,msg02")},
        {tr("MSG 3"), QStringLiteral("wparam,msg03")},     {tr("MSG 4"), QStringLiteral("wparam,msg04")},
        {tr("MSG 5"), QStringLiteral("wparam,msg05")},
        {tr("<2> MSG 1"), tr("VOICE")}, {tr("MSG 2"), tr("VOICE")}, {tr("MSG 3"), tr("VOICE")},
        {tr("MSG 4"), tr("VOICE")},     {tr("MSG 5"), tr("VOICE")},
    };
    // The voice items carry a plain word where the text messages carry a parameter reference.
    mfkGroups.append(mfkgroup_t(messages, kItemsPerPage));

    // Menu 4: noise reduction, noise blanker and notch.
    QList<mfkitem_t> noise = {
        {tr("<1> NR   "), QStringLiteral("wparam,nre")},
        {tr("NR DEPTH"), QStringLiteral("wparam,nrthr")},
        {tr("NB"), QStringLiteral("wparam,nbe")},
        {tr("NB WIDTH"), QStringLiteral("wparam,nbw")},
        {tr("NB LEVEL"), QStringLiteral("wparam,nbthr")},
        {tr("<2> NOTCH"), QStringLiteral("wparam,dnfe")},
        {tr("NOTCH FC"), QStringLiteral("wparam,dnfcnt")},
    };
    // Seven items need two pages, the second holding only the two notch items.
    mfkGroups.append(mfkgroup_t(noise, kItemsPerPage));

    // The stored menu and page; out of range starts at 0 and is stored so.
    int m = wparamInt("mfk_menu_index");
    // The menu is settled before the page, because the page limit depends on it. A stored menu of
    // 7 becomes 0, and a stored page of 1 then falls back to 0 as well, since menu 0 has a single
    // page.
    if (m < 0 || m >= mfkGroups.size()) {
        m = 0;
        paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("mfk_menu_index"), 0);
    }
    int p = wparamInt("mfk_page_index");
    if (p < 0 || p >= mfkGroups[m].pageCount) {
        p = 0;
        paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("mfk_page_index"), 0);
    }
    // Set before the redraw, which paints from the group. Only the restored menu gets the stored
    // page.
    mfkGroups[m].page = p;
    // redrawFunctionKeys() does not record which menu it paints, so the index is kept here for
    // restoreFunctionKeys().
    mfkMenuIndex = m;
    mfkLastMenuIndex = m;
    redrawFunctionKeys(m);
    qDebug() << QStringLiteral("[DEBUG] Redraw Function Key Menu, Menu Index = %1, Page Number = %2, Page Max = %3")
                    .arg(m)
                    .arg(p)
                    .arg(mfkGroups[m].pageCount);
}

// Paints the five keys of one menu and then moves the focus. An index out of range leaves keys and
// focus as they are.
void MainWidget::redrawFunctionKeys(int group)
{
    if (group < 0 || group >= kMenuCount || group >= mfkGroups.size())
        return;
    const mfkgroup_t& menu = mfkGroups[group];

    for (int i = 0; i < kItemsPerPage; ++i) {
        QString tag, value;
        functionKeyTexts(menu, i, &tag, &value);
        slot_updateFunctionButtons(i, tag, value);
    }
    // If the selected item names a parameter, its group and name go into the two members and its
    // key takes the focus; otherwise the knob label does.
    if (functionKeyParam(menu, menu.selected, &mfkParamGroup, &mfkParamName))
        getFunctionKey(menu.selected)->setFocus(Qt::OtherFocusReason);
    else
        ui->labelMFK->setFocus(Qt::OtherFocusReason);
}

// Adds paramAdmin and hands over to the free function of the same name. The leading :: is
// required, since the plain name would find this member instead.
void MainWidget::functionKeyTexts(const mfkgroup_t& menu, int i, QString* tag, QString* value) const
{
    ::functionKeyTexts(menu, i, paramAdmin, tag, value);
}

// Repaints the current menu after something else has written on the keys, as openFilterPanel()
// does once its panel closes. Menu and page stay the same, but the focus is set again.
void MainWidget::restoreFunctionKeys()
{
    redrawFunctionKeys(mfkMenuIndex);
}

QPushButton* MainWidget::getFunctionKey(int index) const
{
    return ui->functionKey(index);
}

// Both the menu redraw and the filter panel's signal paint through here. The look is built on each
// call, so a changed value colour shows at the next paint. Index 2 paints F3, while 4, 9 and also
// -1 paint F5.
void MainWidget::slot_updateFunctionButtons(int index, const QString& tag, const QString& value)
{
    mfk_key_look_t look;
    look.family = QStringLiteral("Ubuntu");
    look.valueColor = QColor::fromRgb(paramAdmin->paramStringColor());
    look.translate = [](const QString& text) { return VTranslator::translate(text); };
    // Indices past F4 (the filter panel's own numbering) paint F5.
    drawFunctionKey(getFunctionKey(index >= 0 && index <= 3 ? index : 4), tag, value, look);
}
