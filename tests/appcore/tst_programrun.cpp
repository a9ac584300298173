#include "krtest.h"
#include "programrun.h"

#include <QFile>
#include <QTimer>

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
};

KR_TEST_MAIN_CORE(TestProgramRun)
#include "tst_programrun.moc"
