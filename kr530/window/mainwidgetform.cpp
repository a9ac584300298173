/*
 * Builds the main window's widgets in one pass at fixed pixel places, then fills in their first
 * texts. Single widgets sit on the window with a rectangle of their own, while the tag, front VFO
 * and status buttons belong to a row's container and are placed by its layout. Each row is
 * therefore made before its buttons, which appear in the order of the calls. setupUi ends by
 * calling retranslateUi, which writes through the pointers stored before it.
 */
#include "mainwidgetform.h"

#include "vformparts.h"

#include <QCoreApplication>
#include <QMetaObject>

using namespace vformparts;

namespace kr530 {

namespace {

// The looks of this form alone; the shared ones are vformparts'.
const char* const kStyleSideLabel =
    "QLabel{border-left:3px solid white;border-top-right-radius:10px;border-bottom-right-radius:10px;"
    "background-color:rgb(0,100,200);color:white;padding-top:3px;}";
const char* const kStyleBluetoothIcon =
    "QPushButton{border:0px;color:#0032ff;padding:0px;background-color:transparent;}";

} // namespace

// Meant to run once per window: a second call would build another set of children and leave the
// pointers on the new ones.
void Ui_MainWidget::setupUi(QWidget* MainWidget)
{
    Shades shades;
    shades.button = 32;
    shades.window = 32;
    shades.light = 48;
    shades.midlight = 40;
    shades.dark = 16;
    shades.mid = 21;
    shades.alternateBase = 16;
    setUpWindow(MainWidget, shades);
    buildFunctionKeys(MainWidget);

    // Side labels and the back-VFO frame.
    labelVolum = label(MainWidget, "labelVolum", QRect(2, 37, 101, 55), kStyleSideLabel);
    labelMFK = label(MainWidget, "labelMFK", QRect(2, 103, 101, 55), kStyleSideLabel);
    // A QLabel takes no focus by default; ClickFocus lets a tap focus this one and still keeps it
    // out of the Tab order.
    labelMFK->setFocusPolicy(Qt::ClickFocus);
    buildBackVfoFrame(MainWidget);

    // Tag buttons.
    horizontalLayout_2 = row(MainWidget, "horizontalLayoutWidget_2", "horizontalLayout_2", QRect(10, 2, 332, 31), 10,
                             &horizontalLayoutWidget_2);
    const QFont tagFont = font("Bahnschrift", 14);
    // Equal minimum and maximum heights pin a tag at 19 pixels; its width may run from 45 to 100.
    auto tag = [&](const char* name, const char* style) {
        QPushButton* b = button(horizontalLayoutWidget_2, name, tagFont, style);
        b->setMinimumSize(45, 19);
        b->setMaximumSize(100, 19);
        horizontalLayout_2->addWidget(b);
        return b;
    };
    pushButton_SPL = tag("pushButton_SPL", kStyleTagButton);
    pushButton_ATU = tag("pushButton_ATU", kStyleTagButton);
    pushButton_SQL = tag("pushButton_SQL", kStyleSquelchTag);
    pushButton_NB = tag("pushButton_NB", kStyleTagButton);
    pushButton_NR = tag("pushButton_NR", kStyleTagButton);
    pushButton_DNF = tag("pushButton_DNF", kStyleTagButton);
    addSpacer(horizontalLayout_2);

    // Back VFO letter and mode.
    const QFont vfoFont = font("Ubuntu Mono", 18);
    pushButton_backVI = button(MainWidget, "pushButton_backVI", vfoFont, kStyleBackVfoLetter);
    pushButton_backVI->setGeometry(QRect(510, 130, 23, 23));
    pushButton_backMode = button(MainWidget, "pushButton_backMode", vfoFont, kStyleVfoValue);
    pushButton_backMode->setGeometry(QRect(550, 130, 91, 21));

    // Front VFO row: letter, PRE, ATT, mode, filter, AGC.
    horizontalLayout_3 = row(MainWidget, "horizontalLayoutWidget_3", "horizontalLayout_3", QRect(10, 170, 451, 33), 1,
                             &horizontalLayoutWidget_3);
    // Sets only a lower bound, so a longer value can widen its button.
    auto rowButton = [&](const char* name, const char* style, int minWidth) {
        QPushButton* b = button(horizontalLayoutWidget_3, name, vfoFont, style);
        b->setMinimumSize(minWidth, 21);
        horizontalLayout_3->addWidget(b);
        return b;
    };
    pushButton_frontVI = rowButton("pushButton_frontVI", kStyleFrontVfoLetter, 21);
    // Fixed policy and a maximum equal to the 21 x 21 minimum keep the letter square whatever room
    // the row has.
    pushButton_frontVI->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButton_frontVI->setMaximumSize(21, 21);
    addSpacer(horizontalLayout_3);
    pushButton_PRE = rowButton("pushButton_PRE", kStyleVfoValue, 55);
    pushButton_ATT = rowButton("pushButton_ATT", kStyleVfoValue, 55);
    addSpacer(horizontalLayout_3);
    pushButton_frontMode = rowButton("pushButton_frontMode", kStyleVfoValue, 81);
    addSpacer(horizontalLayout_3);
    pushButton_frontFilter = rowButton("pushButton_frontFilter", kStyleVfoValue, 68);
    addSpacer(horizontalLayout_3);
    pushButton_frontAGC = rowButton("pushButton_frontAGC", kStyleAgcValue, 70);
    // QPushButton's own default keeps a button at least as wide as its size hint; Preferred lets
    // the layout squeeze this one, down to the 70 pixels set above.
    pushButton_frontAGC->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Status row: server badge, clock, voltage and battery, then the icons.
    horizontalLayout_4 = row(MainWidget, "horizontalLayoutWidget_4", "horizontalLayout_4", QRect(380, 2, 411, 31), 6,
                             &horizontalLayoutWidget_4);
    addSpacer(horizontalLayout_4);
    // Set up apart from the status buttons below, whose 21 pixel minimum height would not allow a
    // badge fixed at 35 x 16.
    pushButton_WfServer = button(horizontalLayoutWidget_4, "pushButton_WfServer", font("Ubuntu", 12, false),
                                 kStyleStatusTag);
    pushButton_WfServer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButton_WfServer->setMinimumSize(35, 16);
    pushButton_WfServer->setMaximumSize(35, 16);
    horizontalLayout_4->addWidget(pushButton_WfServer);
    // The minimum height has a second use: slot_apRssiChanged takes it as the side of the Wi-Fi
    // picture, so 21 here means a 21 x 21 icon there.
    auto status = [&](const char* name, const QFont& f, const char* style) {
        QPushButton* b = button(horizontalLayoutWidget_4, name, f, style);
        b->setMinimumSize(31, 21);
        horizontalLayout_4->addWidget(b);
        return b;
    };
    pushButton_Time = status("pushButton_Time", font("DejaVu Sans Mono", 14), kStyleStatusIcon);
    pushButton_Battery = status("pushButton_Battery", font("DejaVu Sans Mono", 14), kStyleStatusIcon);
    pushButton_Charge = status("pushButton_Charge", font("FontAwesome", 14), kStyleStatusIcon);
    addSpacer(horizontalLayout_4);
    const QFont iconFont = font("FontAwesome", 18, false);
    pushButton_Lock = status("pushButton_Lock", iconFont, kStyleStatusIcon);
    pushButton_USB = status("pushButton_USB", iconFont, kStyleStatusIcon);
    pushButton_Bluetooth = status("pushButton_Bluetooth", iconFont, kStyleBluetoothIcon);
    pushButton_WiFi = status("pushButton_WiFi", iconFont, kStyleStatusIcon);
    pushButton_SP = status("pushButton_SP", iconFont, kStyleStatusIcon);

    // Labels.
    buildCornerLabels(MainWidget, 51);

    // Dereferences the button and label pointers, so it must stay behind the last widget built.
    retranslateUi(MainWidget);
    // Looks up children by object name to connect matching slots, so it too needs them to exist.
    QMetaObject::connectSlotsByName(MainWidget);
}

// Calling this again on a running window would put the placeholders back over the live clock,
// battery and icon texts until their next update.
void Ui_MainWidget::retranslateUi(QWidget* MainWidget)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWidget", text); };
    retranslateCommon(MainWidget);
    // Placeholders the window replaces.
    for (QPushButton* b : {pushButton_Time, pushButton_Battery, pushButton_Charge, pushButton_Lock, pushButton_USB,
                           pushButton_Bluetooth, pushButton_WiFi, pushButton_SP})
        b->setText(tr("M"));
    labelTime->setText(tr("15:09:42\nUTC  7:09"));
    labelRitXit->setText(tr("RIT\n+10Hz"));
}

} // namespace kr530
