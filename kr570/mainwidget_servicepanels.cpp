// The service panels of the main window: the factory calibration dialog
// (ENTER held with the factory mode enabled) and the SWR sweep (tool menu).
#include "mainwidget.h"

#include "dialogfactorymode.h"
#include "dialogswrscanner.h"
#include "vbandscope.h"
#include "vparamadmin.h"
#include "vtransmitkeyrule.h"


bool MainWidget::panelRefusedAtOpening(VAirGuard::Source source, const char* what)
{
    // Not opened on another source's transmission (a look: the panel asks
    // for its grant at its start, and sets the board up only then).
    const VAirGuard::Refusal why = paramAdmin->airGuard.refusesStart(source, what);
    if (why == VAirGuard::Refusal::None)
        return false;
    dispInfoLabel(VTransmitKeyRule::refusalText(why), 1000);
    return true;
}

void MainWidget::openFactoryMode()
{
    if (panelRefusedAtOpening(VAirGuard::Calibration, "calibration"))
        return;
    auto* dialog = new DialogFactoryMode(this, paramAdmin, bandScope ? bandScope->x() : 0, 300, 800, height() - 300);
    connect(dialog, &DialogFactoryMode::sig_postTrx, this, &MainWidget::slot_calibrationTrxReceiver);
    connect(dialog, &DialogFactoryMode::sig_saveParameters, this, &MainWidget::slot_saveCalibrateParameters);
    connect(dialog, &DialogFactoryMode::sig_postParameters, this, &MainWidget::slot_calibrateParameterChanged);
    connect(dialog, &DialogFactoryMode::sig_transmitStopKeys, this,
            [this](const QVector<int>& keys) { keepStopKeys(calStopKeys, calTxLine, keys); });
    emit sig_postParamItem(QStringLiteral("cal"), 1u);
    dialog->exec();
    dialog->deleteLater();
    emit sig_postParamItem(QStringLiteral("cal"), 0u);
    // The dialog takes the built-in PTT's presses and keys nothing on them:
    // a TOGGLE press it took leaves the line standing unkeyed, and the next
    // press must key, not end it.
    if (builtinPttState == 0 && wparamInt("pttmode") != 0
        && builtinPttLine->level() == VTransmitRequestLine::Level::Down)
        builtinPttLine->release(false);
}

void MainWidget::openSwrScanner()
{
    if (panelRefusedAtOpening(VAirGuard::Sweep, "SWR sweep"))
        return;
    auto* dialog = new DialogSwrScanner(this, paramAdmin, scopeRect.left(), scopeRect.top(), 800,
                                        height() - scopeRect.top());
    connect(this, &MainWidget::sig_postSwrValue, dialog, &DialogSwrScanner::slot_commUpdateSWR);
    connect(dialog, &DialogSwrScanner::sig_postTRX, this, &MainWidget::slot_swrScanTrxReceiver);
    connect(dialog, &DialogSwrScanner::sig_nextPoint, this, &MainWidget::slot_swrScanNextPoint);
    connect(dialog, &DialogSwrScanner::sig_tunePoint, this, &MainWidget::slot_swrScanTune);
    connect(this, &MainWidget::sig_boardFrequency, dialog, &DialogSwrScanner::slot_pointTuned);
    connect(dialog, &DialogSwrScanner::sig_transmitStopKeys, this,
            [this](const QVector<int>& keys) { keepStopKeys(swrStopKeys, swrTxLine, keys); });
    // The board's tune flag goes with the sweep's key-on and end.
    dialog->exec();
    dialog->deleteLater();
}
