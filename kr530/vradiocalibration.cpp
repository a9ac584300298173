/*
 * Carries the calibration block between its struct and the board's registers as one flat byte
 * image, and describes to the calibration dialog how this board behaves. Reading and writing move
 * the whole block in a single device call; a write becomes permanent only through a separate
 * commit.
 */
#include "vradiocalibration.h"

#include "vradio.h"

namespace kr530 {

bool VRadioCalibrationBlock::read(calibration_data_t* block)
{
    uint8_t bytes[calibration_data_t::Bytes];
    // The device call reports success as 0; on failure the caller's block is left untouched.
    if (vradio_read_reg(BlockRegister, bytes, sizeof bytes) != 0)
        return false;
    return calibration_data_t::fromBytes(bytes, sizeof bytes, block);
}

bool VRadioCalibrationBlock::write(const calibration_data_t& block)
{
    uint8_t bytes[calibration_data_t::Bytes];
    block.toBytes(bytes);
    return vradio_write_reg(BlockRegister, bytes, sizeof bytes) == 0;
}

bool VRadioCalibrationBlock::commit()
{
    uint8_t save = 1;
    return vradio_write_host_cmd(&save, 1) == 0;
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
    // The dialog works with bool, the device layer with 1 and 0; neither lambda captures anything,
    // so copies of the profile may outlive this call.
    p.factory_mode = [](bool on) { vradio_set_factory_mode(on ? 1 : 0); };
    p.calibration_trx = [](bool on) { vradio_set_calibration_trx(on ? 1 : 0); };
    return p;
}

} // namespace kr530
