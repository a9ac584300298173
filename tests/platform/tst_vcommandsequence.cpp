#include "krtest.h"
#include "vcommandsequence.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>

// Command lines one after another without the caller waiting: order, the
// results, cancelling with a line running, an empty list, and a detached
// sequence that goes when it is done.
namespace {

// The command lines logged since `from`, as "word word...".
QStringList linesSince(int from)
{
    QStringList out;
    const QStringList log = krtest::commandLog();
    for (int i = from; i < log.size(); ++i)
        out << log[i].section(QLatin1Char('\t'), 3).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

} // namespace

class TestVCommandSequence : public QObject
{
    Q_OBJECT
private slots:
    void runsInOrderWithoutWaiting()
    {
        const int before = krtest::commandLog().size();
        VCommandSequence sequence({"sleep 1", "echo second", "cat /no/such/file"});
        QSignalSpy finished(&sequence, &VCommandSequence::finished);
        sequence.start();
        // Started, not waited for: the first line runs, the next waits for it.
        QVERIFY(!sequence.isFinished());
        QCOMPARE(linesSince(before), QStringList({"sleep 1"}));
        QVERIFY2(krtest::waitFor([&] { return sequence.isFinished(); }, 60000), "the lines to end");
        QCOMPARE(finished.count(), 1);
        QCOMPARE(linesSince(before), QStringList({"sleep 1", "echo second", "cat /no/such/file"}));
        const QList<vcommand_result_t>& results = sequence.results();
        QCOMPARE(results.size(), 3);
        QVERIFY(results[0].ok());
        QCOMPARE(results[1].output, QByteArray("second\n"));
        // A failing line does not stop the ones after it (there are none here).
        QVERIFY(!results[2].ok());
        QVERIFY(!sequence.isCancelled());
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
    }

    // The running line ends by itself; the ones after it never start.
    void cancelDropsWhatHasNotStarted()
    {
        const int before = krtest::commandLog().size();
        VCommandSequence sequence({"sleep 1", "echo dropped", "echo dropped too"});
        QSignalSpy finished(&sequence, &VCommandSequence::finished);
        sequence.start();
        sequence.cancel();
        QVERIFY(!sequence.isFinished());
        QVERIFY2(krtest::waitFor([&] { return sequence.isFinished(); }, 60000), "the running line to end");
        QCOMPARE(finished.count(), 1);
        QVERIFY(sequence.isCancelled());
        QCOMPARE(sequence.results().size(), 1);
        QVERIFY(sequence.results()[0].ok());
        QTest::qWait(200);
        QCOMPARE(linesSince(before), QStringList({"sleep 1"}));
    }

    void emptyOrCancelledBeforeStartFinishesFromTheLoop_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("empty") << QStringList() << false;
        QTest::newRow("cancelled before start") << QStringList({"echo never"}) << true;
    }
    void emptyOrCancelledBeforeStartFinishesFromTheLoop()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, cancelFirst);
        const int before = krtest::commandLog().size();
        VCommandSequence sequence(lines);
        QSignalSpy finished(&sequence, &VCommandSequence::finished);
        if (cancelFirst)
            sequence.cancel();
        sequence.start();
        // Connected after start(): still reached.
        QCOMPARE(finished.count(), 0);
        QVERIFY2(krtest::waitFor([&] { return finished.count() == 1; }, 60000), "finished()");
        QVERIFY(linesSince(before).isEmpty());
    }

    void detachedGoesWhenDone()
    {
        const int before = krtest::commandLog().size();
        QPointer<VCommandSequence> sequence = VCommandSequence::runDetached({"echo one", "echo two"});
        QVERIFY(sequence);
        QVERIFY2(krtest::waitFor([&] { return sequence.isNull(); }, 60000), "the detached sequence to go");
        QCOMPARE(linesSince(before), QStringList({"echo one", "echo two"}));
    }

    // A sequence deleted with its line running: the line is not cut short
    // and nothing after it starts.
    void deletedWhileALineRuns()
    {
        const int before = krtest::commandLog().size();
        const QString mark = krtest::sysroot() + "/tmp/sequence-mark";
        QFile::remove(mark);
        {
            VCommandSequence sequence({"sleep 1 && echo done > /tmp/sequence-mark", "echo never"});
            sequence.start();
        }
        QVERIFY2(krtest::waitFor([&] { return QFile::exists(mark); }, 60000), "the running line to end");
        QTest::qWait(200);
        QCOMPARE(linesSince(before).size(), 1);
    }
};

KR_TEST_MAIN_CORE(TestVCommandSequence)
#include "tst_vcommandsequence.moc"
