#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "vcommandqueue.h"
#include "vcommandrunner.h"

class QKeyEvent;
class QLabel;
class VCommandSequence;

// A small modal box that runs a list of system commands one after another
// while showing an animated "Please Wait", and closes itself a chosen number
// of 100 ms ticks after the last command has ended. Commands go through the
// command runner; each one has a time-out, so a command that never ends
// cannot keep the box (and with it the radio's screen) waiting.
//
// EXIT (F5) ends the box at once: the commands not yet started are dropped,
// one already running is left to end by itself (a system change is not cut
// half-way; its time-out still holds), and exitPressed() tells the caller,
// which calls off what it was doing and closes.
//
// Given a command queue, the box hands its lines to it as one block and
// shows while they wait behind what is queued there and while they run;
// with no lines it waits for what was queued before it. EXIT drops the
// block's lines not started yet, unless keepQueuedOnExit is set and the
// block still waits behind what was queued before it: then EXIT (and the
// box's deletion) only closes the box, and the block runs in the
// background when its turn comes. That is for a switch the store already
// records, which a dropped block would leave undone against it; once the
// block has begun, EXIT calls off the rest as ever.
class DialogExecuteCmd : public QDialog
{
    Q_OBJECT
public:
    explicit DialogExecuteCmd(QWidget* parent = nullptr);
    ~DialogExecuteCmd() override;

    // Runs the list modally; returns when the box has closed itself.
    void execCommand(int lingerTicks, QString prefix);

    // Time-out of each command in ms (VCommandRunner::kDefaultTimeoutMs unless set).
    void setCommandTimeout(int ms);
    int commandTimeout() const { return timeoutMs; }

    QStringList cmdList;          // command lines still to run, in order
    QList<QStringList> argList;   // optional argument lists, consumed with the lines
    QStringList outList;          // standard output of each finished command
    QList<vcommand_result_t> resultList;   // result of each command run, in order
    bool stopOnFailure = false;   // a failing command drops the ones after it (not on a queue)
    bool exitEnds = true;         // EXIT ends the box (false: the key is ignored)
    VCommandQueue* queue = nullptr;   // the lines go through it (null: run by the box)
    bool keepQueuedOnExit = false;    // EXIT closes the box, the queued block still runs
    VCommandQueue::Guard guard;       // read when each queued line's turn comes: no skips it
    bool switchesOff = false;         // the queued lines are switch-offs, which a quit lets finish

    // The last execCommand() ended by the operator's EXIT.
    bool exitPressed() const { return exitKey; }

public slots:
    void slot_timeOut();
    void slot_processFinish(const vcommand_result_t& result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startNext();
    // Hands the lines to `queue`; the box lingers once the block has ended.
    void startQueued();
    void queuedFinished();
    // Lets the running command end without the box.
    void releaseCommand();
    // Hands the queued block, while it waits for its turn, to the application.
    void leaveQueued(const char* why);
    void abandonCommand();
    void recordResult(const vcommand_result_t& result);

    QString prefix;
    QStringList dots;
    int dotIndex = 0;
    int lingerTicks = 0;
    int runState = 0;   // 0 start the next command, 1 a command is running, 2 linger, 3 queued
    bool commandDone = false;
    bool exitKey = false;
    QLabel* label = nullptr;
    QPointer<VCommandJob> job;
    QPointer<VCommandSequence> queued;
    bool queuedBegun = false;   // what was queued before the block has ended
    QStringList queuedLines;   // for the log, secrets masked
    QString runningLine;
    QElapsedTimer runningFor;
    int timeoutMs = VCommandRunner::kDefaultTimeoutMs;
    QTimer timer;
};
