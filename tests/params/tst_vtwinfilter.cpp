/*
 * Checks a filter that holds two passbands, each a low and a high limit, together with the initial
 * values it was built with. Passbands can be written as "low|high" text and read back, and a text
 * that is refused must leave the filter as it was. The filter also works out the range its two
 * passbands share and gives its centre as text. Index 0 is the first passband and index 1 the
 * second, while the text getters are numbered 1 and 2.
 */
#include "krtest.h"
#include "vtwinfilter.h"

using vnnamespace::vtwinfilter_fp_t;
using vnnamespace::vtwinfilter_t;

class TestVTwinFilter : public QObject
{
    Q_OBJECT
private slots:
    void constructorKeepsInitialPassbands()
    {
        const vtwinfilter_t f("CW", { -250, 250 }, { -125, 125 }, { -500, 500 }, true);
        QCOMPARE(f.passband[0], vtwinfilter_fp_t(-250, 250));
        QCOMPARE(f.passband[1], vtwinfilter_fp_t(-125, 125));
        QCOMPARE(f.initialPassband[1], vtwinfilter_fp_t(-125, 125));
        QCOMPARE(f.centre, 0.0f);
        QCOMPARE(f.shiftStep, 10.0f);
        QCOMPARE(f.editIndex, 0);
        QCOMPARE(f.offset, 0.0f);
        QVERIFY(f.enabled);
        const vtwinfilter_t ssb("SSB", { 50, 2950 }, { 50, 2950 }, { -1200, 4200 }, true);
        // The pairs given to this filter share one midpoint: (50 + 2950) / 2 and (-1200 + 4200) /
        // 2 are both 1500.
        QCOMPARE(ssb.centre, 1500.0f);
    }

    // The text must keep a fraction such as 150.5, drop a needless ".0", and write 10000 in plain
    // digits without an exponent.
    void passBandText_data()
    {
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::addColumn<QString>("text");
        QTest::newRow("integers") << -125.0f << 125.0f << "-125|125";
        QTest::newRow("ssb") << 150.0f << 2850.0f << "150|2850";
        QTest::newRow("fraction") << 150.5f << 2850.0f << "150.5|2850";
        QTest::newRow("wide") << -10000.0f << 10000.0f << "-10000|10000";
    }
    void passBandText()
    {
        QFETCH(float, lo);
        QFETCH(float, hi);
        QFETCH(QString, text);
        vtwinfilter_t f("SSB", { lo, hi }, { 0, 0 }, { -20000, 20000 }, true);
        QCOMPARE(f.passBand1(), text);
        // What is written reads back as the same passband.
        QVERIFY(f.setPassband(text, 1));
        QCOMPARE(f.passBand2(), text);
    }

    void setPassband_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        QTest::newRow("plain") << "100|3000" << 0 << true << 100.0f << 3000.0f;
        QTest::newRow("second") << "-300|200" << 1 << true << -300.0f << 200.0f;
        QTest::newRow("reversed kept") << "300|-200" << 0 << true << 300.0f << -200.0f;
        // Only indices 0 and 1 exist. In the refused rows the two limits are unused fillers, as
        // setPassband() then compares with the starting values.
        QTest::newRow("index 2") << "100|3000" << 2 << false << 0.f << 0.f;
        QTest::newRow("index -1") << "100|3000" << -1 << false << 0.f << 0.f;
        QTest::newRow("empty") << "" << 0 << false << 0.f << 0.f;
        QTest::newRow("one part") << "100" << 0 << false << 0.f << 0.f;
        QTest::newRow("three parts") << "1|2|3" << 0 << false << 0.f << 0.f;
        QTest::newRow("empty part") << "100|" << 0 << false << 0.f << 0.f;
        QTest::newRow("letters") << "abc|def" << 0 << false << 0.f << 0.f;
        // Qt's text-to-number conversion accepts "nan" and "inf", so a check for a successful
        // conversion alone would let these two rows through.
        QTest::newRow("nan") << "nan|100" << 0 << false << 0.f << 0.f;
        QTest::newRow("inf") << "0|inf" << 0 << false << 0.f << 0.f;
    }
    void setPassband()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(bool, taken);
        QFETCH(float, lo);
        QFETCH(float, hi);
        vtwinfilter_t f("SSB", { 50, 2950 }, { 60, 2940 }, { -1200, 4200 }, true);
        QCOMPARE(f.setPassband(text, index), taken);
        if (taken) {
            QCOMPARE(f.passband[index], vtwinfilter_fp_t(lo, hi));
            // Setting one passband must not touch the other; 1 - index picks that other one, and
            // the index is known to be 0 or 1 here because the text was taken.
            QCOMPARE(f.passband[1 - index], index == 0 ? vtwinfilter_fp_t(60, 2940) : vtwinfilter_fp_t(50, 2950));
        } else {
            QCOMPARE(f.passband[0], vtwinfilter_fp_t(50, 2950));
            QCOMPARE(f.passband[1], vtwinfilter_fp_t(60, 2940));
        }
        QCOMPARE(f.initialPassband[0], vtwinfilter_fp_t(50, 2950));
    }

    void commonPassbandAndCentre()
    {
        vtwinfilter_t f("CW", { -250, 250 }, { -100, 400 }, { -500, 500 }, true);
        // The shared range runs from the higher low limit to the lower high limit: max(-250, -100)
        // is -100 and min(250, 400) is 250. Its midpoint would be 75, but the centre below stays
        // 0.
        QCOMPARE(f.actualFp(), vtwinfilter_fp_t(-100, 250));
        QCOMPARE(f.centerFreqency(), QString("0"));
        f.offset = -200.5f;
        // The text carries no fraction: with a centre of 0, an offset of -200.5 reads as -200.
        QCOMPARE(f.centerFreqency(), QString("-200"));
        const vtwinfilter_t ssb("SSB", { 300, 2700 }, { 600, 2400 }, { -1200, 4200 }, true);
        QCOMPARE(ssb.actualFp(), vtwinfilter_fp_t(600, 2400));
        QCOMPARE(ssb.centerFreqency(), QString("1500"));
    }
};

KR_TEST_MAIN_CORE(TestVTwinFilter)
#include "tst_vtwinfilter.moc"
