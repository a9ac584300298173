#include "vpoweroffnotice.h"

#include "vinfopopup.h"
#include "vpoweroffmark.h"

namespace vpoweroffnotice {

const char* const kFailedText = "POWER OFF FAILED";

void watch(VInfoPopup* popup)
{
    if (!popup)
        return;
    // Queued: the power-off runs in the input worker's thread.
    QObject::connect(&VPowerOffMark::instance(), &VPowerOffMark::failed, popup,
                     [popup] { popup->show(QString::fromLatin1(kFailedText), kShowMs); }, Qt::QueuedConnection);
}

} // namespace vpoweroffnotice
