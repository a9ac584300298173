/*
 * Turns a fixed table of frequency ranges into lookups by frequency: the band's index, whether it
 * may transmit, its start setting and its coloured segments. A table, standard() unless the caller
 * hands one in, goes to the constructor, which reads the configuration file first and then picks
 * the rows by what it found. From then on rows and switches stay as they are, so the lookups scan
 * them without a lock. Only regionMap writes shared state, its last answer per selector, and it
 * does so under the mutex.
 */
#include "vbandplan.h"

#include "venableflag.h"
#include "vpaths.h"

#include <QDebug>
#include "vlocker.h"
#include <QSettings>
#include <QStringList>

namespace {

// Plain constant data for one band; standard() expands each row into a VBandMapItem. The row's
// position is the band's index, which the maps() calls below rely on.
struct BandRow
{
    const char* name;
    qint64 low;
    qint64 high;
    // Start frequency in Hz for a fresh band-stack slot; it lies within low..high in each row.
    qint64 freq;
    qint32 mode;
    bool tx;
    // Set also on rows from wfm upwards that do not transmit, so isHamBand combines it with tx.
    bool ham;
};

// Modes: 0 LSB, 2 USB, 6 AM, 8 NFM, 9 WFM. Every band defaults to AGC AUTO
// with attenuator and preamplifier off. Each low edge is the previous high
// edge plus 1 Hz, so the plan has no gaps.
const BandRow kBands[] = {
    { "mw", 500000, 1799999, 639000, 6, false, false },
    { "160m", 1800000, 2000000, 1800000, 0, true, true },
    { "sw1", 2000001, 3499999, 2500000, 6, false, false },
    { "80_75m", 3500000, 4000000, 3500000, 0, true, true },
    { "sw2", 4000001, 5331999, 4500000, 6, false, false },
    { "60m", 5332000, 5405000, 5400000, 0, true, true },
    { "sw3", 5405001, 6999999, 6500000, 6, false, false },
    { "40m", 7000000, 7300000, 7050000, 0, true, true },
    { "sw4", 7300001, 10099999, 8500000, 6, false, false },
    { "30m", 10100000, 10150000, 10100000, 2, true, true },
    { "sw5", 10150001, 13999999, 11500000, 6, false, false },
    { "20m", 14000000, 14350000, 14270000, 2, true, true },
    { "sw6", 14350001, 18067999, 15500000, 6, false, false },
    { "17m", 18068000, 18168000, 18100000, 2, true, true },
    { "sw7", 18168001, 20999999, 20500000, 6, false, false },
    { "15m", 21000000, 21450000, 21000000, 2, true, true },
    { "sw8", 21450001, 24889999, 22500000, 6, false, false },
    { "12m", 24890000, 24990000, 24900000, 2, true, true },
    { "sw9", 24990001, 27999999, 25500000, 6, false, false },
    { "10m", 28000000, 29700000, 28500000, 2, true, true },
    { "sw10", 29700001, 49999999, 30500000, 6, false, false },
    { "6m", 50000000, 54000000, 51000000, 2, true, true },
    { "sw11", 54000001, 77999999, 60500000, 6, false, false },
    { "wfm", 78000000, 110000000, 97100000, 9, false, true },
    { "air", 110000001, 143999999, 121400000, 6, false, true },
    { "2m", 144000000, 148000000, 145000000, 8, false, true },
    { "vhf1", 148000001, 221999999, 150500000, 8, false, true },
    { "1.25m", 222000000, 225000000, 222100000, 8, false, true },
    { "vhf2", 225000001, 419999999, 225500000, 8, false, true },
    { "70cm", 420000000, 450000000, 433500000, 8, false, true },
    { "uhf1", 450000001, 901999999, 455000000, 8, false, true },
    { "33cm", 902000000, 928000000, 902500000, 8, false, true },
    { "uhf2", 928000001, 1004000000, 930500000, 8, false, true },
};

// One coloured segment in Hz, both edges included; prop is the number regionMapColor takes.
struct Seg
{
    qint64 low;
    qint64 high;
    unsigned char prop;
};

// Keeps the order of the list. Nothing here checks that segments touch, overlap or fill the band.
QList<VBandRegionMap> segs(std::initializer_list<Seg> list)
{
    QList<VBandRegionMap> out;
    for (const Seg& s : list)
        out.append(VBandRegionMap(VBandEdge(s.low, s.high), s.prop));
    return out;
}

} // namespace

VBandPlan::VBandPlan()
    : VBandPlan(VBandPlanTable::standard())
{
}

VBandPlan::VBandPlan(const VBandPlanTable& table)
    : m_fullbandOpensTx(table.fullbandOpensTx)
{
    // Must run before the rows are chosen, as it sets m_bandsCfg. A value with no entry in
    // configuredRows falls back to table.rows.
    readConfig();
    m_bands = table.configuredRows.value(m_bandsCfg, table.rows);
    // Kept in step with m_bands, which does not change after this; it doubles as bandIndex's
    // answer for "above the plan".
    m_count = m_bands.size();
}

void VBandPlan::readConfig()
{
    const QString path = VPaths::map(configPath());
    // Without a path both switches keep their defaults: bands-cfg 0 and fullband-tx off.
    if (path.isEmpty())
        return;
    QSettings cfg(path, QSettings::IniFormat);
    cfg.beginGroup(QStringLiteral("mods"));
    if (cfg.contains(QStringLiteral("fullband-tx"))) {
        const QVariant v = cfg.value(QStringLiteral("fullband-tx"));
        qDebug() << "found [mods] fullband-tx:" << v;
        m_fullbandTx = venableflag::isOn(v, QStringLiteral("fullband-tx"));
    }
    if (cfg.contains(QStringLiteral("bands-cfg"))) {
        const QVariant v = cfg.value(QStringLiteral("bands-cfg"));
        qDebug() << "found [mods] bands-cfg:" << v.toString();
        // Text that is not a number gives 0, the same as an absent key.
        m_bandsCfg = v.toInt();
    }
    cfg.endGroup();
}

VBandPlanTable VBandPlanTable::standard()
{
    VBandPlanTable table;
    QList<VBandMapItem>& bands = table.rows;
    for (const BandRow& r : kBands) {
        const VBandDefault def(r.freq, r.mode, 3, 0, 0);
        // The sub-band maps start empty; bands not named in a maps() call below keep four empty
        // ones.
        bands.append(VBandMapItem(QString::fromLatin1(r.name), VBandEdge(r.low, r.high), def, r.tx, r.ham,
                                  QList<VBandRegionMap>()));
    }

    // Fills the four selectors of one band. The band is a position in kBands (1 is 160m, 21 is
    // 6m), so inserting or removing a row there shifts the numbers of the calls for later rows.
    auto maps = [&bands](int band, const QList<VBandRegionMap>& m0, const QList<VBandRegionMap>& m1,
                       const QList<VBandRegionMap>& m2, const QList<VBandRegionMap>& m3) {
        VBandMapItem& b = bands[band];
        b.regionMap[0] = m0;
        b.regionMap[1] = m1;
        b.regionMap[2] = m2;
        b.regionMap[3] = m3;
    };
    const QList<VBandRegionMap> none;

    maps(1, segs({ { 1800000, 2000000, 0 } }), segs({ { 1800000, 2000000, 2 } }),
         segs({ { 1800000, 2000000, 1 } }), none);
    // Neighbouring segments meet 1 Hz apart, as 3599999 and 3600000, so no frequency falls in two.
    // A map need not cover its band: selector 3 here spans only 3525000 to 3600000.
    maps(3, segs({ { 3500000, 3599999, 3 }, { 3600000, 3799999, 0 }, { 3800000, 4000000, 1 } }),
         segs({ { 3500000, 3524999, 6 }, { 3525000, 3599999, 3 }, { 3600000, 3799999, 6 }, { 3800000, 4000000, 2 } }),
         segs({ { 3500000, 3524999, 6 }, { 3525000, 3599999, 3 }, { 3600000, 3699999, 6 }, { 3700000, 4000000, 1 } }),
         segs({ { 3525000, 3600000, 5 } }));
    // An empty map is a real answer: regionMap returns it for that selector and does not fall back
    // to selector 0.
    maps(5, segs({ { 5332000, 5405000, 2 } }), none, none, none);
    maps(7, segs({ { 7000000, 7124999, 3 }, { 7125000, 7300000, 0 } }),
         segs({ { 7000000, 7074999, 6 }, { 7075000, 7124999, 3 }, { 7125000, 7174999, 6 }, { 7175000, 7300000, 2 } }),
         segs({ { 7000000, 7074999, 6 }, { 7075000, 7124999, 3 }, { 7125000, 7300000, 1 } }),
         segs({ { 7025000, 7125000, 5 } }));
    maps(9, segs({ { 10100000, 10150000, 3 } }), none, none, none);
    maps(11, segs({ { 14000000, 14149999, 3 }, { 14150000, 14350000, 0 } }),
         segs({ { 14000000, 14024999, 6 }, { 14025000, 14149999, 3 }, { 14150000, 14224999, 6 },
                { 14225000, 14350000, 2 } }),
         segs({ { 14000000, 14024999, 6 }, { 14025000, 14149999, 3 }, { 14150000, 14174999, 6 },
                { 14175000, 14350000, 1 } }),
         none);
    maps(13, segs({ { 18068000, 18099999, 3 }, { 18100000, 18168000, 0 } }),
         segs({ { 18068000, 18099999, 3 }, { 18100000, 18168000, 2 } }),
         segs({ { 18068000, 18099999, 3 }, { 18100000, 18168000, 1 } }), none);
    maps(15, segs({ { 21000000, 21199999, 3 }, { 21200000, 21450000, 0 } }),
         segs({ { 21000000, 21024999, 6 }, { 21025000, 21199999, 3 }, { 21200000, 21274999, 6 },
                { 21275000, 21450000, 2 } }),
         segs({ { 21000000, 21024999, 6 }, { 21025000, 21199999, 3 }, { 21200000, 21224999, 6 },
                { 21225000, 21450000, 1 } }),
         segs({ { 21025000, 21200000, 5 } }));
    maps(17, segs({ { 24890000, 24929999, 3 }, { 24930000, 24990000, 0 } }),
         segs({ { 24890000, 24929999, 3 }, { 24930000, 24990000, 2 } }),
         segs({ { 24890000, 24929999, 3 }, { 24930000, 24990000, 1 } }), none);
    maps(19, segs({ { 28000000, 28299999, 3 }, { 28300000, 29700000, 0 } }),
         segs({ { 28000000, 28299999, 3 }, { 28300000, 29700000, 2 } }),
         segs({ { 28000000, 28299999, 3 }, { 28300000, 29700000, 1 } }),
         segs({ { 28000000, 28299999, 3 }, { 28300000, 28500000, 2 } }));
    maps(21,
         segs({ { 50000000, 50099999, 3 }, { 50100000, 50599999, 5 }, { 50600000, 50999999, 0 },
                { 51000000, 51099999, 5 }, { 51100000, 51499999, 0 }, { 51500000, 51599999, 4 },
                { 51600000, 51999999, 0 }, { 52000000, 54000000, 4 } }),
         none,
         segs({ { 50000000, 50099999, 3 }, { 50100000, 50599999, 5 }, { 50600000, 50999999, 0 },
                { 51000000, 51099999, 5 }, { 51100000, 51499999, 1 }, { 51500000, 51599999, 4 },
                { 51600000, 51999999, 1 }, { 52000000, 54000000, 1 } }),
         none);
    maps(25, segs({ { 144000000, 148000000, 4 } }), none, none, none);
    maps(27, segs({ { 222000000, 225000000, 4 } }), none, none, none);
    maps(29, segs({ { 420000000, 450000000, 4 } }), none, none, none);
    maps(31, segs({ { 902000000, 928000000, 4 } }), none, none, none);
    return table;
}

int VBandPlan::bandIndex(qint64 frequency) const
{
    // Below the plan the first band answers: 400000 Hz gives 0 in the standard table. An empty
    // plan also gives 0, which then equals m_count.
    if (m_bands.isEmpty() || frequency < m_bands.first().edge.low)
        return 0;
    for (int i = 0; i < m_bands.size(); ++i) {
        if (m_bands.at(i).edge.contains(frequency))
            return i;
    }
    // Reached above the last band, and in a gap if a table has one. In the standard table
    // 1004000000 Hz gives 32 and 1004000001 Hz gives 33, which is no valid row.
    return m_count;
}

bool VBandPlan::isTxEnable(qint64 frequency) const
{
    // Both are needed: the table must permit the opening and the configuration file must switch it
    // on. The answer is then yes outside the plan too.
    if (m_fullbandOpensTx && m_fullbandTx)
        return true;
    // Scans the rows itself because bandIndex would give band 0 for a frequency below the plan,
    // where the answer here has to be false.
    for (const VBandMapItem& b : m_bands) {
        if (b.edge.contains(frequency))
            return b.txEnable;
    }
    return false;
}

bool VBandPlan::isHamBand(qint64 frequency) const
{
    const int i = bandIndex(frequency);
    // Catches the index for "above the plan" and the 0 of an empty plan before the row is read.
    if (i < 0 || i >= m_count)
        return false;
    const VBandMapItem& b = m_bands.at(i);
    // Uses the row's own TX flag, so fullband-tx never widens the answer. 145000000 Hz is in 2m,
    // flagged ham but not TX, and gives false.
    return b.hamBand && b.txEnable;
}

QList<VBandRegionMap> VBandPlan::regionMap(qint64 frequency, RegionProp prop)
{
    int sel = static_cast<int>(prop);
    // Any selector outside 1..3 is treated as 0, which keeps the array index in range.
    if (sel < 1 || sel > 3)
        sel = 0;
    // Held until the returned copy is made, so another thread cannot replace the cached list
    // during the copying.
    vnnamespace::VLocker<QMutex> lock(&m_cacheMutex);
    for (const VBandMapItem& b : m_bands) {
        if (b.edge.contains(frequency)) {
            // Stored even when empty: after a look at 2500000 Hz, which has no maps, a frequency
            // outside the plan gets an empty list as well.
            m_cachedMap[sel] = b.regionMap[sel];
            return m_cachedMap[sel];
        }
    }
    return m_cachedMap[sel];
}

quint32 VBandPlan::regionMapColor(unsigned char property)
{
    // Red sits in the top byte and the lowest byte stays 0: property 1 gives 0xFF7F0000. The
    // parameters are unsigned so that 255 shifted by 24 does not overflow a signed int.
    auto rgb = [](quint32 r, quint32 g, quint32 b) { return (r << 24) | (g << 16) | (b << 8); };
    switch (property) {
    case 0: return rgb(255, 255, 0);
    case 1: return rgb(255, 127, 0);
    case 2: return rgb(0, 0, 255);
    case 3: return rgb(255, 0, 0);
    case 4: return rgb(255, 0, 255);
    case 5: return rgb(0, 255, 0);
    case 6: return rgb(255, 255, 255);
    // Unknown properties get the same green as 5.
    default: return rgb(0, 255, 0);
    }
}

const VBandMapItem& VBandPlan::bandItem(int index) const
{
    // The plan needs at least one row, since an empty one has no index to clamp to.
    Q_ASSERT(!m_bands.isEmpty());
    // Clamping lets a caller pass bandIndex's result straight in: 33, above the standard plan,
    // gives row 32. The reference is into the plan's own list and must not outlive the plan.
    return m_bands.at(qBound(0, index, m_count - 1));
}
