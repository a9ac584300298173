/*
 * Feeds doubles and QVariants to VScaled and compares the resulting integers. Each table row goes
 * through both tenths() and scaled() with factor 10, so the two must agree on every value listed.
 */
#include "krtest.h"
#include "vscaled.h"

#include <QtTest>

#include <limits>

// The one rounding rule for scaled values sent to the board.
class TestVScaled : public QObject
{
    Q_OBJECT
private slots:
    void tenths_data();
    void tenths();
    void variants();
};

void TestVScaled::tenths_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("3.2") << 3.2 << qint64(32);
    QTest::newRow("3.2 reached by stepping 0.1") << (3.0 + 0.1 + 0.1) << qint64(32);
    // Times 10 this stays just under 32, so cutting the fraction off would give 31.
    QTest::newRow("just below 3.2") << 3.1999999999999997 << qint64(32);
    QTest::newRow("0.7") << 0.7 << qint64(7);
    // 0.25 * 10 is exactly 2.5; rounding half to even would give 2.
    QTest::newRow("half rounds away") << 0.25 << qint64(3);
    QTest::newRow("negative") << -1.26 << qint64(-13);
    QTest::newRow("zero") << 0.0 << qint64(0);
    QTest::newRow("5 W") << 5.0 << qint64(50);
    // Converting NaN to an integer is undefined in C++, so zero has to be chosen explicitly.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
}

void TestVScaled::tenths()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(VScaled::tenths(value)), expected);
    QCOMPARE(qint64(VScaled::scaled(value, 10)), expected);
}

void TestVScaled::variants()
{
    QCOMPARE(VScaled::scaledVariant(QVariant(3.2f), 10).toLongLong(), 32LL);
    QCOMPARE(VScaled::scaledVariant(QVariant(QStringLiteral("2.5")), 10).toLongLong(), 25LL);
    // Text that is no number counts as zero.
    QCOMPARE(VScaled::scaledVariant(QVariant(QStringLiteral("loud")), 10).toLongLong(), 0LL);
    QCOMPARE(qint64(VScaled::scaled(1.5, 1000)), qint64(1500));
}

KR_TEST_MAIN_CORE(TestVScaled)
#include "tst_vscaled.moc"
