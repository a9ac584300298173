/*
 * Holds one atomic flag for a power-off under way and runs the command that carries it out.
 * runCommand() publishes its executor under a mutex while the command runs; QuitBound waits on the
 * condition until that entry is cleared, or cancels the command when the bound runs out. The flag
 * itself needs no mutex, so asking for it never waits on a running command.
 */
#include "vpoweroffmark.h"

#include "vcommandexec.h"
#include "vcommandrunner.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <atomic>

namespace {

std::atomic<bool> g_set { false };

// The power-off command running, and the quit's bound on it.
QMutex g_commandMutex;
QWaitCondition g_commandEnded;
// Points at a local of runCommand(), so it may be used only with the mutex held; runCommand()
// clears it under the same mutex before the local goes.
VCommandExec* g_running = nullptr;   // g_commandMutex
bool g_quitting = false;             // g_commandMutex
QDeadlineTimer g_quitBound;          // g_commandMutex

} // namespace

VPowerOffMark& VPowerOffMark::instance()
{
    static VPowerOffMark* mark = new VPowerOffMark;   // outlives every window that listens
    return *mark;
}

bool VPowerOffMark::isSet()
{
    return g_set.load();
}

void VPowerOffMark::set()
{
    // The exchange gives the old value, so of several callers only the one that changed the flag
    // logs.
    if (!g_set.exchange(true))
        qDebug() << "[INFO] power off: nothing keys from here on";
}

void VPowerOffMark::fail(const QString& reason)
{
    // Cleared before the signal goes out, so a slot that asks isSet() no longer finds this
    // power-off standing.
    g_set.store(false);
    qDebug().noquote() << "[ERR] power off failed:" << reason << "- the radio stays on and may transmit again";
    emit instance().failed(reason);
}

void VPowerOffMark::lift()
{
    g_set.store(false);
}

bool VPowerOffMark::runCommand(const QString& line)
{
    VCommandExec exec;
    int timeoutMs = VCommandRunner::kDefaultTimeoutMs;
    {
        QMutexLocker lock(&g_commandMutex);
        if (g_quitting) {
            const qint64 left = g_quitBound.remainingTime();
            if (left == 0) {
                qWarning().noquote() << "[WARN] power off: the program ends, not started:" << line;
                return false;
            }
            // Under a bound of 3000 ms with 1000 ms gone, the command gets 2000 ms at most, or the
            // default where that is shorter.
            timeoutMs = int(qMin<qint64>(timeoutMs, left));
        }
        g_running = &exec;
    }
    const vcommand_result_t r = VCommandRunner::runLine(line, timeoutMs, &exec);
    bool quitting = false;
    {
        QMutexLocker lock(&g_commandMutex);
        g_running = nullptr;
        quitting = g_quitting;
        g_commandEnded.wakeAll();
    }
    if (r.ok())
        return true;
    // Nobody is left to tell: the window goes.
    if (quitting)
        qWarning().noquote() << "[WARN] power off: the command did not finish before the program ended:" << r.error;
    else
        fail(QStringLiteral("%1 (exit %2)").arg(r.error).arg(r.exitCode));
    return false;
}

VPowerOffMark::QuitBound::QuitBound(int boundMs)
{
    QMutexLocker lock(&g_commandMutex);
    g_quitting = true;
    g_quitBound = QDeadlineTimer(boundMs);
    if (!g_running)
        return;
    qDebug("[INFO] quit: letting the power-off command finish, at most %d ms", boundMs);
    // The wait releases the mutex, which runCommand() needs to clear the entry; the loop tests
    // again because a wait can wake early.
    while (g_running && !g_quitBound.hasExpired())
        g_commandEnded.wait(&g_commandMutex, g_quitBound);
    if (g_running) {
        qWarning("[WARN] quit: the power-off command still ran after %d ms: ended", boundMs);
        // Called with the mutex held, so the executor cannot go away during the call; the
        // command's return is not waited for.
        g_running->cancel();
    }
}

VPowerOffMark::QuitBound::~QuitBound()
{
    QMutexLocker lock(&g_commandMutex);
    g_quitting = false;
}
