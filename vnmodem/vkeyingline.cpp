/*
 * Chooses the keying line at run time: recorded when VPaths reports a root, otherwise libgpiod.
 */
#include "vkeyingline.h"

#include "vgpiodkeyingline.h"
#include "vpaths.h"
#include "vrecordedkeyingline.h"

std::unique_ptr<VKeyingLine> VKeyingLine::create()
{
    if (VPaths::isRooted())
        return std::make_unique<VRecordedKeyingLine>();
    return std::make_unique<VGpiodKeyingLine>();
}
