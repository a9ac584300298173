#include "factoryerase.h"

#include "factoryreseterase.h"
#include "vcommandrunner.h"
#include "vradio.h"

#include <QThread>

namespace kr530 {

void eraseAndReboot(VParamAdmin* store)
{
    factoryResetRemoveStore(store);
    VCommandRunner::runLine(QStringLiteral("sync"));
    vradio_request_power_off();
    // The writer sends the block every 50 ms: a second is ample for the bit.
    QThread::msleep(1000);
    VCommandRunner::runLine(QStringLiteral("reboot"));
}

} // namespace kr530
