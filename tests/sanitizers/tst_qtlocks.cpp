#include "childprocess.h"
#include "krtest.h"

#include <QProcessEnvironment>

// The thread checker sees Qt's locks: a child (qtlocksprobe) touches one
// counter from two threads, guarded by each kind of lock or not at all, under
// the project's suppressions; the unguarded ways are reported, the guarded
// ones not.
class TestQtLocks : public QObject
{
    Q_OBJECT
private slots:
    void reportsExactlyTheUnguarded_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("reported");
        QTest::newRow("two threads, no lock") << "unguarded" << true;
        QTest::newRow("QThread::run against a slot, no lock") << "thread-slot-unguarded" << true;
        QTest::newRow("QMutexLocker") << "mutex" << false;
        QTest::newRow("QRecursiveMutex, taken twice") << "recursive" << false;
        QTest::newRow("QMutex::tryLock") << "trylock" << false;
        QTest::newRow("QReadWriteLock") << "readwrite" << false;
        QTest::newRow("QWaitCondition's hand-over") << "waitcondition" << false;
        QTest::newRow("QThread::wait after the thread's end") << "thread-wait" << false;
        QTest::newRow("QThread::run against a slot, QMutex") << "thread-slot-mutex" << false;
        QTest::newRow("queued call, written before posting") << "queued-call" << false;
        QTest::newRow("queued call, written after posting") << "queued-call-written-after" << true;
        QTest::newRow("posted event") << "posted-event" << false;
        QTest::newRow("connection made while the sender runs") << "connection-while-running" << false;
    }
    void reportsExactlyTheUnguarded()
    {
        QFETCH(QString, way);
        QFETCH(bool, reported);
        krtest::ChildProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The project's own suppressions; every report is printed and the
        // child still runs to its end.
        env.insert(QStringLiteral("TSAN_OPTIONS"),
                   QStringLiteral("suppressions=" KR_SOURCE_DIR "/tests/sanitizers/tsan.supp:" KR_TSAN_COMMON_OPTIONS
                                  ":halt_on_error=0:exitcode=66"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(KR_QTLOCKSPROBE_EXE), {way});
        QVERIFY(probe.waitForFinished(600000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        QVERIFY2(out.contains(QStringLiteral("ran ") + way), qPrintable(out + err));
        const bool raced = err.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"));
        QVERIFY2(raced == reported, qPrintable(err.isEmpty() ? QStringLiteral("no report") : err));
        // Nothing but the race itself: no lock misuse the wrapper could cause.
        QVERIFY2(err.count(QStringLiteral("WARNING: ThreadSanitizer:"))
                     == err.count(QStringLiteral("WARNING: ThreadSanitizer: data race")),
                 qPrintable(err));
    }
};

KR_TEST_MAIN_CORE(TestQtLocks)
#include "tst_qtlocks.moc"
