#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Result of one command run to completion.
struct vcommand_result_t
{
    bool started = false;    // false: refused, no stand-in, or could not start
    bool timedOut = false;   // killed after the time-out
    int exitCode = -1;       // exit status of the last command that ran
    QByteArray output;       // standard output of the whole line
    QByteArray errorOutput;  // standard error of each step's last command (not
                             // redirected); also passed on to our own stderr
    QString error;           // why it was refused or failed (empty on success)
    bool ok() const { return started && !timedOut && exitCode == 0; }
};

class VCommandExec;
class VCommandJob;
struct VCommandJobState;

// The single way the program runs outside commands.
//
// Three forms: a fixed shell-style line (text the program itself holds), an
// argument list (anything carrying outside text: it never reaches a shell),
// and an asynchronous job of either.
//
// Without KR_SYSROOT a line runs under /bin/sh -c and an argument list is
// executed directly. Under a sysroot a line is parsed by a small grammar
// (simple commands, &&, ;, |, quotes, N>path, >>path), each program maps to
// its stand-in in <sysroot>/bin (none: refused), redirection targets and
// absolute arguments are mapped beneath the sysroot, and anything outside the
// grammar is refused. An absolute program maps beneath the sysroot and must
// be an executable there. An argument list under a sysroot maps its program
// the same way and passes each argument as one argv element, mapping only
// absolute paths. Stand-ins run with KR_SYSROOT and TMPDIR set and <sysroot>
// as working directory (a relative redirection target counts from "/"); a
// redirection to /dev/null stays the null device.
//
// Every call, refused ones too, is appended to <sysroot>/var/log/commands.log
// as it starts, one line each, fields separated by tabs:
//   <local time, ISO 8601 with ms> <form> <status> <field>...
// form:   line | args | async-line | async-args
// status: run | refused: <reason>
// fields: for the argument forms the program, then each argument; for the
//         line forms the parsed words (a line outside the grammar: the whole
//         line as one field). Backslash, tab, newline and carriage return in
//         a field are written \\, \t, \n, \r. In a parsed line, operators and
//         redirections are fields of their own that start with one
//         backslash: \&&  \;  \|  \>path  \>>path  \2>path  \2>>path  \2>&1
//         (paths as written, before mapping).
// Failures (refused, not started, non-zero exit, time-out) are also logged
// as warnings. A time-out (timeoutMs <= 0: the default) kills the command's
// process groups.
class VCommandRunner
{
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    static vcommand_result_t runLine(const QString& line, int timeoutMs = kDefaultTimeoutMs);
    // The same, ended early through exec->cancel() from another thread (one
    // before the run begins starts nothing). The caller owns `exec`.
    static vcommand_result_t runLine(const QString& line, int timeoutMs, VCommandExec* exec);
    static vcommand_result_t runArgs(const QString& program, const QStringList& args,
                                     int timeoutMs = kDefaultTimeoutMs);

    // Asynchronous forms: the job starts at once and emits finished() exactly
    // once (also when refused or timed out). The caller owns the job.
    static VCommandJob* startLine(const QString& line, int timeoutMs = kDefaultTimeoutMs,
                                  QObject* parent = nullptr);
    static VCommandJob* startArgs(const QString& program, const QStringList& args,
                                  int timeoutMs = kDefaultTimeoutMs, QObject* parent = nullptr);

    // Path of the command log under the current sysroot (empty without one).
    static QString commandLogPath();
};

class VCommandJob : public QObject
{
    Q_OBJECT
public:
    ~VCommandJob() override;
    const vcommand_result_t& result() const { return m_result; }
    bool isFinished() const { return m_finished; }
    void kill();

    // For an owner that goes before its job (null: nothing to do): the job
    // stops telling the owner anything; a finished one is deleted, one still
    // running is left to the application to end by itself (a system change
    // is not cut half-way) and the program's end ends it. With the
    // application already gone, the command is ended and waited for here.
    static void abandon(VCommandJob* job, QObject* owner);

signals:
    void finished(const vcommand_result_t& result);

protected:
    explicit VCommandJob(QObject* parent);
    friend class VCommandRunner;
    friend class VCommandRunnerPrivate;
    vcommand_result_t m_result;
    bool m_finished = false;
    VCommandJobState* m_state = nullptr;   // the running command, owned
};

Q_DECLARE_METATYPE(vcommand_result_t)
