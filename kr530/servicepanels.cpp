/*
 * Runs two service tools as dialogs on the stack: each function builds its dialog, blocks in exec
 * and returns once it has closed, so whatever the dialog points at must outlive that call.
 */
#include "servicepanels.h"

#include "mainwidget.h"
#include "swrscanpanel.h"
#include "vradio.h"
#include "vradiocalibration.h"
#include "vscopegl.h"

namespace kr530 {

void openSwrScanner(MainWidget* window)
{
    const int y = window->scopeRect.top();
    // Deleted as soon as it returns: the sweep transmits until its
    // destructor, which also puts the VFO back.
    DialogSwrScanner dialog(window, window->paramAdmin(), window->scopeRect.left(), y, 800, window->height() - y);
    // Connected before exec, which blocks: SWR values go in to the dialog, transmit and next-point
    // requests come back to the window.
    QObject::connect(window, &MainWidget::sig_postSwrValue, &dialog, &DialogSwrScanner::slot_commUpdateSWR);
    QObject::connect(&dialog, &DialogSwrScanner::sig_postTRX, window, &MainWidget::slot_swrScanTrxReceiver);
    QObject::connect(&dialog, &DialogSwrScanner::sig_nextPoint, window, &MainWidget::slot_swrScanNextPoint);
    dialog.exec();
}

void openFactoryMode(MainWidget* window)
{
    // Declared before the dialog that keeps its address, so it is destroyed after it.
    VRadioCalibrationBlock block;
    const int x = window->bandScope ? window->bandScope->x() : 0;
    DialogFactoryMode dialog(window, window->paramAdmin(), x, 300, 800, window->height() - 300, &block,
                             factoryModeProfile());
    dialog.exec();
}

} // namespace kr530
