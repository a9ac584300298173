/*
 * Runs queued commands and in-process steps strictly one after another, without blocking the
 * queue's thread while a command runs. append() may be called from any thread; processNext() works
 * on the queue's own thread, takes entries until one starts a job, and jobEnded() resumes it.
 * m_mutex guards m_pending, m_job and m_active, while m_processing and m_current belong to the
 * queue's thread alone. Results go back through report(), by way of the event loop.
 */
#include "vcommandqueue.h"

#include "vlogcategories.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

namespace {

QString describe(const VCommandQueue::Entry& entry)
{
    switch (entry.kind) {
    case VCommandQueue::Entry::Kind::Line:
        return entry.program;
    case VCommandQueue::Entry::Kind::Args:
        return (QStringList(entry.program) + entry.arguments).join(QLatin1Char(' '));
    case VCommandQueue::Entry::Kind::Call:
        break;
    }
    return QStringLiteral("(step)");
}

// A Call entry has no process behind it, so its receiver gets the result of a command that ended
// with 0.
vcommand_result_t stepResult()
{
    vcommand_result_t r;
    r.started = true;
    r.exitCode = 0;
    return r;
}

} // namespace

VCommandQueue::Entry VCommandQueue::line(const QString& line, Guard guard, int timeoutMs)
{
    Entry e;
    e.kind = Entry::Kind::Line;
    e.program = line;
    e.guard = std::move(guard);
    e.timeoutMs = timeoutMs;
    return e;
}

VCommandQueue::Entry VCommandQueue::args(const QString& program, const QStringList& arguments, Guard guard,
                                         int timeoutMs)
{
    Entry e;
    e.kind = Entry::Kind::Args;
    e.program = program;
    e.arguments = arguments;
    e.guard = std::move(guard);
    e.timeoutMs = timeoutMs;
    return e;
}

// The arguments are worked out when the entry's turn comes, after its guard has agreed, and so
// reflect the state of that moment.
VCommandQueue::Entry VCommandQueue::argsAtTurn(const QString& program, Arguments arguments, Guard guard,
                                               int timeoutMs)
{
    Entry e = args(program, {}, std::move(guard), timeoutMs);
    e.argumentsAtTurn = std::move(arguments);
    return e;
}

VCommandQueue::Entry VCommandQueue::switchOffLine(const QString& line, Guard guard, int timeoutMs)
{
    // The qualified name is needed: the parameter called line hides the function.
    Entry e = VCommandQueue::line(line, std::move(guard), timeoutMs);
    e.switchOff = true;
    return e;
}

VCommandQueue::Entry VCommandQueue::call(Step step, Guard guard)
{
    Entry e;
    e.kind = Entry::Kind::Call;
    e.step = std::move(step);
    e.guard = std::move(guard);
    return e;
}

VCommandQueue::VCommandQueue(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
    // Queued signals and calls can carry only argument types known to the meta-object system.
    qRegisterMetaType<vcommand_result_t>();
}

VCommandQueue::~VCommandQueue()
{
    // Entries with an owner are still reported to that owner. The others are posted to this object
    // and vanish with it.
    dropPending(nullptr, true);
    VCommandJob* job = m_job.data();
    m_job.clear();
    if (!job)
        return;
    if (QCoreApplication::closingDown() || !QCoreApplication::instance()) {
        // The program ends: the command is ended and waited for here.
        delete job;
        return;
    }
    // A system change is not cut half-way: the application keeps the
    // command until it ends.
    VCommandJob::abandon(job, this);
}

VCommandQueue* VCommandQueue::named(const QString& name)
{
    static QMutex registryMutex;
    // The QPointer turns null when the application deletes a queue, so the next call with that
    // name makes a new one.
    static QHash<QString, QPointer<VCommandQueue>> registry;
    QMutexLocker lock(&registryMutex);
    QPointer<VCommandQueue>& queue = registry[name];
    if (!queue) {
        // Created without a parent because moveToThread() refuses an object that has one.
        auto* created = new VCommandQueue(name);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (created->thread() == app->thread()) {
                created->setParent(app);
            } else {
                // Another thread may not touch the application's children:
                // the queue goes with the application all the same.
                created->moveToThread(app->thread());
                connect(app, &QObject::destroyed, created, [created] { delete created; }, Qt::DirectConnection);
            }
        }
        queue = created;
    }
    return queue.data();
}

// This and the getters below differ only in the name. Entries keep their order within one name,
// not across names.
VCommandQueue* VCommandQueue::module()
{
    return named(QStringLiteral("module"));
}

VCommandQueue* VCommandQueue::clock()
{
    return named(QStringLiteral("clock"));
}

VCommandQueue* VCommandQueue::startup()
{
    return named(QStringLiteral("startup"));
}

VCommandQueue* VCommandQueue::codec()
{
    return named(QStringLiteral("codec"));
}

VCommandQueue* VCommandQueue::backlight()
{
    return named(QStringLiteral("backlight"));
}

VCommandQueue* VCommandQueue::factoryErase()
{
    return named(QStringLiteral("factory erase"));
}

// The way without an application object: there is no event loop, so the command blocks the caller
// and done is called directly.
void VCommandQueue::runHere(Entry entry)
{
    if (entry.owned && !entry.owner)
        return;
    if (entry.guard && !entry.guard())
        return;
    if (entry.argumentsAtTurn)
        entry.arguments = entry.argumentsAtTurn();
    vcommand_result_t result;
    switch (entry.kind) {
    case Entry::Kind::Line:
        result = VCommandRunner::runLine(entry.program, entry.timeoutMs);
        break;
    case Entry::Kind::Args:
        result = VCommandRunner::runArgs(entry.program, entry.arguments, entry.timeoutMs);
        break;
    case Entry::Kind::Call:
        entry.step();
        result = stepResult();
        break;
    }
    if (entry.done)
        entry.done(Outcome::Ran, result);
}

void VCommandQueue::append(const QList<Entry>& entries)
{
    if (entries.isEmpty())
        return;
    if (!QCoreApplication::instance()) {
        for (const Entry& e : entries)
            runHere(e);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        // The whole batch goes in under one lock, so entries from another thread cannot land
        // between its members.
        m_pending += entries;
    }
    // m_processing is read only after the thread check, which is why it needs no lock. Called from
    // inside a guard or step, this takes the kick() path.
    if (QThread::currentThread() == thread() && !m_processing)
        processNext();
    else
        kick();
}

void VCommandQueue::kick()
{
    QMetaObject::invokeMethod(this, [this] { processNext(); }, Qt::QueuedConnection);
}

void VCommandQueue::processNext()
{
    // A guard or step may spin an event loop of its own and let a posted call in here; without
    // this check the next entry would start while the current one is still at work.
    if (m_processing)
        return;
    m_processing = true;
    for (;;) {
        Entry entry;
        {
            QMutexLocker lock(&m_mutex);
            // jobEnded() calls again once the running command is over.
            if (m_job)
                break;
            if (m_pending.isEmpty()) {
                // m_active stays true from the first entry taken until this point, also between
                // two entries, so isIdle() never sees a gap in a running batch.
                m_active = false;
                m_idleCondition.wakeAll();
                // Released before the signal, because a slot may call append() or isIdle(), which
                // take the same mutex.
                lock.unlock();
                emit idle();
                break;
            }
            entry = m_pending.takeFirst();
            m_active = true;
        }
        if (QCoreApplication::closingDown()) {
            report(entry, Outcome::Cancelled, vcommand_result_t());
            continue;
        }
        if (entry.owned && !entry.owner)
            continue;   // whoever asked is gone: nobody wants it any more
        // Read now, not when queued: the state may have changed meanwhile.
        if (entry.guard && !entry.guard()) {
            qCDebug(logSystem).noquote() << QStringLiteral("[%1 queue] skipped: %2").arg(m_name, describe(entry));
            report(entry, Outcome::Skipped, vcommand_result_t());
            continue;
        }
        if (entry.argumentsAtTurn)
            entry.arguments = entry.argumentsAtTurn();
        if (entry.kind == Entry::Kind::Call) {
            entry.step();
            report(entry, Outcome::Ran, stepResult());
            continue;
        }
        VCommandJob* job = entry.kind == Entry::Kind::Line
            ? VCommandRunner::startLine(entry.program, entry.timeoutMs, this)
            : VCommandRunner::startArgs(entry.program, entry.arguments, entry.timeoutMs, this);
        // A command that cannot start is reported like one that ran and failed, and the queue
        // moves on to the next entry.
        if (!job) {
            vcommand_result_t failed;
            failed.error = QStringLiteral("could not be started");
            report(entry, Outcome::Ran, failed);
            continue;
        }
        // Kept for jobEnded(), which needs the entry's receiver, and for finishForQuit(), which
        // decides whether the command may go on.
        m_current = entry;
        {
            QMutexLocker lock(&m_mutex);
            m_job = job;
        }
        connect(job, &VCommandJob::finished, this, &VCommandQueue::jobEnded);
        break;
    }
    m_processing = false;
}

void VCommandQueue::jobEnded(const vcommand_result_t& result)
{
    VCommandJob* job = m_job.data();
    {
        QMutexLocker lock(&m_mutex);
        // Must be cleared before processNext() below, which stops at once while a job is set.
        m_job.clear();
    }
    if (job) {
        job->disconnect(this);
        // Not deleted directly, since this slot runs on a signal of the job itself.
        job->deleteLater();
    }
    const Entry entry = m_current;
    m_current = Entry();
    report(entry, Outcome::Ran, result);
    processNext();
}

void VCommandQueue::report(const Entry& entry, Outcome outcome, const vcommand_result_t& result)
{
    if (!entry.done)
        return;
    // If the context is destroyed before delivery, Qt drops the posted call, so a receiver that is
    // gone is never entered. The lambda holds copies because entry may not live that long.
    QObject* context = entry.owned ? entry.owner.data() : this;
    if (!context)
        return;
    // From the event loop, never inside append() or cancel(): the receiver
    // may append, cancel or delete itself there.
    const Done done = entry.done;
    QMetaObject::invokeMethod(context, [done, outcome, result] { done(outcome, result); }, Qt::QueuedConnection);
}

void VCommandQueue::dropPending(QObject* owner, bool all)
{
    QList<Entry> dropped;
    {
        QMutexLocker lock(&m_mutex);
        // i advances only past an entry that stays, as takeAt() moves the next one into its place:
        // with the first two of three dropped, both are taken at index 0.
        for (int i = 0; i < m_pending.size();) {
            if (all || (m_pending[i].owned && m_pending[i].owner == owner))
                dropped << m_pending.takeAt(i);
            else
                ++i;
        }
    }
    for (const Entry& e : dropped)
        report(e, Outcome::Cancelled, vcommand_result_t());
    // An idle queue emptied here says so from its loop.
    if (!dropped.isEmpty())
        kick();
}

// Touches only waiting entries; a command already running goes on to its end.
void VCommandQueue::cancel()
{
    dropPending(nullptr, true);
}

void VCommandQueue::cancel(QObject* owner)
{
    // A null owner would match the entries whose owner has been destroyed.
    if (owner)
        dropPending(owner, false);
}

bool VCommandQueue::isIdle() const
{
    QMutexLocker lock(&m_mutex);
    return !m_active && m_pending.isEmpty();
}

int VCommandQueue::count() const
{
    QMutexLocker lock(&m_mutex);
    // A Call step being executed is not counted, so 0 here does not mean idle.
    return m_pending.size() + (m_job ? 1 : 0);
}

bool VCommandQueue::finishForQuit(int timeoutMs)
{
    return finishForQuit([](const Entry& e) { return e.switchOff; }, timeoutMs);
}

// First drops what keep does not want, then ends the running command on the same test, then waits
// for the rest. An empty keep holds on to nothing.
bool VCommandQueue::finishForQuit(const Keep& keep, int timeoutMs)
{
    QList<Entry> dropped;
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_pending.size();) {
            if (keep && keep(m_pending.at(i)))
                ++i;
            else
                dropped << m_pending.takeAt(i);
        }
    }
    for (const Entry& e : dropped) {
        qCDebug(logSystem).noquote() << QStringLiteral("[%1 queue] dropped at quit: %2").arg(m_name, describe(e));
        report(e, Outcome::Cancelled, vcommand_result_t());
    }
    // m_current may be read only on the queue's thread. From another thread the running command is
    // left alone and simply waited for.
    if (QThread::currentThread() == thread() && m_job && !(keep && keep(m_current))) {
        qCDebug(logSystem).noquote() << QStringLiteral("[%1 queue] ended at quit: %2").arg(m_name, describe(m_current));
        m_job->kill();
    }
    if (!dropped.isEmpty())
        kick();
    return waitForIdle(timeoutMs);
}

bool VCommandQueue::waitForIdle(int timeoutMs)
{
    if (!isIdle()) {
        // On the queue's own thread, plain blocking would hold up the very events that carry the
        // queue forward, so a nested loop runs, with user input held back. Other threads sleep on
        // the condition.
        if (QThread::currentThread() == thread()) {
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            connect(this, &VCommandQueue::idle, &loop, &QEventLoop::quit);
            timer.start(timeoutMs);
            kick();   // an emptied queue reports idle from its loop
            if (!isIdle())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            QDeadlineTimer deadline(timeoutMs);
            QMutexLocker lock(&m_mutex);
            // Checked again after each wake-up, as a condition may wake without cause or find new
            // entries added.
            while ((m_active || !m_pending.isEmpty()) && !deadline.hasExpired())
                m_idleCondition.wait(&m_mutex, deadline);
        }
    }
    // Asked afresh, since the wait ends the same way on idle and on time-out. On false the
    // remaining entries stay queued.
    if (isIdle())
        return true;
    qCWarning(logSystem, "[WARN] %s queue not finished after %d ms, %d entries left", qPrintable(m_name), timeoutMs,
              count());
    return false;
}
