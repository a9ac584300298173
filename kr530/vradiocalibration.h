#pragma once

#include "dialogfactorymode.h"
#include "vcalibrationblock.h"

namespace kr530 {

// The older board keeps the factory calibration block in its registers:
// 816 bytes at 0xF000, made permanent by the byte 1 at the host-command
// register. Reached through the device layer, under its mutex.
class VRadioCalibrationBlock : public VCalibrationBlock
{
public:
    enum : unsigned { BlockRegister = 0xF000 };

    bool read(calibration_data_t* block) override;
    bool write(const calibration_data_t& block) override;
    bool commit() override;
};

// The calibration dialog on the older board: biases from the board's block
// and sent in the register block while in factory mode (not posted), the
// block written on each band change, Save as write and commit, Exit without
// saving, the small knob by ones and the tuning knob by tens (not on the
// biases), the older presets and limits, no frequency check on ENTER.
DialogFactoryModeProfile factoryModeProfile();

} // namespace kr530
