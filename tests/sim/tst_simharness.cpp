#include "childprocess.h"
#include "krtest.h"
#include "simharness.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const char kDieMarker[] = "KR_SIMHARNESS_DIE";

// Whether `pid` is a process that has not ended (a zombie has).
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 && text.at(end + 2) != 'Z' && text.at(end + 2) != 'X';
}

} // namespace

// A test run that ends without running its destructors (a crash, an
// abort, ctest's kill at its time-out) takes the simulator it started with
// it: a failed run leaves nothing behind.
class TestSimHarness : public QObject
{
    Q_OBJECT

private slots:
    void simulatorEndsWithAKilledTest()
    {
        krtest::ChildProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kDieMarker), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::SeparateChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("startSimulatorAndDie")});
        QVERIFY(run.waitForStarted(10000));
        QByteArray out;
        QVERIFY(krtest::waitFor([&] {
            out += run.readAllStandardOutput();
            return out.contains("simulator ") || run.state() == QProcess::NotRunning;
        }, 60000));
        QVERIFY(krtest::waitFor([&] { return run.state() == QProcess::NotRunning; }, 60000));
        out += run.readAllStandardOutput();
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        const int at = out.indexOf("simulator ");
        QVERIFY2(at >= 0, out.constData());
        const qint64 sim = out.mid(at + 10).split('\n').value(0).trimmed().toLongLong();
        QVERIFY2(sim > 0, out.constData());
        const bool ended = krtest::waitFor([&] { return !alive(sim); }, 30000);
        if (!ended)
            ::kill(pid_t(sim), SIGKILL);   // this test's leftover all the same
        QVERIFY2(ended, qPrintable(QStringLiteral("simulator %1 outlived its test").arg(sim)));
    }

    // Run by the case above in a process of its own: starts the simulator,
    // says its process id and is killed the way ctest kills a test.
    void startSimulatorAndDie()
    {
        if (!qEnvironmentVariableIsSet(kDieMarker))
            QSKIP("a step of simulatorEndsWithAKilledTest");
        SimHarness sim;
        QVERIFY(sim.start());
        std::printf("simulator %lld\n", static_cast<long long>(sim.process().processId()));
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
};

KR_TEST_MAIN_CORE(TestSimHarness)
#include "tst_simharness.moc"
