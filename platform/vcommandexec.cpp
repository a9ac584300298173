/*
 * Runs a prepared plan of process steps one after another under a single time limit and gathers
 * output, messages and one final status. run() blocks its thread: for a step it starts the whole
 * pipeline, registers the process ids, waits, reaps, and takes the last process's status as the
 * step's. cancel() reaches it from another thread through m_cancelled and m_groups, which share
 * m_mutex. Nothing clears m_cancelled again, so an object once cancelled starts no further step.
 */
#include "vcommandexec.h"

#include "vcommandline.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QProcess>

#include <cstdio>
#include <memory>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

// Starting never needs long; the call's time-out covers the running.
constexpr int kStartWaitMs = 30000;
constexpr int kReapWaitMs = 5000;

// setupChildProcess() runs in the child between fork and exec, so the group exists before the
// program itself begins to run.
class GroupProcess : public QProcess
{
protected:
    // Own process group, so a kill reaches whatever the command started.
    void setupChildProcess() override { ::setpgid(0, 0); }
};

void killGroup(qint64 pid)
{
    // For kill(), 0 means the caller's own group and -1 everything it may signal, so an id that is
    // not a real process must not get through.
    if (pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace

bool VCommandExec::isCancelled()
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

bool VCommandExec::registerGroup(qint64 pid)
{
    // The check and the append share one lock with cancel(): either cancel() finds the group in
    // the list, or this call sees m_cancelled and kills the process itself.
    QMutexLocker lock(&m_mutex);
    if (m_cancelled) {
        killGroup(pid);
        return false;
    }
    m_groups.append(pid);
    return true;
}

// Serves the time-out. It leaves m_cancelled alone, so run() reports "timed out" and not "killed".
void VCommandExec::killGroups()
{
    QMutexLocker lock(&m_mutex);
    for (qint64 g : qAsConst(m_groups))
        killGroup(g);
}

void VCommandExec::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    for (qint64 g : qAsConst(m_groups))
        killGroup(g);
}

vcommand_result_t VCommandExec::run(const VProcPlan& plan, int timeoutMs)
{
    vcommand_result_t r;
    QDeadlineTimer deadline(timeoutMs);
    int status = 0;
    bool anyStarted = false;
    bool timedOut = false;
    QStringList startErrors;

    for (const VProcStep& step : plan.steps) {
        // A skipped step leaves status as it was. In "a && b && c ; d" with a ending in 1, b and c
        // are both skipped on that 1, and d still runs.
        if (step.onlyAfterSuccess && status != 0)
            continue;
        if (isCancelled() || deadline.hasExpired()) {
            timedOut = !isCancelled();
            break;
        }
        const int n = step.pipeline.size();
        std::vector<std::unique_ptr<GroupProcess>> procs;
        for (int k = 0; k < n; ++k)
            procs.emplace_back(new GroupProcess);
        for (int k = 0; k < n; ++k) {
            const VProcSpec& spec = step.pipeline.at(k);
            GroupProcess* p = procs[k].get();
            p->setProgram(spec.program);
            p->setArguments(spec.args);
            if (plan.customEnv)
                p->setProcessEnvironment(plan.env);
            if (!plan.workDir.isEmpty())
                p->setWorkingDirectory(plan.workDir);
            if (k == 0)
                p->setStandardInputFile(QProcess::nullDevice());
            if (k + 1 < n)
                p->setStandardOutputProcess(procs[k + 1].get());
            else if (!spec.outFile.isEmpty())
                p->setStandardOutputFile(spec.outFile, spec.outAppend ? QIODevice::Append : QIODevice::Truncate);
            if (spec.mergeErr) {
                p->setProcessChannelMode(QProcess::MergedChannels);
            } else if (!spec.errFile.isEmpty()) {
                p->setProcessChannelMode(QProcess::SeparateChannels);
                p->setStandardErrorFile(spec.errFile, spec.errAppend ? QIODevice::Append : QIODevice::Truncate);
            } else if (k + 1 < n) {
                p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            } else {
                // The last command's messages are kept for the caller (a tool's
                // reason for failing) and still passed on to our own stderr.
                p->setProcessChannelMode(QProcess::SeparateChannels);
            }
        }
        // All are started before any is waited for, since the members of a pipeline run side by
        // side and feed each other.
        for (auto& p : procs)
            p->start();
        std::vector<bool> running(n, false);
        for (int k = 0; k < n; ++k) {
            GroupProcess* p = procs[k].get();
            if (!p->waitForStarted(kStartWaitMs)) {
                startErrors << QStringLiteral("%1: %2").arg(step.pipeline.at(k).program, p->errorString());
                continue;
            }
            anyStarted = true;
            // Stays false when a cancel came in between; the process is then already killed and is
            // only reaped below.
            running[k] = registerGroup(p->processId());
        }
        // The last one first: it is the one whose output we collect.
        for (int k = n - 1; k >= 0 && !timedOut; --k) {
            GroupProcess* p = procs[k].get();
            if (!running[k] || p->state() == QProcess::NotRunning)
                continue;
            // The whole plan shares one deadline. With 1000 ms and a last process that took 700,
            // the one before it gets at most 300.
            const int left = int(qMax<qint64>(0, deadline.remainingTime()));
            // waitForFinished() also returns false for a process that has already ended, so only
            // one still running counts as timed out.
            if (!p->waitForFinished(left) && p->state() != QProcess::NotRunning)
                timedOut = true;
        }
        if (timedOut)
            killGroups();
        for (int k = 0; k < n; ++k) {
            if (procs[k]->state() != QProcess::NotRunning && !procs[k]->waitForFinished(kReapWaitMs))
                qWarning("[WARN] command process %lld did not end after SIGKILL",
                         static_cast<long long>(procs[k]->processId()));
        }
        {
            // The ids are reaped by now and the system may give them out again; a later cancel()
            // must not hit a stranger.
            QMutexLocker lock(&m_mutex);
            m_groups.clear();
        }
        GroupProcess* last = procs.back().get();
        if (running[n - 1] && step.pipeline.last().outFile.isEmpty())
            r.output += last->readAllStandardOutput();
        if (running[n - 1] && last->processChannelMode() == QProcess::SeparateChannels
            && step.pipeline.last().errFile.isEmpty()) {
            const QByteArray err = last->readAllStandardError();
            if (!err.isEmpty()) {
                r.errorOutput += err;
                // A tool may echo what it was given, a password included.
                const QByteArray shown = VCommandLine::maskSecrets(QString::fromLocal8Bit(err)).toLocal8Bit();
                fwrite(shown.constData(), 1, size_t(shown.size()), stderr);
            }
        }
        // The last process alone decides, as in a shell: "false | true" gives 0. 127 is the
        // shell's status for a command that could not be run.
        if (!running[n - 1])
            status = 127;
        else if (last->exitStatus() != QProcess::NormalExit)
            status = -1;
        else
            status = last->exitCode();
        if (timedOut || isCancelled())
            break;
    }

    r.started = anyStarted;
    r.timedOut = timedOut;
    // A time-out or cancel outweighs whatever status the last step left, and the error text below
    // follows the same order.
    r.exitCode = (timedOut || isCancelled()) ? -1 : status;
    if (timedOut)
        r.error = QStringLiteral("timed out after %1 ms").arg(timeoutMs);
    else if (isCancelled())
        r.error = QStringLiteral("killed");
    else if (!anyStarted)
        r.error = QStringLiteral("could not start: %1").arg(startErrors.join(QStringLiteral("; ")));
    else if (status != 0)
        r.error = startErrors.isEmpty() ? QStringLiteral("exit status %1").arg(status)
                                        : QStringLiteral("could not start: %1").arg(startErrors.join(QStringLiteral("; ")));
    return r;
}
