/*
 * Holds the shared upgrade timings under a mutex and copies them whole, so no reader sees a
 * half-written set.
 */
#include "fwupgradetiming.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_timingMutex;
fwupgrade_timing_t g_timing;
}

fwupgrade_timing_t fwUpgradeTiming()
{
    QMutexLocker lock(&g_timingMutex);
    return g_timing;
}

void setFwUpgradeTiming(const fwupgrade_timing_t& timing)
{
    QMutexLocker lock(&g_timingMutex);
    g_timing = timing;
}
