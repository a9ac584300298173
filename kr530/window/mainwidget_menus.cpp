// The knob menus on F1..F5: their five groups, the keys' drawing, the
// selection of the knob's parameter, the release actions and the tear-down
// of the panels they open.
#include "mainwidget.h"

#include "functionkeytable.h"
#include "mainwidgetform.h"
#include "vmoduleswitch.h"
#include "vparamadmin.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

namespace kr530 {

namespace {

// Both the page size given to each group and the number of keys drawn and accepted, so key indexes
// run 0 to 4 for F1 to F5, as keyPressEvent computes them with key - Qt::Key_F1.
const int kItemsPerPage = 5;

// One look for all five keys, with the tag in white and the value in red;
// slot_updateFunctionButtons applies it at each draw.
mfk_key_look_t keyLook()
{
    mfk_key_look_t look;
    look.family = QStringLiteral("DejaVu Sans Mono");
    look.pointSize = 16;
    look.tagColor = Qt::white;
    look.valueColor = Qt::red;
    return look;
}

} // namespace

// A group's position in mfkGroups is its number: mfkGroupIndex and the action table lookup in
// releaseFunctionKey both count on this order, so a new group belongs at the end. Clearing first
// lets a second call rebuild the list instead of doubling it.
void MainWidget::mfkGroupInit()
{
    mfkGroups.clear();
    const QString none;

    // 0: setting panels.
    QList<mfkitem_t> settings = {
        {QStringLiteral("RADIO\nSETTING1"), none}, {QStringLiteral("RADIO\nSETTING2"), none},
        {QStringLiteral("DISPLAY\nSETTING"), none}, {QStringLiteral("SYSTEM\nSETTING"), none},
        {QStringLiteral("MEMORY\nEDIT"), none},
    };
    mfkGroups.append(mfkgroup_t(settings, kItemsPerPage));

    // 1: tools.
    QList<mfkitem_t> tools = {
        {QStringLiteral("MODEM"), none}, {QStringLiteral("SWR SCAN"), none}, {QStringLiteral("VOICE CALL"), none},
        {none, none},                    {none, none},
    };
    // Two blank entries fill the three tools up to one whole page of five.
    mfkGroups.append(mfkgroup_t(tools, kItemsPerPage));

    // 2: CW keyer.
    QList<mfkitem_t> keyer = {
        {QStringLiteral("<1>KEY TYPE"), QStringLiteral("wparam,km")},
        {QStringLiteral("KEY SPEED"), QStringLiteral("wparam,ks")},
        {QStringLiteral("IAMBIC"), QStringLiteral("wparam,kimb")},
        {QStringLiteral("TONE"), QStringLiteral("wparam,cwtone")},
        {QStringLiteral("TONE LEVEL"), QStringLiteral("wparam,cwvol")},
        {QStringLiteral("<2>QSK TIME"), QStringLiteral("wparam,qsktime")},
        {QStringLiteral("DI/DA RATIO"), QStringLiteral("wparam,kr")},
        {QStringLiteral("CW TRAINER"), QStringLiteral("wparam,cwtrain")},
    };
    // Eight entries take two pages: "<1>" marks entry 0 and "<2>" entry 5, the first of each five.
    // Inserting an entry before QSK TIME would push that mark off the first key.
    mfkGroups.append(mfkgroup_t(keyer, kItemsPerPage));

    // 3: text messages, then voice messages.
    const QString voice = QStringLiteral("VOICE");
    // The text messages name a table and a parameter each; the five voice entries share one word
    // without such a pair.
    QList<mfkitem_t> messages = {
        {QStringLiteral("<1> MGS 1"), QStringLiteral("wparam,msg01")},
        {QStringLiteral("MGS 2"), QStringLiteral("wparam,msg02")},
        {QStringLiteral("MGS 3"), QStringLiteral("wparam,msg03")},
        {QStringLiteral("MGS 4"), QStringLiteral("wparam,msg04")},
        {QStringLiteral("MGS 5"), QStringLiteral("wparam,msg05")},
        {QStringLiteral("<2> MGS 1"), voice},
        {QStringLiteral("MGS 2"), voice},
        {QStringLiteral("MGS 3"), voice},
        {QStringLiteral("MGS 4"), voice},
        {QStringLiteral("MGS 5"), voice},
    };
    mfkGroups.append(mfkgroup_t(messages, kItemsPerPage));

    // 4: noise reduction, noise blanker and notch.
    QList<mfkitem_t> noise = {
        {QStringLiteral("<1> NR   "), QStringLiteral("wparam,nre")},
        {QStringLiteral("NR DEPTH"), QStringLiteral("wparam,nrthr")},
        {QStringLiteral("NB"), QStringLiteral("wparam,nbe")},
        {QStringLiteral("NB WIDTH"), QStringLiteral("wparam,nbw")},
        {QStringLiteral("NB LEVEL"), QStringLiteral("wparam,nbthr")},
        {QStringLiteral("<2> DNF  "), QStringLiteral("wparam,dnfe")},
        {QStringLiteral("DNF CENTER"), QStringLiteral("wparam,dnfcnt")},
        {QStringLiteral("DNF WIDTH"), QStringLiteral("wparam,dnfwidth")},
    };
    mfkGroups.append(mfkgroup_t(noise, kItemsPerPage));
}

// Draws the five keys, then binds the knob again to the group's selected entry. wheelEvent calls
// this after each knob step so that the key shows the new value. A group number out of range
// leaves keys and binding as they were.
void MainWidget::redrawFunctionKeys(qint32 group)
{
    if (group < 0 || group >= mfkGroups.size())
        return;
    const mfkgroup_t& menu = mfkGroups.at(group);
    for (int i = 0; i < kItemsPerPage; ++i) {
        QString tag, value;
        functionKeyTexts(menu, i, paramAdmin(), &tag, &value);
        slot_updateFunctionButtons(i, tag, value);
    }
    // The condition also does work: functionKeyParam fills mfkTableName and mfkParamName, which
    // wheelEvent reads. With selected at 1 and a parameter found, F2 gets the focus; with none
    // found, -1 is passed on.
    focusKnobItem(functionKeyParam(menu, menu.selected, &mfkTableName, &mfkParamName) ? menu.selected : -1);
    qDebug() << "redrawFunctionKeys, "
             << "TableName:" << mfkTableName << "ParamName:" << mfkParamName;
}

void MainWidget::restoreFunctionKeys()
{
    redrawFunctionKeys(mfkGroupIndex);
}

// Selects a key without redrawing it. The choice is stored in the group, so a later
// redrawFunctionKeys binds the knob to the same entry.
void MainWidget::checkFunctionKeys(qint32 group, qint32 index)
{
    if (group < 0 || group >= mfkGroups.size() || index < 0 || index >= kItemsPerPage)
        return;
    // A reference, since the selection must be written into the list itself and not into a copy.
    mfkgroup_t& menu = mfkGroups[group];
    menu.selected = index;
    focusKnobItem(functionKeyParam(menu, index, &mfkTableName, &mfkParamName) ? index : -1);
    qDebug() << "checkFunctionKeys, " << group << index << ", TableName:" << mfkTableName
             << "ParamName:" << mfkParamName;
}

// An index without a button, such as the callers' -1, moves the focus to labelMFK.
void MainWidget::focusKnobItem(int index)
{
    QWidget* key = getFunctionKey(index);
    (key ? key : static_cast<QWidget*>(ui->labelMFK))->setFocus(Qt::OtherFocusReason);
}

// The action depends on group, page and key together, so one key can open different panels on
// different pages. The selection is not touched here.
void MainWidget::releaseFunctionKey(int index)
{
    if (mfkGroupIndex < 0 || mfkGroupIndex >= mfkGroups.size() || index < 0 || index >= kItemsPerPage)
        return;
    const function_key_action_t* action =
        findFunctionKeyAction(functionKeyTable(), mfkGroupIndex, mfkGroups.at(mfkGroupIndex).page, index);
    // A key without a table entry is passed over silently, while an entry that has no open
    // function is logged by name.
    if (!action)
        return;
    if (!action->open) {
        qWarning().noquote() << QStringLiteral("[WARN] %1: panel not available in this build").arg(action->name);
        return;
    }
    action->open(this, index);
}

// Has to be reached through a signal, because sender() is what tells which of the five buttons was
// used.
void MainWidget::slot_functionKeysClick()
{
    for (int i = 0; i < kItemsPerPage; ++i) {
        if (sender() == getFunctionKey(i))
            checkFunctionKeys(mfkGroupIndex, i);
    }
}

void MainWidget::slot_functionKeysRelease()
{
    for (int i = 0; i < kItemsPerPage; ++i) {
        if (sender() == getFunctionKey(i))
            releaseFunctionKey(i);
    }
}

// Changes the button alone; the next redrawFunctionKeys puts the menu's own texts back.
void MainWidget::slot_updateFunctionButtons(qint32 fbidx, const QString& tag, const QString& param)
{
    drawFunctionKey(getFunctionKey(fbidx), tag, param, keyLook());
}

// Uses nothing but the object name, which a QObject can still give while it emits destroyed, when
// its derived parts are already gone.
void MainWidget::slot_panelDestroy(QObject* obj)
{
    const QString name = obj ? obj->objectName() : QString();
    qDebug() << "Panel destroyed," << name;
    // Depends on the panel's object name containing this text in upper or lower case. With wifien
    // 0 and bten 1 the module stays on.
    if (name.contains(QLatin1String("SYSTEM SETTING"), Qt::CaseInsensitive) && wparamInt("wifien") == 0
        && wparamInt("bten") == 0) {
        // Neither radio is wanted: the combined Wi-Fi and Bluetooth module
        // is switched off.
        qDebug() << "WIFI OFF, Bluetooth OFF, Power down RTL8723BU";
        // In the background: the menu's EXIT does not wait on the module.
        VModuleSwitch::switchOffInBackground(paramAdmin(), true);
    }
    // Runs whichever panel closed, so the keys show values changed in it and the knob's focus
    // returns.
    restoreFunctionKeys();
}

} // namespace kr530
