#include "krtest.h"
#include "programrun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <csignal>

// A start, a wait and an end are judged by what the program says: one that
// says nothing for ever fails at the silence bound, while it still runs.
// The stand-in prints nothing and ignores SIGTERM. Should the bound never
// fail, the test ends the stand-in itself after a generous while, and the
// wait is seen to have returned only because the stand-in had gone.
namespace {

// Whether the process ignores SIGTERM (its SigIgn mask in /proc).
bool ignoresTerm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1u;
    }
    return false;
}

// Still there and not a zombie (a container's first process may reap late).
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

// Signals the test itself received while a case ran: a signal sent to
// process id 0 reaches the sender's whole group.
std::atomic<int> g_received{0};
void countSignal(int) { g_received.fetch_add(1); }

} // namespace

class TestProgramRun : public QObject
{
    Q_OBJECT
private slots:
    void silentForEverFailsAtTheSilenceBound_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("start") << "start";
        QTest::newRow("wait") << "wait";
        QTest::newRow("end") << "end";
    }
    void silentForEverFailsAtTheSilenceBound()
    {
        QFETCH(QString, way);
        constexpr int kSilenceMs = 2000;
        krtest::ProgramRun run(QStringLiteral("/bin/sh"), QStringLiteral("silent"));
        const QStringList arguments{QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec /bin/sleep 3600")};
        bool endedByTest = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            endedByTest = true;
            run.process().kill();
        });
        rescue.start(krtest::scaledMs(60000));
        bool ok = true;
        if (way == QLatin1String("start")) {
            ok = run.start(arguments, kSilenceMs);
        } else {
            // No silence allowed: gives up at once, the stand-in running.
            QVERIFY(!run.start(arguments, 0));
            QVERIFY(run.process().state() == QProcess::Running);
            if (way == QLatin1String("wait")) {
                ok = run.waitSaying([] { return false; }, kSilenceMs);
            } else {
                // Once the stand-in ignores SIGTERM (its shell has set the trap).
                const qint64 pid = run.process().processId();
                QVERIFY(krtest::waitFor([pid] { return ignoresTerm(pid); }, 60000));
                ok = run.end(SIGTERM, kSilenceMs);
            }
        }
        const bool runningWhenItFailed = run.process().state() == QProcess::Running;
        rescue.stop();
        QVERIFY(!ok);
        QVERIFY2(!endedByTest, "the wait went on until the test ended the silent stand-in");
        QVERIFY(runningWhenItFailed);
    }

    // A program that has ended by itself (a crash, a sanitizer's report) is
    // sent nothing: the end fails with its exit status and its log, and
    // the test and whatever runs it go on.
    void endedProgramIsSentNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("signum");
        QTest::newRow("end") << "end" << int(SIGTERM);
        QTest::newRow("stop") << "stop" << int(SIGTERM);
        QTest::newRow("heartbeat") << "heartbeat" << int(SIGUSR1);
    }
    void endedProgramIsSentNothing()
    {
        QFETCH(QString, way);
        QFETCH(int, signum);
        struct sigaction counting = {};
        counting.sa_handler = countSignal;
        struct sigaction before = {};
        QCOMPARE(::sigaction(signum, &counting, &before), 0);
        g_received.store(0);
        krtest::ProgramRun run(QStringLiteral("/bin/sh"), QStringLiteral("ended"));
        QVERIFY(!run.start({QStringLiteral("-c"), QStringLiteral("exit 3")}));
        QVERIFY(krtest::waitFor([&] { return run.process().state() == QProcess::NotRunning; }, 60000));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^the program had ended before signal %1 was sent: exit status 3;")
                                                                  .arg(signum)));
        if (way == QLatin1String("end"))
            QVERIFY(!run.end(signum));
        else if (way == QLatin1String("stop"))
            QVERIFY(!run.stop(signum));
        else
            QCOMPARE(run.heartbeat(1000), qint64(-1));
        QCoreApplication::processEvents();
        const int received = g_received.load();
        QCOMPARE(::sigaction(signum, &before, nullptr), 0);
        QCOMPARE(received, 0);
    }

    // A failed row's program is ended with what it started: a child that
    // ignores SIGTERM (as one forked but not yet gone to its own program
    // has the program's handlers) is gone too, whether the program ends at
    // SIGTERM or has to be killed.
    void endedWithWhatItStarted_data()
    {
        QTest::addColumn<bool>("programIgnoresTerm");
        QTest::newRow("program ends at SIGTERM") << false;
        QTest::newRow("program ignores SIGTERM") << true;
    }
    void endedWithWhatItStarted()
    {
        QFETCH(bool, programIgnoresTerm);
        const QString pidFile = krtest::sysroot() + QStringLiteral("/tmp/child.pid");
        QFile::remove(pidFile);
        const QString script = QStringLiteral("%1(trap '' TERM; exec /bin/sleep 3600) & echo $! > '%2'; wait")
                                   .arg(programIgnoresTerm ? QStringLiteral("trap '' TERM; ") : QString(), pidFile);
        qint64 child = 0;
        {
            krtest::ProgramRun run(QStringLiteral("/bin/sh"), QStringLiteral("parent"));
            QVERIFY(!run.start({QStringLiteral("-c"), script}, 0));
            QVERIFY(krtest::waitFor([&] {
                QFile f(pidFile);
                child = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
                return child > 0 && ignoresTerm(child);
            }, 60000));
            QVERIFY(run.process().state() == QProcess::Running);
        }
        const bool gone = krtest::waitFor([&] { return !alive(child); }, 30000);
        if (!gone)
            ::kill(pid_t(child), SIGKILL);   // this test's leftover all the same
        QVERIFY2(gone, qPrintable(QStringLiteral("the program's child %1 outlived it").arg(child)));
    }
};

KR_TEST_MAIN_CORE(TestProgramRun)
#include "tst_programrun.moc"
