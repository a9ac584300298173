#pragma once

#include "vcwdecoderon.h"
#include "vmodem_cwblock.h"

namespace kr530 {

// The older program's CW decoder: any call length.
using VCwBlockDecoder = VCwDecoderOn<cw_dem_t, cw_dem_create, 0>;

} // namespace kr530
