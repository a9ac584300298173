/*
 * Shuts the program down in a fixed order: write the parameters back, block the calling thread for
 * the pause, then ask the event loops to end.
 */
#include "vfatalerror.h"

#include "vlogcategories.h"
#include "vparamadmin.h"

#include <QCoreApplication>
#include <QThread>

namespace vfatalerror {

void resetApp(VParamAdmin* store, int code)
{
    qCDebug(logSystem) << "App fatal error, going to reset." << code;
    // A null store skips the write, and a failed write is only logged, so the exit goes ahead
    // either way.
    if (store && !store->syncDatabase())
        qCWarning(logSystem) << "Fatal error: writing the parameters back failed";
    QThread::msleep(kFatalErrorPauseMs);
    QCoreApplication::exit(kFatalErrorExitStatus);
}

} // namespace vfatalerror
