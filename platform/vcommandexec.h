#pragma once

#include "vcommandrunner.h"

#include <QMutex>
#include <QProcessEnvironment>
#include <QVector>

// One process of a plan, already mapped: the program is a path to run, the
// arguments go to it as they are, the files are where its output goes.
struct VProcSpec
{
    QString program;
    QStringList args;
    QString outFile;            // empty: to the next process or captured
    bool outAppend = false;
    QString errFile;            // empty: forwarded to our standard error
    bool errAppend = false;
    bool mergeErr = false;      // 2>&1
};

struct VProcStep
{
    bool onlyAfterSuccess = false;    // joined by && to the step before
    QVector<VProcSpec> pipeline;
};

struct VProcPlan
{
    QVector<VProcStep> steps;
    bool customEnv = false;
    QProcessEnvironment env;
    QString workDir;            // empty: inherited
};

// Runs a plan to the end, blocking the calling thread (a QThread). Each
// process gets its own process group so a time-out or cancel() also ends
// what it started. cancel() may be called from any thread.
class VCommandExec
{
public:
    vcommand_result_t run(const VProcPlan& plan, int timeoutMs);
    void cancel();

private:
    QMutex m_mutex;
    bool m_cancelled = false;
    QVector<qint64> m_groups;   // process groups that may still run

    bool isCancelled();
    bool registerGroup(qint64 pid);   // false when cancelled meanwhile
    void killGroups();
};
