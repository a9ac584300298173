/*
 * Checks a table of frequency bands and the lookups built on it: frequency to band index, transmit
 * and ham flags, region maps, map colours and two settings read from a config file. The
 * hand-written table kExpected supplies the expected values, both for the row-by-row comparison
 * and for the frequencies tried around the band edges. The region map test depends on the order of
 * its calls, because a plan remembers the last map it gave for a selector. The config file is
 * shared state between tests, so it is removed after each of them.
 */
#include "krtest.h"
#include "vbandplan.h"
#include "vpaths.h"

#include <QDir>
#include <QFile>

namespace {

// One row of the expected plan. Both edges belong to the band, so the next band starts one step
// higher: 160m ends at 2000000 and sw1 begins at 2000001.
struct Band
{
    const char* name;
    qint64 low;
    qint64 high;
    bool tx;
    // Not the whole answer to isHamBand(), which also needs tx: wfm has ham set and tx clear, and
    // 97100000 inside it must not count as a ham frequency.
    bool ham;
};

// The plan as the radio's users know it, written out independently of the
// implementation so a slipped digit shows up.
const Band kExpected[] = {
    { "mw", 500000, 1799999, false, false },       { "160m", 1800000, 2000000, true, true },
    { "sw1", 2000001, 3499999, false, false },     { "80_75m", 3500000, 4000000, true, true },
    { "sw2", 4000001, 5331999, false, false },     { "60m", 5332000, 5405000, true, true },
    { "sw3", 5405001, 6999999, false, false },     { "40m", 7000000, 7300000, true, true },
    { "sw4", 7300001, 10099999, false, false },    { "30m", 10100000, 10150000, true, true },
    { "sw5", 10150001, 13999999, false, false },   { "20m", 14000000, 14350000, true, true },
    { "sw6", 14350001, 18067999, false, false },   { "17m", 18068000, 18168000, true, true },
    { "sw7", 18168001, 20999999, false, false },   { "15m", 21000000, 21450000, true, true },
    { "sw8", 21450001, 24889999, false, false },   { "12m", 24890000, 24990000, true, true },
    { "sw9", 24990001, 27999999, false, false },   { "10m", 28000000, 29700000, true, true },
    { "sw10", 29700001, 49999999, false, false },  { "6m", 50000000, 54000000, true, true },
    { "sw11", 54000001, 77999999, false, false },  { "wfm", 78000000, 110000000, false, true },
    { "air", 110000001, 143999999, false, true },  { "2m", 144000000, 148000000, false, true },
    { "vhf1", 148000001, 221999999, false, true }, { "1.25m", 222000000, 225000000, false, true },
    { "vhf2", 225000001, 419999999, false, true }, { "70cm", 420000000, 450000000, false, true },
    { "uhf1", 450000001, 901999999, false, true }, { "33cm", 902000000, 928000000, false, true },
    { "uhf2", 928000001, 1004000000, false, true },
};
// Taken from the array so that the loops follow its length. tableMatchesPlan() also holds it to
// the literal 33, so an added or lost row fails there.
const int kCount = int(sizeof(kExpected) / sizeof(kExpected[0]));

// Writing and removing both go through this mapped path, so cleanup() deletes the same file that
// writeConfig() made.
QString configFile()
{
    return VPaths::map(VBandPlan::configPath());
}

// A failed QVERIFY marks the running test as failed but returns from this helper only; the caller
// carries on with its next statement.
void writeConfig(const QByteArray& text)
{
    QVERIFY(krtest::writeSettingsFile(configFile(), text));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table from which
// its partner fetches one row per run. Column names and types must match the QFETCH lines.
class TestVBandPlan : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and after each data row, so the settings of one
    // configSwitches() row cannot leak into the next. When no file was written the remove simply
    // fails, and the result is ignored.
    void cleanup() { QFile::remove(configFile()); }

    void tableMatchesPlan()
    {
        VBandPlan plan;
        QCOMPARE(plan.bandCount(), 33);
        QCOMPARE(kCount, 33);
        for (int i = 0; i < kCount; ++i) {
            const VBandMapItem& b = plan.bandItem(i);
            QCOMPARE(b.name, QString::fromLatin1(kExpected[i].name));
            QCOMPARE(b.edge.low, kExpected[i].low);
            QCOMPARE(b.edge.high, kExpected[i].high);
            QCOMPARE(b.txEnable, kExpected[i].tx);
            QCOMPARE(b.hamBand, kExpected[i].ham);
            // The default frequency has to lie in its own band, edges included: 160m starts on its
            // low edge, 1800000. hamBandsAreTheAmateurHfBands() relies on this when it looks a
            // band up by its default.
            QVERIFY2(b.edge.contains(b.defaultSetting.freq), qPrintable(b.name));
            QCOMPARE(b.defaultSetting.agc, 3);
            QCOMPARE(int(b.defaultSetting.att), 0);
            QCOMPARE(int(b.defaultSetting.pre), 0);
            // Bands must join without gap or overlap, so that a frequency between the first low
            // edge and the last high edge has exactly one band. The first row has no predecessor
            // to compare with.
            if (i > 0)
                QCOMPARE(b.edge.low, plan.bandItem(i - 1).edge.high + 1);
        }
    }

    void defaults_data()
    {
        // The band column is an index into the plan, so inserting a band shifts the rows after it.
        // The row names give the meaning of the mode numbers: 0 LSB, 2 USB, 6 AM, 8 NFM, 9 WFM.
        QTest::addColumn<int>("band");
        QTest::addColumn<qint64>("freq");
        QTest::addColumn<int>("mode");
        QTest::newRow("mw AM") << 0 << qint64(639000) << 6;
        QTest::newRow("160m LSB") << 1 << qint64(1800000) << 0;
        QTest::newRow("40m LSB") << 7 << qint64(7050000) << 0;
        QTest::newRow("30m USB") << 9 << qint64(10100000) << 2;
        QTest::newRow("20m USB") << 11 << qint64(14270000) << 2;
        QTest::newRow("6m USB") << 21 << qint64(51000000) << 2;
        QTest::newRow("wfm WFM") << 23 << qint64(97100000) << 9;
        QTest::newRow("air AM") << 24 << qint64(121400000) << 6;
        QTest::newRow("2m NFM") << 25 << qint64(145000000) << 8;
        QTest::newRow("uhf2 NFM") << 32 << qint64(930500000) << 8;
    }
    void defaults()
    {
        QFETCH(int, band);
        QFETCH(qint64, freq);
        QFETCH(int, mode);
        VBandPlan plan;
        QCOMPARE(plan.bandItem(band).defaultSetting.freq, freq);
        QCOMPARE(plan.bandItem(band).defaultSetting.mode, mode);
    }

    // Every edge of every band: just below, on and just above.
    void bandEdges_data()
    {
        QTest::addColumn<qint64>("freq");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("tx");
        QTest::addColumn<bool>("ham");
        // Adds one row for frequency f, taking the expected flags from kExpected. The band
        // argument may be -1 or kCount to stand for a frequency below or above the plan.
        auto row = [](const char* where, int band, qint64 f) {
            // Below band 0 the index is 0 but no band contains f; above the
            // last band the index is the count.
            int idx = band;
            bool inside = band >= 0 && band < kCount;
            if (band < 0)
                idx = 0;
            // The inside test comes first and short-circuits, so kExpected is not read at -1 or
            // kCount; outside the plan both flags are expected to be false.
            const bool tx = inside && kExpected[band].tx;
            const bool ham = inside && kExpected[band].tx && kExpected[band].ham;
            QTest::addRow("%s %s", band >= 0 && band < kCount ? kExpected[band].name : "outside", where)
                << f << idx << tx << ham;
        };
        for (int i = 0; i < kCount; ++i) {
            const Band& b = kExpected[i];
            // One below a band's low edge is the last frequency of the band before: 1799999, just
            // under 160m, gives index 0 and the flags of mw. Under the first band, 499999 still
            // gives index 0, but with both flags false.
            QTest::addRow("%s low-1", b.name) << b.low - 1 << (i == 0 ? 0 : i - 1)
                                              << (i > 0 && kExpected[i - 1].tx)
                                              << (i > 0 && kExpected[i - 1].tx && kExpected[i - 1].ham);
            row("low", i, b.low);
            row("low+1", i, b.low + 1);
            row("high-1", i, b.high - 1);
            row("high", i, b.high);
            // One above the high edge belongs to the next band. After uhf2, 1004000001 gives index
            // 33, one past the last valid index, and the bounds check keeps the flags false.
            QTest::addRow("%s high+1", b.name) << b.high + 1 << i + 1
                                               << (i + 1 < kCount && kExpected[i + 1].tx)
                                               << (i + 1 < kCount && kExpected[i + 1].tx && kExpected[i + 1].ham);
        }
        row("100 kHz", -1, 100000);
        row("zero", -1, 0);
        row("negative", -1, -5);
        // Too large for 32 bits, so a lookup that narrowed the frequency would fail here.
        row("far above", kCount, 5000000000LL);
    }
    void bandEdges()
    {
        QFETCH(qint64, freq);
        QFETCH(int, index);
        QFETCH(bool, tx);
        QFETCH(bool, ham);
        VBandPlan plan;
        QCOMPARE(plan.bandIndex(freq), index);
        QCOMPARE(plan.isTxEnable(freq), tx);
        QCOMPARE(plan.isHamBand(freq), ham);
    }

    // Asks about the default frequency of each band and collects the indices that answer yes.
    // These are the odd ones from 160m at 1 to 6m at 21; the bands from 22 upwards have no
    // transmit flag.
    void hamBandsAreTheAmateurHfBands()
    {
        VBandPlan plan;
        QList<int> ham;
        for (int i = 0; i < plan.bandCount(); ++i) {
            if (plan.isHamBand(plan.bandItem(i).defaultSetting.freq))
                ham << i;
        }
        QCOMPARE(ham, (QList<int>{ 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21 }));
        QVERIFY(!plan.isHamBand(97100000));   // ham flag without TX flag
        QVERIFY(plan.isTxEnable(50000000));
        QVERIFY(!plan.isTxEnable(145000000));
    }

    // The calls below build on each other: each in-band call replaces what the plan remembers for
    // that selector, and the calls at 2000000000, outside the plan, read it back. Reordering them
    // changes the expected results.
    void regionMapFollowsBandAndKeepsLastPerSelector()
    {
        VBandPlan plan;
        const QList<VBandRegionMap> m1 = plan.regionMap(3650000, VBandPlan::Region1);
        QCOMPARE(m1.size(), 4);
        // The whole map of the band comes back, not just the segment holding the frequency:
        // 3650000 lies in this third segment, yet four are returned.
        QCOMPARE(m1.at(2), VBandRegionMap(VBandEdge(3600000, 3799999), 6));
        QCOMPARE(m1.at(3), VBandRegionMap(VBandEdge(3800000, 4000000), 2));

        const QList<VBandRegionMap> m0 = plan.regionMap(3650000, VBandPlan::Region0);
        QCOMPARE(m0.size(), 3);
        QCOMPARE(m0.at(0), VBandRegionMap(VBandEdge(3500000, 3599999), 3));

        // Outside every band each selector keeps its own last map.
        QCOMPARE(plan.regionMap(2000000000LL, VBandPlan::Region1), m1);
        QCOMPARE(plan.regionMap(2000000000LL, VBandPlan::Region0), m0);
        // No in-band call has used Region3 on this plan yet, so there is nothing remembered for
        // it.
        QVERIFY(plan.regionMap(2000000000LL, VBandPlan::Region3).isEmpty());

        QVERIFY(plan.regionMap(5000000, VBandPlan::Region1).isEmpty());   // sw2 has no maps
        // The same call returned m1 a few lines up. The lookup in sw2 has since replaced the
        // remembered map with an empty one, so an empty map is remembered like any other.
        QVERIFY(plan.regionMap(2000000000LL, VBandPlan::Region1).isEmpty());

        // A selector beyond 3 reads map 0.
        QCOMPARE(plan.regionMap(14200000, static_cast<VBandPlan::RegionProp>(7)).size(), 2);

        // 6 m has map 0 and map 2 only, with eight segments each.
        QCOMPARE(plan.regionMap(50100000, VBandPlan::Region0).size(), 8);
        QVERIFY(plan.regionMap(50100000, VBandPlan::Region1).isEmpty());
        QCOMPARE(plan.regionMap(50100000, VBandPlan::Region2).last(),
                 VBandRegionMap(VBandEdge(52000000, 54000000), 1));
        QCOMPARE(plan.regionMap(145000000, VBandPlan::Region0),
                 QList<VBandRegionMap>{ VBandRegionMap(VBandEdge(144000000, 148000000), 4) });
    }

    // Walks the four maps of each band. A band with an empty map passes without a check, since the
    // innermost loop has nothing to visit.
    void regionMapSegmentsStayInsideTheirBand()
    {
        VBandPlan plan;
        for (int i = 0; i < plan.bandCount(); ++i) {
            const VBandMapItem& b = plan.bandItem(i);
            for (int m = 0; m < 4; ++m) {
                for (const VBandRegionMap& s : b.regionMap[m]) {
                    QVERIFY2(b.edge.contains(s.edge.low) && b.edge.contains(s.edge.high), qPrintable(b.name));
                    QVERIFY(s.edge.low <= s.edge.high);
                }
            }
        }
    }

    // The colours hold red in the top byte, then green, then blue, with the lowest byte zero.
    // Values 0 to 6 have their own entries, and 7, 9 and 255 fall back to the green of 5.
    void regionMapColor_data()
    {
        QTest::addColumn<int>("prop");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("0 yellow") << 0 << quint32(0xFFFF0000);
        QTest::newRow("1 orange") << 1 << quint32(0xFF7F0000);
        QTest::newRow("2 blue") << 2 << quint32(0x0000FF00);
        QTest::newRow("3 red") << 3 << quint32(0xFF000000);
        QTest::newRow("4 magenta") << 4 << quint32(0xFF00FF00);
        QTest::newRow("5 green") << 5 << quint32(0x00FF0000);
        QTest::newRow("6 white") << 6 << quint32(0xFFFFFF00);
        QTest::newRow("7 green") << 7 << quint32(0x00FF0000);
        QTest::newRow("9 green") << 9 << quint32(0x00FF0000);
        QTest::newRow("255 green") << 255 << quint32(0x00FF0000);
    }
    void regionMapColor()
    {
        QFETCH(int, prop);
        QFETCH(quint32, colour);
        QCOMPARE(VBandPlan::regionMapColor(static_cast<unsigned char>(prop)), colour);
    }

    // An index past either end gives the nearest band instead of reading outside the table. This
    // matters because bandIndex() itself returns 33 above the plan, and bandItem(33) then yields
    // uhf2.
    void bandItemClamps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("40") << 40 << "uhf2";
        QTest::newRow("33") << 33 << "uhf2";
        QTest::newRow("-3") << -3 << "mw";
        QTest::newRow("11") << 11 << "20m";
    }
    void bandItemClamps()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        VBandPlan plan;
        QCOMPARE(plan.bandItem(index).name, name);
    }

    void configSwitches_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fullband");
        QTest::addColumn<int>("bandsCfg");
        // A default QByteArray is null, which configSwitches() takes as "write no file"; both
        // settings must then fall back to off and 0.
        QTest::newRow("no file") << QByteArray() << false << 0;
        QTest::newRow("Enabled") << QByteArray("[mods]\nfullband-tx=Enabled\n") << true << 0;
        QTest::newRow("ENABLE upper") << QByteArray("[mods]\nfullband-tx=ENABLE\nbands-cfg=1\n") << true << 1;
        QTest::newRow("off") << QByteArray("[mods]\nfullband-tx=off\nbands-cfg=2\n") << false << 2;
        // The keys count only inside the mods group, so the same names under misc leave the
        // defaults in place.
        QTest::newRow("other group") << QByteArray("[misc]\nfullband-tx=enable\nbands-cfg=1\n") << false << 0;
        QTest::newRow("garbage number") << QByteArray("[mods]\nbands-cfg=abc\n") << false << 0;
        // Only a whole "on" word opens full-band transmit.
        QTest::newRow("not enabled") << QByteArray("[mods]\nfullband-tx=not enabled\n") << false << 0;
        QTest::newRow("disabled") << QByteArray("[mods]\nfullband-tx=disabled\n") << false << 0;
        QTest::newRow("enable with list") << QByteArray("[mods]\nfullband-tx=enable, please\n") << false << 0;
        QTest::newRow("one") << QByteArray("[mods]\nfullband-tx=1\n") << true << 0;
        QTest::newRow("true") << QByteArray("[mods]\nfullband-tx=True\n") << true << 0;
    }
    void configSwitches()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fullband);
        QFETCH(int, bandsCfg);
        // Tests for null, not for empty: an empty but non-null text would still be written as a
        // file. The plan is made afterwards, so the file is already there when its settings are
        // read.
        if (!text.isNull())
            writeConfig(text);
        VBandPlan plan;
        QCOMPARE(plan.fullbandTx(), fullband);
        QCOMPARE(plan.bandsCfg(), bandsCfg);
        // The plan's answers do not depend on the switch.
        QVERIFY(!plan.isTxEnable(8500000));
        // 8500000 lies in sw4, which has neither flag, so the answer stays no even in the rows
        // where fullbandTx() is true.
        QVERIFY(!plan.isHamBand(8500000));
    }
};

KR_TEST_MAIN_CORE(TestVBandPlan)
#include "tst_vbandplan.moc"
