#include "factoryerase.h"

#include "factoryreseterase.h"
#include "vradio.h"

namespace kr530 {

QList<VCommandQueue::Entry> eraseAndReboot(VParamAdmin* store)
{
    QList<VCommandQueue::Entry> entries = factoryResetRemoveStore(store);
    entries << VCommandQueue::line(QStringLiteral("sync"));
    entries << VCommandQueue::call([] { vradio_request_power_off(); });
    // The writer sends the block every 50 ms: a second is ample for the bit.
    entries << VCommandQueue::line(QStringLiteral("sleep 1"));
    entries << VCommandQueue::line(QStringLiteral("reboot"));
    return entries;
}

} // namespace kr530
