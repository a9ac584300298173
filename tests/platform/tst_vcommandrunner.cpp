#include "functionthread.h"
#include "krtest.h"
#include "vcommandrunner.h"
#include "vpaths.h"

#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <unistd.h>

namespace {

// A file that can't be opened gives a null string, which QCOMPARE treats as equal to an empty one.
// Callers therefore can't tell a missing file from an empty one.
QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The tab-separated fields of the last command-log line.
QStringList lastLogFields()
{
    // split() keeps empty fields, so positions stay fixed: 1 is the call form, 2 is "run" or the
    // refusal, 3 is the program and 4 onwards are its arguments. An empty log gives an empty list,
    // so check the size before indexing with [].
    const QStringList lines = krtest::commandLog();
    return lines.isEmpty() ? QStringList() : lines.last().split(QLatin1Char('\t'));
}

} // namespace

class TestVCommandRunner : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, even a failed one, so the
    // override set by the unrooted test can't leak into whatever runs next.
    void cleanup() { VPaths::clearSysrootOverride(); }

    void logPathIsBeneathSysroot()
    {
        QCOMPARE(VCommandRunner::commandLogPath(), krtest::sysroot() + "/var/log/commands.log");
    }

    void refusesWithoutStandIn_data()
    {
        QTest::addColumn<bool>("asLine");
        QTest::addColumn<QString>("program");
        QTest::newRow("line, bare name") << true << "nosuchtool";
        QTest::newRow("args, bare name") << false << "nosuchtool";
        QTest::newRow("args, absolute host tool") << false << "/usr/bin/id";
        // Other tests run echo successfully by its bare name, so this row and the last one are
        // refused for the form of the path, not for want of the tool.
        QTest::newRow("args, relative path") << false << "./echo";
        QTest::newRow("args, escaping path") << false << "/../bin/echo";
    }
    void refusesWithoutStandIn()
    {
        QFETCH(bool, asLine);
        QFETCH(QString, program);
        const vcommand_result_t r = asLine ? VCommandRunner::runLine(program + " --version")
                                           : VCommandRunner::runArgs(program, {"--version"});
        QVERIFY(!r.started);
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        const QStringList f = lastLogFields();
        // This guards the indexing below, as QStringList's [] must not go past the end. Both call
        // forms must log the same program and argument fields, so one set of checks serves both.
        QVERIFY(f.size() >= 5);
        QCOMPARE(f[1], asLine ? QString("line") : QString("args"));
        QVERIFY2(f[2].startsWith("refused: "), qPrintable(f[2]));
        QCOMPARE(f[3], program);
        QCOMPARE(f[4], QString("--version"));
    }

    // Outside text handed over as an argument is one argv element and is
    // never read as a command; the same text quoted in a line stays one word.
    void outsideTextStaysOneArgument_data()
    {
        QTest::addColumn<bool>("asLine");
        QTest::newRow("argument list") << false;
        QTest::newRow("single-quoted in a line") << true;
    }
    void outsideTextStaysOneArgument()
    {
        QFETCH(bool, asLine);
        const QString marker = QStringLiteral("/tmp/kr-pwned-%1").arg(::getpid());
        // With either separator honoured, touch would create the marker: after ";" whatever echo
        // returns, after "&&" once the first touch succeeds. The process id in the name keeps
        // parallel test runs apart.
        const QString text = "x; touch " + marker + " && touch " + marker;
        QVERIFY(!QFile::exists(marker));
        const vcommand_result_t r = asLine ? VCommandRunner::runLine("echo '" + text + "'")
                                           : VCommandRunner::runArgs("echo", {text});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(QString::fromUtf8(r.output), text + "\n");
        QVERIFY(!QFile::exists(marker));
        // Looked for in both places because a touch run under the sysroot would have its absolute
        // path mapped there, leaving the host path untouched.
        QVERIFY(!QFile::exists(krtest::sysroot() + marker));
        const QStringList f = lastLogFields();
        QCOMPARE(f.mid(1), (QStringList{asLine ? "line" : "args", "run", "echo", text}));
    }

    void argumentsAreNeverReparsed()
    {
        // The last element holds a real tab, the character that separates log fields. The tool
        // must receive it unchanged, while the log must show it as a backslash and a "t", or one
        // argument would read as two fields.
        const QStringList args{"$(id)", "`id`", "a|b", "*", "'q'", "\"d\"", "x\ty"};
        const vcommand_result_t r = VCommandRunner::runArgs("echo", args);
        QVERIFY(r.ok());
        QCOMPARE(QString::fromUtf8(r.output), args.join(' ') + "\n");
        QCOMPARE(lastLogFields().mid(3), (QStringList{"echo", "$(id)", "`id`", "a|b", "*", "'q'", "\"d\"", "x\\ty"}));
    }

    void redirectionWritesInsideSysroot()
    {
        const QString host = "/sys/class/backlight/backlight/brightness";
        // Most hosts lack this device file; then both reads give a null string and the comparison
        // still holds. Where it exists, its content must stay the same.
        const QString hostBefore = readFile(host);
        const vcommand_result_t r = VCommandRunner::runLine("echo 5 > " + host);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(readFile(krtest::sysroot() + host), QString("5\n"));
        QCOMPARE(readFile(host), hostBefore);
    }

    void absoluteArgumentsAreMapped()
    {
        QFile f(krtest::sysroot() + "/etc/kr-mapped.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("inside\n");
        // Closing flushes the buffered text to disk; without it cat could read an empty file.
        f.close();
        vcommand_result_t r = VCommandRunner::runArgs("cat", {"/etc/kr-mapped.txt"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.output, QByteArray("inside\n"));
        r = VCommandRunner::runLine("cat /etc/kr-mapped.txt");
        QCOMPARE(r.output, QByteArray("inside\n"));
        // The log keeps the path as the program gave it.
        QCOMPARE(lastLogFields().mid(3), (QStringList{"cat", "/etc/kr-mapped.txt"}));
    }

    void refusesLinesOutsideGrammar_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("command substitution") << "echo $(id)";
        QTest::newRow("backticks") << "echo `id`";
        QTest::newRow("or") << "echo a || echo b";
        QTest::newRow("glob") << "cat /etc/*";
        QTest::newRow("background") << "echo a & echo b";
        QTest::newRow("unbalanced quote") << "echo 'a";
        QTest::newRow("escaping redirection") << "echo a > /../../tmp/kr-escape";
        QTest::newRow("escaping relative redirection") << "echo a > ../../tmp/kr-escape";
        QTest::newRow("escaping argument") << "cat /../../etc/passwd";
        // The first command is valid by itself, so this row shows that the whole line is checked
        // before anything runs: no output from "echo a", and one refusal in the log instead of a
        // run entry.
        QTest::newRow("stand-in missing later in the line") << "echo a && nosuchtool";
    }
    void refusesLinesOutsideGrammar()
    {
        QFETCH(QString, line);
        const int before = krtest::commandLog().size();
        const vcommand_result_t r = VCommandRunner::runLine(line);
        QVERIFY(!r.started);
        QVERIFY(r.output.isEmpty());
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(krtest::commandLog().size(), before + 1);
        const QStringList f = lastLogFields();
        // value() gives an empty string for a missing field, so a short log line fails the
        // comparison instead of tripping an index assertion.
        QCOMPARE(f.value(1), QString("line"));
        QVERIFY2(f.value(2).startsWith("refused: "), qPrintable(f.value(2)));
        QVERIFY(!QFile::exists("/tmp/kr-escape"));
    }

    void lineSemantics_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("success");
        QTest::newRow("and runs both") << "echo a && echo b" << "a\nb\n" << true;
        QTest::newRow("and stops after failure") << "cat /missing && echo b" << "" << false;
        // The failed cat skips both b and c, since each "&&" looks at the status so far; ";" then
        // starts afresh and d is printed. The line's status is that of the last command run, here
        // a success.
        QTest::newRow("and chain skipped up to ;") << "cat /missing && echo b && echo c ; echo d" << "d\n" << true;
        QTest::newRow("sequence goes on") << "cat /missing ; echo b" << "b\n" << true;
        QTest::newRow("status of the last") << "echo a ; cat /missing" << "a\n" << false;
        QTest::newRow("pipe") << "echo abc | cat" << "abc\n" << true;
        QTest::newRow("longer pipe") << "echo abc | cat | cat | cat" << "abc\n" << true;
        QTest::newRow("pipe status is the last stage") << "cat /missing | cat" << "" << true;
        QTest::newRow("write then read") << "echo a > /tmp/f1 && cat /tmp/f1" << "a\n" << true;
        QTest::newRow("truncate and append") << "echo a > /tmp/f2 ; echo b >> /tmp/f2 ; echo c >> /tmp/f2 ; cat /tmp/f2"
                                             << "a\nb\nc\n" << true;
        QTest::newRow("relative target counts from /") << "echo r > tmp/f3 ; cat /tmp/f3" << "r\n" << true;
        QTest::newRow("null device") << "echo a 1>/dev/null" << "" << true;
        // An expected output that starts with "*" means "contains the text between the stars",
        // because the wording of cat's message varies between systems.
        QTest::newRow("stderr to file") << "cat /missing 2>/tmp/e1 ; cat /tmp/e1 | cat" << "*missing*" << true;
        QTest::newRow("stderr merged into pipe") << "cat /missing 2>&1 | cat" << "*missing*" << true;
    }
    void lineSemantics()
    {
        QFETCH(QString, line);
        QFETCH(QString, output);
        QFETCH(bool, success);
        const vcommand_result_t r = VCommandRunner::runLine(line);
        QVERIFY(r.started);
        QCOMPARE(r.ok(), success);
        QVERIFY(!r.timedOut);
        const QString out = QString::fromUtf8(r.output);
        // For "*missing*", nine characters long, mid(1, 7) leaves "missing".
        if (output.startsWith('*'))
            QVERIFY2(out.contains(output.mid(1, output.size() - 2)), qPrintable(out));
        else
            QCOMPARE(out, output);
        // Together these two checks demand that error is empty exactly when the result is ok.
        QVERIFY(!r.ok() || r.error.isEmpty());
        QVERIFY(r.ok() || !r.error.isEmpty());
    }

    // The tool gets the secret; the command log and the warnings do not.
    void secretsAreMaskedInTheLogs()
    {
        QStringList warnings;
        static QStringList* s_warnings = nullptr;
        // A message handler is a plain function pointer, so its lambda can't capture the local
        // list and reaches it through this static. It is set on each run because the list dies
        // with the function.
        s_warnings = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                                                    const QString& msg) { *s_warnings << msg; });
        const vcommand_result_t a = VCommandRunner::runArgs("echo", {"wifi-sec.psk", "hunter 2"});
        // Read before the next call, which would append its own line and become the last one.
        const QStringList argsFields = lastLogFields();
        const vcommand_result_t l = VCommandRunner::runLine("echo password 'hunter 2'");
        const QStringList lineFields = lastLogFields();
        // This call has to fail: its warning quotes the command, which gives the masking in
        // warnings something to work on.
        const vcommand_result_t f = VCommandRunner::runArgs("cat", {"/missing", "password", "hunter 2"});
        // The old handler goes back before the first check, because a failing QCOMPARE returns at
        // once and would leave the handler writing to a destroyed list.
        qInstallMessageHandler(previous);

        QCOMPARE(a.output, QByteArray("wifi-sec.psk hunter 2\n"));
        QCOMPARE(l.output, QByteArray("password hunter 2\n"));
        QCOMPARE(argsFields.mid(3), (QStringList{"echo", "wifi-sec.psk", "********"}));
        QCOMPARE(lineFields.mid(3), (QStringList{"echo", "password", "********"}));
        QVERIFY(!f.ok());
        // Without this, the loop below would pass even if no warning had been caught.
        QVERIFY(!warnings.isEmpty());
        for (const QString& w : warnings)
            QVERIFY2(!w.contains("hunter"), qPrintable(w));
        QVERIFY(warnings.last().contains("cat /missing password ********"));
        for (const QString& line : krtest::commandLog())
            QVERIFY2(!line.contains("hunter"), qPrintable(line));
    }

    // The kept column is false where the line sends stderr elsewhere, to a file or into stdout;
    // the message must then be absent from errorOutput.
    void errorOutputKeepsTheToolsMessage_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain") << "cat /missing" << true;
        QTest::newRow("last of a sequence") << "echo a ; cat /missing" << true;
        QTest::newRow("last of a pipe") << "echo a | cat /missing" << true;
        QTest::newRow("to a file") << "cat /missing 2>/tmp/e2" << false;
        QTest::newRow("merged") << "cat /missing 2>&1" << false;
    }
    void errorOutputKeepsTheToolsMessage()
    {
        QFETCH(QString, line);
        QFETCH(bool, kept);
        const vcommand_result_t r = VCommandRunner::runLine(line);
        QVERIFY(!r.ok());
        QCOMPARE(r.errorOutput.contains("missing"), kept);
        const vcommand_result_t a = VCommandRunner::runArgs(QStringLiteral("cat"), {QStringLiteral("/missing")});
        QVERIFY(a.errorOutput.contains("missing"));
        QVERIFY(VCommandRunner::runArgs(QStringLiteral("echo"), {QStringLiteral("x")}).errorOutput.isEmpty());
    }

    void timeOutKillsHangingCommand_data()
    {
        QTest::addColumn<bool>("asLine");
        QTest::newRow("line") << true;
        QTest::newRow("args") << false;
    }
    void timeOutKillsHangingCommand()
    {
        QFETCH(bool, asLine);
        const vcommand_result_t r = asLine ? VCommandRunner::runLine("echo a && sleep 300 && echo b", 300)
                                           : VCommandRunner::runArgs("sleep", {"300"}, 300);
        QVERIFY(r.started);
        QVERIFY(r.timedOut);
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        // The time-out must end the whole chain, not just the sleep; otherwise "echo b" would
        // still run and add its letter to the output.
        QVERIFY(!r.output.contains('b'));
    }

    void asyncEmitsFinishedOnce_data()
    {
        QTest::addColumn<bool>("asLine");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("form");
        QTest::newRow("line") << true << "echo hi" << true << "async-line";
        QTest::newRow("args") << false << "echo" << true << "async-args";
        QTest::newRow("refused line") << true << "echo $(id)" << false << "async-line";
        QTest::newRow("refused args") << false << "nosuchtool" << false << "async-args";
    }
    void asyncEmitsFinishedOnce()
    {
        QFETCH(bool, asLine);
        QFETCH(QString, command);
        QFETCH(bool, started);
        QFETCH(QString, form);
        QScopedPointer<VCommandJob> job(asLine ? VCommandRunner::startLine(command)
                                               : VCommandRunner::startArgs(command, {"hi"}));
        // The spy is attached after the job has started, so this works only if finished() is never
        // emitted from inside the start call, even for a refused command.
        QSignalSpy spy(job.data(), &VCommandJob::finished);
        // Checked before waiting: the log line is written when the job starts, not when it ends.
        QCOMPARE(lastLogFields().value(1), form);
        QVERIFY(krtest::waitFor([&] { return spy.count() > 0; }));
        QVERIFY(job->isFinished());
        QCOMPARE(job->result().started, started);
        if (started)
            QCOMPARE(job->result().output, QByteArray("hi\n"));
        QCOMPARE(spy.at(0).at(0).value<vcommand_result_t>().output, job->result().output);
        // Keeps the event loop turning a little longer, so that a second emission would be
        // counted.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 1);
    }

    void asyncTimeOutAndKill()
    {
        QScopedPointer<VCommandJob> timed(VCommandRunner::startLine("sleep 300", 300));
        QScopedPointer<VCommandJob> killed(VCommandRunner::startArgs("sleep", {"300"}));
        QSignalSpy timedSpy(timed.data(), &VCommandJob::finished);
        QSignalSpy killedSpy(killed.data(), &VCommandJob::finished);
        // Killed straight after starting, with no turn of the event loop between. It must still
        // emit finished() once, and as a plain failure rather than a time-out.
        killed->kill();
        QVERIFY(krtest::waitFor([&] { return timedSpy.count() > 0 && killedSpy.count() > 0; }));
        QVERIFY(timed->result().timedOut);
        QVERIFY(!killed->result().timedOut);
        QVERIFY(!killed->result().ok());
        QTest::qWait(100);
        QCOMPARE(timedSpy.count(), 1);
        QCOMPARE(killedSpy.count(), 1);
    }

    void deletingRunningJobEndsIt()
    {
        // The stand-in writes a marker if it is not killed in time.
        VCommandJob* job = VCommandRunner::startLine("sleep 2 && echo late > /tmp/late");
        QTest::qWait(100);
        delete job;
        // The deletion comes about 0.1 s after the start and this wait adds 2.5 s, so a surviving
        // command would have passed its 2 s sleep and written the file.
        QTest::qWait(2500);
        QVERIFY(!QFile::exists(krtest::sysroot() + "/tmp/late"));
    }

    void parallelCallsLogWholeLines()
    {
        constexpr int kThreads = 6;
        constexpr int kCalls = 5;
        const int before = krtest::commandLog().size();
        QVector<QThread*> threads;
        QAtomicInt failures;
        for (int t = 0; t < kThreads; ++t) {
            // The loop variable t is captured by value because it changes while the threads run.
            // The failure counter is captured by reference, so it must outlive them.
            threads << krtest::functionThread([t, &failures] {
                for (int c = 0; c < kCalls; ++c) {
                    // Each word is unique, so output mixed up between threads shows. Thread 3,
                    // call 1 gives "t3c1" and goes through runArgs, as odd calls do; even calls
                    // use a piped line.
                    const QString word = QStringLiteral("t%1c%2").arg(t).arg(c);
                    const vcommand_result_t r = (c % 2) ? VCommandRunner::runArgs("echo", {word})
                                                        : VCommandRunner::runLine("echo " + word + " | cat");
                    // Mismatches are counted for the main thread to check, since a failing
                    // QCOMPARE here would only return from the lambda.
                    if (r.output != (word + "\n").toUtf8())
                        failures.ref();
                }
            });
            threads.last()->start();
        }
        for (QThread* t : threads) {
            // A QThread must have finished before it is deleted, so the wait comes first.
            QVERIFY(t->wait(60000));
            delete t;
        }
        QCOMPARE(failures.loadRelaxed(), 0);
        const QStringList lines = krtest::commandLog().mid(before);
        // 6 threads times 5 calls make 30 lines: a pipeline counts as one entry, although it runs
        // two tools.
        QCOMPARE(lines.size(), kThreads * kCalls);
        for (const QString& l : lines) {
            const QStringList f = l.split('\t');
            // Two entries written into each other would shift these fields or change the line
            // count.
            QVERIFY2(f.size() >= 5 && f[2] == "run" && f[3] == "echo", qPrintable(l));
        }
    }

    // Without a sysroot (as on the radio) a line goes to /bin/sh and an
    // argument list runs directly; only harmless host commands here.
    void unrootedUsesShellForLinesOnly()
    {
        // A null override stands for "no sysroot"; cleanup() removes it afterwards.
        VPaths::setSysrootOverride(QString());
        QVERIFY(!VPaths::isRooted());
        QVERIFY(VCommandRunner::commandLogPath().isEmpty());
        // Arithmetic expansion tells the two paths apart: a shell turns it into 3, while the
        // argument list below must print it literally.
        vcommand_result_t r = VCommandRunner::runLine("echo $((1+2))");
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.output, QByteArray("3\n"));
        r = VCommandRunner::runArgs("/bin/echo", {"$((1+2))", "a b"});
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.output, QByteArray("$((1+2)) a b\n"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
KR_TEST_MAIN_CORE(TestVCommandRunner)
#include "tst_vcommandrunner.moc"
