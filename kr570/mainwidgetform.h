#pragma once

#include "vmainformwidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

// The main window's fixed 800 x 480 form: status row, knob labels, VFO row,
// back-VFO frame, clock and RIT/XIT labels and the five function keys. A
// plain holder: the widgets belong to their Qt parents.
class Ui_MainWidget : public VMainFormWidgets
{
public:
    QSpacerItem* horizontalSpacer = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;
    QSpacerItem* horizontalSpacer_5 = nullptr;
    QPushButton* pushButton_WBR = nullptr;
    QSpacerItem* horizontalSpacer_6 = nullptr;
    QLabel* labelRxMuteFlag = nullptr;

    void setupUi(QWidget* MainWidget);
    void retranslateUi(QWidget* MainWidget);
};

namespace Ui {
class MainWidget : public Ui_MainWidget
{
};
}
