// The CAT server's command set over a pseudo-terminal: every request of the
// table is sent as a controller would, the exact reply frame is compared and
// the store (or the signal to the main window) is checked afterwards. A
// second controller listens on the Bluetooth port: it hears every answer
// but the NGs, which only the asking port gets.
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "civpeer.h"
#include "civrecorder.h"
#include "civstorestate.h"
#include <QScopeGuard>
#include <thread>
#include "krtest.h"
#include "vparamadmin.h"

#include <QDir>

#include <functional>
#include <memory>
#include <vector>

#include <termios.h>

using vnnamespace::vparam_item_t;

namespace {

// The state every row starts from: VFO A in front at 14.074 MHz USB, VFO B
// at 7.050 MHz LSB, idle meters and the items the rows read at known values.
const QList<KV>& baseline()
{
    // reset() applies this list from top to bottom, so the order counts: "kept:on" comes first to
    // end the keeping a previous row asked for before the frequencies and modes are written, and
    // "live:changed" comes after the stored items so that writing them doesn't leave the flag
    // raised. An item a row changes needs an entry here, or its value carries over into the rows
    // that follow; wparam:dtcs, for one, has no entry and keeps what its row stored.
    static const QList<KV> b = {
        {"kept:on", 0},
        {"wparam:vi", 0}, {"wparam:vm", 0},
        {"vfoa:freq", 14074000}, {"vfoa:mode", 2}, {"filter:index", 0},
        {"vfob:freq", 7050000}, {"vfob:mode", 0},
        {"vfoa:pre", 0}, {"vfoa:agc", 3}, {"vfoa:att", 0},
        {"wparam:rxvol", 50}, {"wparam:cwtone", 800}, {"wparam:txpwr", 5.0f}, {"wparam:ks", 15},
        {"wparam:cmplevel", 0}, {"wparam:sple", 0}, {"wparam:lock", 0}, {"wparam:datamode", 0},
        {"wparam:rit", 0}, {"wparam:xit", 0}, {"wparam:cwvol", 30}, {"wparam:nbe", 0}, {"wparam:dnfe", 0},
        {"wparam:repeater_tone", 0}, {"wparam:csql_dv", 0}, {"wparam:fftref", 0},
        {"live:smeter", 0}, {"live:txpower", 0}, {"live:swr", 0}, {"live:alc", 0}, {"live:supply", 0},
        {"live:squelch", 0}, {"live:squelch2", 0}, {"live:tx", 0}, {"live:charging", 0},
        {"live:external", 0}, {"live:changed", false},
        {"limit:min", qint64(VParamAdmin::KR570_FrequencyMin)}, {"limit:max", qint64(VParamAdmin::KR570_FrequencyMax)},
    };
    return b;
}

// The command table. The list is built on the first call and handed out by reference, so an index
// put into a QtTest column still names the same row when the test function fetches it. Rows run in
// table order on one server and one store, and what makes them independent is the baseline written
// before each.
const std::vector<Row>& rows()
{
    // Frequencies travel as five bytes of decimal digit pairs, lowest pair first: 14074000 is 00
    // 40 07 14 00. Levels are four decimal digits from 0 to 255, highest pair first, and the
    // scaling drops fractions: rxvol 50 gives 50 * 255 / 100 = 127.5, read as 01 27, and writing
    // 128 gives 128 * 100 / 255 = 50.2, stored as 50. A keyer speed of 27 reads (27 - 5) * 255 /
    // 45 = 124. RIT has its low pair first and then a sign byte, so -50 is 50 00 01.
    static const std::vector<Row> r = {
        // Frequency at the band edges; 05 above the upper limit stores the limit.
        {"03 reads the front VFO", {}, "03", "03 00 40 07 14 00", {}, {}},
        {"03 reads VFO B in front", {{"wparam:vi", 1}}, "03", "03 00 00 05 07 00", {}, {}},
        {"05 sets the front VFO", {}, "05 00 00 10 07 00", "FB", {{"vfoa:freq", 7100000}}, {}},
        {"00 sets the front VFO", {}, "00 00 00 20 14 00", "FB", {{"vfoa:freq", 14200000}}, {}},
        {"05 at the lower limit", {}, "05 00 00 50 00 00", "FB", {{"vfoa:freq", 500000}}, {}},
        {"05 at the upper limit", {}, "05 00 00 00 36 01", "FB", {{"vfoa:freq", 136000000}}, {}},
        {"05 above the upper limit stores it", {}, "05 00 00 00 50 01", "FB", {{"vfoa:freq", 136000000}}, {}},
        {"05 below the lower limit stores it", {}, "05 00 00 10 00 00", "FB", {{"vfoa:freq", 500000}}, {}},
        {"05 with a digit above 9 is refused", {}, "05 0A 00 10 07 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"05 too short is answered NG", {}, "05 00 00 10 07", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"05 one byte too long is answered NG", {}, "05 00 00 10 07 00 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"00 one byte too long is answered NG", {}, "00 00 00 10 07 00 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"02 band edges", {}, "02", "02 00 00 50 00 00 2D 00 00 00 25 01", {}, {}},

        // Mode and filter.
        {"04 reads USB and filter 1", {}, "04", "04 01 01", {}, {}},
        {"04 reads filter 3", {{"filter:index", 2}}, "04", "04 01 03", {}, {}},
        {"04 reads SAM as 00", {{"vfoa:mode", 7}}, "04", "04 00 01", {}, {}},
        {"04 reads WFM as 00", {{"vfoa:mode", 9}}, "04", "04 00 01", {}, {}},
        {"04 reads CWR", {{"vfoa:mode", 5}}, "04", "04 07 01", {}, {}},
        {"06 03 02 sets CW and filter 2", {}, "06 03 02", "FB", {{"vfoa:mode", 4}, {"filter:index", 1}}, {}},
        {"06 04 01 (RTTY) sets LSB", {}, "06 04 01", "FB", {{"vfoa:mode", 0}, {"filter:index", 0}}, {}},
        {"06 01 07 sets USB, filter kept", {{"vfoa:mode", 0}, {"filter:index", 2}}, "06 01 07", "FB",
         {{"vfoa:mode", 2}, {"filter:index", 2}}, {}},
        {"01 05 sets NFM", {}, "01 05 01", "FB", {{"vfoa:mode", 8}}, {}},
        {"04 06 sets WFM as NFM", {}, "04 06 01", "FB", {{"vfoa:mode", 8}}, {}},
        {"06 without a filter byte is answered NG", {}, "06 03", "FA", {{"vfoa:mode", 2}}, {}},

        // Data mode.
        {"1A 06 reads without switching the mode", {{"wparam:datamode", 1}}, "1A 06", "1A 06 01 01",
         {{"vfoa:mode", 2}, {"wparam:datamode", 1}}, {}},
        {"1A 06 01 02 sets USB-DIG", {}, "1A 06 01 02", "FB",
         {{"vfoa:mode", 3}, {"wparam:datamode", 1}, {"filter:index", 1}}, {}},
        {"1A 06 01 00 sets LSB-DIG", {{"vfoa:mode", 0}}, "1A 06 01 00", "FB", {{"vfoa:mode", 1}}, {}},
        {"1A 06 00 00 leaves the data mode", {{"vfoa:mode", 3}, {"wparam:datamode", 1}}, "1A 06 00 00", "FB",
         {{"vfoa:mode", 2}, {"wparam:datamode", 0}}, {}},
        {"1A 06 with data 02 is refused", {}, "1A 06 02 01", "FA", {{"vfoa:mode", 2}, {"wparam:datamode", 0}}, {}},

        // Filter width.
        {"1A 03 with a value is refused", {}, "1A 03 10", "FA", {}, {}},
        {"1A shorter than a sub-command", {}, "1A", "FA", {}, {}},
        {"1A 07 (unknown sub-command) is answered NG", {}, "1A 07", "FA", {}, {}},

        // VFO, memory and split.
        {"07 selects VFO mode", {{"wparam:vm", 1}}, "07", "FB", {{"wparam:vm", 0}}, {}},
        {"07 01 puts VFO B in front", {}, "07 01", "FB", {{"wparam:vi", 1}}, {}},
        {"07 B0 exchanges the VFOs", {{"wparam:vi", 1}}, "07 B0", "FB", {{"wparam:vi", 0}}, {}},
        {"07 05 is answered NG", {}, "07 05", "FA", {{"wparam:vi", 0}}, {}},
        {"0C", {}, "0C", "0C 00 00 00", {}, {}},
        {"0F reads split", {{"wparam:sple", 1}}, "0F", "0F 01", {}, {}},
        {"0F 01 sets split", {}, "0F 01", "FB", {{"wparam:sple", 1}}, {}},
        {"0F 02 is refused", {}, "0F 02", "FA", {{"wparam:sple", 0}}, {}},
        {"0F with a data byte reads", {{"wparam:sple", 1}}, "0F 00 05", "0F 00 01", {}, {}},
        {"0F of six bytes is refused", {}, "0F 00 00 00", "FA", {}, {}},
        {"11 reads the attenuator", {{"vfoa:att", 1}}, "11", "11 01", {}, {}},
        {"11 01 sets the attenuator", {}, "11 01", "FB", {{"vfoa:att", 1}}, {}},
        {"11 20 is outside the attenuator's range", {}, "11 20", "FA", {{"vfoa:att", 0}}, {}},
        {"19 answers the address", {}, "19 00", "19 00 A4", {}, {}},
        {"1D 19", {}, "1D 19", "1D 19 62 00", {}, {}},

        // Levels and their scaling.
        {"14 01 reads rxvol 50 as 127", {}, "14 01", "14 01 01 27", {}, {}},
        {"14 01 02 55 sets rxvol 100", {}, "14 01 02 55", "FB", {{"wparam:rxvol", 100}, {"live:changed", 1}}, {}},
        {"14 01 01 28 sets rxvol 50", {{"wparam:rxvol", 0}}, "14 01 01 28", "FB", {{"wparam:rxvol", 50}}, {}},
        {"14 01 00 00 sets rxvol 0", {}, "14 01 00 00", "FB", {{"wparam:rxvol", 0}}, {}},
        {"14 01 above 255 is refused", {}, "14 01 02 56", "FA", {{"wparam:rxvol", 50}, {"live:changed", 0}}, {}},
        {"14 01 9999 is refused", {}, "14 01 99 99", "FA", {{"wparam:rxvol", 50}}, {}},
        {"14 01 with a digit above 9 is refused", {}, "14 01 0A 00", "FA", {{"wparam:rxvol", 50}}, {}},
        {"14 0E 02 55 sets the top compressor level", {}, "14 0E 02 55", "FB", {{"wparam:cmplevel", 4}}, {}},
        {"14 09 reads 800 Hz as 127", {}, "14 09", "14 09 01 27", {}, {}},
        {"14 09 reads 400 Hz as 0", {{"wparam:cwtone", 400}}, "14 09", "14 09 00 00", {}, {}},
        {"14 09 reads 1200 Hz as 255", {{"wparam:cwtone", 1200}}, "14 09", "14 09 02 55", {}, {}},
        {"14 09 00 00 sets 400 Hz", {}, "14 09 00 00", "FB", {{"wparam:cwtone", 400}}, {}},
        {"14 09 02 55 sets 1200 Hz", {}, "14 09 02 55", "FB", {{"wparam:cwtone", 1200}}, {}},
        {"14 0A 02 55 on external power sets 8 W", {{"live:external", 1}}, "14 0A 02 55", "FB",
         {{"wparam:txpwr", 8.0f}}, {}},
        {"14 0A 02 55 on battery sets 4 W", {}, "14 0A 02 55", "FB", {{"wparam:txpwr", 4.0f}}, {}},
        {"14 0A below the least power is refused", {}, "14 0A 00 10", "FA", {{"wparam:txpwr", 5.0f}}, {}},
        {"14 0A reads the top power as 255", {{"wparam:txpwr", 8.0f}}, "14 0A", "14 0A 02 55", {}, {}},
        {"14 0C reads 5 WPM as 0", {{"wparam:ks", 5}}, "14 0C", "14 0C 00 00", {}, {}},
        {"14 0C reads 27 WPM as 124", {{"wparam:ks", 27}}, "14 0C", "14 0C 01 24", {}, {}},
        {"14 0C reads 50 WPM as 255", {{"wparam:ks", 50}}, "14 0C", "14 0C 02 55", {}, {}},
        {"14 0C 02 55 sets 50 WPM", {}, "14 0C 02 55", "FB", {{"wparam:ks", 50}}, {}},
        {"14 07 reads 128", {}, "14 07", "14 07 01 28", {}, {}},
        {"14 13 reads 0", {}, "14 13", "14 13 00 00", {}, {}},
        {"14 30 reads 255", {}, "14 30", "14 30 02 55", {}, {}},
        {"14 07 write is refused", {}, "14 07 01 00", "FA", {{"live:changed", 0}}, {}},
        {"14 30 write is refused", {}, "14 30 01 00", "FA", {}, {}},
        {"14 of five bytes is answered NG", {}, "14 01 01", "FA", {{"wparam:rxvol", 50}}, {}},

        // Meters at their reference points.
        {"15 02 at -73 dBm", {{"live:smeter", -73.0f}}, "15 02", "15 02 01 24", {}, {}},
        {"15 02 at S9", {{"live:smeter", -75.0f}}, "15 02", "15 02 01 20", {}, {}},
        {"15 02 at -130 dBm", {{"live:smeter", -130.0f}}, "15 02", "15 02 00 00", {}, {}},
        {"15 02 at -15 dBm", {{"live:smeter", -15.0f}}, "15 02", "15 02 02 42", {}, {}},
        {"15 02 at 0 dBm", {}, "15 02", "15 02 02 42", {}, {}},
        {"15 11 at 4 W", {{"live:txpower", 4.0f}}, "15 11", "15 11 01 43", {}, {}},
        {"15 11 at 8 W", {{"live:txpower", 8.0f}}, "15 11", "15 11 02 13", {}, {}},
        {"15 11 at 20 W is held at 213", {{"live:txpower", 20.0f}}, "15 11", "15 11 02 13", {}, {}},
        {"15 12 at SWR 1.0", {{"live:swr", 1.0f}}, "15 12", "15 12 00 00", {}, {}},
        {"15 12 at SWR 1.5", {{"live:swr", 1.5f}}, "15 12", "15 12 00 48", {}, {}},
        {"15 12 at SWR 2", {{"live:swr", 2.0f}}, "15 12", "15 12 00 80", {}, {}},
        {"15 12 at SWR 3", {{"live:swr", 3.0f}}, "15 12", "15 12 01 20", {}, {}},
        {"15 12 at SWR 30", {{"live:swr", 30.0f}}, "15 12", "15 12 02 55", {}, {}},
        {"15 13 ALC", {}, "15 13", "15 13 00 00", {}, {}},
        {"15 15 at 5 V", {{"live:supply", 5.0f}}, "15 15", "15 15 00 75", {}, {}},
        {"15 15 at 16 V", {{"live:supply", 16.0f}}, "15 15", "15 15 02 41", {}, {}},
        {"15 01 squelch open", {{"live:squelch", 1}}, "15 01", "15 01 00 01", {}, {}},
        {"15 05 squelch open", {{"live:squelch2", 1}}, "15 05", "15 05 00 01", {}, {}},
        {"15 30 reads 255", {}, "15 30", "15 30 02 55", {}, {}},

        // Functions.
        {"16 02 reads the preamplifier", {{"vfoa:pre", 1}}, "16 02", "16 02 01", {}, {}},
        {"16 02 05 switches the preamplifier on", {}, "16 02 05", "FB", {{"vfoa:pre", 1}}, {}},
        {"16 12 reads AGC 2 as 01", {{"vfoa:agc", 2}}, "16 12", "16 12 01", {}, {}},
        {"16 12 reads AGC 1 as 02", {{"vfoa:agc", 1}}, "16 12", "16 12 02", {}, {}},
        {"16 12 reads AGC 3 as 03", {}, "16 12", "16 12 03", {}, {}},
        {"16 12 01 sets AGC 2", {}, "16 12 01", "FB", {{"vfoa:agc", 2}}, {}},
        {"16 12 00 sets AGC off", {}, "16 12 00", "FB", {{"vfoa:agc", 0}}, {}},
        {"16 12 04 sets the slowest AGC", {{"vfoa:agc", 0}}, "16 12 04", "FB", {{"vfoa:agc", 3}}, {}},
        {"16 12 FF sets the slowest AGC", {{"vfoa:agc", 2}}, "16 12 FF", "FB", {{"vfoa:agc", 3}}, {}},
        {"16 22 01 switches the noise blanker on", {}, "16 22 01", "FB", {{"wparam:nbe", 1}}, {}},
        {"16 22 02 is outside the switch", {}, "16 22 02", "FA", {{"wparam:nbe", 0}}, {}},
        {"16 41 02 sets the automatic notch", {}, "16 41 02", "FB", {{"wparam:dnfe", 2}}, {}},
        {"16 41 reads the notch", {{"wparam:dnfe", 2}}, "16 41", "16 41 01", {}, {}},
        {"16 50 01 locks", {}, "16 50 01", "FB", {{"wparam:lock", 1}}, {}},
        {"16 60 reads charging", {{"live:charging", 1}}, "16 60", "16 60 01", {}, {}},
        {"16 60 write is refused", {}, "16 60 01", "FA", {}, {}},
        {"16 30 reads 00", {}, "16 30", "16 30 00", {}, {}},
        {"16 30 write is refused", {}, "16 30 01", "FA", {}, {}},
        {"16 of three bytes is refused", {}, "16", "FA", {}, {}},
        {"16 of six bytes is refused", {}, "16 22 01 00", "FA", {{"wparam:nbe", 0}}, {}},

        // Band stack.
        {"1A 01 reads the band code of 20 m", {}, "1A 01", "1A 01 06 02", {}, {}},
        {"1A 01 reads the band code of 40 m", {{"vfoa:freq", 7100000}}, "1A 01", "1A 01 04 02", {}, {}},
        {"1A 01 of five bytes is answered NG", {}, "1A 01 06", "FA", {}, {}},

        // Settings items: lock, CW volume, time, date and UTC offset.
        {"1A 05 00 62 reads the lock", {{"wparam:lock", 1}}, "1A 05 00 62", "1A 05 01", {}, {}},
        {"1A 05 00 62 01 locks", {}, "1A 05 00 62 01", "FB", {{"wparam:lock", 1}}, {}},
        {"1A 05 00 62 02 is refused", {}, "1A 05 00 62 02", "FA", {{"wparam:lock", 0}}, {}},
        {"1A 05 with one byte for another item is refused", {}, "1A 05 01 66 01", "FA", {}, {}},
        {"1A 05 02 49 reads CW volume 30 as 121", {}, "1A 05 02 49", "1A 05 01 21", {}, {}},
        {"1A 05 02 49 reads CW volume 63 as 255", {{"wparam:cwvol", 63}}, "1A 05 02 49", "1A 05 02 55", {}, {}},
        {"1A 05 02 49 01 28 sets CW volume 31", {}, "1A 05 02 49 01 28", "FB", {{"wparam:cwvol", 31}}, {}},
        {"1A 05 02 49 above 255 is refused", {}, "1A 05 02 49 03 00", "FA", {{"wparam:cwvol", 30}}, {}},
        {"1A 05 other item reads 00", {}, "1A 05 00 99", "1A 05 00", {}, {}},
        {"1A 05 01 66 sets the time", {}, "1A 05 01 66 14 35", "FB", {}, {"time 14 35"}},
        {"1A 05 01 66 refuses hour 24", {}, "1A 05 01 66 24 00", "FA", {}, {}},
        {"1A 05 01 66 refuses minute 60", {}, "1A 05 01 66 12 60", "FA", {}, {}},
        // FB only for what the clock takes: whole hours from UTC-12 to
        // UTC+14, days of the years 2001 to 2037.
        {"1A 05 01 70 sets UTC+8", {}, "1A 05 01 70 08 00 00", "FB", {}, {"utc 800"}},
        {"1A 05 01 70 sets UTC-5", {}, "1A 05 01 70 05 00 01", "FB", {}, {"utc -500"}},
        {"1A 05 01 70 sets UTC+14", {}, "1A 05 01 70 14 00 00", "FB", {}, {"utc 1400"}},
        {"1A 05 01 70 sets UTC-12", {}, "1A 05 01 70 12 00 01", "FB", {}, {"utc -1200"}},
        {"1A 05 01 70 refuses UTC-5:30", {}, "1A 05 01 70 05 30 01", "FA", {}, {}},
        {"1A 05 01 70 refuses UTC+5:30", {}, "1A 05 01 70 05 30 00", "FA", {}, {}},
        {"1A 05 01 70 refuses UTC-12:30", {}, "1A 05 01 70 12 30 01", "FA", {}, {}},
        {"1A 05 01 70 refuses UTC+14:30", {}, "1A 05 01 70 14 30 00", "FA", {}, {}},
        {"1A 05 01 70 refuses UTC-13", {}, "1A 05 01 70 13 00 01", "FA", {}, {}},
        {"1A 05 01 70 refuses 15 hours", {}, "1A 05 01 70 15 00 00", "FA", {}, {}},
        {"1A 05 01 70 refuses minute 60", {}, "1A 05 01 70 08 60 00", "FA", {}, {}},
        {"1A 05 01 65 sets the date", {}, "1A 05 01 65 20 24 07 15", "FB", {}, {"date 2024 7 15"}},
        {"1A 05 01 65 refuses 1 January 1970", {}, "1A 05 01 65 19 70 01 01", "FA", {}, {}},
        {"1A 05 01 65 refuses 31 December 1969", {}, "1A 05 01 65 19 69 12 31", "FA", {}, {}},
        {"1A 05 01 65 refuses 31 December 2000", {}, "1A 05 01 65 20 00 12 31", "FA", {}, {}},
        {"1A 05 01 65 sets 1 January 2001", {}, "1A 05 01 65 20 01 01 01", "FB", {}, {"date 2001 1 1"}},
        {"1A 05 01 65 sets 31 December 2037", {}, "1A 05 01 65 20 37 12 31", "FB", {}, {"date 2037 12 31"}},
        {"1A 05 01 65 refuses 1 January 2038", {}, "1A 05 01 65 20 38 01 01", "FA", {}, {}},
        {"1A 05 01 65 refuses 31 December 9999", {}, "1A 05 01 65 99 99 12 31", "FA", {}, {}},
        {"1A 05 01 65 refuses 30 February", {}, "1A 05 01 65 20 24 02 30", "FA", {}, {}},
        {"1A 05 01 65 refuses a digit above 9", {}, "1A 05 01 65 20 2A 01 01", "FA", {}, {}},
        {"1A 05 of eight bytes for another item is answered NG", {}, "1A 05 00 62 01 02", "FA", {}, {}},

        // Tones.
        {"1B 00 reads the repeater tone", {{"wparam:repeater_tone", 0x000885}}, "1B 00", "1B 00 00 08 85", {}, {}},
        {"1B 00 sets the repeater tone", {}, "1B 00 00 08 85", "FB", {{"wparam:repeater_tone", 0x000885}}, {}},
        {"1B 02 sets the DTCS code", {}, "1B 02 01 07 54", "FB", {{"wparam:dtcs", 0x010754}}, {}},
        {"1B 01 with a digit above 9 is refused", {}, "1B 01 00 0A 85", "FA", {{"wparam:sql_tone", 0}}, {}},
        {"1B 05 write is refused", {}, "1B 05 00 08 85", "FA", {}, {}},
        {"1B 07 reads the digital squelch", {{"wparam:csql_dv", 1}}, "1B 07", "1B 07 01", {}, {}},
        {"1B 07 01 sets the digital squelch", {}, "1B 07 01", "FB", {{"wparam:csql_dv", 1}}, {}},
        {"1B 05 reads nothing", {}, "1B 05", "1B 05", {}, {}},

        // PTT and tuner.
        {"1C 00 reads transmit", {{"live:tx", 1}}, "1C 00", "1C 00 01", {}, {}},
        {"1C 00 01 keys", {}, "1C 00 01", "FB", {}, {"trx 1"}},
        {"1C 00 00 releases", {}, "1C 00 00", "FB", {}, {"trx 0"}},
        {"1C 00 02 is refused", {}, "1C 00 02", "FA", {}, {}},
        {"1C 01 reads the tuner", {}, "1C 01", "1C 01 00", {}, {}},
        {"1C 01 02 starts tuning", {}, "1C 01 02", "FB", {}, {"atu 2"}},
        {"1C 01 03 is refused", {}, "1C 01 03", "FA", {}, {}},
        {"1C 03 reads the transmit frequency", {}, "1C 03", "1C 03 00 40 07 14 00", {}, {}},
        {"1C 05 reads 00", {}, "1C 05", "1C 05 00", {}, {}},
        {"1C 05 01 is refused", {}, "1C 05 01", "FA", {}, {}},

        // RIT and XIT.
        {"21 00 reads RIT -50", {{"wparam:rit", -50}}, "21 00", "21 00 50 00 01", {}, {}},
        {"21 00 reads RIT 1230", {{"wparam:rit", 1230}}, "21 00", "21 00 30 12 00", {}, {}},
        {"21 01 reads RIT on", {{"wparam:rit", 10}}, "21 01", "21 01 01", {}, {}},
        {"21 02 reads XIT off", {}, "21 02", "21 02 00", {}, {}},
        {"21 00 sets RIT -50", {}, "21 00 50 00 01", "FB", {{"wparam:rit", -50}}, {}},
        {"21 00 sets RIT 1230", {}, "21 00 30 12 00", "FB", {{"wparam:rit", 1230}}, {}},
        {"21 00 beyond 1500 Hz is refused", {}, "21 00 00 16 00", "FA", {{"wparam:rit", 0}}, {}},
        {"21 00 with a digit above 9 is refused", {}, "21 00 0A 00 00", "FA", {{"wparam:rit", 0}}, {}},
        {"21 01 with an offset is refused", {}, "21 01 50 00 00", "FA", {{"wparam:rit", 0}}, {}},

        // The selected and the other VFO.
        {"25 00 reads the front VFO", {}, "25 00", "25 00 00 40 07 14 00", {}, {}},
        {"25 01 reads the back VFO", {}, "25 01", "25 01 00 00 05 07 00", {}, {}},
        {"25 00 sets the front VFO", {}, "25 00 00 00 00 36 01", "FB", {{"vfoa:freq", 136000000}}, {}},
        {"25 01 sets the back VFO", {}, "25 01 00 00 10 07 00", "FB", {{"vfob:freq", 7100000}}, {}},
        {"25 01 with VFO B in front sets VFO A", {{"wparam:vi", 1}}, "25 01 00 00 10 07 00", "FB",
         {{"vfoa:freq", 7100000}}, {}},
        {"25 00 above the upper limit is refused", {}, "25 00 00 00 00 50 01", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"25 00 below the lower limit is refused", {}, "25 00 00 00 10 00 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"25 00 with the wide-band receiver reaches its limit", {{"limit:max", 1005000000}}, "25 00 00 00 00 05 10",
         "FB", {{"vfoa:freq", 1005000000}}, {}},
        {"25 01 with the wide-band receiver reaches 500 MHz", {{"limit:max", 1005000000}}, "25 01 00 00 00 00 05",
         "FB", {{"vfob:freq", 500000000}}, {}},
        {"05 with the wide-band receiver reaches its limit", {{"limit:max", 1005000000}}, "05 00 00 00 05 10", "FB",
         {{"vfoa:freq", 1005000000}}, {}},
        {"25 00 past the wide-band receiver's limit is refused", {{"limit:max", 1005000000}}, "25 00 00 00 10 05 10",
         "FA", {{"vfoa:freq", 14074000}}, {}},
        {"25 00 with a digit above 9 is refused", {}, "25 00 00 00 0A 14 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"26 00 reads USB-DIG", {{"vfoa:mode", 3}}, "26 00", "26 00 01 01 01", {}, {}},
        {"26 00 reads SAM as FA", {{"vfoa:mode", 7}}, "26 00", "26 00 FA 00 01", {}, {}},
        {"26 01 reads the back VFO", {}, "26 01", "26 01 00 00 01", {}, {}},
        {"26 01 sets USB-DIG in the back VFO", {}, "26 01 01 01 03", "FB",
         {{"vfob:mode", 3}, {"vfoa:mode", 2}, {"filter:index", 2}}, {}},
        {"26 00 sets CW-R", {}, "26 00 07 00 00", "FB", {{"vfoa:mode", 5}, {"filter:index", 0}}, {}},
        {"26 00 with RTTY is refused", {}, "26 00 04 00 01", "FA", {{"vfoa:mode", 2}}, {}},
        {"26 of five bytes is answered NG", {}, "26 00 01", "FA", {}, {}},

        // Scope sub-commands.
        {"27 10", {}, "27 10", "27 10 01", {}, {}},
        {"27 11 reads on whatever the state", {}, "27 11", "27 11 01", {}, {}},
        {"27 12", {}, "27 12", "27 12 00", {}, {}},
        {"27 13", {}, "27 13", "27 13 00", {}, {}},
        {"27 14", {}, "27 14", "27 14 00 00", {}, {}},
        {"27 16", {}, "27 16", "27 16 00 00", {}, {}},
        {"27 15", {}, "27 15", "27 15 00 00 00 05 00 00", {}, {}},
        {"27 15 with a byte", {}, "27 15 01", "27 15 00 00 00 05 00 00", {}, {}},
        {"27 19", {}, "27 19", "27 19 00 00 00 01", {}, {}},
        {"27 20", {}, "27 20", "27 20", {}, {}},
        {"27 11 01 switches streaming on", {}, "27 11 01", "FB", {}, {}},
        {"27 11 00 switches streaming off", {}, "27 11 00", "FB", {}, {}},
        {"27 12 01 is refused", {}, "27 12 01", "FA", {}, {}},
        {"27 of six bytes is refused", {}, "27 10 00 00", "FA", {}, {}},
        {"27 of ten bytes is refused", {}, "27 10 00 00 00 00 00 00", "FA", {}, {}},
        {"27 19 sets the reference to -10", {}, "27 19 00 15 00 01", "FB", {{"wparam:fftref", -10}}, {}},
        {"27 19 sets the reference to 5", {}, "27 19 00 05 00 00", "FB", {{"wparam:fftref", 5}}, {}},
        {"27 18 of eight bytes is answered NG", {}, "27 18 00 05 00 00", "FA", {{"wparam:fftref", 0}}, {}},
        {"27 of seven bytes is answered NG", {}, "27 19 00 05 00", "FA", {}, {}},

        // Commands without a handler.
        {"command 30 is answered NG", {}, "30", "FA", {}, {}},
        {"command 03 with a data byte is answered NG", {}, "03 00", "FA", {}, {}},
        {"18 (power status) is answered NG", {}, "18", "FA", {}, {}},
        {"18 01 (power on) is answered NG", {}, "18 01", "FA", {}, {}},
        {"19 without a sub-command is answered NG", {}, "19", "FA", {}, {}},
        {"1D 00 is answered NG", {}, "1D 00", "FA", {}, {}},
        {"1B 05 of five bytes is answered NG", {}, "1B 05 01", "FA", {}, {}},

        // While a transmission is kept (PTT, a sweep, calibration, a modem
        // message...) nothing CAT asks changes what is on the air: NG, the
        // store as it was and nothing handed to the window; what changes
        // nothing on the air acts as always. "kept:on" comes last in a setup.
        {"05 while kept is refused", {{"kept:on", 1}}, "05 00 00 10 07 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"00 while kept is refused", {{"kept:on", 1}}, "00 00 00 20 14 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"05 of the frequency in use while kept", {{"kept:on", 1}}, "05 00 40 07 14 00", "FB",
         {{"vfoa:freq", 14074000}}, {}},
        {"06 while kept is refused", {{"kept:on", 1}}, "06 03 02", "FA", {{"vfoa:mode", 2}, {"filter:index", 0}}, {}},
        {"01 while kept is refused", {{"kept:on", 1}}, "01 05 01", "FA", {{"vfoa:mode", 2}}, {}},
        {"26 00 while kept is refused", {{"kept:on", 1}}, "26 00 07 00 00", "FA", {{"vfoa:mode", 2}}, {}},
        {"26 01 while kept is refused", {{"kept:on", 1}}, "26 01 01 01 03", "FA", {{"vfob:mode", 0}}, {}},
        {"1A 06 while kept is refused", {{"kept:on", 1}}, "1A 06 01 02", "FA",
         {{"vfoa:mode", 2}, {"wparam:datamode", 0}}, {}},
        {"07 while kept is refused", {{"wparam:vm", 1}, {"kept:on", 1}}, "07", "FA", {{"wparam:vm", 1}}, {}},
        {"07 01 while kept is refused", {{"kept:on", 1}}, "07 01", "FA", {{"wparam:vi", 0}}, {}},
        {"07 00 while kept changes nothing", {{"kept:on", 1}}, "07 00", "FB", {{"wparam:vi", 0}}, {}},
        {"07 B0 while kept is refused", {{"kept:on", 1}}, "07 B0", "FA", {{"wparam:vi", 0}}, {}},
        {"0F 01 while kept is refused", {{"kept:on", 1}}, "0F 01", "FA", {{"wparam:sple", 0}}, {}},
        {"0F 00 with split on while kept is refused", {{"wparam:sple", 1}, {"kept:on", 1}}, "0F 00", "FA",
         {{"wparam:sple", 1}}, {}},
        {"25 00 while kept is refused", {{"kept:on", 1}}, "25 00 00 00 10 07 00", "FA", {{"vfoa:freq", 14074000}}, {}},
        {"25 01 while kept is refused", {{"kept:on", 1}}, "25 01 00 00 10 07 00", "FA", {{"vfob:freq", 7050000}}, {}},
        {"1C 01 02 while kept starts no tuning", {{"kept:on", 1}}, "1C 01 02", "FA", {}, {}},
        {"1C 01 01 while kept leaves the tuner", {{"kept:on", 1}}, "1C 01 01", "FA", {}, {}},
        {"03 reads while kept", {{"kept:on", 1}}, "03", "03 00 40 07 14 00", {}, {}},
        {"11 01 while kept sets the attenuator", {{"kept:on", 1}}, "11 01", "FB", {{"vfoa:att", 1}}, {}},
        {"1C 00 00 while kept un-keys", {{"kept:on", 1}}, "1C 00 00", "FB", {}, {"trx 0"}},
        // XIT moves the transmitted frequency, RIT only the receiver.
        {"21 02 with an offset while kept is refused", {{"wparam:xit", 10}, {"kept:on", 1}}, "21 02 50 00 01", "FA",
         {{"wparam:xit", 10}}, {}},
        {"21 00 while kept sets RIT", {{"kept:on", 1}}, "21 00 50 00 01", "FB", {{"wparam:rit", -50}}, {}},
    };
    return r;
}

} // namespace

// Runs one CAT server for the whole class: initTestCase() starts it, the test functions talk to it
// through two pseudo-terminals, and cleanupTestCase() takes it down. Store, server and both lines
// are shared, so a test function calls reset() before it relies on any state. A request normally
// goes through exchange(), which also makes the frame that later ends heardOnBluetooth().
class TestCivCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // QtTest pairs a slot with the one of the same name ending in _data: the _data slot fills the
    // table first, then the test slot runs once for each of its rows.
    void commandTable_data();
    void commandTable();
    void bandStackEntry();
    void filterWidth_data();
    void filterWidth();
    void scopeLinePoll();
    void anyDestination();
    void malformedInput_data();
    void malformedInput();
    void splitAndMergedFrames();
    void unclosedFrameIsDropped();
    void setDataMode_data();
    void setDataMode();
    // Comes last in the declaration order, which is the order QtTest runs the slots in.
    void transmitGrant();

private:
    // Sends one frame and returns the next reply, or the probe's reply when
    // the frame is not answered.
    QByteArray exchange(const QByteArray& request, bool* answered);
    // The frames the Bluetooth port heard up to the probe's reply, band-scope
    // stream frames left out.
    QList<QByteArray> heardOnBluetooth();
    // Must run before a row's own setup, since it overwrites whatever that setup touches.
    void reset();

    // The server works on this store through a plain pointer, so the store has to outlive m_admin.
    // Members are destroyed in reverse order of declaration, which keeps that true even without
    // cleanupTestCase().
    std::unique_ptr<VParamAdmin> m_store;
    // Gives access to the CivDevice under test, whose pointer is borrowed from here and is not to
    // be used after this is reset.
    std::unique_ptr<CivDeviceAdmin> m_admin;
    // Collects the signals to the main window as text. Its lines grow until somebody clears them,
    // so a test compares them only after reset() or a clear of its own.
    std::unique_ptr<CivRecorder> m_recorder;
    // The asking controller: requests are written here and their replies, NGs included, are read
    // here.
    CivPeer m_serial;
    // The listening controller. It sends requests only while the server starts; afterwards it is
    // read to learn which answers were passed on to the other port.
    CivPeer m_bt;
};

// Brings the server up in a fixed order: first the two lines it will open, then the store, timings
// and parameters, then the recorder, and the start last. Nothing after this runs if a step fails,
// as QtTest skips the test functions when initTestCase() fails.
void TestCivCommands::initTestCase()
{
    // The two pseudo-terminals get their paths inside this directory, so it has to exist before
    // they are opened. mkpath() creates the parents too and succeeds when the directory is already
    // there.
    QDir().mkpath(krtest::sysroot() + QStringLiteral("/dev"));
    // The test opens the port below the test's system root, while setParams() further down gets
    // the plain name /dev/ttyS2. The two names must stay in step, or the server and this peer
    // would sit on different lines.
    QVERIFY(m_serial.openPty(krtest::sysroot() + QStringLiteral("/dev/ttyS2")));
    QVERIFY(m_bt.openPty(krtest::sysroot() + QStringLiteral("/dev/rfcomm0")));
    // The database lies below the test's system root as well. The filter width rows count on the
    // passband pairs of a fresh database, so a database with edited filters would change their
    // expected numbers.
    m_store.reset(new VParamAdmin(krtest::sysroot() + QStringLiteral("/app/vparam.db"),
                                  VParamAdmin::defaultTablePath()));
    m_admin.reset(new CivDeviceAdmin);
    // A borrowed pointer: m_admin stays in charge of the device.
    CivDevice* dev = m_admin->civDevice;
    CivDevice::Timings t;
    // With passes of 1 ms and two passes to a parse, the parser runs about every 2 ms. The short
    // waits in the tests for split and unclosed frames are chosen against this: 30 ms is room for
    // about 15 parser runs.
    t.passMs = 1;
    t.passesPerParse = 2;
    // 1 << 30 is the largest power of two a 32-bit int holds. At about 2 ms a parse it comes to
    // roughly 24 days, far beyond any test run; one more shift would overflow the int.
    t.silenceParses = 1 << 30;   // no time-out while the table runs
    t.btEmptyReads = 1 << 30;    // the listening Bluetooth port stays open
    // Timings and parameters are handed over before start(), so the server's first pass already
    // works with them.
    dev->setTimings(t);
    // get() lends the store without giving up ownership. The speed is a termios constant, but a
    // pseudo-terminal doesn't pace its bytes by it, so the rate has no bearing on how long the
    // tests take.
    dev->setParams(m_store.get(), QStringLiteral("/dev/ttyS2"), B19200);
    // Connected before the start, so a signal the server sends from its very first request is
    // recorded. It has no QObject parent, which leaves the unique_ptr as its sole owner.
    m_recorder.reset(new CivRecorder(dev));
    emit m_admin->start();
    // The server is up once it answers.
    bool answered = false;
    // Each try sends a fresh request with its probe, and a read that times out gives an empty
    // frame, so any frame at all shows that the serial side is running. Requests written by
    // earlier tries may still be answered later, which leaves surplus replies on the line.
    QTRY_VERIFY_WITH_TIMEOUT(!exchange(civRequest("19 00"), &answered).isEmpty(), 20000);
    // The Bluetooth port is checked on its own because it may come up later than the serial one. A
    // frame that merely arrives is not enough: this line also hears answers to the serial
    // controller, such as the probe's 19 5A A4, so the exact reply is asked for.
    QVERIFY(krtest::waitFor([this] {
        m_bt.write(civRequest("19 00"));
        return m_bt.readFrame(200) == civReply("19 00 A4");
    }, 20000));
    // The replies to every attempt, on both lines, are read before a case.
    QVERIFY(civDrainBoth(m_serial, m_bt));
}

// CAT's key-on holds the owner's grant while its request stands: refused
// (FA) while the board is counted out or another source holds the air; its
// release (1C 00 00) frees the air; taken back at a count-out, the request
// ends at once (the un-key told from the thread that counted it out) and a
// key-on after the return needs a request of its own.
void TestCivCommands::transmitGrant()
{
    // Starts from an unkept, idle store and an empty recorder, so each "trx" line counted below
    // comes from this test.
    reset();
    // The same guard object the server asks for its grant. The test acts on it directly to play
    // the board and the other sources.
    VAirGuard& air = m_store->airGuard;
    // A failing QCOMPARE returns from the function at once. The scope guard then still brings the
    // board back, so a failure can't leave it counted out.
    auto back = qScopeGuard([&] { air.setBoardLost(false); });
    bool answered = false;
    // The server's signals are queued to this thread, so they reach the recorder only when events
    // are processed. Doing that inside the lambda lets the waiting macros below call it again and
    // again and see new lines.
    auto trxLines = [this] {
        QCoreApplication::processEvents();
        return m_recorder->lines.filter("trx");
    };

    // First refusal: no other source holds the air here, so the FA can come only from the lost
    // board.
    air.setBoardLost(true);
    QCOMPARE(exchange(civRequest("1C 00 01"), &answered), civReply("FA"));
    // The board is back before the next case, so the second FA is owed to the other source's grant
    // alone.
    air.setBoardLost(false);
    {
        // The grant lives as long as this block. When the block ends the object is destroyed and
        // the air is free again, which the accepted key-on further down depends on.
        VAirGuard::Grant message = air.acquire(VAirGuard::Message, "test message");
        QVERIFY(message.held());
        // The test message still holds its grant at this point; if `message` were a temporary, the
        // air would be free by now and the request would be accepted.
        QCOMPARE(exchange(civRequest("1C 00 01"), &answered), civReply("FA"));
    }
    // A refused key-on must not reach the window either. Signals go out before the reply is
    // written, so with both replies read, one pass of the event loop is enough to rule them out.
    QVERIFY(trxLines().isEmpty());

    QCOMPARE(exchange(civRequest("1C 00 01"), &answered), civReply("FB"));
    // Compares the whole set of sources, not just CAT's bit, so a grant left over from the test
    // message above would show up here.
    QCOMPARE(air.granted(), VAirGuard::Sources(VAirGuard::Cat));
    // Another source asking meanwhile is refused.
    QVERIFY(!air.acquire(VAirGuard::Sweep, "test sweep").held());
    // CAT's own release. The FB alone would not prove that the grant was returned, hence the look
    // at the guard on the next line.
    QCOMPARE(exchange(civRequest("1C 00 00"), &answered), civReply("FB"));
    QCOMPARE(air.granted(), VAirGuard::Sources(0));
    QTRY_COMPARE_WITH_TIMEOUT(trxLines().size(), 2, 20000);
    // The two refused requests and the refused sweep add nothing: one accepted key-on and its
    // release give exactly these two lines, in this order.
    QCOMPARE(trxLines(), QStringList({"trx 1", "trx 0"}));
    // Emptied so that the next case can wait for two lines again; with the old pair still in place
    // the wait would be over immediately.
    m_recorder->lines.clear();

    // Keyed a second time, now to be ended by the board and not by a request from the controller.
    QCOMPARE(exchange(civRequest("1C 00 01"), &answered), civReply("FB"));
    // The count-out is made from a thread that is neither the test's nor the server's, as the
    // guard must cope with that. The thread is joined before the next check: a QCOMPARE that
    // returned with it still joinable would end the whole process.
    std::thread link([&] { air.setBoardLost(true); });
    link.join();
    // Checked right after the join and without waiting: the grant has to be gone by the time
    // setBoardLost() returns.
    QCOMPARE(air.granted(), VAirGuard::Sources(0));
    // Unlike the grant, the line for the window travels through the event loop, so this one is
    // waited for. On a time-out the message shows which lines did arrive.
    QVERIFY2(krtest::waitFor([&] { return trxLines().size() >= 2; }, 20000), qPrintable(trxLines().join(',')));
    QCOMPARE(trxLines(), QStringList({"trx 1", "trx 0"}));
    // The return of the board must not key anything by itself; the next key-on has to come from
    // the controller.
    air.setBoardLost(false);
    // The server forgets the request taken back: its next key-on asks anew.
    QCOMPARE(exchange(civRequest("1C 00 01"), &answered), civReply("FB"));
    // An FB could also come from a server that believed its old request still stood. The guard's
    // set shows that a new grant was really taken.
    QCOMPARE(air.granted(), VAirGuard::Sources(VAirGuard::Cat));
    // Ends the transmission, so the server isn't left keyed when it is taken down.
    QCOMPARE(exchange(civRequest("1C 00 00"), &answered), civReply("FB"));
    QCOMPARE(air.granted(), VAirGuard::Sources(0));
}

// Takes things down in the reverse order of their making, so that nothing outlives what it points
// to.
void TestCivCommands::cleanupTestCase()
{
    // The recorder goes first. Its destruction cuts the connections, so signals sent while the
    // server shuts down have nowhere to land.
    m_recorder.reset();
    // The server must be gone before the store it reads and writes through a plain pointer.
    m_admin.reset();
    m_store.reset();
}

// Puts the store, both lines and the recorder back to a known state. A check that fails inside
// returns from this function only: the test is marked as failed, but the caller carries on with
// its next line.
void TestCivCommands::reset()
{
    // Goes through the store's own interface and not through CAT requests, so a broken command
    // can't spoil the starting state of the rows after it.
    for (const KV& kv : baseline())
        apply(*m_store, kv);
    // Whatever an earlier case left on either line is read: a late reply
    // would be taken for this case's.
    QVERIFY(civDrainBoth(m_serial, m_bt));
    // Signals from an earlier case may still be queued. They are delivered first and then cleared;
    // the other way round they would turn up among this case's lines.
    QCoreApplication::processEvents();
    m_recorder->lines.clear();
}

// Finds out whether a request is answered without waiting for a time-out. A probe follows the
// request, and replies come in the order of the requests, so a probe reply in first place means
// the request itself got none: for the lone end byte FD the first frame read is already 19 5A A4.
// A server that is silent altogether gives an empty frame with `answered` set, so callers look at
// the frame too.
QByteArray TestCivCommands::exchange(const QByteArray& request, bool* answered)
{
    // Sub-command 5A is used by no row of the table, and the reply repeats it. That keeps the
    // probe's reply distinct from the answer to 19 00.
    static const QByteArray probe = civRequest("19 5A");
    static const QByteArray probeReply = civReply("19 5A A4");
    // Written back to back, with no read in between, so the probe is already on its way while the
    // request is handled.
    m_serial.write(request);
    m_serial.write(probe);
    const QByteArray first = m_serial.readFrame();
    // The probe's reply has been taken off the line here, so no second read is due.
    if (first == probeReply) {
        *answered = false;
        return first;
    }
    *answered = true;
    // Reads the probe's reply as well. Left on the line, it would be taken for the answer to the
    // next request.
    const QByteArray second = m_serial.readFrame();
    // Just a warning, as the caller judges the first frame. If a request was answered twice, the
    // probe's reply stays unread until the next reset() drains the line.
    if (second != probeReply)
        qWarning() << "probe answered with" << second.toHex(' ');
    return first;
}

// To be called after exchange(): the probe's reply is an ordinary answer, so it reaches this port
// too and marks the end of what belonged to the request. Without a probe the loop would end by a
// read's time-out.
QList<QByteArray> TestCivCommands::heardOnBluetooth()
{
    static const QByteArray probeReply = civReply("19 5A A4");
    QList<QByteArray> heard;
    // The limit keeps a steady flow of scope frames from holding the loop; frames that are left
    // out count towards the 50 as well.
    for (int i = 0; i < 50; ++i) {
        const QByteArray frame = m_bt.readFrame();
        // An empty frame is a read that timed out. It ends the list like the probe's reply does,
        // so the caller sees too few frames and not a hang.
        if (frame.isEmpty() || frame == probeReply)
            break;
        // The prefix is the preamble, the addresses E0 and A4, and command 27 00. The answers to
        // the table's scope rows, such as 27 10 01, differ in the sixth byte and are kept.
        if (!frame.startsWith(QByteArray::fromHex("FEFEE0A42700")))
            heard << frame;
    }
    return heard;
}

// Passes row numbers and not the rows themselves: a QtTest column needs a type known to Qt's
// meta-type system, which an int is and Row is not.
void TestCivCommands::commandTable_data()
{
    addRowColumn(rows());
}

// Takes one row through its whole course: baseline, setup, request, reply, what the other port
// heard, the store and last the signals. The reply is read before the store is looked at, so the
// server has finished with the request by then.
void TestCivCommands::commandTable()
{
    QFETCH(int, index);
    // The reference stays good for the whole function, as the table is static and not changed
    // after it is built.
    const Row& row = rows()[size_t(index)];
    reset();
    // Applied in the order written, on top of the baseline. This is why a setup names "kept:on"
    // last: the items before it are stored while nothing is kept yet.
    for (const KV& kv : row.setup)
        apply(*m_store, kv);

    bool answered = false;
    const QByteArray reply = exchange(civRequest(row.request), &answered);
    if (!row.reply) {
        QVERIFY2(!answered, qPrintable(QStringLiteral("answered ") + QString::fromLatin1(reply.toHex(' '))));
    } else {
        QVERIFY2(answered, "no reply");
        // Compared as spaced hex text, so a failure prints both frames readably. civReply() adds
        // the frame around the body, which puts the addresses and the end byte under test too.
        QCOMPARE(reply.toHex(' '), civReply(row.reply).toHex(' '));
    }
    // The other port hears the answers, never an NG: its controller would
    // take it for the answer to a request of its own.
    const QList<QByteArray> heard = heardOnBluetooth();
    // The whole expected body has to be FA. The row for 26 00 with SAM expects 26 00 FA 00 01,
    // which contains the same byte but is an ordinary answer, and so the other port must hear it.
    const bool refused = row.reply && QByteArray(row.reply) == "FA";
    // For an ordinary answer the frame and the number of frames are compared in one string: the
    // reply heard twice ends in " x2", and one not heard at all gives " x0", as value(0) of an
    // empty list is an empty array.
    if (!row.reply || refused)
        QVERIFY2(heard.isEmpty(), heard.value(0).toHex(' ').constData());
    else
        QCOMPARE(heard.value(0).toHex(' ') + " x" + QByteArray::number(heard.size()), reply.toHex(' ') + " x1");
    // Holds the first item that differs, with its name and both values. For a refused request the
    // row lists what must have stayed as it was.
    const QString m = mismatch(*m_store, row.after);
    QVERIFY2(m.isEmpty(), qPrintable(m));
    // The signals were emitted before the reply was written, so they are
    // already queued here.
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->lines.size() >= row.signalLines.size(), true, 5000);
    // Needed although the line above waits: a row that expects no signal satisfies that condition
    // at once, with 0 >= 0, before any event is handled. This pass brings in surplus lines, so the
    // exact comparison can catch them.
    QCoreApplication::processEvents();
    QCOMPARE(m_recorder->lines, row.signalLines);
}

// Checks the long answer to a band stack read against the store's own entry, converted with the
// device's helpers, so the expected bytes follow the entry and are not typed in twice.
void TestCivCommands::bandStackEntry()
{
    reset();
    bool answered = false;
    // Band code 6 is 20 m; the register byte is only echoed.
    const QByteArray reply = exchange(civRequest("1A 01 06 01"), &answered);
    QVERIFY(answered);
    // Cuts off the four bytes in front (preamble and two addresses) and the end byte: a frame of
    // 56 bytes leaves a body of 51.
    const QByteArray body = reply.mid(4, reply.size() - 5);
    // The parts compared below add up to this: 4 echoed bytes, 5 of frequency, 3 for mode, filter
    // and data, 15 fixed bytes and 24 of text make 51. A change to one part moves the offsets of
    // those after it.
    QCOMPARE(body.size(), 51);
    QCOMPARE(body.left(4).toHex(' '), QByteArray("1a 01 06 01"));

    // The store numbers its bands differently from the protocol: band code 6 of the request is
    // item 11 here. The frequency range at the end confirms that the pair belongs together.
    const QMap<QString, vparam_item_t> entry = m_store->getBandStackItem(11);
    QByteArray freq;
    CivDevice::freq2bcd(entry.value(QStringLiteral("freq")).value.toULongLong(), freq);
    QCOMPARE(body.mid(4, 5).toHex(' '), freq.toHex(' '));
    uint8_t data = 0;
    // One stored mode becomes two values: the return value is the protocol's mode byte, and the
    // data flag comes back through the pointer. They stand apart in the answer, at offsets 9 and
    // 11, with the filter between them.
    const uint8_t mode = CivDevice::vnmode2civmode(uint8_t(entry.value(QStringLiteral("mode")).value.toInt()), &data);
    QCOMPARE(uint8_t(body.at(9)), mode);
    // The filter is counted from 1 on the line and from 0 in the store, so index 0 is sent as 01.
    QCOMPARE(uint8_t(body.at(10)), uint8_t(m_store->twinFilterGroupIndex() + 1));
    QCOMPARE(uint8_t(body.at(11)), data);
    QCOMPARE(body.mid(12, 15).toHex(' '), QByteArray("00 00 00 08 85 00 08 85 00 00 23 00 00 00 00"));
    // The text is padded with spaces to a fixed 24 bytes: 5 letters and 19 spaces.
    QCOMPARE(body.mid(27), QByteArray("KR530") + QByteArray(19, ' '));
    // Guards against an empty comparison. If the store had no such entry, value() would give a
    // default that converts to 0, and an answer built from that same 0 would match above.
    QVERIFY(entry.value(QStringLiteral("freq")).value.toLongLong() >= 14000000);
    QVERIFY(entry.value(QStringLiteral("freq")).value.toLongLong() <= 14350000);
}

// The width index follows the overlap of the selected filter's passbands
// (the store's default pairs of a fresh database).
void TestCivCommands::filterWidth_data()
{
    // The mode column uses the store's own numbers, as in the baseline where 2 is USB and 0 is
    // LSB, and not the protocol's mode bytes.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("index");
    // The expected numbers fit three scales. The CW rows at 250 and 500 Hz give width / 50 - 1, so
    // 500 is 9; the rows from 1200 to 2700 Hz give width / 100 + 10, so 2700 is 37; AM, SAM and
    // NFM give width / 200 - 1, so 9000 is 44. On that last scale 15000 would be 74, which is why
    // its row expects the upper end, 49.
    QTest::newRow("USB 2700 Hz") << 2 << 0 << 37;
    QTest::newRow("USB 2400 Hz") << 2 << 1 << 34;
    QTest::newRow("LSB-DIG 1800 Hz") << 1 << 2 << 28;
    QTest::newRow("CW 500 Hz") << 4 << 0 << 9;
    QTest::newRow("CW 250 Hz") << 4 << 1 << 4;
    QTest::newRow("CWR 1200 Hz") << 5 << 2 << 22;
    QTest::newRow("AM 15 kHz is held at 49") << 6 << 0 << 49;
    QTest::newRow("AM 9 kHz") << 6 << 2 << 44;
    QTest::newRow("SAM 9 kHz") << 7 << 2 << 44;
    QTest::newRow("NFM 7 kHz") << 8 << 2 << 34;
}

void TestCivCommands::filterWidth()
{
    QFETCH(int, mode);
    QFETCH(int, group);
    QFETCH(int, index);
    reset();
    // Written straight into the store, so the width read is tested apart from the commands that
    // set mode and filter.
    m_store->setParamItem(QStringLiteral("vfoa"), QStringLiteral("mode"), mode);
    m_store->setTwinFilterGroupIndex(group);
    bool answered = false;
    const QByteArray reply = exchange(civRequest("1A 03"), &answered);
    QVERIFY(answered);
    // The body is put together from raw bytes, not from hex text as elsewhere: the index is one
    // binary byte, so 37 goes out as 25 hex and not as decimal digits. The explicit length of 2
    // fixes how many bytes of the literal are taken.
    QCOMPARE(reply.toHex(' '), civReply(QByteArray("\x1A\x03", 2) + char(index)).toHex(' '));
    // A read changes nothing.
    QCOMPARE(m_store->twinFilterGroupIndex(), group);
}

// 27 00 answers the latest line whether or not a frame took it.
void TestCivCommands::scopeLinePoll()
{
    reset();
    // The line starts with all points at -145 dB, the floor of the scale, so a point that isn't
    // set below must come out as 0.
    QVector<float> levels(CivScopeLine::Points, -145.0f);
    // The scale maps -145 to 0 dB onto 0 to 160 and drops fractions: -72.5 is halfway and gives
    // 80, and -100 gives 45 * 160 / 145 = 49.6, so 49. The values 10 and -200 lie outside and must
    // be held at 160 and 0.
    levels[0] = -72.5f;
    levels[1] = 0.0f;
    levels[2] = 10.0f;
    levels[3] = -200.0f;
    levels[474] = -100.0f;
    // Called directly, so the line has been handed over by the time the request is sent and no
    // signal has to be waited for.
    m_admin->civDevice->slot_scopeDataReceiver(levels);
    bool answered = false;
    const QByteArray reply = exchange(civRequest("27 00"), &answered);
    QVERIFY(answered);
    // Four bytes in front, eight of command and header, 475 points and the end byte: 488 in all.
    QCOMPARE(reply.size(), 4 + 8 + 475 + 1);
    QCOMPARE(reply.mid(4, 8).toHex(' '), QByteArray("27 00 00 00 01 00 00 00"));
    const QByteArray line = reply.mid(12, 475);
    // The casts matter where char is signed: 160 would otherwise be compared as -96.
    QCOMPARE(uint8_t(line.at(0)), uint8_t(80));
    QCOMPARE(uint8_t(line.at(1)), uint8_t(160));
    QCOMPARE(uint8_t(line.at(2)), uint8_t(160));
    QCOMPARE(uint8_t(line.at(3)), uint8_t(0));
    QCOMPARE(uint8_t(line.at(474)), uint8_t(49));   // 45 dB above the floor
    // The 470 points from 4 to 473 were left at the floor. Together with point 474 this shows that
    // no value slipped into a neighbouring place.
    QCOMPARE(line.mid(4, 470), QByteArray(470, '\0'));
}

void TestCivCommands::anyDestination()
{
    reset();
    // Another radio's address, and another controller: answered from A4 to
    // the sender.
    m_serial.write(civRequest("03", 0x94, 0xE0));
    // The reply is expected from A4 although the request was sent to 94: the server puts its own
    // address in, not the one it was called by.
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
    m_serial.write(civRequest("03", 0xA4, 0xE1));
    // The destination follows the sender of the request at hand, here E1. A server that kept
    // answering E0 from the request before would fail this line.
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("03 00 40 07 14 00", 0xE1).toHex(' '));
}

void TestCivCommands::malformedInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("reply");   // empty: none

    // The answer to a plain frequency read, shared by the two rows in which garbage has to be
    // skipped and the request inside still served.
    const QByteArray freqReply = civReply("03 00 40 07 14 00");
    // Both addresses are there but no command, so the frame is complete and yet nothing can be
    // carried out: it is answered with NG and not ignored.
    QTest::newRow("two bytes") << QByteArray::fromHex("FEFEA4E0FD") << civReply("FA");
    // Without a source address the NG goes to the last controller (E0).
    QTest::newRow("one byte") << QByteArray::fromHex("FEFEA4FD") << civReply("FA");
    // Preamble and end byte with nothing between them still count as a frame and so get an NG,
    // unlike the lone end byte in the last row.
    QTest::newRow("empty") << QByteArray::fromHex("FEFEFD") << civReply("FA");
    // The frame is FE A4 E0 03: command E0 from A4, which no handler takes.
    QTest::newRow("third preamble byte") << QByteArray::fromHex("FEFEFEA4E003FD") << civReply("FA", 0xA4);
    // The two preamble bytes need not be neighbours: 00 and 11 between them are passed over and
    // the frame still starts at the second FE.
    QTest::newRow("garbage between the preamble bytes") << QByteArray::fromHex("FE0011FEA4E003FD") << freqReply;
    QTest::newRow("garbage before the frame") << QByteArray::fromHex("00112233FD44FEFEA4E003FD") << freqReply;
    // Without a preamble there is no frame to end, so nothing is answered. The empty array tells
    // the test to expect silence.
    QTest::newRow("end byte alone") << QByteArray::fromHex("FD") << QByteArray();
}

void TestCivCommands::malformedInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, reply);
    reset();
    m_serial.write(civRequest("19 00", 0xA4, 0xE0));   // E0 is the last controller
    // This reply is read here, before exchange() runs, or it would be returned as the answer to
    // the malformed input.
    QCOMPARE(m_serial.readFrame(), civReply("19 00 A4"));
    bool answered = false;
    const QByteArray got = exchange(input, &answered);
    // An empty column means silence, so here the first frame read must have been the probe's
    // reply.
    if (reply.isEmpty()) {
        QVERIFY2(!answered, got.toHex(' ').constData());
    } else {
        QVERIFY(answered);
        QCOMPARE(got.toHex(' '), reply.toHex(' '));
    }
}

void TestCivCommands::splitAndMergedFrames()
{
    reset();
    // Six bytes: FE FE A4 E0 03 FD. They are sent in pairs, so the breaks fall after the preamble
    // and after the addresses.
    const QByteArray request = civRequest("03");
    // Split across several reads and parser runs.
    m_serial.write(request.left(2));
    // Long enough for several parser runs on the part sent so far, so the server has to keep the
    // unfinished frame until the rest arrives. Without the wait the pieces could be read together,
    // and nothing would be tested.
    QTest::qWait(30);
    m_serial.write(request.mid(2, 2));
    QTest::qWait(30);
    m_serial.write(request.mid(4));
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));

    // Two frames in one write: both answered, in order.
    m_serial.write(civRequest("03") + civRequest("04"));
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
    // Read from the same line right after the first reply; a server that threw away its buffer
    // after one frame would leave this read empty.
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("04 01 01").toHex(' '));
}

// A frame that never ends is dropped at 128 bytes; the next preamble starts
// a frame that is answered.
void TestCivCommands::unclosedFrameIsDropped()
{
    reset();
    // 305 bytes with no end byte, well past the limit of 128. Once the frame is dropped, the rest
    // of the run holds no preamble and has to be skipped as garbage.
    m_serial.write(QByteArray::fromHex("FEFEA4E003") + QByteArray(300, '\x01'));
    // Lets the server read the run before the next request arrives, so this case differs from the
    // one below, where both come in a single write.
    QTest::qWait(50);
    bool answered = false;
    QCOMPARE(exchange(civRequest("03"), &answered).toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
    // The request got a reply of its own, ahead of the probe's, so the dropped frame did not
    // swallow it.
    QVERIFY(answered);

    // The same with the preamble of the next frame inside the long run.
    m_serial.write(QByteArray::fromHex("FEFEA4E014") + QByteArray(200, '\x02') + civRequest("04"));
    QCOMPARE(m_serial.readFrame().toHex(' '), civReply("04 01 01").toHex(' '));
}

void TestCivCommands::setDataMode_data()
{
    // The first four columns are the arguments of the call, and the last three are the store's
    // state after it.
    QTest::addColumn<int>("vfo");
    QTest::addColumn<int>("civMode");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("frontMode");
    QTest::addColumn<int>("backMode");
    QTest::addColumn<int>("filterIndex");
    // Baseline: USB in front, LSB behind, filter group 0.
    QTest::newRow("front USB-DIG, filter 2") << 0 << 0x01 << 1 << 2 << 3 << 0 << 1;
    // The filter argument counts from 1: 0 is raised to 1 and stored as index 0, and in the next
    // row 9 is lowered to 3 and stored as index 2.
    QTest::newRow("back CW-R, filter 0 clamps to 1") << 1 << 0x07 << 0 << 0 << 2 << 5 << 0;
    // VFO 5 lands in the back VFO just as 1 does: any of the values tried here other than 0 means
    // the back one. Mode 00 with the data flag becomes the store's 1, LSB-DIG.
    QTest::newRow("back LSB-DIG, filter 9 clamps to 3") << 5 << 0x00 << 1 << 9 << 2 << 1 << 2;
    // Filter 3 is asked for, yet index 0 is expected: a mode that can't be converted has to leave
    // the filter alone too, not just the modes.
    QTest::newRow("RTTY has no mode here: nothing changes") << 0 << 0x04 << 0 << 3 << 2 << 0 << 0;
}

// The helper no command uses yet: mode of the chosen VFO and filter group.
void TestCivCommands::setDataMode()
{
    QFETCH(int, vfo);
    QFETCH(int, civMode);
    QFETCH(int, data);
    QFETCH(int, filter);
    QFETCH(int, frontMode);
    QFETCH(int, backMode);
    QFETCH(int, filterIndex);
    reset();
    // Called on the device directly, with no frame and no reply, so the store can be read as soon
    // as the call returns. The arguments are single bytes, as they would be on the line.
    m_admin->civDevice->setDataMode(uint8_t(vfo), uint8_t(civMode), uint8_t(data), uint8_t(filter));
    // Both VFOs are read in each row, so a mode written to the wrong one is caught even when the
    // right one is correct as well.
    QCOMPARE(m_store->paramItem(QStringLiteral("vfoa"), QStringLiteral("mode")).value.toInt(), frontMode);
    QCOMPARE(m_store->paramItem(QStringLiteral("vfob"), QStringLiteral("mode")).value.toInt(), backMode);
    QCOMPARE(m_store->twinFilterGroupIndex(), filterIndex);
}

// The test class is defined in a .cpp, so the output of moc is included below it; without that its
// meta-object would be undefined at link time.
KR_TEST_MAIN_CORE(TestCivCommands)
#include "tst_civcommands.moc"
