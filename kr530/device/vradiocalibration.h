#pragma once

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

} // namespace kr530
