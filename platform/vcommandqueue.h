#pragma once

#include "vcommandrunner.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>

// Work for one resource (the Wi-Fi/Bluetooth module, the clock, the start-up
// services, the audio codec's mixer, the screen's backlight, the factory
// erase of the stored data) run strictly one entry after another, in the order asked, in the
// event loop of the queue's thread (the application's for the named queues),
// so no thread waits on a process. An entry is a fixed command line, an
// argument list, or a step of the program's own (a callable run in the
// queue's thread). Entries may be appended from any thread, also while the
// queue runs.
//
// Each entry may carry a guard, read when the entry's turn comes, not when it
// was queued: a guard that says no skips the entry. This is how a later
// request of the operator supersedes an earlier one still waiting.
//
// cancel() drops what has not started; a running command is never cut short
// (a system change is not stopped half-way). waitForIdle() is the bounded
// wait for a queue that must finish before the program ends.
//
// Without an application object there is no event loop to follow the work
// with: entries run at once, in the caller, in order.
class VCommandQueue : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Ran, Skipped, Cancelled };
    using Guard = std::function<bool()>;
    using Step = std::function<void()>;
    // Arguments made when the entry's turn comes, from the state then.
    using Arguments = std::function<QStringList()>;
    // Told how an entry ended: Ran with the command's result (a step that ran
    // reports an ok result), Skipped by its guard, Cancelled before it began.
    using Done = std::function<void(Outcome, const vcommand_result_t&)>;

    struct Entry
    {
        enum class Kind { Line, Args, Call };
        Kind kind = Kind::Line;
        QString program;            // the whole line for Kind::Line
        QStringList arguments;
        Arguments argumentsAtTurn;  // Kind::Args: when set, replaces `arguments` at the turn
        Step step;
        Guard guard;                // empty: always runs
        int timeoutMs = VCommandRunner::kDefaultTimeoutMs;
        // A switch-off (a radio's power, its service, its link), marked so
        // where it is queued: a quit lets it finish within its bound
        // (finishForQuit), whatever its line says.
        bool switchOff = false;
        // Optional: cancel(owner) drops the owner's entries; an entry whose
        // owner is gone when its turn comes is dropped; `done` is delivered
        // in the owner's thread, from its event loop, only while it lives.
        QPointer<QObject> owner;
        bool owned = false;
        Done done;
    };

    static Entry line(const QString& line, Guard guard = {}, int timeoutMs = VCommandRunner::kDefaultTimeoutMs);
    static Entry args(const QString& program, const QStringList& arguments, Guard guard = {},
                      int timeoutMs = VCommandRunner::kDefaultTimeoutMs);
    // An argument list made only when the entry's turn comes (after its
    // guard), for a command that acts on state the entries before it change.
    static Entry argsAtTurn(const QString& program, Arguments arguments, Guard guard = {},
                            int timeoutMs = VCommandRunner::kDefaultTimeoutMs);
    static Entry call(Step step, Guard guard = {});
    // A fixed line marked as a switch-off.
    static Entry switchOffLine(const QString& line, Guard guard = {},
                               int timeoutMs = VCommandRunner::kDefaultTimeoutMs);

    explicit VCommandQueue(const QString& name = QString(), QObject* parent = nullptr);
    ~VCommandQueue() override;

    // The named queues, children of the application created on first use
    // (from any thread) and living in its thread.
    static VCommandQueue* module();
    static VCommandQueue* clock();
    static VCommandQueue* startup();
    static VCommandQueue* codec();
    static VCommandQueue* backlight();
    static VCommandQueue* factoryErase();

    QString name() const { return m_name; }

    // Appends the entries as one block: nothing appended by another caller
    // lands between them. Started at once when the queue is idle and the
    // caller is in the queue's thread, otherwise from its event loop.
    void append(const QList<Entry>& entries);
    void append(const Entry& entry) { append(QList<Entry>{entry}); }
    void appendLine(const QString& line, Guard guard = {}) { append(VCommandQueue::line(line, std::move(guard))); }
    void appendArgs(const QString& program, const QStringList& arguments, Guard guard = {})
    {
        append(VCommandQueue::args(program, arguments, std::move(guard)));
    }
    void appendStep(Step step, Guard guard = {}) { append(call(std::move(step), std::move(guard))); }

    // Drops every entry not started yet (each reports Cancelled); the
    // running one ends by itself. With an owner: only that owner's entries.
    void cancel();
    void cancel(QObject* owner);

    // Nothing queued and nothing running.
    bool isIdle() const;
    // Entries queued or running.
    int count() const;

    // Waits at most timeoutMs for the queue to empty, running the caller's
    // event loop (user input excluded) when called in the queue's thread.
    // Returns false, with a warning in the log, when the time runs out; what
    // is left then stays queued.
    bool waitForIdle(int timeoutMs);

    // The program ends: the switch-offs (a write whose loss would leave the
    // system against the store) are waited for at most timeoutMs, as by
    // waitForIdle(); everything else is dropped, and the running entry, when
    // it is no switch-off, is ended where it stands so that what must finish
    // does not wait behind it. Called in the queue's thread. Returns false,
    // with the warning, when the time runs out.
    bool finishForQuit(int timeoutMs);
    // The same with what must finish chosen by `keep` (the backlight keeps
    // only its latest write; null keeps nothing).
    using Keep = std::function<bool(const Entry&)>;
    bool finishForQuit(const Keep& keep, int timeoutMs);

signals:
    // Nothing is queued or running any more (after the last entry, or after
    // a cancel that emptied the queue).
    void idle();

private:
    void kick();
    void processNext();
    void jobEnded(const vcommand_result_t& result);
    void report(const Entry& entry, Outcome outcome, const vcommand_result_t& result);
    void dropPending(QObject* owner, bool all);
    static VCommandQueue* named(const QString& name);
    static void runHere(Entry entry);

    QString m_name;
    mutable QMutex m_mutex;
    QWaitCondition m_idleCondition;
    QList<Entry> m_pending;      // guarded by m_mutex
    bool m_active = false;       // an entry is taken and not ended (m_mutex)
    Entry m_current;             // queue's thread only
    QPointer<VCommandJob> m_job; // queue's thread only
    bool m_processing = false;   // queue's thread only
};
