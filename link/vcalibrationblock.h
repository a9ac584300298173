#pragma once

#include "calibrationdata.h"

// Where the factory calibration block lives while the calibration dialog is
// open. This radio keeps it in the dialog's memory only (its values reach
// the board as parameter items and the save is a host command); a board
// that keeps the block in its registers hands in an implementation that
// reads it at opening, writes it back and commits it on save.
//
// Each call says whether it worked: a block that could not be read must not
// look like an empty one, and a save whose write failed must not commit.
class VCalibrationBlock
{
public:
    virtual ~VCalibrationBlock() = default;
    // Fills block with what the board holds; false when the read failed
    // (block is then undefined).
    virtual bool read(calibration_data_t* block) = 0;
    // The whole block to the board's working copy.
    virtual bool write(const calibration_data_t& block) = 0;
    // Makes the written block permanent.
    virtual bool commit() = 0;
};
