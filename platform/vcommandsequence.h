#pragma once

#include "vcommandqueue.h"
#include "vcommandrunner.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

// A batch of entries (fixed command lines, argument lists, steps) handed to a
// command queue together and followed as one: finished() once each of them
// has ended, been skipped by its guard or been cancelled. Given a queue (one
// of the named ones), the batch takes its place behind what is already
// queued there; given none, it runs on a private queue of its own.
//
// cancel() drops the batch's entries not started yet; one already running is
// left to end by itself (a system change is not cut half-way) and finished()
// follows once it has. Deleting a sequence drops what has not started; a
// command still running is left to the application, which ends it when the
// program ends first.
class VCommandSequence : public QObject
{
    Q_OBJECT
public:
    explicit VCommandSequence(const QStringList& lines, int timeoutMs = VCommandRunner::kDefaultTimeoutMs,
                              QObject* parent = nullptr);
    VCommandSequence(VCommandQueue* queue, const QStringList& lines,
                     int timeoutMs = VCommandRunner::kDefaultTimeoutMs, QObject* parent = nullptr);
    ~VCommandSequence() override;

    // Before start(): more entries of the batch, after the lines given. A
    // guard is read when the entry's turn comes; saying no skips the entry.
    void appendLine(const QString& line, VCommandQueue::Guard guard = {});
    // A line that switches something off: a quit lets it finish.
    void appendSwitchOff(const QString& line, VCommandQueue::Guard guard = {});
    void appendArgs(const QString& program, const QStringList& arguments, VCommandQueue::Guard guard = {});
    void appendStep(VCommandQueue::Step step, VCommandQueue::Guard guard = {});
    void append(VCommandQueue::Entry entry);

    // Hands the batch to the queue; with nothing in it (or cancelled before),
    // finished() is emitted from the event loop.
    void start();
    void cancel();

    VCommandQueue* queue() const { return m_queue; }
    bool isFinished() const { return done; }
    bool isCancelled() const { return cancelled; }
    // The result of each command that ran, in order (skipped and cancelled
    // entries and steps leave none).
    const QList<vcommand_result_t>& results() const { return resultList; }

    // Runs the lines in the background and deletes itself when they are done.
    static VCommandSequence* runDetached(const QStringList& lines, int timeoutMs = VCommandRunner::kDefaultTimeoutMs);
    static VCommandSequence* runDetached(VCommandQueue* queue, const QStringList& lines,
                                         int timeoutMs = VCommandRunner::kDefaultTimeoutMs);

signals:
    // Once, after the last entry ended or after cancel() and the running
    // entry's end.
    void finished();

private:
    void entryEnded(VCommandQueue::Outcome outcome, const vcommand_result_t& result, bool command);
    void finish();

    QPointer<VCommandQueue> m_queue;
    QList<VCommandQueue::Entry> m_entries;
    int timeoutMs;
    int m_outstanding = 0;
    QList<vcommand_result_t> resultList;
    bool started = false;
    bool cancelled = false;
    bool done = false;
};
