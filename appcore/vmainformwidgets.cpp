/*
 * Sets a window's basic looks, creates its function-key row, back-VFO frame and corner labels, and
 * keeps the pointers in the holder's fields. The builders fill only part of those fields, while
 * the text pass uses others too, so a form must create its remaining common widgets before calling
 * that pass. The focus lookup works on the function-key pointers that the row builder stored.
 */
#include "vmainformwidgets.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

QPushButton* VMainFormWidgets::functionKey(int i) const
{
    // Filled from the fields on each call, so before buildFunctionKeys has run even a valid index
    // gives null. Afterwards i = 2 gives F3 and i = 5 gives null.
    QPushButton* const keys[] = {pushButton_F1, pushButton_F2, pushButton_F3, pushButton_F4, pushButton_F5};
    return i >= 0 && i < 5 ? keys[i] : nullptr;
}

int VMainFormWidgets::focusedFunctionKey() const
{
    // The window's own focus entry, not hasFocus(): that is false whenever
    // the window is not the active one, and the knob reaches the window also
    // while no window is active (a closing panel leaves none).
    const QWidget* focus = pushButton_F1 ? pushButton_F1->window()->focusWidget() : nullptr;
    for (int i = 0; i < 5; ++i) {
        // A key not built yet is null, and so is the focus when no widget has it; the test of b
        // keeps those two from matching.
        const QPushButton* b = functionKey(i);
        if (b && b == focus)
            return i;
    }
    // Also reached when the focus sits on some other widget of the window.
    return -1;
}

void VMainFormWidgets::setUpWindow(QWidget* window, const vformparts::Shades& shades)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWidget"));
    window->resize(800, 480);
    window->setPalette(vformparts::palette(shades));
    window->setFont(vformparts::font("Ubuntu Mono", 16));
    window->setStyleSheet(QString());
}

void VMainFormWidgets::buildFunctionKeys(QWidget* window)
{
    // Left unset here: the copies below rely on functionKeys to fill all five entries, index 0
    // being F1.
    QPushButton* keys[5];
    vformparts::functionKeys(window, &horizontalLayoutWidget, &horizontalLayout, keys);
    pushButton_F1 = keys[0];
    pushButton_F2 = keys[1];
    pushButton_F3 = keys[2];
    pushButton_F4 = keys[3];
    pushButton_F5 = keys[4];
}

void VMainFormWidgets::buildBackVfoFrame(QWidget* window)
{
    frameBackVFO = new QFrame(window);
    frameBackVFO->setObjectName(QStringLiteral("frameBackVFO"));
    frameBackVFO->setGeometry(QRect(510, 40, 151, 71));
    frameBackVFO->setStyleSheet(QString::fromLatin1(vformparts::kStyleBackVfoFrame));
    frameBackVFO->setFrameShape(QFrame::StyledPanel);
    frameBackVFO->setFrameShadow(QFrame::Raised);
}

void VMainFormWidgets::buildCornerLabels(QWidget* window, int fullbandWidth)
{
    using namespace vformparts;
    // Only the width differs between forms: a width of 80 would cover x 160 to 239.
    labelFullbandTxe = label(window, "labelFullbandTxe", QRect(160, 50, fullbandWidth, 23), kStyleFullbandLabel);
    labelFullbandTxe->setMinimumHeight(19);
    labelFullbandTxe->setFont(font("DejaVu Sans", 12));
    // The frame covers x 510 to 660, so starting at 670 leaves nine pixels free. The clock ends at
    // y 80 and the box under it starts at 90, the same gap.
    labelTime = label(window, "labelTime", QRect(670, 40, 121, 41), kStyleClockLabel);
    labelTime->setFont(font("Ubuntu Mono", 14));
    labelRitXit = label(window, "labelRitXit", QRect(670, 90, 121, 41), kStyleClockLabel);
    labelRitXit->setFont(font("Ubuntu Mono", 14));
    for (QLabel* l : {labelFullbandTxe, labelTime, labelRitXit})
        l->setAlignment(Qt::AlignCenter);
}

// Every pointer used here is followed without a null test, so all these widgets must exist before
// the call.
void VMainFormWidgets::retranslateCommon(QWidget* window)
{
    // The class is no QObject and has no tr() of its own; translations are looked up under this
    // fixed context, so changing it would lose them.
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWidget", text); };
    window->setWindowTitle(tr("MainWidget"));
    pushButton_F1->setText(tr("F1"));
    pushButton_F2->setText(tr("F2"));
    pushButton_F3->setText(tr("F3"));
    pushButton_F4->setText(tr("F4"));
    pushButton_F5->setText(tr("F5"));
    // Rich text holding one empty paragraph, so the label looks blank.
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
    pushButton_WfServer->setText(tr("WF"));
    labelFullbandTxe->setText(tr("F-TX"));
}
