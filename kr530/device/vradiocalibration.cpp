/*
 * Carries the calibration block as bytes through the device layer's register calls, turning every
 * nonzero result, such as -22 without a current radio, into false.
 */
#include "vradiocalibration.h"

#include "vradio.h"

namespace kr530 {

bool VRadioCalibrationBlock::read(calibration_data_t* block)
{
    uint8_t bytes[calibration_data_t::Bytes];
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
    // A local variable because vradio_write_host_cmd takes a non-const pointer.
    uint8_t save = 1;
    return vradio_write_host_cmd(&save, 1) == 0;
}

} // namespace kr530
