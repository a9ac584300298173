/*
 * Runs one stepping function over a table of integer cases: the data slot lists range, start,
 * step, wrap flag and expected result, and the test slot compares the call with that result.
 */
#include "vnnamespace.h"

#include "krtest.h"

#include <QtTest>

// Stepping a plain value the way the calibration dialogs do.
class TestModifyValue : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

void TestModifyValue::steps_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("wrap");
    QTest::addColumn<int>("result");
    QTest::newRow("inside") << 0 << 650 << 4095 << -5 << 0 << 645;
    QTest::newRow("clamp top") << 0 << 4090 << 4095 << 100 << 0 << 4095;
    QTest::newRow("clamp bottom") << -10000 << -9999 << 10000 << -5 << 0 << -10000;
    QTest::newRow("onto the limit") << 0 << 4000 << 4095 << 95 << 0 << 4095;
    // 4090 + 100 passes 4095, and wrapping lands on the minimum, 0, without carrying the excess of
    // 95 over.
    QTest::newRow("wrap past top") << 0 << 4090 << 4095 << 100 << 1 << 0;
    QTest::newRow("wrap past bottom") << -10000 << -9999 << 10000 << -5 << 1 << 10000;
    // 5 + 1 passes 5, and a wrap of -1 counts as set, so the result is 1.
    QTest::newRow("wrap any non-zero") << 1 << 5 << 5 << 1 << -1 << 1;
    QTest::newRow("wrap inside") << 1 << 3 << 5 << 1 << 1 << 4;
}

void TestModifyValue::steps()
{
    QFETCH(int, min);
    QFETCH(int, value);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(int, wrap);
    QFETCH(int, result);
    QCOMPARE(vnnamespace::modifyValue<int>(min, value, max, step, wrap), result);
}

KR_TEST_MAIN_CORE(TestModifyValue)
#include "tst_modifyvalue.moc"
