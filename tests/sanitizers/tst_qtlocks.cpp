#include "childprocess.h"
#include "krtest.h"

#include <QProcessEnvironment>

// The thread checker sees Qt's locks and hand-overs, and checks the
// program's own calls: a child (qtlocksprobe) touches one counter (a buffer,
// a descriptor, two locks) from two threads in the way named, under the
// project's suppressions (one row without them, for what they leave out);
// the unguarded ways are reported, the guarded ones not, and no order is
// made up where Qt gives none.
class TestQtLocks : public QObject
{
    Q_OBJECT
private slots:
    void reportsExactlyTheUnguarded_data()
    {
        const QString race = QStringLiteral("data race");
        const QString none;
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("suppressed"); // false: without the project's suppressions
        QTest::newRow("two threads, no lock") << "unguarded" << race << true;
        QTest::newRow("QThread::run against a slot, no lock") << "thread-slot-unguarded" << race << true;
        QTest::newRow("QMutexLocker") << "mutex" << none << true;
        QTest::newRow("QRecursiveMutex, taken twice") << "recursive" << none << true;
        QTest::newRow("QMutex::tryLock") << "trylock" << none << true;
        QTest::newRow("QReadWriteLock") << "readwrite" << none << true;
        QTest::newRow("QWaitCondition's hand-over") << "waitcondition" << none << true;
        QTest::newRow("QThread::wait after the thread's end") << "thread-wait" << none << true;
        QTest::newRow("QThread::run against a slot, QMutex") << "thread-slot-mutex" << none << true;
        QTest::newRow("queued call, written before posting") << "queued-call" << none << true;
        QTest::newRow("queued call, written after posting") << "queued-call-written-after" << race << true;
        QTest::newRow("posted event") << "posted-event" << none << true;
        QTest::newRow("connection made while the sender runs") << "connection-while-running" << none << true;
        // No order from an unrelated hand-over on the same object.
        QTest::newRow("written after posting, another call posted") << "unrelated-queued-call" << race << true;
        QTest::newRow("written after posting, another connection made") << "unrelated-connection" << race << true;
        // Queued signals: Qt's copy of the value is handed over; the source
        // is still checked while it is copied.
        QTest::newRow("queued signal, program's type") << "emitted-value" << none << true;
        QTest::newRow("queued signal, QStringList") << "emitted-qt-list" << none << true;
        QTest::newRow("queued signal, value written meanwhile") << "emitted-value-written-meanwhile" << race << true;
        // A worker emits, writes, emits again: each emission's slot is
        // ordered after what came before that emission only.
        QTest::newRow("two emissions, written between, first slot reads") << "emitted-twice-read-first" << race
                                                                            << true;
        QTest::newRow("two emissions, written between, last slot reads") << "emitted-twice-read-last" << none
                                                                           << true;
        // called_from_lib leaves out the C library calls Qt makes, also on
        // the program's own memory.
        QTest::newRow("Qt copies a buffer written meanwhile") << "qt-copies-written-buffer" << none << true;
        QTest::newRow("Qt copies a buffer written meanwhile, no suppressions") << "qt-copies-written-buffer" << race
                                                                               << false;
        // The program's own library calls are checked.
        QTest::newRow("delete racing a read") << "own-delete" << race << true;
        QTest::newRow("read(2) into a buffer being read") << "own-read" << race << true;
        QTest::newRow("close racing write") << "own-close" << race << true;
        QTest::newRow("std::mutex lock-order inversion") << "std-mutex-inversion"
                                                         << QStringLiteral("lock-order-inversion") << true;
        QTest::newRow("std::async, not waited for") << "async-unguarded" << race << true;
        QTest::newRow("std::async, result waited for") << "async-waited" << none << true;
        QTest::newRow("packaged_task, not waited for") << "packaged-task-unguarded" << race << true;
        QTest::newRow("QThread::create, not waited for") << "qthread-create-unguarded" << race << true;
    }
    void reportsExactlyTheUnguarded()
    {
        QFETCH(QString, way);
        QFETCH(QString, report);
        QFETCH(bool, suppressed);
        krtest::ChildProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The project's own suppressions; every report is printed and the
        // child still runs to its end.
        const QString suppressions = QStringLiteral("suppressions=" KR_SOURCE_DIR "/tests/sanitizers/tsan.supp:");
        env.insert(QStringLiteral("TSAN_OPTIONS"),
                   (suppressed ? suppressions : QString()) + QStringLiteral("halt_on_error=0:exitcode=66"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(KR_QTLOCKSPROBE_EXE), {way});
        QVERIFY(probe.waitForFinished(600000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        QVERIFY2(out.contains(QStringLiteral("ran ") + way), qPrintable(out + err));
        const QString warning = QStringLiteral("WARNING: ThreadSanitizer:");
        if (report.isEmpty()) {
            QVERIFY2(!err.contains(warning), qPrintable(err));
            return;
        }
        QVERIFY2(err.contains(warning + QLatin1Char(' ') + report), qPrintable(err.isEmpty() ? "no report" : err));
        // Nothing but that report: no lock misuse the wrapper could cause.
        QVERIFY2(err.count(warning) == err.count(warning + QLatin1Char(' ') + report), qPrintable(err));
    }
};

KR_TEST_MAIN_CORE(TestQtLocks)
#include "tst_qtlocks.moc"
