#pragma once

#include "vmainformwidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

namespace kr530 {

// The older main window's fixed 800 x 480 form: function keys at the
// bottom, tag buttons and status icons along the top, the front and back VFO
// lines and the clock and RIT/XIT boxes on the right. Besides the widgets
// both forms have, it has the clock button; it has no wide-band receiver
// button and no mute label. A plain holder: the widgets belong to their Qt
// parents.
class Ui_MainWidget : public VMainFormWidgets
{
public:
    QPushButton* pushButton_Time = nullptr;

    void setupUi(QWidget* MainWidget);
    void retranslateUi(QWidget* MainWidget);
};

} // namespace kr530
