#pragma once

#include "vcommandrunner.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

// Fixed command lines run one after another through the runner's
// asynchronous form, so the thread that starts them (the window's) never
// waits on a process; each line keeps its own time-out.
//
// cancel() drops the lines not started yet; one already running is left to
// end by itself (a system change is not cut half-way) and finished() follows
// once it has. Deleting a sequence whose line still runs leaves that line to
// the application, which ends it when the program ends first.
class VCommandSequence : public QObject
{
    Q_OBJECT
public:
    explicit VCommandSequence(const QStringList& lines, int timeoutMs = VCommandRunner::kDefaultTimeoutMs,
                              QObject* parent = nullptr);
    ~VCommandSequence() override;

    // Starts the first line; with none, finished() is emitted from the event loop.
    void start();
    void cancel();

    bool isFinished() const { return done; }
    bool isCancelled() const { return cancelled; }
    // The result of each line that ran, in order.
    const QList<vcommand_result_t>& results() const { return resultList; }

    // Runs the lines in the background and deletes itself when they are done.
    static VCommandSequence* runDetached(const QStringList& lines, int timeoutMs = VCommandRunner::kDefaultTimeoutMs);

signals:
    // Once, after the last line ended or after cancel() and the running line's end.
    void finished();

private:
    void next();
    void lineFinished(const vcommand_result_t& result);
    void finish();

    QStringList pending;
    int timeoutMs;
    QPointer<VCommandJob> job;
    QList<vcommand_result_t> resultList;
    bool started = false;
    bool cancelled = false;
    bool done = false;
};
