/*
 * Runs a list of commands behind a modal waiting box. Without a queue, a timer drives a small
 * state machine: a tick starts the next line, checks whether the running job has answered or must
 * be abandoned, or counts down the linger ticks and closes. With a queue, the lines become one
 * sequence and the ticks only animate the label until that sequence reports its end. Both paths
 * gather their results in resultList and outList. Work that may outlive the box is disconnected
 * from it and handed to the application object.
 */
#include "dialogexecutecmd.h"

#include "vcommandline.h"
#include "vcommandqueue.h"
#include "vcommandsequence.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {
// The runner ends a command at its time-out; this is the margin after which
// the box stops waiting for the runner's answer as well.
constexpr int kAbandonMarginMs = 5000;
// One tick is a step of the animation, a step of the state machine and the unit of the linger
// count.
constexpr int kTickMs = 100;
}

DialogExecuteCmd::DialogExecuteCmd(QWidget* parent)
    : QDialog(parent)
{
    connect(&timer, &QTimer::timeout, this, &DialogExecuteCmd::slot_timeOut);

    resize(400, 200);
    QRect area;
    if (parent)
        area = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    if (area.isValid())
        move(area.center() - rect().center());

    label = new QLabel(this);
    label->setGeometry(0, 0, width(), height());
    label->setAlignment(Qt::AlignCenter);
    label->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 18, QFont::Normal));
    label->setStyleSheet(QStringLiteral("QLabel{color:white;}"));

    // Three characters each, so the label does not jump.
    dots << QStringLiteral("   ") << QStringLiteral(".  ") << QStringLiteral(".. ") << QStringLiteral("...");
}

DialogExecuteCmd::~DialogExecuteCmd()
{
    timer.stop();
    // A job still held here is killed; EXIT has already released its job by now, so that one runs
    // on.
    abandonCommand();
    if (keepQueuedOnExit)
        leaveQueued("the command box closed,");
}

void DialogExecuteCmd::setCommandTimeout(int ms)
{
    // Zero or a negative value selects the default rather than no limit.
    timeoutMs = ms > 0 ? ms : VCommandRunner::kDefaultTimeoutMs;
}

void DialogExecuteCmd::execCommand(int ticks, QString text)
{
    lingerTicks = ticks;
    prefix = text;
    commandDone = false;
    exitKey = false;
    // The text shows with the box, not a tick later.
    label->setText(prefix + tr("Please Wait") + dots.at(dotIndex));
    if (queue)
        startQueued();
    timer.start(kTickMs);
    // Blocks in a nested event loop, in which the ticks, the commands' answers and the key presses
    // are handled, until close() ends it.
    exec();
    timer.stop();
}

void DialogExecuteCmd::slot_timeOut()
{
    label->setText(prefix + tr("Please Wait") + dots.at(dotIndex));
    dotIndex = (dotIndex + 1) % dots.size();

    switch (runState) {
    case 0:
        if (cmdList.isEmpty())
            runState = 2;
        else
            startNext();
        break;
    case 1:
        if (commandDone) {
            commandDone = false;
            runState = 0;
        } else if (runningFor.isValid() && runningFor.elapsed() > qint64(timeoutMs) + kAbandonMarginMs) {
            // Neither an answer nor the runner's own time-out has come; with timeoutMs at 10000
            // this is reached after 15 s.
            qWarning().noquote() << "[WARN] Command timed out after" << timeoutMs
                                 << "ms and did not end, abandoned:" << runningLine;
            abandonCommand();
            // The job is disconnected and will not report, so its result is made up here.
            // resultList keeps an entry for the line, and recordResult() can still apply
            // stopOnFailure.
            vcommand_result_t abandoned;
            abandoned.started = true;
            abandoned.timedOut = true;
            abandoned.error = QStringLiteral("abandoned after %1 ms").arg(timeoutMs);
            recordResult(abandoned);
            commandDone = false;
            runState = 0;
        }
        break;
    case 3:
        break;   // the queue's block has not ended
    default:
        // Tested before the decrement: with lingerTicks at 2, two ticks count down to 0 and the
        // third closes the box.
        if (lingerTicks <= 0) {
            timer.stop();
            close();
        } else {
            --lingerTicks;
        }
        break;
    }
}

void DialogExecuteCmd::keyPressEvent(QKeyEvent* event)
{
    // A key held down since before the box appeared sends auto-repeats, which do not count as
    // EXIT.
    if (!exitEnds || event->key() != Qt::Key_F5 || event->isAutoRepeat()) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (!cmdList.isEmpty())
        qDebug().noquote() << "EXIT over the command box, dropped:" << VCommandLine::maskSecrets(cmdList.join(QStringLiteral("; ")));
    cmdList.clear();
    argList.clear();
    releaseCommand();
    // A block still waiting can be handed over whole; one that has begun, or is not to be kept, is
    // cancelled instead.
    if (keepQueuedOnExit && !queuedBegun) {
        leaveQueued("EXIT over the command box,");
    } else if (queued && !queued->isFinished()) {
        qDebug().noquote() << "EXIT over the command box, what has not started is dropped of:"
                           << queuedLines.join(QStringLiteral("; "));
        queued->cancel();
    }
    exitKey = true;
    timer.stop();
    close();
}

void DialogExecuteCmd::leaveQueued(const char* why)
{
    if (!queued || queued->isFinished() || queuedBegun)
        return;
    qDebug().noquote() << why << "left to run in the background:" << queuedLines.join(QStringLiteral("; "));
    VCommandSequence* sequence = queued.data();
    queued.clear();
    // Disconnected first, so queuedFinished() is not called for a block the box no longer holds.
    // The new parent keeps the block alive when the box is deleted.
    sequence->disconnect(this);
    sequence->setParent(QCoreApplication::instance());
    connect(sequence, &VCommandSequence::finished, sequence, &QObject::deleteLater);
}

void DialogExecuteCmd::releaseCommand()
{
    if (!job)
        return;
    VCommandJob* j = job.data();
    job.clear();
    runningFor.invalidate();
    // From here the job's end no longer reaches slot_processFinish(), so no result is recorded for
    // it.
    j->disconnect(this);
    // Still ended (and waited for) when the program ends first.
    j->setParent(QCoreApplication::instance());
    // A finished job will not emit finished() again, so waiting for the signal would keep it until
    // the application ends.
    if (j->isFinished())
        j->deleteLater();
    else
        connect(j, &VCommandJob::finished, j, &QObject::deleteLater);
}

void DialogExecuteCmd::startNext()
{
    runningLine = cmdList.takeFirst();
    commandDone = false;
    runState = 1;
    runningFor.start();
    // With argList empty, each entry of cmdList is a whole command line; otherwise it is paired
    // with the list at the front of argList.
    if (argList.isEmpty()) {
        job = VCommandRunner::startLine(runningLine, timeoutMs, this);
        // Masked only after the start, because the runner needs the real line.
        runningLine = VCommandLine::maskSecrets(runningLine);
    } else {
        const QStringList args = argList.takeFirst();
        job = VCommandRunner::startArgs(runningLine, args, timeoutMs, this);
        // Kept for the log lines only: no secret in them.
        runningLine += QLatin1Char(' ') + VCommandLine::maskSecrets(args).join(QLatin1Char(' '));
    }
    if (!job) {
        qWarning().noquote() << "[WARN] Command could not be started:" << runningLine;
        vcommand_result_t failed;
        failed.error = QStringLiteral("could not be started");
        recordResult(failed);
        // Marked as done so that the next tick leaves state 1 and the one after it tries the
        // following line.
        commandDone = true;
        return;
    }
    connect(job.data(), &VCommandJob::finished, this, &DialogExecuteCmd::slot_processFinish);
    if (job->isFinished())   // answered before the connection existed (refused at once)
        slot_processFinish(job->result());
}

// Builds one sequence from a marker step, the lines in order and an empty closing step; two lines
// thus give four entries.
void DialogExecuteCmd::startQueued()
{
    auto* sequence = new VCommandSequence(queue, QStringList(), timeoutMs, this);
    queuedLines.clear();
    // Runs once what was queued before the block has ended.
    queuedBegun = false;
    // Holds a QPointer because a block left to run in the background can reach this step after the
    // box is gone.
    sequence->appendStep([box = QPointer<DialogExecuteCmd>(this)] {
        if (box)
            box->queuedBegun = true;
    });
    for (int i = 0; i < cmdList.size(); ++i) {
        VCommandQueue::Entry entry;
        if (argList.isEmpty()) {
            entry = VCommandQueue::line(cmdList.at(i), guard, timeoutMs);
            queuedLines << VCommandLine::maskSecrets(cmdList.at(i));
        } else {
            // value() yields an empty list when argList is shorter than cmdList, so such an entry
            // runs without arguments.
            const QStringList args = argList.value(i);
            entry = VCommandQueue::args(cmdList.at(i), args, guard, timeoutMs);
            queuedLines << cmdList.at(i) + QLatin1Char(' ') + VCommandLine::maskSecrets(args).join(QLatin1Char(' '));
        }
        entry.switchOff = switchesOff;
        sequence->append(std::move(entry));
    }
    // The sequence holds the lines now; left in cmdList, they would be logged as dropped on EXIT.
    cmdList.clear();
    argList.clear();
    // The block's turn has come once what was queued before it has ended;
    // a box without lines waits for just that.
    sequence->appendStep([] {});
    // Set before start(), so that an end reported from within it passes the check in
    // queuedFinished() and moves the state on.
    queued = sequence;
    runState = 3;
    connect(sequence, &VCommandSequence::finished, this, &DialogExecuteCmd::queuedFinished);
    sequence->start();
}

void DialogExecuteCmd::queuedFinished()
{
    if (!queued || sender() != queued.data())
        return;
    for (const vcommand_result_t& result : queued->results()) {
        // Only a command that ran to its end adds to outList, while resultList takes each result,
        // so the indexes can differ: if the first of two times out, outList gets one entry and
        // resultList two.
        if (result.started && !result.timedOut) {
            QByteArray out = result.output;
            // The text ends at the first NUL byte: a, b, NUL, c becomes "ab".
            const int nul = out.indexOf('\0');
            if (nul >= 0)
                out.truncate(nul);
            outList.append(QString::fromLocal8Bit(out));
        }
        resultList.append(result);
    }
    queued->deleteLater();
    queued.clear();
    // Does not close the box itself; the next tick begins the linger count.
    if (runState == 3)
        runState = 2;
}

void DialogExecuteCmd::slot_processFinish(const vcommand_result_t& result)
{
    if (sender() && sender() != job.data())
        return;   // a command already abandoned
    if (commandDone)
        return;
    if (!result.started) {
        qDebug() << this << "ProcessError" << result.error << runningLine;
    } else if (result.timedOut) {
        qWarning().noquote() << "[WARN] Command timed out after" << timeoutMs << "ms:" << runningLine;
    } else {
        qDebug() << this << "ProcessFinish" << result.exitCode << runningLine;
        QByteArray out = result.output;
        const int nul = out.indexOf('\0');
        if (nul >= 0)
            out.truncate(nul);
        outList.append(QString::fromLocal8Bit(out));
    }
    recordResult(result);
    commandDone = true;
    runningFor.invalidate();
    if (job) {
        job->disconnect(this);
        // Deleted later, since the job may still be inside the signal that called this slot.
        job->deleteLater();
        job.clear();
    }
}

void DialogExecuteCmd::recordResult(const vcommand_result_t& result)
{
    resultList.append(result);
    // The failed line has already left cmdList, so what remains are the ones after it: if the
    // first of three fails, two are dropped, and state 0 then finds the list empty and goes on to
    // linger.
    if (stopOnFailure && !result.ok() && !cmdList.isEmpty()) {
        qWarning().noquote() << "[WARN] Command failed, the" << cmdList.size() << "after it are dropped:" << runningLine;
        cmdList.clear();
        argList.clear();
    }
}

void DialogExecuteCmd::abandonCommand()
{
    if (!job)
        return;
    VCommandJob* j = job.data();
    job.clear();
    // Disconnected before kill(), so that the job's end cannot come back through
    // slot_processFinish() as a second result.
    j->disconnect(this);
    j->kill();
    j->deleteLater();
    runningFor.invalidate();
}
