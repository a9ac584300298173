#pragma once

#include "calibrationdata.h"

// Where the factory calibration block lives while the calibration dialog is
// open. This radio keeps it in the dialog's memory only (its values reach
// the board as parameter items and the save is a host command); a board
// that keeps the block in its registers hands in an implementation that
// reads it at opening and writes it on save.
class VCalibrationBlock
{
public:
    virtual ~VCalibrationBlock() = default;
    virtual calibration_data_t read() = 0;
    virtual void write(const calibration_data_t& block) = 0;
};
