#pragma once

#include "basecommtypes.h"
#include "calibrationdata.h"

class VParamAdmin;

// Takes the board's bias values ("bias_drive", "bias_final") from its
// calibration block into the store, each only within the item's own limits:
// anything else is a damaged block and keeps the stored value (logged).
// Returns how many values were taken.
int applyCalibrationBiases(const TRX_CALIBRATE& cal, VParamAdmin& store);
// The same for the biases of a factory calibration block.
int applyCalibrationBiases(const calibration_data_t& cal, VParamAdmin& store);

// A factory calibration block as read from the board: a CRC that does not
// match is logged (the block is used as read), the magic is logged, and a
// block without the magic holds no calibration and becomes the defaults.
// Returns whether the magic was good.
bool checkCalibrationBlock(calibration_data_t* block);
