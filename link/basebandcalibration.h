#pragma once

#include "basecommtypes.h"

class VParamAdmin;

// Takes the board's bias values ("bias_drive", "bias_final") from its
// calibration block into the store, each only within the item's own limits:
// anything else is a damaged block and keeps the stored value (logged).
// Returns how many values were taken.
int applyCalibrationBiases(const TRX_CALIBRATE& cal, VParamAdmin& store);
