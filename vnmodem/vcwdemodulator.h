#pragma once

#include "vcwdecoderon.h"
#include "vmodem_cw.h"

// The newer program's CW decoder: calls of exactly 1365 samples.
using VCwDemodulator = VCwDecoderOn<cw_dem_t, cw_dem_create, CW_DEM_BLOCK>;
