#include "servicepanels.h"

#include "mainwidget.h"
#include "swrscanpanel.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "vradiocalibration.h"
#include "vscopegl.h"
#include "vtransmitkeyrule.h"

namespace kr530 {

void openSwrScanner(MainWidget* window)
{
    const int y = window->scopeRect.top();
    // Deleted as soon as it returns: the sweep transmits until its
    // destructor, which also puts the VFO back.
    DialogSwrScanner dialog(window, window->paramAdmin(), window->scopeRect.left(), y, 800, window->height() - y);
    QObject::connect(window, &MainWidget::sig_postSwrValue, &dialog, &DialogSwrScanner::slot_commUpdateSWR);
    QObject::connect(&dialog, &DialogSwrScanner::sig_postTRX, window, &MainWidget::slot_swrScanTrxReceiver);
    QObject::connect(&dialog, &DialogSwrScanner::sig_nextPoint, window, &MainWidget::slot_swrScanNextPoint);
    QObject::connect(&dialog, &DialogSwrScanner::sig_transmitStopKeys, window,
                     [](const QVector<int>& keys) { vradio_set_swrscan_stop_keys(keys); });
    // The panel takes the air as it opens and holds it until it goes;
    // refused, it opens not at all.
    dialog.exec();
    if (!dialog.started() && dialog.refusal() != VAirGuard::Refusal::None)
        window->dispInfoLabel(VTransmitKeyRule::refusalText(dialog.refusal()));
}

void openFactoryMode(MainWidget* window)
{
    // The dialog writes the board's bias words as it opens: not under
    // another source's transmission, nor with the board counted out. A
    // look only: the dialog takes the air itself when it keys.
    const VAirGuard::Refusal why = window->paramAdmin()->airGuard.refusesStart(VAirGuard::Calibration, "calibration");
    if (why != VAirGuard::Refusal::None) {
        window->dispInfoLabel(VTransmitKeyRule::refusalText(why));
        return;
    }
    VRadioCalibrationBlock block;
    const int x = window->bandScope ? window->bandScope->x() : 0;
    DialogFactoryMode dialog(window, window->paramAdmin(), x, 300, 800, window->height() - 300, &block,
                             factoryModeProfile());
    QObject::connect(&dialog, &DialogFactoryMode::sig_transmitStopKeys, window,
                     [](const QVector<int>& keys) { vradio_set_calibration_stop_keys(keys); });
    dialog.exec();
}

DialogFactoryModeProfile factoryModeProfile()
{
    DialogFactoryModeProfile p;
    p.biases_from_block = true;
    p.write_on_band_change = true;
    p.commit_on_save = true;
    p.exit_saves = false;
    p.post_parameters = false;
    p.check_tx_range = false;
    p.small_knob_step = 1;
    p.main_knob_modifier = int(Qt::AltModifier);
    p.main_knob_step = 10;
    p.main_knob_on_biases = false;
    p.preset_bias_factor = 5;
    p.bias_final_max = 3600;
    p.bias_drive_max = 2600;
    p.final_presets[0] = 600;
    p.final_presets[1] = 2400;
    p.drive_presets[0] = 300;
    p.drive_presets[1] = 1800;
    p.factory_mode = [](bool on) { vradio_set_factory_mode(on ? 1 : 0); };
    p.calibration_trx = [](bool on) {
        vradio_set_calibration_trx(on ? 1 : 0);
        if (!on)
            vradio_set_calibration_stop_keys({});
    };
    return p;
}

} // namespace kr530
