/*
 * Checks the colour maps against fixed values at the start, middle and end of their tables and
 * wherever a rule changes, such as the end of a fade or a new colour block. Two separate sources
 * are covered: the static lookup chosen by map name, and a jet table read through a VColorMap
 * object, whose end colours differ from the static jet. Both are tried with plain indices and with
 * levels scaled into a range, including values outside the limits and a range of zero width.
 */
#include "krtest.h"
#include "vcolormap.h"

// No state is carried between the cases, so they may run in any order. Expected colours are
// written as 0xRRGGBB without alpha.
class TestVColorMap : public QObject
{
    Q_OBJECT
private slots:
    void mapsAtKnownIndices_data()
    {
        QTest::addColumn<int>("name");
        QTest::addColumn<uint>("index");
        QTest::addColumn<uint>("expected");
        QTest::newRow("parula start") << int(ParulaMap) << 0u << 0x3e26a8u;
        QTest::newRow("parula middle") << int(ParulaMap) << 128u << 0x14beb8u;
        QTest::newRow("parula end") << int(ParulaMap) << 255u << 0xf9fb15u;
        QTest::newRow("hsv fade start") << int(HsvMap) << 0u << 0x000000u;
        QTest::newRow("hsv red after fade") << int(HsvMap) << 96u << 0xff0000u;
        QTest::newRow("hsv middle") << int(HsvMap) << 128u << 0xccff00u;
        QTest::newRow("hsv end") << int(HsvMap) << 255u << 0xff000au;
        QTest::newRow("hot start") << int(HotMap) << 0u << 0x030000u;
        QTest::newRow("hot middle") << int(HotMap) << 128u << 0xff5800u;
        QTest::newRow("hot end white") << int(HotMap) << 255u << 0xffffffu;
        QTest::newRow("cool start") << int(CoolMap) << 0u << 0x000000u;
        QTest::newRow("cool after fade") << int(CoolMap) << 96u << 0x00ffffu;
        QTest::newRow("cool middle") << int(CoolMap) << 128u << 0x33ccffu;
        QTest::newRow("cool end") << int(CoolMap) << 255u << 0xff00ffu;
        QTest::newRow("spring start") << int(SpringMap) << 0u << 0x000000u;
        // The fade scales the colour by index / 96: at 48 the starting magenta 0xff00ff is halved,
        // and 127.5 is rounded up to 0x80. From index 96 on, the full colour applies.
        QTest::newRow("spring half fade") << int(SpringMap) << 48u << 0x800080u;
        QTest::newRow("spring middle") << int(SpringMap) << 128u << 0xff33ccu;
        QTest::newRow("spring end") << int(SpringMap) << 255u << 0xffff00u;
        QTest::newRow("summer start") << int(SummerMap) << 0u << 0x000000u;
        QTest::newRow("summer middle") << int(SummerMap) << 128u << 0x339966u;
        QTest::newRow("summer end") << int(SummerMap) << 255u << 0xffff66u;
        QTest::newRow("autumn start") << int(AutumnMap) << 0u << 0x000000u;
        QTest::newRow("autumn middle") << int(AutumnMap) << 128u << 0xff7f00u;
        QTest::newRow("autumn end") << int(AutumnMap) << 255u << 0xfffe00u;
        QTest::newRow("winter start") << int(WinterMap) << 0u << 0x000000u;
        QTest::newRow("winter after fade") << int(WinterMap) << 96u << 0x0060ffu;
        QTest::newRow("winter middle") << int(WinterMap) << 128u << 0x007fe5u;
        QTest::newRow("winter end") << int(WinterMap) << 255u << 0x00fe80u;
        QTest::newRow("gray start") << int(GrayMap) << 0u << 0x000000u;
        QTest::newRow("gray middle") << int(GrayMap) << 128u << 0x808080u;
        QTest::newRow("gray end") << int(GrayMap) << 255u << 0xffffffu;
        QTest::newRow("copper start") << int(CopperMap) << 0u << 0x000000u;
        QTest::newRow("copper middle") << int(CopperMap) << 128u << 0xa06440u;
        QTest::newRow("copper end") << int(CopperMap) << 255u << 0xffc77fu;
        QTest::newRow("pink start") << int(PinkMap) << 0u << 0x0f0000u;
        QTest::newRow("pink middle") << int(PinkMap) << 128u << 0xd0ab94u;
        QTest::newRow("pink end") << int(PinkMap) << 255u << 0xffffffu;
        QTest::newRow("jet black start") << int(JetMap) << 0u << 0x000000u;
        // 23 is the last index checked as black, so weak levels vanish in the waterfall instead of
        // turning dark blue.
        QTest::newRow("jet black to 23") << int(JetMap) << 23u << 0x000000u;
        QTest::newRow("jet full blue at 75") << int(JetMap) << 75u << 0x0001ffu;
        QTest::newRow("jet near cyan at 127") << int(JetMap) << 127u << 0x04fffbu;
        QTest::newRow("jet end dark red") << int(JetMap) << 255u << 0x800000u;
        QTest::newRow("colorcube first") << int(ColorcubeMap) << 0u << 0x333300u;
        QTest::newRow("colorcube second block") << int(ColorcubeMap) << 25u << 0x003333u;
        QTest::newRow("colorcube middle: second of the blue 0xCC block") << int(ColorcubeMap) << 128u << 0x0066ccu;
        // The pure colours take 15 entries each, from 195, 210 and 225, and the 16 greys fill 240
        // to 255. An entry too many in one block would shift the starts after it.
        QTest::newRow("colorcube first pure red") << int(ColorcubeMap) << 195u << 0x110000u;
        QTest::newRow("colorcube first pure green") << int(ColorcubeMap) << 210u << 0x001100u;
        QTest::newRow("colorcube first pure blue") << int(ColorcubeMap) << 225u << 0x000011u;
        QTest::newRow("colorcube grey black") << int(ColorcubeMap) << 240u << 0x000000u;
        QTest::newRow("colorcube grey white") << int(ColorcubeMap) << 255u << 0xffffffu;
        // An index past 255 takes the last entry rather than reading beyond the table.
        QTest::newRow("index beyond the table") << int(GrayMap) << 300u << 0xffffffu;
        // A number that names no map falls back to jet; the expected values are those of the jet
        // rows at the same indices.
        QTest::newRow("unknown name is jet") << 13 << 255u << 0x800000u;
        QTest::newRow("negative name is jet") << -1 << 75u << 0x0001ffu;
    }
    void mapsAtKnownIndices()
    {
        // Carried as an int so the table can also hold numbers that the enum does not name.
        QFETCH(int, name);
        QFETCH(uint, index);
        QFETCH(uint, expected);
        QCOMPARE(VColorMap::colorMap(static_cast<VColorMapName>(name), index), expected);
    }

    void staticTablesCarryTheOpaqueLowByte()
    {
        // Table entries are laid out as 0xRRGGBBAA with alpha 0xff, while colorMap() returns
        // 0xRRGGBB. Code that reads a table directly has to drop the low byte itself.
        for (const VColorMap::Table* t : {&VColorMap::parula, &VColorMap::jet, &VColorMap::bone, &VColorMap::gray})
            for (quint32 v : *t)
                QCOMPARE(v & 0xffu, 0xffu);
        // Bone is blue-tinted grey: blue leads red in the middle of the table.
        const quint32 mid = VColorMap::bone[128];
        // In this layout blue sits in bits 8 to 15 and red in bits 24 to 31.
        QVERIFY(((mid >> 8) & 0xff) > ((mid >> 24) & 0xff));
    }

    void mapsLevelsInARange_data()
    {
        QTest::addColumn<float>("v");
        QTest::addColumn<float>("min");
        QTest::addColumn<float>("max");
        QTest::addColumn<uint>("expected");
        // Half the range is 0.5 * 255 = 127.5, which is cut to 127, or 0x7f in each channel; it is
        // not rounded up.
        QTest::newRow("middle") << 50.0f << 0.0f << 100.0f << 0x7f7f7fu;
        QTest::newRow("below the range") << -20.0f << 0.0f << 100.0f << 0x000000u;
        QTest::newRow("above the range") << 500.0f << 0.0f << 100.0f << 0xffffffu;
        // With min equal to max there is no range to divide by, so the result is black even for a
        // level above both.
        QTest::newRow("empty range") << 50.0f << 10.0f << 10.0f << 0x000000u;
    }
    void mapsLevelsInARange()
    {
        QFETCH(float, v);
        QFETCH(float, min);
        QFETCH(float, max);
        QFETCH(uint, expected);
        QCOMPARE(VColorMap::colorMap(GrayMap, v, min, max), expected);
    }

    void objectJetTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("expected");
        QTest::newRow("first dark blue") << 0 << 0x00007fu;
        // Unlike colorMap(), this lookup takes a signed index, so it has to be limited at the
        // lower end too.
        QTest::newRow("below the table") << -5 << 0x00007fu;
        QTest::newRow("last dark red") << 255 << 0x830000u;
        QTest::newRow("beyond the table") << 300 << 0x830000u;
    }
    void objectJetTable()
    {
        QFETCH(int, index);
        QFETCH(uint, expected);
        VColorMap map;
        QCOMPARE(map.getColorJet256(index), expected);
    }

    void objectJetLevels()
    {
        VColorMap map;
        // Exactly 0 means "no level" and stays black, although entry 0 is dark blue.
        QCOMPARE(map.getColorJet256(0.0f, 0.0f, 145.0f), 0u);
        // A range of zero width gives black here as well, before any table entry is read.
        QCOMPARE(map.getColorJet256(10.0f, 5.0f, 5.0f), 0u);
        QCOMPARE(map.getColorJet256(145.0f, 0.0f, 145.0f), map.getColorJet256(255));
        // Such a level scales to far more than an int can hold, and converting it would be
        // undefined in C++. The limit therefore has to be applied before the conversion.
        QCOMPARE(map.getColorJet256(-1e30f, 0.0f, 145.0f), map.getColorJet256(0));
        QCOMPARE(map.getColorJet256(1e30f, 0.0f, 145.0f), map.getColorJet256(255));
    }
};

KR_TEST_MAIN_GUI(TestVColorMap)
#include "tst_vcolormap.moc"
