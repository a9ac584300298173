#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "vcommandrunner.h"

class QLabel;

// A small modal box that runs a list of system commands one after another
// while showing an animated "Please Wait", and closes itself a chosen number
// of 100 ms ticks after the last command has ended. Commands go through the
// command runner; each one has a time-out, so a command that never ends
// cannot keep the box (and with it the radio's screen) waiting.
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
    bool stopOnFailure = false;   // a failing command drops the ones after it

public slots:
    void slot_timeOut();
    void slot_processFinish(const vcommand_result_t& result);

protected:
    void startNext();
    void abandonCommand();
    void recordResult(const vcommand_result_t& result);

    QString prefix;
    QStringList dots;
    int dotIndex = 0;
    int lingerTicks = 0;
    int runState = 0;   // 0 start the next command, 1 a command is running, 2 linger
    bool commandDone = false;
    QLabel* label = nullptr;
    QPointer<VCommandJob> job;
    QString runningLine;
    QElapsedTimer runningFor;
    int timeoutMs = VCommandRunner::kDefaultTimeoutMs;
    QTimer timer;
};
