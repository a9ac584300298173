/*
 * Turns a command line or an argument list into a process plan and runs it on a thread of its own,
 * either blocking the caller or behind a job object. Both ways share the same stages: prepare the
 * plan or set an error, log the call, then refuse or run it. Preparation covers the whole line, so
 * an error in its last command keeps the first from starting. Under a sysroot, programs, absolute
 * arguments and redirection targets are rewritten beneath it. A job shares a state block with its
 * worker thread, and the result is handed over in the job's own thread.
 */
#include "vcommandrunner.h"

#include "vcommandexec.h"
#include "vcommandline.h"
#include "vcommandlog.h"
#include "vlogcategories.h"
#include "vpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <functional>

// Shared between a job and its worker thread: the worker runs exec and writes result, the job
// reads it under the mutex. The job's destructor frees it only after joining the worker, because
// the worker uses exec and mutex up to its last line.
struct VCommandJobState
{
    VCommandExec exec;
    QThread* thread = nullptr;
    QMutex mutex;
    vcommand_result_t result;
};

namespace {

// A call turned into a plan, or refused.
struct Prepared
{
    QString error;          // non-empty: refused
    QString display;        // the command as text for warnings
    QStringList logFields;
    VProcPlan plan;
};

class FunctionThread : public QThread
{
public:
    explicit FunctionThread(std::function<void()> fn) : m_fn(std::move(fn)) {}

protected:
    void run() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

// Compares canonical paths, so links and dot-dot parts are resolved first. The added slash keeps a
// sibling out: with root /tmp/sr, the path /tmp/sr2/bin/x does not start with /tmp/sr/. A path
// that does not exist has an empty canonical form and counts as outside.
bool insideRoot(const QString& root, const QString& path)
{
    const QString canonRoot = QFileInfo(root).canonicalFilePath();
    const QString canon = QFileInfo(path).canonicalFilePath();
    return !canonRoot.isEmpty() && canon.startsWith(canonRoot + QLatin1Char('/'));
}

// The stand-in that runs in place of `program`, or empty with *error set.
QString mapProgram(const QString& root, const QString& program, QString* error)
{
    QString mapped;
    if (program.isEmpty()) {
        *error = QStringLiteral("empty program name");
        return QString();
    }
    if (program.startsWith(QLatin1Char('/'))) {
        mapped = VPaths::map(program);
        if (mapped.isEmpty()) {
            *error = QStringLiteral("program path %1 escapes the sysroot").arg(program);
            return QString();
        }
    } else if (program.contains(QLatin1Char('/')) || program == QLatin1String(".")
               || program == QLatin1String("..")) {
        *error = QStringLiteral("relative program path %1 is not allowed").arg(program);
        return QString();
    } else {
        // A bare name is looked up in this one directory, not through PATH: with root /tmp/sr, ls
        // becomes /tmp/sr/bin/ls.
        mapped = root + QStringLiteral("/bin/") + program;
    }
    const QFileInfo fi(mapped);
    // A stand-in that links out of the sysroot would run a host program.
    if (!fi.isFile() || !fi.isExecutable() || !insideRoot(root, mapped)) {
        *error = QStringLiteral("no stand-in for %1 in the sysroot").arg(program);
        return QString();
    }
    return mapped;
}

// Only arguments that begin with a slash are mapped; --file=/etc/x passes through unchanged. On
// failure out may already hold the earlier arguments, so the caller has to drop the plan.
bool mapArguments(const QStringList& in, QStringList* out, QString* error)
{
    for (const QString& a : in) {
        if (!a.startsWith(QLatin1Char('/'))) {
            out->append(a);
            continue;
        }
        const QString m = VPaths::map(a);
        if (m.isEmpty()) {
            *error = QStringLiteral("argument %1 escapes the sysroot").arg(a);
            return false;
        }
        out->append(m);
    }
    return true;
}

QString mapTarget(const QString& target, QString* error)
{
    if (target == QLatin1String("/dev/null"))
        return QProcess::nullDevice();   // writing there changes nothing
    // Stand-ins work in <sysroot>, which they see as "/".
    const QString abs = target.startsWith(QLatin1Char('/')) ? target : QLatin1Char('/') + target;
    const QString m = VPaths::map(abs);
    if (m.isEmpty())
        *error = QStringLiteral("redirection target %1 escapes the sysroot").arg(target);
    return m;
}

void setRootedEnvironment(VProcPlan* plan, const QString& root)
{
    plan->customEnv = true;
    plan->env = QProcessEnvironment::systemEnvironment();
    plan->env.insert(QStringLiteral("KR_SYSROOT"), root);
    plan->env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    plan->workDir = root;
}

Prepared prepareLine(const QString& line)
{
    Prepared p;
    p.display = VCommandLine::maskSecrets(line);
    const QString root = VPaths::sysroot();
    if (root.isEmpty()) {
        p.logFields << VCommandLine::escapeField(p.display);
        VProcStep step;
        VProcSpec spec;
        spec.program = QStringLiteral("/bin/sh");
        spec.args << QStringLiteral("-c") << line;
        step.pipeline << spec;
        p.plan.steps << step;
        return p;
    }
    const VCommandLine parsed = VCommandLine::parse(line);
    if (!parsed.ok()) {
        p.logFields << VCommandLine::escapeField(p.display);
        p.error = QStringLiteral("outside the command grammar: %1").arg(parsed.error);
        return p;
    }
    p.logFields = VCommandLine::maskSecrets(parsed.logFields());
    setRootedEnvironment(&p.plan, root);
    for (const VCommandStep& st : parsed.steps) {
        VProcStep step;
        step.onlyAfterSuccess = st.join == VCommandStep::And;
        for (const VCommandSimple& cmd : st.pipeline) {
            VProcSpec spec;
            spec.program = mapProgram(root, cmd.argv.first(), &p.error);
            if (spec.program.isEmpty()
                || !mapArguments(cmd.argv.mid(1), &spec.args, &p.error))
                return p;
            // Redirections apply from left to right and the last one for stderr wins: 2>e 2>&1
            // ends merged with errFile empty, while 2>&1 2>e ends with errFile e and mergeErr
            // false.
            for (const VCommandRedirect& r : cmd.redirects) {
                if (r.toStdout) {
                    spec.mergeErr = true;
                    spec.errFile.clear();
                    continue;
                }
                const QString target = mapTarget(r.target, &p.error);
                if (target.isEmpty())
                    return p;
                if (r.fd == 1) {
                    spec.outFile = target;
                    spec.outAppend = r.append;
                } else {
                    spec.errFile = target;
                    spec.errAppend = r.append;
                    spec.mergeErr = false;
                }
            }
            step.pipeline << spec;
        }
        p.plan.steps << step;
    }
    return p;
}

Prepared prepareArgs(const QString& program, const QStringList& args)
{
    Prepared p;
    // Masking sees the program and its arguments as one list and affects only the text for the log
    // and the warnings; spec receives the original values.
    const QStringList shown = VCommandLine::maskSecrets(QStringList(program) + args);
    p.display = shown.join(QLatin1Char(' '));
    for (const QString& a : shown)
        p.logFields << VCommandLine::escapeField(a);
    VProcStep step;
    VProcSpec spec;
    const QString root = VPaths::sysroot();
    if (root.isEmpty()) {
        spec.program = program;
        spec.args = args;
    } else {
        setRootedEnvironment(&p.plan, root);
        spec.program = mapProgram(root, program, &p.error);
        if (spec.program.isEmpty() || !mapArguments(args, &spec.args, &p.error))
            return p;
    }
    step.pipeline << spec;
    p.plan.steps << step;
    return p;
}

void logCall(const char* form, const Prepared& p)
{
    const QString status = p.error.isEmpty() ? QStringLiteral("run") : QStringLiteral("refused: ") + p.error;
    VCommandLog::append(QLatin1String(form), status, p.logFields);
    if (!p.error.isEmpty())
        qCWarning(logSystem, "[WARN] command refused (%s): %s", qPrintable(p.error), qPrintable(p.display));
}

vcommand_result_t refused(const Prepared& p)
{
    vcommand_result_t r;
    r.error = p.error;
    return r;
}

void warnOnFailure(const QString& display, const vcommand_result_t& r)
{
    if (r.timedOut)
        qCWarning(logSystem, "[WARN] command killed, %s: %s", qPrintable(r.error), qPrintable(display));
    else if (!r.ok())
        qCWarning(logSystem, "[WARN] command failed (%s): %s", qPrintable(r.error), qPrintable(display));
}

int effectiveTimeout(int timeoutMs)
{
    return timeoutMs > 0 ? timeoutMs : VCommandRunner::kDefaultTimeoutMs;
}

// Runs the plan on a thread of its own, so the caller's thread needs no
// event loop and sees no re-entrant events while it waits.
vcommand_result_t runBlocking(const Prepared& p, int timeoutMs, VCommandExec* exec)
{
    // The lambda holds r, p and exec by reference, which works because wait() returns only after
    // run() has ended. wait() has no limit of its own, so the bound on the caller's wait comes
    // from the timeoutMs given to exec.
    vcommand_result_t r;
    FunctionThread t([&] { r = exec->run(p.plan, timeoutMs); });
    t.start();
    t.wait();
    warnOnFailure(p.display, r);
    return r;
}

} // namespace

class VCommandRunnerPrivate
{
public:
    static VCommandJob* start(const char* form, const Prepared& p, int timeoutMs, QObject* parent)
    {
        qRegisterMetaType<vcommand_result_t>();
        auto* job = new VCommandJob(parent);
        logCall(form, p);
        if (!p.error.isEmpty()) {
            // A refused job gets no state, so kill() and the destructor find m_state null and have
            // no command to end.
            job->m_result = refused(p);
            // Queued, so the caller can connect before it arrives.
            QMetaObject::invokeMethod(job, [job] { finish(job); }, Qt::QueuedConnection);
            return job;
        }
        auto* state = new VCommandJobState;
        job->m_state = state;
        // Copied, because p may be a temporary of the caller that is gone while the worker still
        // runs.
        const VProcPlan plan = p.plan;
        const QString display = p.display;
        state->thread = new FunctionThread([state, plan, timeoutMs, display] {
            const vcommand_result_t r = state->exec.run(plan, timeoutMs);
            warnOnFailure(display, r);
            QMutexLocker lock(&state->mutex);
            state->result = r;
        });
        // Connected before start(), so a short command cannot end unnoticed. With job as context
        // the lambda runs in the job's thread, and it is dropped if the job is deleted first.
        QObject::connect(state->thread, &QThread::finished, job, [job] {
            VCommandJobState* s = job->m_state;
            // The signal is emitted from the worker just before it ends; wait() lets it finish
            // completely.
            s->thread->wait();
            {
                QMutexLocker lock(&s->mutex);
                job->m_result = s->result;
            }
            finish(job);
        });
        state->thread->start();
        return job;
    }

    // m_finished is set before the signal, so a slot sees isFinished() true and a kill() from
    // there does nothing.
    static void finish(VCommandJob* job)
    {
        if (job->m_finished)
            return;
        job->m_finished = true;
        emit job->finished(job->m_result);   // last: a slot may delete the job
    }
};

vcommand_result_t VCommandRunner::runLine(const QString& line, int timeoutMs)
{
    VCommandExec exec;
    return runLine(line, timeoutMs, &exec);
}

vcommand_result_t VCommandRunner::runLine(const QString& line, int timeoutMs, VCommandExec* exec)
{
    const Prepared p = prepareLine(line);
    logCall("line", p);
    if (!p.error.isEmpty())
        return refused(p);
    return runBlocking(p, effectiveTimeout(timeoutMs), exec);
}

vcommand_result_t VCommandRunner::runArgs(const QString& program, const QStringList& args, int timeoutMs)
{
    const Prepared p = prepareArgs(program, args);
    logCall("args", p);
    if (!p.error.isEmpty())
        return refused(p);
    VCommandExec exec;
    return runBlocking(p, effectiveTimeout(timeoutMs), &exec);
}

VCommandJob* VCommandRunner::startLine(const QString& line, int timeoutMs, QObject* parent)
{
    return VCommandRunnerPrivate::start("async-line", prepareLine(line), effectiveTimeout(timeoutMs), parent);
}

VCommandJob* VCommandRunner::startArgs(const QString& program, const QStringList& args, int timeoutMs,
                                       QObject* parent)
{
    return VCommandRunnerPrivate::start("async-args", prepareArgs(program, args), effectiveTimeout(timeoutMs),
                                        parent);
}

QString VCommandRunner::commandLogPath()
{
    const QString root = VPaths::sysroot();
    if (root.isEmpty())
        return QString();
    return root + QStringLiteral("/var/log/commands.log");
}

VCommandJob::VCommandJob(QObject* parent) : QObject(parent) {}

// Deleting a job whose command still runs cancels it and blocks until the worker has ended;
// finished() is then not emitted. The order matters: cancelling first shortens the wait, and the
// state goes last since the worker holds its address.
VCommandJob::~VCommandJob()
{
    if (!m_state)
        return;
    m_state->exec.cancel();
    if (m_state->thread) {
        m_state->thread->wait();
        delete m_state->thread;
    }
    delete m_state;
}

void VCommandJob::abandon(VCommandJob* job, QObject* owner)
{
    if (!job)
        return;
    job->disconnect(owner);
    QCoreApplication* app = QCoreApplication::instance();
    if (job->isFinished() || !app) {
        delete job;
        return;
    }
    // If the job was a child of the owner, the owner's destruction would delete it and cancel the
    // command; the new parent prevents that. deleteLater then frees the job once finished() comes.
    job->setParent(app);
    connect(job, &VCommandJob::finished, job, &QObject::deleteLater);
}

// Only asks the command to end and returns without waiting; finished() still follows by the usual
// path, with the result of the cut run.
void VCommandJob::kill()
{
    if (!m_finished && m_state)
        m_state->exec.cancel();
}
