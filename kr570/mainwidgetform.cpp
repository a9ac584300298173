/*
 * Builds the fixed pixel layout of the main window and fills in its first texts. setupUi creates
 * the widgets from top to bottom with helpers from vformparts, places them by absolute
 * coordinates, and lets three horizontal box layouts arrange the tag row, the front VFO row and
 * the status icons. It then hands over to retranslateUi, which writes through the stored widget
 * pointers and so can run only after they are set. Each widget made here has the window or a row
 * container as its parent, and Qt deletes it along with that parent.
 */
#include "mainwidgetform.h"

#include "vformparts.h"

#include <QCoreApplication>
#include <QMetaObject>

using namespace vformparts;

namespace {

// The looks of this form alone; the shared ones are vformparts'.
const char* const kStyleKnobLabel =
    "QLabel{border-left:3px solid white;border-top-left-radius:10px;border-bottom-right-radius:10px;"
    "background-color:rgb(100,100,80);color:white;padding-top:3px;}";
// Used for the Bluetooth button alone; the other icons made by the icon helper take
// kStyleStatusIcon.
const char* const kStyleBluetoothIcon =
    "QPushButton{border:0px;border-radius:5px;color:rgb(0,100,255);padding:0px;background-color:transparent;}";
// Black on green. The style colours the label whenever it is visible; the display tick decides
// when that is.
const char* const kStyleMuteLabel =
    "QLabel{border:0px;border-radius:5px;color:black;background-color:rgb(0,255,0);}";

} // namespace

// Call it once per window, since a second call would create a second set of widgets and overwrite
// the pointers to the first.
void Ui_MainWidget::setupUi(QWidget* MainWidget)
{
    setUpWindow(MainWidget, Shades{});
    buildFunctionKeys(MainWidget);

    // Knob labels and the back-VFO frame.
    labelVolum = label(MainWidget, "labelVolum", QRect(2, 37, 101, 55), kStyleKnobLabel);
    labelVolum->setFont(font("Ubuntu Mono", 16));
    labelMFK = label(MainWidget, "labelMFK", QRect(2, 103, 101, 55), kStyleKnobLabel);
    labelMFK->setFont(font("Ubuntu Mono", 16));
    // A QLabel takes no focus by default; with ClickFocus a click can move the keyboard focus
    // here.
    labelMFK->setFocusPolicy(Qt::ClickFocus);
    buildBackVfoFrame(MainWidget);

    // Tag buttons of the status row.
    horizontalLayoutWidget_2 = new QWidget(MainWidget);
    horizontalLayoutWidget_2->setObjectName(QStringLiteral("horizontalLayoutWidget_2"));
    // Ends at x = 10 + 404 = 414, two pixels before the status icon row starts at 416. A wider tag
    // row would run into the icons.
    horizontalLayoutWidget_2->setGeometry(QRect(10, 3, 404, 31));
    horizontalLayout_2 = new QHBoxLayout(horizontalLayoutWidget_2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(7);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    const QFont tagFont = font("Ubuntu", 14);
    // Creates one tag and appends it to the row, so the order of the calls below is the order on
    // screen. Minimum and maximum height are both 19, which pins the height, while the width may
    // grow to 100.
    auto tag = [&](const char* name, const char* style, QSize minimum, bool minimumPolicy) {
        QPushButton* b = button(horizontalLayoutWidget_2, name, tagFont, style);
        b->setMinimumSize(minimum);
        b->setMaximumSize(100, 19);
        if (minimumPolicy)
            b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        horizontalLayout_2->addWidget(b);
        return b;
    };
    pushButton_SPL = tag("pushButton_SPL", kStyleTagButton, QSize(45, 19), false);
    pushButton_ATU = tag("pushButton_ATU", kStyleTagButton, QSize(45, 19), false);
    pushButton_SQL = tag("pushButton_SQL", kStyleSquelchTag, QSize(45, 19), false);
    // The widths of NB, NR, DNF and SQL are only starting values: the language refresh in the
    // display tick sets new minimums. Its widest set adds up to 45 + 45 + 50 + 75 + 60 + 55 = 330,
    // plus five gaps of 7 = 365, which still fits in 404.
    pushButton_NB = tag("pushButton_NB", kStyleTagButton, QSize(35, 19), true);
    pushButton_NR = tag("pushButton_NR", kStyleTagButton, QSize(35, 19), true);
    pushButton_DNF = tag("pushButton_DNF", kStyleTagButton, QSize(55, 19), true);
    // Takes up the spare width so that the tags stay packed at the left.
    horizontalSpacer = new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);

    // Back VFO letter and mode.
    const QFont vfoFont = font("Ubuntu Mono", 18);
    // The back VFO letter and mode belong to no layout, so their rectangles must be moved by hand
    // if the frame around them moves.
    pushButton_backVI = button(MainWidget, "pushButton_backVI", vfoFont, kStyleBackVfoLetter);
    pushButton_backVI->setGeometry(QRect(510, 130, 23, 23));
    pushButton_backMode = button(MainWidget, "pushButton_backMode", vfoFont, kStyleVfoValue);
    pushButton_backMode->setGeometry(QRect(550, 130, 91, 21));

    // Front VFO row.
    horizontalLayoutWidget_3 = new QWidget(MainWidget);
    horizontalLayoutWidget_3->setObjectName(QStringLiteral("horizontalLayoutWidget_3"));
    // The six buttons need at least 21 + 55 + 55 + 86 + 68 + 70 = 355 of the 451 pixels; the four
    // expanding spacers share what is left. Longer texts or larger minimums eat into those gaps
    // first.
    horizontalLayoutWidget_3->setGeometry(QRect(10, 170, 451, 33));
    horizontalLayout_3 = new QHBoxLayout(horizontalLayoutWidget_3);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(1);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    const QFont rowFont = font("Ubuntu", 18);
    pushButton_frontVI = button(horizontalLayoutWidget_3, "pushButton_frontVI", vfoFont, kStyleFrontVfoLetter);
    pushButton_frontVI->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Equal minimum and maximum keep the letter a 21-pixel square whatever the row does.
    pushButton_frontVI->setMinimumSize(21, 21);
    pushButton_frontVI->setMaximumSize(21, 21);
    horizontalLayout_3->addWidget(pushButton_frontVI);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_2);
    pushButton_PRE = button(horizontalLayoutWidget_3, "pushButton_PRE", rowFont, kStyleVfoValue);
    pushButton_PRE->setMinimumSize(55, 21);
    horizontalLayout_3->addWidget(pushButton_PRE);
    pushButton_ATT = button(horizontalLayoutWidget_3, "pushButton_ATT", rowFont, kStyleVfoValue);
    pushButton_ATT->setMinimumSize(55, 21);
    horizontalLayout_3->addWidget(pushButton_ATT);
    // PRE and ATT have no spacer between them, so they stay together as a pair.
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_3);
    pushButton_frontMode = button(horizontalLayoutWidget_3, "pushButton_frontMode", rowFont, kStyleVfoValue);
    pushButton_frontMode->setMinimumSize(86, 21);
    horizontalLayout_3->addWidget(pushButton_frontMode);
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_4);
    pushButton_frontFilter = button(horizontalLayoutWidget_3, "pushButton_frontFilter", rowFont, kStyleVfoValue);
    pushButton_frontFilter->setMinimumSize(68, 21);
    horizontalLayout_3->addWidget(pushButton_frontFilter);
    horizontalSpacer_5 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_5);
    pushButton_frontAGC = button(horizontalLayoutWidget_3, "pushButton_frontAGC", rowFont, kStyleAgcValue);
    pushButton_frontAGC->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pushButton_frontAGC->setMinimumSize(70, 21);
    horizontalLayout_3->addWidget(pushButton_frontAGC);

    // Status icons (the row reaches past the right edge and is clipped there).
    horizontalLayoutWidget_4 = new QWidget(MainWidget);
    horizontalLayoutWidget_4->setObjectName(QStringLiteral("horizontalLayoutWidget_4"));
    // Ends at x = 416 + 406 = 822.
    horizontalLayoutWidget_4->setGeometry(QRect(416, 3, 406, 31));
    horizontalLayout_4 = new QHBoxLayout(horizontalLayoutWidget_4);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(3);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    const QFont smallTag = font("Ubuntu", 11, false);
    pushButton_WBR = button(horizontalLayoutWidget_4, "pushButton_WBR", smallTag, kStyleStatusTag);
    pushButton_WBR->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    pushButton_WBR->setMinimumSize(41, 16);
    pushButton_WBR->setMaximumSize(45, 16);
    horizontalLayout_4->addWidget(pushButton_WBR);
    pushButton_WfServer = button(horizontalLayoutWidget_4, "pushButton_WfServer", smallTag, kStyleStatusTag);
    pushButton_WfServer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButton_WfServer->setMinimumSize(33, 16);
    pushButton_WfServer->setMaximumSize(33, 16);
    horizontalLayout_4->addWidget(pushButton_WfServer);
    pushButton_Battery = button(horizontalLayoutWidget_4, "pushButton_Battery", font("DejaVu Sans Mono", 14),
                                    kStyleStatusIcon);
    // The minimum size holds the button's place in the row while its text is empty, as
    // retranslateUi leaves it.
    pushButton_Battery->setMinimumSize(41, 21);
    horizontalLayout_4->addWidget(pushButton_Battery);
    pushButton_Charge = button(horizontalLayoutWidget_4, "pushButton_Charge", font("FontAwesome", 14),
                                   kStyleStatusIcon);
    pushButton_Charge->setMinimumSize(41, 21);
    horizontalLayout_4->addWidget(pushButton_Charge);
    // Pushes the icons that follow to the right, away from the tags and battery buttons.
    horizontalSpacer_6 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer_6);
    const QFont iconFont = font("FontAwesome", 18, false);
    // Same pattern as the tag helper: the call order sets the screen order. Only a minimum size is
    // set, so an icon without text still takes up 31 pixels.
    auto icon = [&](const char* name, const char* style) {
        QPushButton* b = button(horizontalLayoutWidget_4, name, iconFont, style);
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
    buildCornerLabels(MainWidget, 47);
    labelRxMuteFlag = label(MainWidget, "labelRxMuteFlag", QRect(240, 50, 55, 23), kStyleMuteLabel);
    labelRxMuteFlag->setMinimumHeight(19);
    labelRxMuteFlag->setFont(font("DejaVu Sans", 12));
    labelRxMuteFlag->setAlignment(Qt::AlignCenter);

    // Must come after every widget exists, because it dereferences them without checking.
    retranslateUi(MainWidget);
    // Connects slots named on_<objectName>_<signal> by searching the window's children, so it has
    // to run after the children are created and named. Changing an object name without its slot
    // loses the connection at run time, not at compile time.
    QMetaObject::connectSlotsByName(MainWidget);
}

// Running it again puts back the starting texts, so anything written to these widgets since then
// must be redrawn afterwards.
void Ui_MainWidget::retranslateUi(QWidget* MainWidget)
{
    // "MainWidget" is the translation context and must match the one in the translation files;
    // when no entry is found, Qt returns the source text unchanged.
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWidget", text); };
    retranslateCommon(MainWidget);
    pushButton_WBR->setText(tr("PX24"));
    pushButton_Battery->setText(QString());
    pushButton_Charge->setText(QString());
    pushButton_Lock->setText(QString());
    pushButton_USB->setText(QString());
    // Plain letters rather than an icon glyph, unlike the blank icons around it.
    pushButton_Bluetooth->setText(tr("BT"));
    pushButton_WiFi->setText(QString());
    pushButton_SP->setText(QString());
    // The two labels cleared here are not created in setupUi's own lines, so its helper calls have
    // to set them first.
    labelTime->setText(QString());
    labelRitXit->setText(QString());
    labelRxMuteFlag->setText(tr("MUTE"));
}
