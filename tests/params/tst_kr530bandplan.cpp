/*
 * Checks the band plan built from kr530::bandPlanTable(): which row a frequency falls in, how the
 * rows join, where the slots start by default, and how two [mods] settings change the transmit
 * ranges. The settings file on disk is the state the tests share, so it is removed before each
 * one. A test that needs a setting writes the file first and builds the plan afterwards.
 */
#include "krtest.h"

#include "kr530bandplan.h"
#include "vbandplan.h"
#include "vpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void writeConfig(const QByteArray& text)
{
    QVERIFY(krtest::writeSettingsFile(VPaths::map(VBandPlan::configPath()), text));
}

void removeConfig()
{
    QFile::remove(VPaths::map(VBandPlan::configPath()));
}

} // namespace

// The older radio's band plan: 23 rows around its eleven bands, the
// "bands-cfg" variant and its own full-band transmit test.
class TestKr530BandPlan : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so a row without a config does not see the file
    // left by the row before it.
    void init() { removeConfig(); }

    void bandIndex_data()
    {
        QTest::addColumn<qint64>("freq");
        QTest::addColumn<int>("index");
        QTest::newRow("0 Hz") << qint64(0) << 0;
        QTest::newRow("below 160 m") << qint64(1799999) << 0;
        // Both edges belong to the band: 1800000 and 2000000 give row 1, and one hertz more,
        // 2000001, gives row 2.
        QTest::newRow("160 m low edge") << qint64(1800000) << 1;
        QTest::newRow("160 m high edge") << qint64(2000000) << 1;
        QTest::newRow("above 160 m") << qint64(2000001) << 2;
        QTest::newRow("60 m low edge") << qint64(5330500) << 5;
        QTest::newRow("below 60 m") << qint64(5330499) << 4;
        QTest::newRow("8.5 MHz") << qint64(8500000) << 8;
        QTest::newRow("20 m") << qint64(14200000) << 11;
        QTest::newRow("6 m high edge") << qint64(54000000) << 21;
        QTest::newRow("above 6 m") << qint64(54000001) << 22;
        QTest::newRow("55 MHz") << qint64(55000000) << 22;
        // Above the last band the index stays at 22, the final row, even at 2 GHz.
        QTest::newRow("far above") << qint64(2000000000) << 22;
    }
    void bandIndex()
    {
        QFETCH(qint64, freq);
        QFETCH(int, index);
        VBandPlan plan(kr530::bandPlanTable());
        QCOMPARE(plan.bandCount(), 23);
        QCOMPARE(plan.bandIndex(freq), index);
    }

    // Odd rows are the amateur bands (transmit, ham), even rows not; rows
    // follow each other without a gap; every default lies in its row.
    void rowsCoverTheRangeAndHoldTheirDefaults()
    {
        VBandPlan plan(kr530::bandPlanTable());
        for (int i = 0; i < plan.bandCount(); ++i) {
            const VBandMapItem& b = plan.bandItem(i);
            const bool band = i % 2 == 1;
            QCOMPARE(b.hamBand, band);
            QCOMPARE(b.txEnable, band);
            // Row 0 has no predecessor. With 160 m ending at 2000000, row 2 must start at 2000001;
            // a gap or an overlap would leave a frequency with no row or with two.
            if (i > 0)
                QCOMPARE(b.edge.low, plan.bandItem(i - 1).edge.high + 1);
            QVERIFY2(b.edge.contains(b.defaultSetting.freq), qPrintable(b.name));
            QCOMPARE(b.defaultSetting.agc, 3);
            QVERIFY(b.regionMap[0].isEmpty());
        }
    }

    void slotDefaults_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<qint64>("freq");
        QTest::addColumn<int>("mode");
        QTest::newRow("0") << 0 << qint64(500000) << 6;
        QTest::newRow("160 m") << 1 << qint64(1800000) << 0;
        QTest::newRow("80 m") << 3 << qint64(3800000) << 0;
        QTest::newRow("60 m") << 5 << qint64(5400000) << 0;
        QTest::newRow("40 m") << 7 << qint64(7050000) << 0;
        // Slot 8 differs from the other even slots listed: it defaults to mode 0, where 0, 10, 20
        // and 22 have mode 6.
        QTest::newRow("8.5 MHz in LSB") << 8 << qint64(8500000) << 0;
        QTest::newRow("30 m") << 9 << qint64(10100000) << 2;
        QTest::newRow("10") << 10 << qint64(11500000) << 6;
        QTest::newRow("20 m") << 11 << qint64(14270000) << 2;
        QTest::newRow("6 m") << 21 << qint64(51000000) << 2;
        QTest::newRow("20") << 20 << qint64(30500000) << 6;
        QTest::newRow("22") << 22 << qint64(55000000) << 6;
    }
    void slotDefaults()
    {
        QFETCH(int, slot);
        QFETCH(qint64, freq);
        QFETCH(int, mode);
        VBandPlan plan(kr530::bandPlanTable());
        QCOMPARE(plan.bandItem(slot).defaultSetting.freq, freq);
        QCOMPARE(plan.bandItem(slot).defaultSetting.mode, mode);
    }

    void bandsCfg_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<qint64>("freq");
        QTest::addColumn<bool>("tx");
        QTest::addColumn<int>("index");
        // Value 1 narrows some bands, and the row above takes the freed range: 7200000 stays in
        // row 7, while 7250000 moves to row 8 and loses transmit. On 60 m the row stays 5 and
        // transmit alone is lost. At 7.25 MHz, 2 and "one" act like no setting.
        const QByteArray cfg1("[mods]\nbands-cfg=1\n");
        const QByteArray cfg2("[mods]\nbands-cfg=2\n");
        const QByteArray text("[mods]\nbands-cfg=one\n");
        QTest::newRow("60 m default") << QByteArray() << qint64(5350000) << true << 5;
        QTest::newRow("60 m cfg 1: receive only") << cfg1 << qint64(5350000) << false << 5;
        QTest::newRow("7.25 MHz default") << QByteArray() << qint64(7250000) << true << 7;
        QTest::newRow("7.25 MHz cfg 1: above 40 m") << cfg1 << qint64(7250000) << false << 8;
        QTest::newRow("7.2 MHz cfg 1: 40 m edge") << cfg1 << qint64(7200000) << true << 7;
        QTest::newRow("1.95 MHz cfg 1") << cfg1 << qint64(1950000) << false << 2;
        QTest::newRow("1.9125 MHz cfg 1") << cfg1 << qint64(1912500) << true << 1;
        QTest::newRow("3.9 MHz cfg 1") << cfg1 << qint64(3900000) << false << 4;
        QTest::newRow("14.3 MHz cfg 1 unchanged") << cfg1 << qint64(14300000) << true << 11;
        QTest::newRow("7.25 MHz cfg 2") << cfg2 << qint64(7250000) << true << 7;
        QTest::newRow("7.25 MHz cfg not a number") << text << qint64(7250000) << true << 7;
    }
    void bandsCfg()
    {
        QFETCH(QByteArray, config);
        QFETCH(qint64, freq);
        QFETCH(bool, tx);
        QFETCH(int, index);
        // The default rows pass a null array, which means no settings file at all rather than an
        // empty one.
        if (!config.isNull())
            writeConfig(config);
        VBandPlan plan(kr530::bandPlanTable());
        QCOMPARE(plan.isTxEnable(freq), tx);
        QCOMPARE(plan.bandIndex(freq), index);
        QCOMPARE(plan.bandCount(), 23);
    }

    // Full band opens transmitting everywhere, only for a whole "on" word.
    void fullbandTx_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("open");
        QTest::newRow("Enabled") << QByteArray("Enabled") << true;
        QTest::newRow("enable") << QByteArray("enable") << true;
        // This value contains the word but must not match, so a plain substring search would fail
        // here.
        QTest::newRow("not enabled") << QByteArray("not enabled") << false;
        QTest::newRow("disable") << QByteArray("disable") << false;
        QTest::newRow("off") << QByteArray("off") << false;
    }
    void fullbandTx()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, open);
        writeConfig("[mods]\nfullband-tx=" + value + "\n");
        VBandPlan plan(kr530::bandPlanTable());
        QCOMPARE(plan.fullbandTx(), open);
        // 100 MHz and 8.5 MHz lie in even rows, 22 and 8, which do not transmit by themselves, so
        // the switch decides the answer. 14.2 MHz is inside the 20 m band and transmits either
        // way.
        QCOMPARE(plan.isTxEnable(100000000), open);
        QCOMPARE(plan.isTxEnable(8500000), open);
        QVERIFY(plan.isTxEnable(14200000));
        // The standard plan leaves the switch to its caller.
        VBandPlan standard;
        // The file written above is still on disk, so the "Enabled" row shows that a default-built
        // plan does not open 8.5 MHz because of it.
        QVERIFY(!standard.isTxEnable(8500000));
    }
};

KR_TEST_MAIN_CORE(TestKr530BandPlan)
#include "tst_kr530bandplan.moc"
