/*
 * Builds the main window's widgets in code and gives them their first texts. setupUi creates them
 * group by group through small helpers that set name, font and style, placing some by fixed
 * coordinates and the others in row layouts. Once every widget exists it calls retranslateUi,
 * which writes the texts, and then lets Qt connect slots by object name. The widgets are left in
 * the public members of Ui_MainWidget, while their Qt parents and layouts own them.
 */
#include "mainwidgetform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPalette>

namespace {

// Style sheets of the form, one per kind of widget.
const char* const kStyleFunctionKey =
    "QPushButton{border-width:1px 2px 2px 1px;border-style:outset;"
    "border-top-color:rgb(50,50,50);border-left-color:rgb(50,50,50);"
    "border-bottom-color:rgb(10,10,10);border-right-color:rgb(10,10,10);"
    "border-radius:2px;background-color:rgb(30,30,30);color:white;padding:0px;}"
    "QPushButton:pressed{border-style:inset;"
    "border-top-color:rgb(10,10,10);border-left-color:rgb(10,10,10);"
    "border-bottom-color:rgb(50,50,50);border-right-color:rgb(50,50,50);padding-top:2px;}"
    "QPushButton:focus{background-color:rgba(0,255,100,100);outline:none;}";
// Shared by labelVolum and labelMFK, so a change here alters both knob labels.
const char* const kStyleKnobLabel =
    "QLabel{border-left:3px solid white;border-top-left-radius:10px;border-bottom-right-radius:10px;"
    "background-color:rgb(100,100,80);color:white;padding-top:3px;}";
// A QFrame selector also matches classes derived from it, so a QLabel placed inside the frame
// would take this look unless it has a style of its own.
const char* const kStyleBackVfoFrame =
    "QFrame{border:0px;border-radius:5px;background-color:rgb(100,100,80);}";
// Black on white for the plain tags of the status row; the squelch tag has a style of its own.
const char* const kStyleTagButton =
    "QPushButton{border:0px;color:black;padding:0px;background-color:white;}";
// The one tag with pressed and focus looks. makeButton turns off focus by click and Tab, so the
// green border appears when code calls setFocus on the button.
const char* const kStyleSquelchTag =
    "QPushButton{border:1px dotted rgb(80,80,80);color:black;padding:0px;background-color:rgb(80,80,80);}"
    "QPushButton:pressed{padding-top:2px;}"
    "QPushButton:focus{border:2px solid rgb(0,255,0);outline:none;}";
const char* const kStyleBackVfoLetter =
    "QPushButton{border:2px solid black;border-radius:5px;color:black;padding:0px;"
    "background-color:rgb(100,100,80);text-align:center;}";
// Shared by the back VFO's mode and by the front row's preamplifier, attenuator, mode and filter
// texts.
const char* const kStyleVfoValue =
    "QPushButton{border:0px;color:white;padding:0px;background-color:transparent;text-align:center;}";
const char* const kStyleFrontVfoLetter =
    "QPushButton{border:0px;border-radius:5px;color:black;padding:0px;"
    "background-color:rgb(0,200,255);text-align:center;}";
// Left aligned, unlike the other VFO values, so the text keeps its starting edge when its length
// changes.
const char* const kStyleAgcValue =
    "QPushButton{border:0px;color:#ffff00;padding:0px;background-color:transparent;text-align:left;}";
const char* const kStyleStatusTag =
    "QPushButton{border:0px;border-radius:5px;color:black;padding:0px;background-color:rgb(0,100,255);}";
// Used for the battery and charge buttons and for the icons other than Bluetooth, which has its
// own blue style.
const char* const kStyleStatusIcon =
    "QPushButton{border:0px;color:white;padding:0px;background-color:transparent;}";
const char* const kStyleBluetoothIcon =
    "QPushButton{border:0px;border-radius:5px;color:rgb(0,100,255);padding:0px;background-color:transparent;}";
const char* const kStyleFullbandLabel =
    "QLabel{border:2px solid red;border-radius:5px;color:red;background-color:transparent;}";
// Used for both labelTime and labelRitXit, which stand one above the other and look alike.
const char* const kStyleClockLabel =
    "QLabel{border:1px solid white;border-radius:5px;color:white;background-color:transparent;}";
const char* const kStyleMuteLabel =
    "QLabel{border:0px;border-radius:5px;color:black;background-color:rgb(0,255,0);}";

// Gives a bold font unless told otherwise. The weights 75 and 50 are Qt 5's values for QFont::Bold
// and QFont::Normal, so they agree with setBold; Qt 6 uses another scale. If the family is not
// installed, Qt picks a substitute and text widths may change.
QFont formFont(const char* family, int points, bool bold = true)
{
    QFont f;
    f.setFamily(QString::fromLatin1(family));
    f.setPointSize(points);
    f.setBold(bold);
    f.setWeight(bold ? 75 : 50);
    return f;
}

// Makes a button owned by its parent, leaving size and position to the caller. The object name
// matters beyond debugging, as connectSlotsByName matches slots against it.
QPushButton* makeButton(QWidget* parent, const char* name, const QFont& font, const char* style)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(font);
    b->setStyleSheet(QString::fromLatin1(style));
    // Keeps a press on a status or VFO button from taking the focus away from the selected
    // function key or labelMFK. setupUi overrides this for F1 to F5.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Makes a label at fixed coordinates in its parent, outside any layout, so it does not move or
// grow when its text or font changes.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, const char* style)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setStyleSheet(QString::fromLatin1(style));
    return l;
}

// White text on black for active and inactive windows alike, so the form looks the same with or
// without the window focus. The widgets' style sheets override these colours where they set their
// own.
QPalette formPalette()
{
    QPalette p;
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    const QColor tipBase(255, 255, 220);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::BrightText, QPalette::ButtonText})
            p.setColor(g, r, white);
        for (QPalette::ColorRole r : {QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid,
                                      QPalette::Base, QPalette::Window, QPalette::Shadow, QPalette::AlternateBase})
            p.setColor(g, r, black);
        // Tooltips go the other way, black text on a pale base, and need their own roles to stay
        // readable.
        p.setColor(g, QPalette::ToolTipBase, tipBase);
        p.setColor(g, QPalette::ToolTipText, black);
    }
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Button,
                                  QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::Base,
                                  QPalette::Window, QPalette::Shadow, QPalette::AlternateBase, QPalette::ToolTipText})
        p.setColor(QPalette::Disabled, r, black);
    // In the disabled group the ordinary text roles are black like the backgrounds; BrightText is
    // the text role that stays white.
    p.setColor(QPalette::Disabled, QPalette::BrightText, white);
    p.setColor(QPalette::Disabled, QPalette::ToolTipBase, tipBase);
    return p;
}

} // namespace

// Call this once, with a valid widget, before using any member, since they are all null until
// then. The final two calls depend on everything above them, so new widgets belong before those.
void Ui_MainWidget::setupUi(QWidget* MainWidget)
{
    // A name the caller has already set is kept.
    if (MainWidget->objectName().isEmpty())
        MainWidget->setObjectName(QStringLiteral("MainWidget"));
    // The coordinates below assume this size. Only the rows' contents are in layouts, so the
    // groups do not follow a later resize.
    MainWidget->resize(800, 480);
    // Palette and font set on the window are inherited by children that do not set their own.
    MainWidget->setPalette(formPalette());
    MainWidget->setFont(formFont("Ubuntu Mono", 16));
    MainWidget->setStyleSheet(QString());

    // Function bar.
    horizontalLayoutWidget = new QWidget(MainWidget);
    horizontalLayoutWidget->setObjectName(QStringLiteral("horizontalLayoutWidget"));
    // Five keys of 153 and four gaps of 6 take 789 of the 791 pixels. The bar ends at 428 + 51 =
    // 479, just inside the height of 480.
    horizontalLayoutWidget->setGeometry(QRect(4, 428, 791, 51));
    horizontalLayout = new QHBoxLayout(horizontalLayoutWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Holds the addresses of the members, so the loop can fill pushButton_F1 to pushButton_F5 in
    // order; i = 0 makes F1.
    QPushButton** fkeys[5] = {&pushButton_F1, &pushButton_F2, &pushButton_F3, &pushButton_F4, &pushButton_F5};
    for (int i = 0; i < 5; ++i) {
        // Kept in a variable because makeButton receives a pointer into it, which must stay valid
        // until the name has been copied into a QString.
        const QByteArray name = "pushButton_F" + QByteArray::number(i + 1);
        QPushButton* b = makeButton(horizontalLayoutWidget, name.constData(), formFont("DejaVu Sans Mono", 16),
                                    kStyleFunctionKey);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumSize(153, 49);
        // Replaces the helper's NoFocus. Focus is what marks the selected key, through the :focus
        // rule of its style, and a click may move it.
        b->setFocusPolicy(Qt::ClickFocus);
        b->setCheckable(false);
        b->setAutoExclusive(false);
        horizontalLayout->addWidget(b);
        *fkeys[i] = b;
    }

    // Knob labels and the back-VFO frame.
    labelVolum = makeLabel(MainWidget, "labelVolum", QRect(2, 37, 101, 55), kStyleKnobLabel);
    labelVolum->setFont(formFont("Ubuntu Mono", 16));
    labelMFK = makeLabel(MainWidget, "labelMFK", QRect(2, 103, 101, 55), kStyleKnobLabel);
    labelMFK->setFont(formFont("Ubuntu Mono", 16));
    // redrawFunctionKeys gives this label the focus when the selected item has no parameter, and a
    // click can do the same.
    labelMFK->setFocusPolicy(Qt::ClickFocus);
    frameBackVFO = new QFrame(MainWidget);
    frameBackVFO->setObjectName(QStringLiteral("frameBackVFO"));
    // Spans x from 510 up to 661, clear of the clock label at 670. The back VFO's letter and mode
    // sit below it, as children of the window and not of the frame.
    frameBackVFO->setGeometry(QRect(510, 40, 151, 71));
    frameBackVFO->setStyleSheet(QString::fromLatin1(kStyleBackVfoFrame));
    frameBackVFO->setFrameShape(QFrame::StyledPanel);
    frameBackVFO->setFrameShadow(QFrame::Raised);

    // Tag buttons of the status row.
    horizontalLayoutWidget_2 = new QWidget(MainWidget);
    horizontalLayoutWidget_2->setObjectName(QStringLiteral("horizontalLayoutWidget_2"));
    // Ends at x = 10 + 404 = 414, two pixels before the status icon row begins at 416.
    horizontalLayoutWidget_2->setGeometry(QRect(10, 3, 404, 31));
    horizontalLayout_2 = new QHBoxLayout(horizontalLayoutWidget_2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(7);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    const QFont tagFont = formFont("Ubuntu", 14);
    // Adds a tag to the right end of the row, so the order of the calls is the order on screen.
    // With minimumPolicy false the button keeps its default size policy.
    auto tag = [&](const char* name, const char* style, QSize minimum, bool minimumPolicy) {
        QPushButton* b = makeButton(horizontalLayoutWidget_2, name, tagFont, style);
        b->setMinimumSize(minimum);
        // With the minimum height also 19, the height is fixed while the width may grow from the
        // minimum up to 100.
        b->setMaximumSize(100, 19);
        if (minimumPolicy)
            b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        horizontalLayout_2->addWidget(b);
        return b;
    };
    pushButton_SPL = tag("pushButton_SPL", kStyleTagButton, QSize(45, 19), false);
    pushButton_ATU = tag("pushButton_ATU", kStyleTagButton, QSize(45, 19), false);
    pushButton_SQL = tag("pushButton_SQL", kStyleSquelchTag, QSize(45, 19), false);
    pushButton_NB = tag("pushButton_NB", kStyleTagButton, QSize(35, 19), true);
    pushButton_NR = tag("pushButton_NR", kStyleTagButton, QSize(35, 19), true);
    pushButton_DNF = tag("pushButton_DNF", kStyleTagButton, QSize(55, 19), true);
    // The tags' minimum widths add up to 260 of the row's 404 pixels; this takes the slack and
    // holds the tags to the left. Spacers are not QObjects: the layout owns and deletes them.
    horizontalSpacer = new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);

    // Back VFO letter and mode.
    const QFont vfoFont = formFont("Ubuntu Mono", 18);
    pushButton_backVI = makeButton(MainWidget, "pushButton_backVI", vfoFont, kStyleBackVfoLetter);
    // Placed directly on the window, with the mode button to its right, so a longer mode text does
    // not push anything aside.
    pushButton_backVI->setGeometry(QRect(510, 130, 23, 23));
    pushButton_backMode = makeButton(MainWidget, "pushButton_backMode", vfoFont, kStyleVfoValue);
    pushButton_backMode->setGeometry(QRect(550, 130, 91, 21));

    // Front VFO row.
    horizontalLayoutWidget_3 = new QWidget(MainWidget);
    horizontalLayoutWidget_3->setObjectName(QStringLiteral("horizontalLayoutWidget_3"));
    // The row's minimum widths are 21 + 55 + 55 + 86 + 68 + 70 = 355 of 451 pixels. Four expanding
    // spacers share what is left after the gaps.
    horizontalLayoutWidget_3->setGeometry(QRect(10, 170, 451, 33));
    horizontalLayout_3 = new QHBoxLayout(horizontalLayoutWidget_3);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(1);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    const QFont rowFont = formFont("Ubuntu", 18);
    pushButton_frontVI = makeButton(horizontalLayoutWidget_3, "pushButton_frontVI", vfoFont, kStyleFrontVfoLetter);
    pushButton_frontVI->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Minimum and maximum are equal, so the letter's box stays a 21 pixel square whatever the
    // layout has to spare.
    pushButton_frontVI->setMinimumSize(21, 21);
    pushButton_frontVI->setMaximumSize(21, 21);
    horizontalLayout_3->addWidget(pushButton_frontVI);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_2);
    pushButton_PRE = makeButton(horizontalLayoutWidget_3, "pushButton_PRE", rowFont, kStyleVfoValue);
    pushButton_PRE->setMinimumSize(55, 21);
    horizontalLayout_3->addWidget(pushButton_PRE);
    pushButton_ATT = makeButton(horizontalLayoutWidget_3, "pushButton_ATT", rowFont, kStyleVfoValue);
    pushButton_ATT->setMinimumSize(55, 21);
    horizontalLayout_3->addWidget(pushButton_ATT);
    // No spacer separates PRE from ATT, so the two stay together as a pair while the other groups
    // drift apart.
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_3);
    pushButton_frontMode = makeButton(horizontalLayoutWidget_3, "pushButton_frontMode", rowFont, kStyleVfoValue);
    pushButton_frontMode->setMinimumSize(86, 21);
    horizontalLayout_3->addWidget(pushButton_frontMode);
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_4);
    pushButton_frontFilter = makeButton(horizontalLayoutWidget_3, "pushButton_frontFilter", rowFont, kStyleVfoValue);
    pushButton_frontFilter->setMinimumSize(68, 21);
    horizontalLayout_3->addWidget(pushButton_frontFilter);
    horizontalSpacer_5 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_5);
    pushButton_frontAGC = makeButton(horizontalLayoutWidget_3, "pushButton_frontAGC", rowFont, kStyleAgcValue);
    // Preferred lets the AGC text take a width near its own size hint but never below 70.
    pushButton_frontAGC->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pushButton_frontAGC->setMinimumSize(70, 21);
    horizontalLayout_3->addWidget(pushButton_frontAGC);

    // Status icons (the row reaches past the right edge and is clipped there).
    horizontalLayoutWidget_4 = new QWidget(MainWidget);
    horizontalLayoutWidget_4->setObjectName(QStringLiteral("horizontalLayoutWidget_4"));
    horizontalLayoutWidget_4->setGeometry(QRect(416, 3, 406, 31));
    horizontalLayout_4 = new QHBoxLayout(horizontalLayoutWidget_4);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(3);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    const QFont smallTag = formFont("Ubuntu", 11, false);
    pushButton_WBR = makeButton(horizontalLayoutWidget_4, "pushButton_WBR", smallTag, kStyleStatusTag);
    pushButton_WBR->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    pushButton_WBR->setMinimumSize(41, 16);
    pushButton_WBR->setMaximumSize(45, 16);
    horizontalLayout_4->addWidget(pushButton_WBR);
    pushButton_WfServer = makeButton(horizontalLayoutWidget_4, "pushButton_WfServer", smallTag, kStyleStatusTag);
    pushButton_WfServer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed at 33 by 16, whereas the tag before it may vary between 41 and 45 in width.
    pushButton_WfServer->setMinimumSize(33, 16);
    pushButton_WfServer->setMaximumSize(33, 16);
    horizontalLayout_4->addWidget(pushButton_WfServer);
    pushButton_Battery = makeButton(horizontalLayoutWidget_4, "pushButton_Battery", formFont("DejaVu Sans Mono", 14),
                                    kStyleStatusIcon);
    pushButton_Battery->setMinimumSize(41, 21);
    horizontalLayout_4->addWidget(pushButton_Battery);
    // FontAwesome is an icon font: its symbols are characters, so an icon is set or changed
    // through the button's text.
    pushButton_Charge = makeButton(horizontalLayoutWidget_4, "pushButton_Charge", formFont("FontAwesome", 14),
                                   kStyleStatusIcon);
    pushButton_Charge->setMinimumSize(41, 21);
    horizontalLayout_4->addWidget(pushButton_Charge);
    // Separates the tags, battery and charge on the left from the icons added next.
    horizontalSpacer_6 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer_6);
    const QFont iconFont = formFont("FontAwesome", 18, false);
    // Like the tag helper above, this appends to the row, so the order of the calls below sets the
    // order of the icons from left to right.
    auto icon = [&](const char* name, const char* style) {
        QPushButton* b = makeButton(horizontalLayoutWidget_4, name, iconFont, style);
        b->setMinimumSize(31, 21);
        horizontalLayout_4->addWidget(b);
        return b;
    };
    pushButton_Lock = icon("pushButton_Lock", kStyleStatusIcon);
    pushButton_USB = icon("pushButton_USB", kStyleStatusIcon);
    pushButton_Bluetooth = icon("pushButton_Bluetooth", kStyleBluetoothIcon);
    pushButton_WiFi = icon("pushButton_WiFi", kStyleStatusIcon);
    pushButton_SP = icon("pushButton_SP", kStyleStatusIcon);

    // Labels.
    labelFullbandTxe = makeLabel(MainWidget, "labelFullbandTxe", QRect(160, 50, 47, 23), kStyleFullbandLabel);
    labelFullbandTxe->setMinimumHeight(19);
    labelFullbandTxe->setFont(formFont("DejaVu Sans", 12));
    labelTime = makeLabel(MainWidget, "labelTime", QRect(670, 40, 121, 41), kStyleClockLabel);
    labelTime->setFont(formFont("Ubuntu Mono", 14));
    // Starts at y = 90, nine pixels below the clock label, which ends at 40 + 41 = 81, and shares
    // its x position and size.
    labelRitXit = makeLabel(MainWidget, "labelRitXit", QRect(670, 90, 121, 41), kStyleClockLabel);
    labelRitXit->setFont(formFont("Ubuntu Mono", 14));
    labelRxMuteFlag = makeLabel(MainWidget, "labelRxMuteFlag", QRect(240, 50, 55, 23), kStyleMuteLabel);
    labelRxMuteFlag->setMinimumHeight(19);
    labelRxMuteFlag->setFont(formFont("DejaVu Sans", 12));
    // Centres the four labels made here; labelVolum and labelMFK keep QLabel's default alignment
    // to the left.
    for (QLabel* l : {labelFullbandTxe, labelTime, labelRitXit, labelRxMuteFlag})
        l->setAlignment(Qt::AlignCenter);

    // Must follow the last widget's creation, because it writes through the member pointers
    // without checking them.
    retranslateUi(MainWidget);
    // Searches the children that exist now and connects slots named on_<object name>_<signal>.
    // Renaming a widget breaks such a link at run time without a compile error.
    QMetaObject::connectSlotsByName(MainWidget);
}

// Writes the starting texts in the current language. Calling it again also puts back these
// starting values, for instance LSB and USB as modes or blank icons, so live values have to be
// written again afterwards.
void Ui_MainWidget::retranslateUi(QWidget* MainWidget)
{
    // The context must match the one in the translation files. Without a match the source text is
    // returned unchanged.
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWidget", text); };
    MainWidget->setWindowTitle(tr("MainWidget"));
    pushButton_F1->setText(tr("F1"));
    pushButton_F2->setText(tr("F2"));
    pushButton_F3->setText(tr("F3"));
    pushButton_F4->setText(tr("F4"));
    pushButton_F5->setText(tr("F5"));
    // An empty rich-text paragraph, so the label starts out blank.
    labelVolum->setText(tr("<html><head/><body><p><br/></p></body></html>"));
    labelMFK->setText(tr("<html><head/><body><p><br/></p></body></html>"));
    pushButton_SPL->setText(tr("SPL"));
    pushButton_ATU->setText(tr("ATU"));
    pushButton_SQL->setText(tr("VSQL"));
    pushButton_NB->setText(tr("NB"));
    pushButton_NR->setText(tr("NR"));
    pushButton_DNF->setText(tr("DNF"));
    pushButton_backVI->setText(tr("B"));
    pushButton_backMode->setText(tr("LSB"));
    pushButton_frontVI->setText(tr("A"));
    pushButton_PRE->setText(tr("PRE"));
    pushButton_ATT->setText(tr("ATT"));
    pushButton_frontMode->setText(tr("USB"));
    pushButton_frontFilter->setText(tr("FL1"));
    pushButton_frontAGC->setText(tr("AGC-S"));
    pushButton_WBR->setText(tr("PX24"));
    pushButton_WfServer->setText(tr("WF"));
    // The icon buttons and the two clock-style labels start blank and show nothing until a text is
    // set.
    pushButton_Battery->setText(QString());
    pushButton_Charge->setText(QString());
    pushButton_Lock->setText(QString());
    pushButton_USB->setText(QString());
    pushButton_Bluetooth->setText(tr("BT"));
    pushButton_WiFi->setText(QString());
    pushButton_SP->setText(QString());
    labelFullbandTxe->setText(tr("F-TX"));
    labelTime->setText(QString());
    labelRitXit->setText(QString());
    labelRxMuteFlag->setText(tr("MUTE"));
}
