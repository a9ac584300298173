#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// A frequency range in Hz; both edges belong to it.
struct VBandEdge
{
    qint64 low = 0;
    qint64 high = 0;

    VBandEdge() = default;
    VBandEdge(qint64 lowEdge, qint64 highEdge) : low(lowEdge), high(highEdge) {}
    bool contains(qint64 f) const { return low <= f && f <= high; }
    bool operator==(const VBandEdge& o) const { return low == o.low && high == o.high; }
};

// The setting a fresh band-stack slot of a band starts with.
struct VBandDefault
{
    qint64 freq = 0;       // Hz
    qint32 mode = 0;       // 0 LSB .. 9 WFM
    qint32 agc = 0;        // 0 OFF .. 3 AUTO
    quint8 att = 0;
    quint8 pre = 0;

    VBandDefault() = default;
    VBandDefault(qint64 f, qint32 m, qint32 a, quint8 at, quint8 pr)
        : freq(f), mode(m), agc(a), att(at), pre(pr) {}
};

// One coloured segment of a sub-band map; `property` indexes regionMapColor.
struct VBandRegionMap
{
    VBandEdge edge;
    unsigned char property = 0;

    VBandRegionMap() = default;
    VBandRegionMap(const VBandEdge& e, unsigned char prop) : edge(e), property(prop) {}
    bool operator==(const VBandRegionMap& o) const { return edge == o.edge && property == o.property; }
};

// One band of the plan.
struct VBandMapItem
{
    QString name;
    VBandEdge edge;
    VBandDefault defaultSetting;
    bool txEnable = false;     // transmitting is allowed in the band
    bool hamBand = false;      // visited by "HAM BAND" stepping
    QList<VBandRegionMap> regionMap[4];   // sub-band maps 0..3

    VBandMapItem() = default;
    VBandMapItem(const QString& n, const VBandEdge& e, const VBandDefault& d, bool tx, bool ham,
                 const QList<VBandRegionMap>& map0)
        : name(n), edge(e), defaultSetting(d), txEnable(tx), hamBand(ham)
    {
        regionMap[0] = map0;
    }
    // Without an explicit ham flag the band is a ham band.
    VBandMapItem(const QString& n, const VBandEdge& e, const VBandDefault& d, bool tx,
                 const QList<VBandRegionMap>& map0)
        : VBandMapItem(n, e, d, tx, true, map0) {}
};

// The rows a band plan is built from, in ascending frequency order, and
// what the configuration file's switches change in them. The model's store
// profile hands one in; standard() is the 33 rows from 500 kHz to 1004 MHz.
struct VBandPlanTable
{
    QList<VBandMapItem> rows;
    // Rows used instead of `rows` when "bands-cfg" holds the key.
    QMap<int, QList<VBandMapItem>> configuredRows;
    // With "fullband-tx" on, isTxEnable answers yes at every frequency.
    // Off: the plan's answers ignore the switch and its caller applies it.
    bool fullbandOpensTx = false;

    static VBandPlanTable standard();
};

// A fixed table of bands plus the two switches of the system configuration
// file. Built once with the parameter store; afterwards only the
// per-selector caches of regionMap change, and those are guarded so any
// thread may ask.
class VBandPlan
{
public:
    enum RegionProp { Region0 = 0, Region1 = 1, Region2 = 2, Region3 = 3 };

    // The standard table.
    VBandPlan();
    explicit VBandPlan(const VBandPlanTable& table);
    VBandPlan(const VBandPlan&) = delete;
    VBandPlan& operator=(const VBandPlan&) = delete;

    // Index of the band containing f: 0 below the plan, bandCount() above it.
    int bandIndex(qint64 frequency) const;
    // TX flag of the band containing f; false outside the plan (true
    // everywhere when the table lets "fullband-tx" open it).
    bool isTxEnable(qint64 frequency) const;
    // Ham flag and TX flag both set for the band of f.
    bool isHamBand(qint64 frequency) const;
    // Sub-band map `prop` of the band containing f; outside every band, the
    // map this selector returned last (empty at first).
    QList<VBandRegionMap> regionMap(qint64 frequency, RegionProp prop);
    // 0xRRGGBB00 colour of a segment property.
    static quint32 regionMapColor(unsigned char property);
    // The band at the index clamped into 0..bandCount()-1.
    const VBandMapItem& bandItem(int index) const;

    int bandCount() const { return m_count; }
    // [mods] bands-cfg of the configuration file, 0 when absent.
    int bandsCfg() const { return m_bandsCfg; }
    // [mods] fullband-tx of the configuration file is on. Unless the table
    // says otherwise the plan's own answers ignore it; the window applies it.
    bool fullbandTx() const { return m_fullbandTx; }

    static QString configPath() { return QStringLiteral("/etc/vavided/vavided.conf"); }

private:
    void readConfig();

    QList<VBandMapItem> m_bands;
    QList<VBandRegionMap> m_cachedMap[4];
    mutable QMutex m_cacheMutex;
    int m_count = 0;
    int m_bandsCfg = 0;
    bool m_fullbandTx = false;
    bool m_fullbandOpensTx = false;
};
