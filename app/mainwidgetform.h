/*
 * Declares the holder of the main window's widgets, with a function that creates them and one that
 * sets their texts. The members start as null and become usable once setupUi has run; after that,
 * other code reaches the widgets directly through them. Since Qt owns the widgets, the pointers
 * dangle when the window is destroyed, and nobody should delete through them.
 */
#pragma once

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

// The main window's fixed 800 x 480 form: status row, knob labels, VFO row,
// back-VFO frame, clock and RIT/XIT labels and the five function keys. A
// plain holder: the widgets belong to their Qt parents.
class Ui_MainWidget
{
public:
    // Invisible container that gives the function key layout its fixed place; the other numbered
    // containers do the same for their rows.
    QWidget* horizontalLayoutWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton_F1 = nullptr;
    QPushButton* pushButton_F2 = nullptr;
    QPushButton* pushButton_F3 = nullptr;
    QPushButton* pushButton_F4 = nullptr;
    QPushButton* pushButton_F5 = nullptr;
    QLabel* labelVolum = nullptr;
    QLabel* labelMFK = nullptr;
    QFrame* frameBackVFO = nullptr;
    QWidget* horizontalLayoutWidget_2 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* pushButton_SPL = nullptr;
    QPushButton* pushButton_ATU = nullptr;
    QPushButton* pushButton_SQL = nullptr;
    QPushButton* pushButton_NB = nullptr;
    QPushButton* pushButton_NR = nullptr;
    QPushButton* pushButton_DNF = nullptr;
    // Kept as a pointer like the widgets, but owned by the layout it was added to.
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* pushButton_backVI = nullptr;
    QPushButton* pushButton_backMode = nullptr;
    QWidget* horizontalLayoutWidget_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* pushButton_frontVI = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QPushButton* pushButton_PRE = nullptr;
    QPushButton* pushButton_ATT = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QPushButton* pushButton_frontMode = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;
    QPushButton* pushButton_frontFilter = nullptr;
    QSpacerItem* horizontalSpacer_5 = nullptr;
    QPushButton* pushButton_frontAGC = nullptr;
    QWidget* horizontalLayoutWidget_4 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QPushButton* pushButton_WBR = nullptr;
    QPushButton* pushButton_WfServer = nullptr;
    QPushButton* pushButton_Battery = nullptr;
    QPushButton* pushButton_Charge = nullptr;
    QSpacerItem* horizontalSpacer_6 = nullptr;
    QPushButton* pushButton_Lock = nullptr;
    QPushButton* pushButton_USB = nullptr;
    QPushButton* pushButton_Bluetooth = nullptr;
    QPushButton* pushButton_WiFi = nullptr;
    QPushButton* pushButton_SP = nullptr;
    QLabel* labelFullbandTxe = nullptr;
    QLabel* labelTime = nullptr;
    QLabel* labelRitXit = nullptr;
    QLabel* labelRxMuteFlag = nullptr;

    // Must run before retranslateUi or any use of the members.
    void setupUi(QWidget* MainWidget);
    void retranslateUi(QWidget* MainWidget);
};

namespace Ui {
// Adds nothing; the namespace lets the form share its name with the window class MainWidget
// without a clash.
class MainWidget : public Ui_MainWidget
{
};
}
