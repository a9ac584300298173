/*
 * Builds the band plan table as rows that cover the frequencies from 0 Hz upward without a gap. A
 * pass over the band list puts a receive-only stretch before each band and a last one after 6 m.
 * The pass runs twice, over the plain bands and over a copy with changed upper edges, and the
 * second result is stored under configuration 1.
 */
#include "kr530bandplan.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace kr530 {

namespace {

// These values are also the positions of LSB, USB and AM in the modeNames of storeProfile(), so
// the two must change together.
enum { Lsb = 0, Usb = 2, Am = 6 };

struct Band
{
    const char* name;
    qint64 low;
    qint64 high;
    qint64 freq;   // band-stack default
    qint32 mode;
};

const Band kBands[] = {
    {"160m", 1800000, 2000000, 1800000, Lsb},    {"80m", 3500000, 4000000, 3800000, Lsb},
    {"60m", 5330500, 5405000, 5400000, Lsb},     {"40m", 7000000, 7300000, 7050000, Lsb},
    {"30m", 10100000, 10150000, 10100000, Usb},  {"20m", 14000000, 14350000, 14270000, Usb},
    {"17m", 18068000, 18168000, 18100000, Usb},  {"15m", 21000000, 21450000, 21000000, Usb},
    {"12m", 24890000, 24990000, 24900000, Usb},  {"10m", 28000000, 29700000, 28500000, Usb},
    {"6m", 50000000, 54000000, 51000000, Usb},
};

struct Stretch
{
    qint64 freq;
    qint32 mode;
};

// Below 160 m, between the bands and above 6 m. 8.5 MHz starts in LSB.
const Stretch kStretches[] = {
    {500000, Am},   {2500000, Am},  {4500000, Am},  {6500000, Am},  {8500000, Lsb},  {11500000, Am},
    {15500000, Am}, {20500000, Am}, {22500000, Am}, {25500000, Am}, {30500000, Am}, {55000000, Am},
};

const int kBandCount = int(sizeof(kBands) / sizeof(kBands[0]));
// rows() reads kStretches[count] for the row above the last band; a band added without its stretch
// would make that read run past the array.
static_assert(sizeof(kStretches) / sizeof(kStretches[0]) == sizeof(kBands) / sizeof(kBands[0]) + 1,
              "one stretch below, between and above the bands");

VBandDefault slotDefault(qint64 freq, qint32 mode)
{
    return VBandDefault(freq, mode, 3, 0, 0);
}

// With "bands-cfg" = 1 some bands end lower and 60 m is receive only.
struct BandChange
{
    int band;
    qint64 high;   // 0: unchanged
    bool tx;
};

// The first field indexes kBands, so reordering that table would move these changes to other
// bands.
const BandChange kBandsCfg1[] = {
    {0, 1912500, true},
    {1, 3805000, true},
    {2, 0, false},
    {3, 7200000, true},
};

QList<VBandMapItem> rows(const Band* bands, int count)
{
    QList<VBandMapItem> out;
    const QList<VBandRegionMap> noMap;
    qint64 low = 0;
    for (int k = 0; k < count; ++k) {
        const Band& b = bands[k];
        out << VBandMapItem(QStringLiteral("below_%1").arg(QLatin1String(b.name)), VBandEdge(low, b.low - 1),
                            slotDefault(kStretches[k].freq, kStretches[k].mode), false, false, noMap);
        out << VBandMapItem(QLatin1String(b.name), VBandEdge(b.low, b.high), slotDefault(b.freq, b.mode), true,
                            true, noMap);
        // The next stretch starts 1 Hz above this band: 160m ends at 2000000, so below_80m covers
        // 2000001 to 3499999.
        low = b.high + 1;
    }
    out << VBandMapItem(QStringLiteral("above_6m"), VBandEdge(low, std::numeric_limits<qint32>::max()),
                        slotDefault(kStretches[count].freq, kStretches[count].mode), false, false, noMap);
    return out;
}

} // namespace

VBandPlanTable bandPlanTable()
{
    VBandPlanTable table;
    table.rows = rows(kBands, kBandCount);

    Band changed[kBandCount];
    std::copy(std::begin(kBands), std::end(kBands), changed);
    for (const BandChange& c : kBandsCfg1) {
        // Edges change before rows() runs because the following stretch is derived from them: with
        // 160m ending at 1912500, below_80m starts at 1912501.
        if (c.high != 0)
            changed[c.band].high = c.high;
    }
    QList<VBandMapItem> cfg1 = rows(changed, kBandCount);
    // Transmit is set afterwards, as rows() enables it on every band. Band 2 (60m) is row 2 * 2 +
    // 1 = 5.
    for (const BandChange& c : kBandsCfg1)
        cfg1[2 * c.band + 1].txEnable = c.tx;
    table.configuredRows.insert(1, cfg1);
    // The older radio's transmit test itself honours "fullband-tx".
    table.fullbandOpensTx = true;
    return table;
}

} // namespace kr530
