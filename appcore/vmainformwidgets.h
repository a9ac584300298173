#pragma once

#include "vformparts.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The widgets both main-window forms have, under the same object names: the
// function-key row, the side labels, the back-VFO frame, the tag buttons,
// the VFO rows, the status row's common icons and the corner labels. Each
// form derives from it, builds these with its own geometry and looks, and
// adds its own widgets. A plain holder: the widgets belong to their Qt
// parents.
class VMainFormWidgets
{
public:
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
    QPushButton* pushButton_backVI = nullptr;
    QPushButton* pushButton_backMode = nullptr;
    QWidget* horizontalLayoutWidget_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* pushButton_frontVI = nullptr;
    QPushButton* pushButton_PRE = nullptr;
    QPushButton* pushButton_ATT = nullptr;
    QPushButton* pushButton_frontMode = nullptr;
    QPushButton* pushButton_frontFilter = nullptr;
    QPushButton* pushButton_frontAGC = nullptr;
    QWidget* horizontalLayoutWidget_4 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QPushButton* pushButton_WfServer = nullptr;
    QPushButton* pushButton_Battery = nullptr;
    QPushButton* pushButton_Charge = nullptr;
    QPushButton* pushButton_Lock = nullptr;
    QPushButton* pushButton_USB = nullptr;
    QPushButton* pushButton_Bluetooth = nullptr;
    QPushButton* pushButton_WiFi = nullptr;
    QPushButton* pushButton_SP = nullptr;
    QLabel* labelFullbandTxe = nullptr;
    QLabel* labelTime = nullptr;
    QLabel* labelRitXit = nullptr;

    // Function key F(i+1) for i 0..4, else null.
    QPushButton* functionKey(int i) const;
    // 0..4 for the function key holding the focus, -1 when none does.
    int focusedFunctionKey() const;

protected:
    // Names the window "MainWidget" (unless named), 800 x 480, the palette,
    // "Ubuntu Mono" 16 pt bold and an empty style sheet.
    static void setUpWindow(QWidget* window, const vformparts::Shades& shades);
    // The function-key row.
    void buildFunctionKeys(QWidget* window);
    // The back-VFO frame at its form place (510, 40, 151, 71).
    void buildBackVfoFrame(QWidget* window);
    // The full-band badge at (160, 50, fullbandWidth, 23) and the clock and
    // RIT/XIT boxes right of the back-VFO frame, all centred.
    void buildCornerLabels(QWidget* window, int fullbandWidth);
    // The texts both forms give their common widgets (translation context
    // "MainWidget").
    void retranslateCommon(QWidget* window);
};
