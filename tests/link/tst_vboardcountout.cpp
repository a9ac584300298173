// When a baseband board counts as lost: its whole image failing as many
// times in a row as both links count, once it was ever reached.

#include "krtest.h"
#include "vboardcountout.h"

#include <QtTest>

class TestVBoardCountOut : public QObject
{
    Q_OBJECT
private slots:
    // Columns: how the board was first reached (never, a write, a connect),
    // whole writes failed, one write through after `through` of them (-1:
    // none), whether the board is counted out at the end and at which
    // failure (0: never).
    void countsOutAfterItsFailures_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("through");
        QTest::addColumn<int>("outAt");
        const int n = VBoardCountOut::WholeWriteFailures;
        QTest::newRow("never reached: waited for, not lost") << "never" << 3 * n << -1 << 0;
        QTest::newRow("reached by a write, one short") << "write" << n - 1 << -1 << 0;
        QTest::newRow("reached by a write, all failed") << "write" << n << -1 << n;
        QTest::newRow("connected, all failed") << "connect" << n << -1 << n;
        QTest::newRow("a write through between starts again") << "write" << 2 * n - 3 << n - 2 << 0;
        QTest::newRow("counted once, not again") << "write" << 3 * n << -1 << n;
    }
    void countsOutAfterItsFailures()
    {
        QFETCH(QString, first);
        QFETCH(int, failures);
        QFETCH(int, through);
        QFETCH(int, outAt);
        VBoardCountOut count;
        if (first == QLatin1String("write"))
            QVERIFY(!count.reached());
        else if (first == QLatin1String("connect"))
            count.reset();
        int countedAt = 0;
        int times = 0;
        for (int i = 1; i <= failures; ++i) {
            if (i - 1 == through)
                QVERIFY(!count.reached());
            if (count.wholeWriteFailed()) {
                ++times;
                countedAt = i;
            }
        }
        QCOMPARE(countedAt, outAt);
        QCOMPARE(times, outAt ? 1 : 0);
        QCOMPARE(count.countedOut(), outAt != 0);
    }

    // The first write through after the count-out is the board's return,
    // told once; the count starts again from there.
    void backWithTheFirstWriteThrough()
    {
        VBoardCountOut count;
        count.reset();
        for (int i = 0; i < VBoardCountOut::WholeWriteFailures; ++i)
            count.wholeWriteFailed();
        QVERIFY(count.countedOut());
        QVERIFY(count.reached());
        QVERIFY(!count.countedOut());
        QVERIFY(!count.reached());
        for (int i = 1; i < VBoardCountOut::WholeWriteFailures; ++i)
            QVERIFY(!count.wholeWriteFailed());
        QVERIFY(count.wholeWriteFailed());
    }
};

KR_TEST_MAIN_CORE(TestVBoardCountOut)
#include "tst_vboardcountout.moc"
