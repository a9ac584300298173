// The knob menus shown on F1 to F5: building them, restoring the stored menu
// and page, and painting the keys' tag and value lines.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "vparamadmin.h"
#include "vtranslator.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// One item for each of F1 to F5. It sets the page size of the groups and bounds the painting loop,
// so it has to match the number of keys on the form.
const int kItemsPerPage = 5;
// redrawFunctionKeys refuses a group at or above this, so a sixth menu appended in mfkGroupInit
// would not be painted until this grows too.
const int kMenuCount = 5;

} // namespace

// Rebuilds the menus, then restores the stored position and paints it. The order of the appends
// fixes each menu's index, which is what mfk_menu_index stores. The form and paramAdmin must exist
// first, as the last steps use both.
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
    // Ten items make two pages, with <1> and <2> marking the first key of each. A key such as
    // "wparam,km" is split at the comma into the parameter's group and name.
    mfkGroups.append(mfkgroup_t(keyer, kItemsPerPage));

    // Menu 3: text messages, then voice messages.
    QList<mfkitem_t> messages = {
        {tr("<1> MSG 1"), QStringLiteral("wparam,msg01")}, {tr("MSG 2"), QStringLiteral("wparam,msg02")},
        {tr("MSG 3"), QStringLiteral("wparam,msg03")},     {tr("MSG 4"), QStringLiteral("wparam,msg04")},
        {tr("MSG 5"), QStringLiteral("wparam,msg05")},
        {tr("<2> MSG 1"), tr("VOICE")}, {tr("MSG 2"), tr("VOICE")}, {tr("MSG 3"), tr("VOICE")},
        {tr("MSG 4"), tr("VOICE")},     {tr("MSG 5"), tr("VOICE")},
    };
    // VOICE holds no comma, so those items name no parameter and the word itself is shown as the
    // value.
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
    // Seven items in pages of five round up to two pages, and the last three keys of the second
    // page come out blank.
    mfkGroups.append(mfkgroup_t(noise, kItemsPerPage));

    // The stored menu and page; out of range starts at 0 and is stored so.
    int m = wparamInt("mfk_menu_index");
    if (m < 0 || m >= mfkGroups.size()) {
        m = 0;
        paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("mfk_menu_index"), 0);
    }
    int p = wparamInt("mfk_page_index");
    // The page is checked against the menu settled above: page 1 is valid for menu 2, which has
    // two pages, but not for menu 0, which has one.
    if (p < 0 || p >= mfkGroups[m].pageCount) {
        p = 0;
        paramAdmin->setParamItem(QStringLiteral("wparam"), QStringLiteral("mfk_page_index"), 0);
    }
    mfkGroups[m].page = p;
    mfkMenuIndex = m;
    mfkLastMenuIndex = m;
    redrawFunctionKeys(m);
    qDebug() << QStringLiteral("[DEBUG] Redraw Function Key Menu, Menu Index = %1, Page Number = %2, Page Max = %3")
                    .arg(m)
                    .arg(p)
                    .arg(mfkGroups[m].pageCount);
}

// Repaints the five keys from the group's current page. If the selected item names a parameter,
// its group and name go to mfkParamGroup and mfkParamName and its key gets the focus.
void MainWidget::redrawFunctionKeys(int group)
{
    if (group < 0 || group >= kMenuCount || group >= mfkGroups.size())
        return;
    const mfkgroup_t& menu = mfkGroups[group];

    QPushButton* focusKey = nullptr;
    for (int i = 0; i < kItemsPerPage; ++i) {
        QString tag, value;
        functionKeyTexts(menu, i, &tag, &value);
        slot_updateFunctionButtons(i, tag, value);

        const QStringList names = menu.dbTableParamNames(i);
        if (i == menu.selected && names.size() == 2) {
            mfkParamGroup = names.at(0);
            mfkParamName = names.at(1);
            focusKey = getFunctionKey(i);
        }
    }

    if (focusKey) {
        focusKey->setFocus(Qt::OtherFocusReason);
    } else {
        // The selected item has no parameter, as in menus 0 and 1. Clearing the names keeps the
        // previous menu's parameter from staying current.
        ui->labelMFK->setFocus(Qt::OtherFocusReason);
        mfkParamGroup.clear();
        mfkParamName.clear();
    }
}

void MainWidget::functionKeyTexts(const mfkgroup_t& menu, int i, QString* tag, QString* value) const
{
    const QStringList names = menu.dbTableParamNames(i);
    value->clear();
    // An empty key still splits into one empty part, so items without a parameter land here and
    // show their key string, which may be blank.
    if (names.size() < 2) {
        *value = menu.keyParamString(i);
    } else if (!names.at(1).isEmpty()) {
        const vnnamespace::vparam_item_t item = paramAdmin->paramItem(names.at(0), names.at(1));
        if (names.at(1).contains(QLatin1String("msg"), Qt::CaseInsensitive)
            || names.at(1).contains(QLatin1String("text"), Qt::CaseInsensitive)) {
            // Messages show their start only.
            *value = item.value.toString();
            if (value->isEmpty())
                *value = QStringLiteral("<EMPTY>");
            else if (value->size() > 7)
                *value = value->left(8) + QStringLiteral("...");
        } else {
            *value = item.valueForDisp();
        }
    }
    // On page 1 with five items per page, key 2 is item 7, CW TRAINER in menu 2. Past the end of
    // the list the tag is empty.
    const int index = menu.page * menu.itemsPerPage + i;
    *tag = index >= 0 && index < menu.items.size() ? menu.items.at(index).label : QString();
}

void MainWidget::restoreFunctionKeys()
{
    redrawFunctionKeys(mfkMenuIndex);
}

QPushButton* MainWidget::getFunctionKey(int index) const
{
    return ui->functionKey(index);
}

// Draws both lines into a pixmap used as the button's icon, because a button's own text has a
// single font and colour.
void MainWidget::slot_updateFunctionButtons(int index, const QString& tag, const QString& value)
{
    // Indices past F4 (the filter panel's own numbering) paint F5.
    QPushButton* button = getFunctionKey(index >= 0 && index <= 3 ? index : 4);
    QPixmap pixmap(button->size());
    // A new pixmap holds undefined pixels. Transparent ones let the style sheet's background,
    // including the focus colour, show through.
    pixmap.fill(Qt::transparent);
    const QString tagText = VTranslator::translate(tag);
    const QString valueText = VTranslator::translate(value);
    {
        // The inner block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&pixmap);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Ubuntu"), 16, QFont::Bold));
        if (valueText.isEmpty()) {
            painter.drawText(pixmap.rect(), Qt::AlignCenter, tagText);
        } else {
            // At a height of 49, h is 24: the tag gets rows 3 to 24 and the value rows 26 to 47.
            const int h = button->height() / 2;
            painter.drawText(QRect(0, 3, pixmap.width(), h + 1 - 3), Qt::AlignCenter, tagText);
            painter.setFont(QFont(QStringLiteral("Ubuntu"), 16, QFont::Normal));
            painter.setPen(QColor::fromRgb(paramAdmin->paramStringColor()));
            painter.drawText(QRect(0, h + 2, pixmap.width(), 2 * h - (h + 2)), Qt::AlignCenter, valueText);
        }
    }
    button->setText(QString());
    // Without this the icon would be scaled down to the style's default icon size.
    button->setIconSize(pixmap.size());
    button->setIcon(QIcon(pixmap));
}
