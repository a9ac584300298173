/*
 * Checks the parameter table that VParamAdmin reads from an INI source and the typed items that
 * vparam_item_t::fromRow() builds from its rows. The default table is read once into m_table,
 * which the table tests then compare with expected rows, tags and naming patterns; an entry lists
 * name, tag, value, default, properties and format as strings. Other tests write a small table of
 * their own to pin the reading rules, or build items directly to pin typing, range handling and
 * display text. Tests with a matching _data function run once for each row it adds. The language
 * property is the one setting a test changes, and cleanup() removes it again.
 */
#include "krtest.h"
#include "vparamadmin.h"
#include "vtranslator.h"

#include <QFile>

using vnnamespace::vparam_item_t;

namespace {

// Writes a parameter table beneath the test sysroot and returns its path.
QString writeTable(const QString& name, const QByteArray& text)
{
    const QString path = krtest::sysroot() + QStringLiteral("/tmp/") + name;
    QFile f(path);
    // An empty path reports the failure. This helper cannot fail the test itself, so the caller
    // has to check the result.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The file is flushed and closed when f goes out of scope, so the table is complete on disk by
    // the time the caller has the path.
    f.write(text);
    return path;
}

// Searches the group for the entry whose first field is the key. An unknown group or key gives an
// empty list, so callers must check the size, compare the whole list or use value() before they
// index into it.
QStringList entryOf(const QMap<QString, QList<QStringList>>& table, const QString& group, const QString& key)
{
    for (const QStringList& e : table.value(group)) {
        if (e.value(0) == key)
            return e;
    }
    return QStringList();
}

// The rows written out in full for the radio's table: tag (an HTML tag is
// checked by its family below, so it is left empty here), value, default,
// "step,mmflag,min,max" and "fmt,unit".
struct Row
{
    const char* group;
    // Unique only together with the group: rfg stands in vfoa with a default of 0 and in wparam
    // with a default of 100.
    const char* key;
    const char* tag;
    const char* value;
    const char* def;
    // One string, as in the table; fromRow() splits it. In "10,0,50000,170000000" the step is 10,
    // the flag is 0 and the value may run from 50000 to 170000000. A flag of 1 marks an item that
    // wraps at its limits, 0 one that stops there.
    const char* prop;
    // The part before the first comma is the format, the rest is the unit. With format s the rest
    // is the list of labels, numbered from 0, so mode 2 stands for USB.
    const char* fmt;
};

// Compared character by character, so blanks count: nbe ends in "ON " where sple ends in "ON", and
// rxeq_p1 has an empty unit where most number rows have a single blank. A row changed in the table
// has to be changed here too if it is listed.
const Row kFullRows[] = {
    {"vfoa", "freq", "FREQ", "14270000", "14270000", "10,0,50000,170000000", "d, "},
    {"vfob", "freq", "FREQ", "7050000", "7050000", "10,0,50000,170000000", "d, "},
    {"vfoa", "mode", "MODE", "2", "2", "1,1,0,9", "s,LSB,LSB-DIG,USB,USB-DIG,CW,CWR,AM,SAM,NFM,WFM"},
    {"vfob", "mode", "MODE", "0", "0", "1,1,0,9", "s,LSB,LSB-DIG,USB,USB-DIG,CW,CWR,AM,SAM,NFM,WFM"},
    {"vfoa", "agc", "AGC", "3", "3", "1,1,0,3", "s,OFF,SLOW,FAST,AUTO"},
    {"vfob", "agc", "AGC", "3", "3", "1,1,0,3", "s,OFF,SLOW,FAST,AUTO"},
    {"vfoa", "att", "ATT", "0", "0", "1,1,0,1", "s,OFF,ON"},
    {"vfob", "pre", "PRE", "0", "0", "1,1,0,1", "s,OFF,ON"},
    {"vfoa", "sql", "SQL", "0", "0", "1,0,0,100", "d, "},
    {"vfob", "sql_wfm", "SQL WFM", "0", "0", "1,0,0,100", "d, "},
    {"vfoa", "rfg", "RF GAIN", "0", "0", "1,0,0,100", "d, "},
    {"wparam", "vi", "VFO INDEX", "0", "0", "1,1,0,1", "d, "},
    {"wparam", "ts", "TUNE STEP", "3", "3", "1,1,1,3", "d, "},
    {"wparam", "vm", "VFO/MEMO", "0", "0", "1,1,0,1", "d, "},
    {"wparam", "chnum", "CHANNEL", "0", "0", "1,0,0,9999", "d, "},
    {"wparam", "tfi", "TWINE FILTER INDEX", "0", "0", "1,1,0,1", "d, "},
    {"wparam", "fltgrp_ssb", "SSB FILTER GROUP", "0", "0", "1,1,0,2", "d, "},
    {"wparam", "fltgrp_cw", "CW FILTER GROUP", "0", "0", "1,1,0,2", "d, "},
    {"wparam", "fltgrp_am", "AM FILTER GROUP", "0", "0", "1,1,0,2", "d, "},
    {"wparam", "fltgrp_nfm", "NFM FILTER GROUP", "0", "0", "1,1,0,2", "d, "},
    {"wparam", "txpwr", "TX POWER", "5.0", "5.0", "1.0,0.0,0.5,8.0", "1.1f,W"},
    {"wparam", "kr", "CW RATIO", "3.0", "3.0", "0.1,0,2.5,4.5", "1.1f, "},
    {"wparam", "lock", "LOCK", "0", "0", "1,1,0,1", "d, "},
    {"wparam", "sple", "SPLE", "0", "0", "1,1,0,1", "s,OFF,ON"},
    {"wparam", "atue", "ATUE", "0", "0", "1,1,0,1", "d, "},
    {"wparam", "nbe", "NB ENABLE", "0", "0", "1,1,0,1", "s,OFF,ON "},
    {"wparam", "nre", "NR ENABLE", "0", "0", "1,1,0,1", "s,OFF,ON "},
    {"wparam", "nbw", "NB WIDTH", "10", "10", "1,0,0,100", "d, "},
    {"wparam", "nbthr", "NB LEVEL", "10", "10", "1,0,0,100", "d, "},
    {"wparam", "nrthr", "NR DEPTH", "50", "50", "1,0,1,100", "d, "},
    {"wparam", "km", "KEYER MODE", "0", "0", "1,1,0,2", "s,STRAIGHT,SQUZ KEY,SQUZ KEY(R)"},
    {"wparam", "ks", "KEYER SPEED", "15", "15", "1,0,5,50", "d,WPM"},
    {"wparam", "kimb", "IAMBIC MODE", "1", "1", "1,1,0,1", "s,IAMBIC-A,IAMBIC-B"},
    {"wparam", "qsktime", "QSK TIME", "100", "100", "10,0,0,1000", "d,ms"},
    {"wparam", "cwtone", "CW PITCH", "800", "800", "10,0,400,1200", "d,Hz"},
    {"wparam", "rxvol", "RX VOLUM", "50", "50", "1,0,0,100", "d, "},
    {"wparam", "sqlthr", "VOICE SQL", "0", "0", "1,0,0,100", "d, "},
    {"wparam", "sqlthr_fm", "FM SQL", "0", "0", "1,0,0,100", "d, "},
    {"wparam", "rfg", "RF GAIN", "100", "100", "1,0,0,100", "d,%"},
    {"wparam", "micsel", "MIC SEL", "2", "2", "1,1,0,2", "s,BUILT-IN,HANDLE,AUTO"},
    {"wparam", "pttmode", "PTT MODE", "0", "0", "1,1,0,1", "s,NORMAL,TOGGLE"},
    {"wparam", "bsmode", "BANDSTACK", "0", "0", "1,1,0,1", "s,HAM BAND,ALL BAND"},
    {"wparam", "spmode", "S/P MODE", "0", "0", "1,1,0,1", "s,SPEAKER,EAR PHONE"},
    {"wparam", "fftave", "", "0", "0", "1,0,0,10", "d, "},
    {"wparam", "wfmove", "WF MOVE", "0", "0", "1,1,0,1", "s,OFF,ON"},
    {"wparam", "bllevel", "", "5", "5", "1,1,1,10", "d, "},
    {"wparam", "fft_zoom_cw", "CW ZOOM", "0", "0", "1,1,0,3", "s,OFF,2,4,8 "},
    {"wparam", "language", "LANGUAGE", "0", "0", "1,0,0,1", "d, "},
    {"wparam", "mfkstep_ssb", "SSB STEP", "1", "1", "1,1,0,4", "s,100,1k,2.5k,5k,10k "},
    {"wparam", "mfkstep_cw", "CW STEP", "0", "0", "1,1,0,2", "s,100,1k,10k "},
    {"wparam", "mfkstep_am", "AM STEP", "2", "2", "1,1,0,2", "s,100,1k,10k "},
    {"wparam", "mfkstep_wfm", "WFM STEP", "2", "2", "1,1,0,2", "s,1k,10k,100k "},
    {"wparam", "scr_dim_time", "", "1", "1", "1,0,1,100", "d,min"},
    {"wparam", "scr_off_time", "", "1", "1", "1,0,1,100", "d,min"},
    {"wparam", "cmplevel", "COMP LEVEL", "0", "0", "1,0,0,4", "s,1:2,1:4,1:6,1:8,1:10"},
    {"wparam", "dnfe", "NOTCH", "0", "0", "1,1,0,2", "s,OFF,MANUAL,AUTO"},
    {"wparam", "voxdly", "VOX DELAY", "100", "100", "100,0,0,2000", "d,ms"},
    {"wparam", "agcknee", "AGC LEVEL", "-30", "-30", "1,0,-60,-30", "d,dB"},
    {"wparam", "fftref", "", "0", "0", "1,0,-10,+10", "d,dBm"},
    {"wparam", "fftdec", "", "1", "1", "1,0,0,3", "s,384k,192k,96k,48k"},
    {"wparam", "wf_map", "", "11", "11", "1,1,0,11",
     "s,Parula,HSV,Hot,Cool,Spring,Summer,Autumn,Winter,Gray,Copper,Pink,Jet "},
    {"wparam", "param_color", "", "0", "0", "1,1,0,3", "s,WHITE,GREEN,RED,YELLOW"},
    {"wparam", "rttyrate", "RTTY RATE", "1", "1", "1,0,0,9", "s,45,45.45,50,56,75,100,110,150,200,300 "},
    {"wparam", "rit", "RIT", "0", "0", "10,0,-1500,1500", "d, "},
    {"wparam", "xit", "XIT", "0", "0", "10,0,-1500,1500", "d, "},
    {"wparam", "pwrsync", "PWR SYNC", "2000000", "2000000", "1000,0,500000,2200000", "d, "},
    {"wparam", "dtcs", "DTCS SETTING", "0", "0", "1,0,0,16777215", "d, "},
    {"wparam", "swrs_span", "SWR SCAN SPAN", "1000", "1000", "1,0,1000,5000", "d, "},
    {"wparam", "menuidx_key", "MENU INDEX CW/KEYER SETTING", "0", "0", "0,0,0,100", "d, "},
    {"wparam", "mfk_menu_index", "FN KEY INDEX", "0", "0", "1,0,0,255", "d,"},
    {"wparam", "rxeq_p1", "", "0", "0", "1,0,-10,10", "d,"},
    {"wparam", "bsline_color_g", "", "255", "255", "1,0,0,255", "d,"},
    {"wparam", "msg01", "MSG01", "KR570", "KR570", "0,0,0,0", "d, "},
    {"wparam", "msg02", "MSG02", "", "", "0,0,0,0", "d, "},
    {"wparam", "msg05", "MSG05", "", "", "0,0,0,0", "d, "},
    {"wparam", "text_btdevice", "BLUETOOTH DEVICE", "", "", "0,0,0,0", "d, "},
    {"wparam", "text_wifiap", "WIFI AP", "", "", "0,0,0,0", "d, "},
    {"wparam", "wbrm_freq", "FREQ", "97100000", "97100000", "10,0,42000000,1002000000", "d, "},
    {"wparam", "wbrm_state", "PX24 STATE", "0", "0", "1,0,0,1", "d, "},
    // Rows other parts of the program read.
    {"wparam", "wifien", "WIFI ENABLE", "0", "0", "1,0,0,1", "s,OFF,ON"},
    {"wparam", "bten", "BLUETOOTH ENABLE", "0", "0", "1,1,0,1", "s,OFF,ON"},
    {"wparam", "inter_wifi_bt", "", "1", "1", "1,1,0,1", "s,OFF,ON"},
    {"wparam", "ft8_decoder", "FT8 DECODER", "0", "0", "1,1,0,1", "s,OFF,ON"},
    {"wparam", "mdmmode", "MODEM MODE", "0", "0", "1,1,0,2", "s,BPSK,RTTY,CW"},
    {"wparam", "modemfc", "MODEM FC", "1000", "1000", "1,0,500,2500", "d,Hz"},
    {"wparam", "pskrate", "PSK RATE", "0", "0", "1,0,0,2", "s,PSK31,PSK63,PSK125"},
    {"wparam", "rttyshift", "RTTY SHIFT", "3", "3", "1,0,0,9", "s,23,85,160,170,182,200,240,350,425,850"},
    {"wparam", "handle_f1", "HANDLE F1", "0", "0", "1,1,0,4", "s,PRE,ATT,AGC,TS-,TS+"},
    {"wparam", "handle_f2", "HANDLE F2", "0", "0", "1,1,0,3", "s,NR,NB,DNF,CW TRAINER"},
    {"wparam", "handle_f3", "HANDLE F3", "0", "0", "1,1,0,3", "s,FILTER,SPLT,SCOPE STYLE,SCOPE Y GRID"},
};

// Two-line HTML tags: key, first line, second line, colour of the second
// line's span (empty: one span holds both lines), weight of that span.
struct HtmlTag
{
    // Looked up in the wparam group; the VFO groups are not searched.
    const char* key;
    const char* first;
    const char* second;
    // Also selects the form of the tag: htmlTags_data() looks at the first character, and an empty
    // string means that one span holds both lines.
    const char* secondColor;
    // Read only when secondColor is set.
    const char* secondWeight;
};

// For imicg both lines share the opening white span. For bsline_color_r the first line is white,
// and RED stands in a second span that is bold and coloured #ff0000.
const HtmlTag kHtmlTags[] = {
    {"imicg", "BUILT-IN MIC", "GAIN", "", ""},
    {"hmicg", "HANDLE MIC", "GAIN", "", ""},
    {"ling", "LINE IN", "GAIN", "", ""},
    {"loutg", "LINE OUT", "GAIN", "", ""},
    {"fftave", "RF FFT", "AVERAGE", "", ""},
    {"fftpke", "RF FFT", "PEAK HOLD", "", ""},
    {"fftref", "RF FFT", "REF LEVEL", "", ""},
    {"fftdec", "RF FFT", "SPAN", "", ""},
    {"wfref", "WATERFALL", "REF LEVEL", "", ""},
    {"wf_map", "WATERFALL", "COLOR MAP", "", ""},
    {"wf_speed", "WATERFALL", "SPEED", "", ""},
    {"affftave", "AUDIO FFT", "AVERAGE", "", ""},
    {"affftref", "AUDIO FFT", "REF LEVEL", "", ""},
    {"scope_style", "AUDIO", "SCOPE", "", ""},
    {"bllevel", "BACKLIGHT", "LEVEL", "", ""},
    {"monilevel", "MONITOR", "LEVEL", "", ""},
    {"param_color", "PARAMETER", "TEXT COLOR", "", ""},
    {"scope_ygrid_style", "SCOPE Y GRID", "STYLE", "", ""},
    {"scope_ratio", "SCOPE/WF", "HEIGHT RATIO", "", ""},
    {"rxeq_p1", "EQ RX", "300Hz", "#ffffff", "normal"},
    {"rxeq_p2", "EQ RX", "700Hz", "#ffffff", "normal"},
    {"rxeq_p3", "EQ RX", "1200Hz", "#ffffff", "normal"},
    {"rxeq_p4", "EQ RX", "1800Hz", "#ffffff", "normal"},
    {"rxeq_p5", "EQ RX", "2300Hz", "#ffffff", "normal"},
    {"miceq_p1", "EQ MIC", "300Hz", "#ffffff", "normal"},
    {"miceq_p5", "EQ MIC", "2300Hz", "#ffffff", "normal"},
    {"rxeqwfm_p1", "EQ WFM", "50Hz", "#ffffff", "normal"},
    {"rxeqwfm_p2", "EQ WFM", "300Hz", "#ffffff", "normal"},
    {"rxeqwfm_p3", "EQ WFM", "1500Hz", "#ffffff", "normal"},
    {"rxeqwfm_p4", "EQ WFM", "5000Hz", "#ffffff", "normal"},
    {"rxeqwfm_p5", "EQ WFM", "12000Hz", "#ffffff", "normal"},
    {"bsline_width", "SCOPE LINE", "WIDTH", "", ""},
    {"bsline_color_r", "SCOPE LINE", "RED", "#ff0000", "bold"},
    {"bsline_color_g", "SCOPE LINE", "GREEN", "#00ff00", "bold"},
    {"bsline_color_b", "SCOPE LINE", "BLUE", "#0000ff", "bold"},
    {"bsline_color_a", "SCOPE LINE", "ALPHA", "#ffffff", "bold"},
    {"bsfill_color_r", "SCOPE FILL", "RED", "#ff0000", "bold"},
    {"bsfill_color_a", "SCOPE FILL", "ALPHA", "#ffffff", "bold"},
    {"bwmarker_color_b", "BW MARKER", "BLUE", "#0000ff", "bold"},
    {"bwmarker_color_a", "BW MARKER", "ALPHA", "#ffffff", "bold"},
    {"scr_saver", "SCREEN", "SAVER", "", ""},
    {"scr_dim_time", "SCREEN", "DIM TIME", "", ""},
    {"scr_off_time", "SCREEN", "OFF TIME", "", ""},
    {"inter_wifi_bt", "BUILT-IN", "WiFi/Bluetooth", "", ""},
    {"show_rx_dbm", "SHOW", "RX LEVEL", "", ""},
};

// Written without quotes because the table reader drops double quotes, so a style attribute
// arrives bare.
const char* const kSpanStyle = "font-family:Ubuntu;font-weight:bold;font-size:16pt;color:#ffffff;";

} // namespace

// The compiled-in parameter table, the INI reading of a table and the typing
// of items built from database rows.
class TestParamTable : public QObject
{
    Q_OBJECT

    QMap<QString, QList<QStringList>> m_table;

private slots:
    void initTestCase()
    {
        // Read once and shared; the tests work on copies of entries and leave the table itself
        // unchanged.
        m_table = VParamAdmin::readParamTable(VParamAdmin::defaultTablePath());
        // A missing table reads as an empty map, not as an error. When initTestCase() fails, Qt
        // Test does not run the test functions, so they can count on a filled table.
        QVERIFY(!m_table.isEmpty());
    }

    void cleanup()
    {
        // Runs after each test function and each data row. Setting an invalid QVariant removes the
        // dynamic property, so a language chosen by valueForDisp() does not reach the next test.
        QCoreApplication::instance()->setProperty("language", QVariant());
    }

    void compiledTableHasEveryEntry()
    {
        // QMap returns its keys in ascending order, so the expected groups are written in that
        // order; an additional group fails as well.
        QCOMPARE(m_table.keys(), (QStringList{"vfoa", "vfob", "wparam"}));
        // Listed alphabetically because the reader delivers the keys of a group sorted, and the
        // comparison below depends on order.
        const QStringList vfoKeys{"agc", "att", "freq", "mode", "pre", "rfg", "sql", "sql_wfm"};
        for (const char* g : {"vfoa", "vfob"}) {
            QStringList keys;
            for (const QStringList& e : m_table.value(g))
                keys << e.at(0);
            QCOMPARE(keys, vfoKeys);
        }
        // The names that follow no numbered pattern, 156 of them, in no particular order; they are
        // sorted below before the comparison.
        QStringList expected = QStringLiteral(
            "lock sple atue auxiqen cmpe cmplevel nbe nbw nbthr nre nrthr dnfe dnfcnt dnfwidth voxe voxg "
            "voxag voxdly km ks kr kimb qsktime cwtrain cwvol cwtone cwdecoder cwdecthresh vi ts tfi fltgrp_ssb "
            "fltgrp_cw fltgrp_am fltgrp_nfm rxvol agcknee agcslope agchang sqlthr sqlthr_fm rfg txpwr micsel imicg "
            "hmicg ling loutg pttmode chge bsmode fftave fftpke fftref fftdec wfref wfmove affftave affftref "
            "bllevel spmode monilevel rit xit menuidx_key menuidx_radiosetting menuidx_radiosetting1 "
            "menuidx_radiosetting2 menuidx_dispsettings vm chnum rphscmp rmagcmp txiofs txqofs bias_drive "
            "bias_final pwrsync modemen modemafc modemfc modemsql mdmmode pskrate rttyrate rttyshift swrs_span "
            "swrs_spd handle_f1 handle_f2 handle_f3 wifien bten msg01 msg02 msg03 msg04 msg05 text_ntp_server1 "
            "text_ntp_server2 text_btdevice text_wifiap datamode repeater_tone sql_tone dtcs csql_dv wf_enable "
            "wfserver_enable fft_zoom_cw scope_style wf_map scope_ygrid_style scope_ratio language ft8_decoder "
            "mfk_menu_index mfk_page_index param_color rxeq_en rxeqwfm_en miceq_en mfkstep_ssb mfkstep_cw "
            "mfkstep_am mfkstep_wfm bsline_width bsline_color_r bsline_color_g bsline_color_b bsline_color_a "
            "bsfill_color_r bsfill_color_g bsfill_color_b bsfill_color_a bwmarker_color_r bwmarker_color_g "
            "bwmarker_color_b bwmarker_color_a scr_saver scr_dim_time scr_off_time bs_cntlnen inter_wifi_bt "
            "wbrm_freq wbrm_mode wbrm_agc wbrm_att wbrm_pre wbrm_sql wbrm_sql_wfm wbrm_rfg wbrm_state "
            "show_rx_dbm wf_speed bandscope_3d").split(QLatin1Char(' '));
        // Four modes with three filters of two entries each add 24 names, from text_ssbflt_1_1 to
        // text_nfmflt_3_2.
        for (const char* m : {"ssb", "cw", "am", "nfm"})
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 2; ++j)
                    expected << QStringLiteral("text_%1flt_%2_%3").arg(QLatin1String(m)).arg(i).arg(j);
        // Three equalizers with five points each add the last 15 names, such as rxeq_p1.
        for (const char* p : {"rxeq_p", "rxeqwfm_p", "miceq_p"})
            for (int i = 1; i <= 5; ++i)
                expected << QLatin1String(p) + QString::number(i);
        expected.sort();
        // Checks the expectation itself: 156 + 24 + 15 = 195. A name dropped from the list above
        // shows up here and is not mistaken for a fault in the table.
        QCOMPARE(expected.size(), 195);
        QStringList keys;
        for (const QStringList& e : m_table.value("wparam"))
            keys << e.at(0);
        // Comparing whole lists catches missing, additional and repeated keys alike.
        QCOMPARE(keys, expected);

        for (auto it = m_table.constBegin(); it != m_table.constEnd(); ++it) {
            for (const QStringList& e : it.value()) {
                // Has to come first, as the lines below index fields 0 to 5; a failure leaves the
                // function before they run.
                QVERIFY2(e.size() == 6, qPrintable(it.key() + ":" + e.value(0)));
                // No quote survives the reader; every numeric item's value
                // lies in its range.
                QVERIFY2(!e.join(QString()).contains(QLatin1Char('"')), qPrintable(e.at(0)));
                const vparam_item_t item = vparam_item_t::fromRow(e[0], e[1], e[2], e[3], e[4], e[5]);
                // Properties and format must be filled in for every row, while value and default
                // may be empty, as they are for msg02.
                QVERIFY2(!e[4].isEmpty() && !e[5].isEmpty(), qPrintable(e.at(0)));
                // Text items carry empty strings as their limits, so a range check has no meaning
                // for them.
                if (!vparam_item_t::isTextName(e[0])) {
                    // Both limits are inclusive: agcknee has a default of -30, which is also its
                    // maximum.
                    QVERIFY2(vnnamespace::vCompare(item.min, item.defaultValue) <= 0
                                 && vnnamespace::vCompare(item.defaultValue, item.max) <= 0,
                             qPrintable(e.at(0)));
                    // The table has to start numeric items at their default. fromRow() puts the
                    // default in place of a value outside the range, so this compares the typed
                    // results, not the raw strings.
                    QCOMPARE(item.value, item.defaultValue);
                }
                if (item.fmt == QLatin1String("s")) {
                    const int labels = item.unit.split(QLatin1Char(',')).size();
                    // Labels count from 0, so the largest value must be below their number. The
                    // mode item has ten labels and a maximum of 9; with a maximum of 10 its last
                    // step would have no label of its own.
                    QVERIFY2(item.max.toInt() < labels, qPrintable(e.at(0)));
                }
            }
        }
    }

    void fullRows_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("expected");
        // The group is part of the row name because keys such as freq and mode occur in more than
        // one group; the names then read vfoa:freq and vfob:freq.
        for (const Row& r : kFullRows)
            QTest::newRow(qPrintable(QStringLiteral("%1:%2").arg(QLatin1String(r.group), QLatin1String(r.key))))
                << QString::fromLatin1(r.group)
                << QStringList{QLatin1String(r.key), QLatin1String(r.tag), QLatin1String(r.value),
                               QLatin1String(r.def), QLatin1String(r.prop), QLatin1String(r.fmt)};
    }

    void fullRows()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, expected);
        QStringList e = entryOf(m_table, group, expected.at(0));
        // An unknown key gives an empty list and stops here, before at(1) would index past its
        // end.
        QCOMPARE(e.size(), 6);
        // An empty expected tag means that the table holds an HTML tag. Only its start is checked
        // here, and the field is then emptied in this copy so that the comparison below still
        // covers the other five fields.
        if (expected.at(1).isEmpty()) {
            QVERIFY(e.at(1).startsWith(QLatin1String("<html>")));
            e[1].clear();
        }
        QCOMPARE(e, expected);
    }

    // Rows that follow a pattern are checked by rule instead of being written out in full. Most
    // failures here point at a single key, but the count of wrapping switches tells only that one
    // was added, lost or given other properties.
    void families()
    {
        // The 24 passband texts.
        const QMap<QString, QStringList> passbands{
            {"ssb", {"150|2850", "300|2700", "600|2400"}},
            {"cw", {"-250|250", "-125|125", "-600|600"}},
            {"am", {"-7500|7500", "-6000|6000", "-4500|4500"}},
            {"nfm", {"-7500|7500", "-5000|5000", "-3500|3500"}},
        };
        for (auto it = passbands.constBegin(); it != passbands.constEnd(); ++it) {
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 2; ++j) {
                    // The filter number i picks the passband and j has no influence on it:
                    // text_ssbflt_2_1 and text_ssbflt_2_2 both hold 300|2700 as value and default,
                    // with the tags SSB FILTER 2-1 and SSB FILTER 2-2.
                    const QString key = QStringLiteral("text_%1flt_%2_%3").arg(it.key()).arg(i).arg(j);
                    const QStringList e = entryOf(m_table, "wparam", key);
                    const QString tag = QStringLiteral("%1 FILTER %2-%3").arg(it.key().toUpper()).arg(i).arg(j);
                    QCOMPARE(e, (QStringList{key, tag, it.value().at(i - 1), it.value().at(i - 1), "0,0,0,0", "d, "}));
                }
            }
        }
        // The wide-band receiver repeats the VFO items.
        const QStringList vfoA[] = {
            entryOf(m_table, "vfoa", "mode"), entryOf(m_table, "vfoa", "agc"), entryOf(m_table, "vfoa", "att"),
            entryOf(m_table, "vfoa", "pre"), entryOf(m_table, "vfoa", "sql"), entryOf(m_table, "vfoa", "sql_wfm"),
            entryOf(m_table, "vfoa", "rfg")};
        // The freq item is left out because its wide-band counterpart has other limits, 42000000
        // to 1002000000 instead of 50000 to 170000000.
        for (const QStringList& v : vfoA) {
            QStringList w = entryOf(m_table, "wparam", "wbrm_" + v.at(0));
            // mid(1) skips the name, the one field that differs, so tag, value, default,
            // properties and format must be equal. A change to one of these items in vfoa has to
            // be repeated in its wbrm_ row.
            QCOMPARE(w.mid(1), v.mid(1));
        }
        // Switches: 27 that wrap (the VFOs' att and pre among them), seven
        // that clamp; the five menu indices never step.
        int wrapping = 0;
        QStringList clamping;
        for (auto it = m_table.constBegin(); it != m_table.constEnd(); ++it) {
            for (const QStringList& e : it.value()) {
                // Trimming lets a label with a trailing blank count as a switch, as in nbe. Rows
                // with further labels after ON, such as fft_zoom_cw with its zoom factors, are
                // passed over.
                if (!e.at(5).startsWith(QLatin1String("s,OFF,ON")) || e.at(5).trimmed() != QLatin1String("s,OFF,ON"))
                    continue;
                // The second number is the flag that separates the two kinds. A switch with other
                // properties, for example another step, would be counted in neither and make one
                // of the checks below fail.
                if (e.at(4) == QLatin1String("1,1,0,1"))
                    ++wrapping;
                else if (e.at(4) == QLatin1String("1,0,0,1"))
                    clamping << e.at(0);
            }
        }
        QCOMPARE(wrapping, 27);
        // Sorted so that the comparison does not depend on the order in which the groups were
        // visited.
        clamping.sort();
        QCOMPARE(clamping, (QStringList{"agchang", "bandscope_3d", "datamode", "modemen", "wf_enable",
                                        "wfserver_enable", "wifien"}));
        for (const QStringList& e : m_table.value("wparam")) {
            // The first number of the properties is the step, 0 in "0,0,0,100". The test for the
            // prefix leaves out mfk_menu_index, which does step by 1.
            if (e.at(0).startsWith(QLatin1String("menuidx_")))
                QCOMPARE(e.at(4).section(QLatin1Char(','), 0, 0), QStringLiteral("0"));
        }
        // NTP servers: the key is the tag, a host as value, no default.
        for (const char* k : {"text_ntp_server1", "text_ntp_server2"}) {
            const QStringList e = entryOf(m_table, "wparam", k);
            QCOMPARE(e.at(1), QString::fromLatin1(k));
            // Only the end of the host name is fixed, so the part before it can change without
            // touching the test.
            QVERIFY(e.at(2).endsWith(QLatin1String("pool.ntp.org")));
            // QString compares null and empty as equal, so this accepts an empty field.
            QCOMPARE(e.at(3), QString());
        }
    }

    void htmlTags_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The opening is the same for every tag, so it is built once; what follows it depends on
        // whether the second line has a colour.
        const QString open = QStringLiteral("<html><center><span style=%1>").arg(QLatin1String(kSpanStyle));
        for (const HtmlTag& t : kHtmlTags) {
            QString tag = open + QLatin1String(t.first);
            // An empty string has the terminating zero as its first character, so this is false
            // for tags with a single span.
            if (*t.secondColor) {
                // Closes the first span before the line break and opens another one with its own
                // weight and colour. The equalizer points need this for normal weight, although
                // their colour is the same white as the first line.
                tag += QStringLiteral("</span><br><span style=font-family:Ubuntu;font-weight:%1;font-size:16pt;"
                                      "color:%2;>%3")
                           .arg(QLatin1String(t.secondWeight), QLatin1String(t.secondColor), QLatin1String(t.second));
            } else {
                tag += QStringLiteral("<br>") + QLatin1String(t.second);
            }
            // Closes whichever span is still open, the only one or the second, so both forms can
            // share this ending.
            tag += QStringLiteral("</span></center></html>");
            QTest::newRow(t.key) << QString::fromLatin1(t.key) << tag;
        }
    }

    void htmlTags()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The comparison is exact, down to the order of the style parts. value(1) gives an empty
        // string for a missing key, so that case fails here without indexing past the end.
        QCOMPARE(entryOf(m_table, "wparam", key).value(1), expected);
    }

    // The INI rules: line continuations join five lines, every double quote
    // is consumed, commas inside the outer quotes stay, trailing blanks stay.
    void parserRules()
    {
        // Between the outer quotes a plain newline separates two fields, while a backslash before
        // a newline swallows it; that is why the opening and closing lines add no empty field. The
        // entries quoted and plain differ only in the quotes around their labels, msg01 has quoted
        // values, short lacks its last two fields, and a second section follows the first.
        const QString path = writeTable(QStringLiteral("rules.ini"),
                                        "# tag\n# value\n# default\n# step,mmflag,min,max\n# fmt,unit\n"
                                        "[wparam]\n"
                                        "quoted=\"\\\n"
                                        "<b style=\"\"color:#fff;font-size:16pt;\"\">A<br>B</b>\n"
                                        "1\n"
                                        "1\n"
                                        "1,1,0,2\n"
                                        "s,\"OFF\",\"ON\",\"AUTO \"\\\n"
                                        "\"\n"
                                        "plain=\"\\\n"
                                        "<b style=\"\"color:#fff;font-size:16pt;\"\">A<br>B</b>\n"
                                        "1\n"
                                        "1\n"
                                        "1,1,0,2\n"
                                        "s,OFF,ON,AUTO \\\n"
                                        "\"\n"
                                        "msg01=\"\\\n"
                                        "MSG01\n"
                                        "\"KR570\"\n"
                                        "\"KR570\"\n"
                                        "0,0,0,0\n"
                                        "d, \\\n"
                                        "\"\n"
                                        "short=\"\\\n"
                                        "SHORT\n"
                                        "1\n"
                                        "1\\\n"
                                        "\"\n"
                                        "[vfoa]\n"
                                        "freq=\"\\\n"
                                        "FREQ\n"
                                        "100\n"
                                        "100\n"
                                        "10,0,50,1000\n"
                                        "d, \\\n"
                                        "\"\n");
        // Stops when the file could not be written; otherwise the checks below would blame the
        // reader for an empty table.
        QVERIFY(!path.isEmpty());
        const auto table = VParamAdmin::readParamTable(path);
        // The groups come out sorted although wparam stands first in the text, and the comment
        // lines at the top produce no entry.
        QCOMPARE(table.keys(), (QStringList{"vfoa", "wparam"}));
        const QStringList quoted = entryOf(table, "wparam", "quoted");
        const QStringList plain = entryOf(table, "wparam", "plain");
        // The doubled quotes of the style attribute are gone, the commas between the labels
        // remain, and so does the blank after AUTO.
        QCOMPARE(quoted, (QStringList{"quoted", "<b style=color:#fff;font-size:16pt;>A<br>B</b>", "1", "1",
                                      "1,1,0,2", "s,OFF,ON,AUTO "}));
        // Without their names the two entries must be identical, which shows that quotes around
        // labels make no difference.
        QCOMPARE(plain.mid(1), quoted.mid(1));
        QCOMPARE(entryOf(table, "wparam", "msg01"), (QStringList{"msg01", "MSG01", "KR570", "KR570", "0,0,0,0", "d, "}));
        // A short entry is not padded to six fields: the name and three lines give four. Code that
        // indexes an entry must check its size first.
        QCOMPARE(entryOf(table, "wparam", "short"), (QStringList{"short", "SHORT", "1", "1"}));
        QCOMPARE(entryOf(table, "vfoa", "freq"), (QStringList{"freq", "FREQ", "100", "100", "10,0,50,1000", "d, "}));
        // Keys come sorted within a group.
        QStringList keys;
        for (const QStringList& e : table.value("wparam"))
            keys << e.at(0);
        // In the text the order is quoted, plain, msg01, short; the reader does not keep it.
        QCOMPARE(keys, (QStringList{"msg01", "plain", "quoted", "short"}));

        // Takes the entry that was read one step further into a typed item, so the two stages are
        // checked together.
        const vparam_item_t item = vparam_item_t::fromRow(quoted[0], quoted[1], quoted[2], quoted[3], quoted[4], quoted[5]);
        QCOMPARE(item.fmt, QStringLiteral("s"));
        // The commas inside the unit survive, so splitting gives back the three labels, the last
        // one still with its blank.
        QCOMPARE(item.unit.split(QLatin1Char(',')), (QStringList{"OFF", "ON", "AUTO "}));
        QCOMPARE(item.mmflag, QStringLiteral("1"));
    }

    void missingTableReadsEmpty()
    {
        // initTestCase() depends on this result, as it recognises a missing table by the empty
        // map.
        QVERIFY(VParamAdmin::readParamTable(krtest::sysroot() + "/tmp/none.ini").isEmpty());
    }

    // The rows pin three rules for the type. A name beginning with msg or text_ in upper or lower
    // case gives text, a lower-case f in the format gives a float, and the remaining rows give an
    // int. The type then holds for the value, default, step and both limits alike.
    void typing_data()
    {
        QTest::addColumn<QStringList>("row");   // pname, ptag, pv, pdef, pprop, pfmt
        QTest::addColumn<int>("type");          // QMetaType of value, default, step, min, max
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("step");
        QTest::addColumn<QVariant>("min");
        QTest::addColumn<QVariant>("max");
        QTest::addColumn<QString>("mmflag");

        // A valid variant that holds an empty string. Text items carry it as step and limits,
        // which typing() tells apart from an invalid variant by its type.
        const QVariant empty = QString();
        // The quotes inside the value stay: it is the INI reader that drops quotes, not fromRow().
        QTest::newRow("msg text") << QStringList{"msg01", "MSG01", "say \"hi\"", "KR570", "0,0,0,0", "d, "}
                                  << int(QMetaType::QString) << QVariant("say \"hi\"") << QVariant("KR570")
                                  << empty << empty << empty << "0";
        // 120 lies above the maximum of 100 and is still kept, because the name makes this a text
        // item and its limits are not applied.
        QTest::newRow("MSG upper case") << QStringList{"MSG09", "M", "120", "x", "1,0,0,100", "d, "}
                                        << int(QMetaType::QString) << QVariant("120") << QVariant("x") << empty
                                        << empty << empty << "0";
        QTest::newRow("Text_ mixed case") << QStringList{"Text_ntp", "T", "pool", "", "0,0,0,0", "d, "}
                                          << int(QMetaType::QString) << QVariant("pool") << QVariant("")
                                          << empty << empty << empty << "0";
        // The prefix has to include the underscore, so textsize is read as the number 12.
        QTest::newRow("text without underscore is numeric")
            << QStringList{"textsize", "T", "12", "10", "1,0,0,100", "d, "} << int(QMetaType::Int) << QVariant(12)
            << QVariant(10) << QVariant(1) << QVariant(0) << QVariant(100) << "0";
        QTest::newRow("float") << QStringList{"kr", "CW RATIO", "3.3", "3.0", "0.1,0,2.5,4.5", "1.1f, "}
                               << int(QMetaType::Float) << QVariant(3.3f) << QVariant(3.0f) << QVariant(0.1f)
                               << QVariant(2.5f) << QVariant(4.5f) << "0";
        // 9.5 is above 8.0, and the result is the default of 5.0, not the nearest limit. The flag
        // stays the text 0.0 as it was written, so comparing it with "0" would not match.
        QTest::newRow("float out of range") << QStringList{"txpwr", "TX POWER", "9.5", "5.0", "1.0,0.0,0.5,8.0", "1.1f,W"}
                                            << int(QMetaType::Float) << QVariant(5.0f) << QVariant(5.0f)
                                            << QVariant(1.0f) << QVariant(0.5f) << QVariant(8.0f) << "0.0";
        // The letter is case-sensitive here: with a capital F the item becomes an int.
        QTest::newRow("F is not a float format") << QStringList{"x", "X", "3", "2", "1,0,0,9", "1.1F, "}
                                                 << int(QMetaType::Int) << QVariant(3) << QVariant(2) << QVariant(1)
                                                 << QVariant(0) << QVariant(9) << "0";
        // 120 becomes the default of 50, not the maximum of 100. A value outside the range is
        // treated as unusable and is not moved to the nearest limit.
        QTest::newRow("int above range") << QStringList{"rxvol", "RX VOLUM", "120", "50", "1,0,0,100", "d, "}
                                         << int(QMetaType::Int) << QVariant(50) << QVariant(50) << QVariant(1)
                                         << QVariant(0) << QVariant(100) << "0";
        // The same below the range: -61 becomes the default of -30 and not the minimum of -60,
        // although it missed that by only 1.
        QTest::newRow("int below range") << QStringList{"agcknee", "AGC", "-61", "-30", "1,0,-60,-30", "d,dB"}
                                         << int(QMetaType::Int) << QVariant(-30) << QVariant(-30) << QVariant(1)
                                         << QVariant(-60) << QVariant(-30) << "0";
        // The limits belong to the range, so -60 is kept.
        QTest::newRow("int at the limits") << QStringList{"agcknee", "AGC", "-60", "-30", "1,0,-60,-30", "d,dB"}
                                           << int(QMetaType::Int) << QVariant(-60) << QVariant(-30) << QVariant(1)
                                           << QVariant(-60) << QVariant(-30) << "0";
        // A leading plus sign is accepted in the value and in the limits, as the table writes +10
        // for fftref.
        QTest::newRow("plus sign") << QStringList{"fftref", "REF", "+7", "0", "1,0,-10,+10", "d,dBm"}
                                   << int(QMetaType::Int) << QVariant(7) << QVariant(0) << QVariant(1)
                                   << QVariant(-10) << QVariant(10) << "0";
        // The value 0 is below the minimum of 1000 and is replaced by the default, which is also
        // 0. The default is not checked against the range, so an item can hold a value outside its
        // own limits.
        QTest::newRow("default outside range is kept")
            << QStringList{"swrs_span", "SWR SCAN SPAN", "0", "0", "1,0,1000,5000", "d, "} << int(QMetaType::Int)
            << QVariant(0) << QVariant(0) << QVariant(1) << QVariant(1000) << QVariant(5000) << "0";
        // Text that is not a number reads as 0. That is below the minimum of 1, so the default of
        // 50 takes its place.
        QTest::newRow("not a number falls back") << QStringList{"nrthr", "NR", "abc", "50", "1,0,1,100", "d, "}
                                                 << int(QMetaType::Int) << QVariant(50) << QVariant(50)
                                                 << QVariant(1) << QVariant(1) << QVariant(100) << "0";
        // Here 0 lies inside the range of 0 to 100, so the unreadable text ends up as 0 and the
        // default is not used. The two rows differ only in whether 0 is allowed.
        QTest::newRow("not a number reads 0") << QStringList{"rxvol", "RX", "abc", "50", "1,0,0,100", "d, "}
                                              << int(QMetaType::Int) << QVariant(0) << QVariant(50) << QVariant(1)
                                              << QVariant(0) << QVariant(100) << "0";
        // The range decides, not the number of labels: 9 is kept although only two labels are
        // given.
        QTest::newRow("label item") << QStringList{"mode", "MODE", "9", "2", "1,1,0,9", "s,LSB,USB"}
                                    << int(QMetaType::Int) << QVariant(9) << QVariant(2) << QVariant(1)
                                    << QVariant(0) << QVariant(9) << "1";
    }

    void typing()
    {
        QFETCH(QStringList, row);
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, step);
        QFETCH(QVariant, min);
        QFETCH(QVariant, max);
        QFETCH(QString, mmflag);
        const vparam_item_t item = vparam_item_t::fromRow(row[0], row[1], row[2], row[3], row[4], row[5]);
        QCOMPARE(item.name, row[0]);
        QCOMPARE(item.tag, row[1]);
        QCOMPARE(item.fmt, row[5].section(QLatin1Char(','), 0, 0));
        // Everything after the first comma is the unit, further commas included: "s,LSB,USB" gives
        // the format s and the unit LSB,USB.
        QCOMPARE(item.unit, row[5].section(QLatin1Char(','), 1));
        QCOMPARE(item.mmflag, mmflag);
        const QVariant got[] = {item.value, item.defaultValue, item.step, item.min, item.max};
        const QVariant want[] = {value, defaultValue, step, min, max};
        for (int i = 0; i < 5; ++i) {
            // The type is checked separately because variants of different number types can
            // compare equal: an int 5 equals a float 5.0, so the comparison of the values alone
            // would miss a wrong type.
            QCOMPARE(got[i].userType(), type);
            QCOMPARE(got[i], want[i]);
        }
    }

    void valueForDisp_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QVariant>("value");   // set after building; invalid: keep
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");

        const QStringList mode{"mode", "MODE", "2", "2", "1,1,0,9", "s,LSB,LSB-DIG,USB,USB-DIG,CW,CWR,AM,SAM,NFM,WFM"};
        // Labels count from 0, so the value 2 gives the third one.
        QTest::newRow("label") << mode << QVariant() << "en_US" << "USB";
        // There are ten labels, so 12 has none of its own and the last one is shown; a negative
        // value gets a fixed text instead.
        QTest::newRow("beyond the labels") << mode << QVariant(12) << "en_US" << "WFM";
        QTest::newRow("negative") << mode << QVariant(-1) << "en_US" << "No data";
        QTest::newRow("translated label") << mode << QVariant(0) << "zh_CN" << QString::fromUtf8("下边带");
        const QStringList onOff{"nbe", "NB ENABLE", "1", "0", "1,1,0,1", "s,OFF,ON "};
        QTest::newRow("trailing blank kept") << onOff << QVariant() << "en_US" << "ON ";
        // The translation is found although the label ends in a blank, and the translated text
        // does not carry that blank over.
        QTest::newRow("trailing blank translated") << onOff << QVariant() << "zh_CN" << QString::fromUtf8("开");
        const QStringList txpwr{"txpwr", "TX POWER", "5.0", "5.0", "1.0,0.0,0.5,8.0", "1.1f,W"};
        // The format gives one decimal, and a blank separates the number from its unit.
        QTest::newRow("float") << txpwr << QVariant() << "en_US" << "5.0 W";
        QTest::newRow("float stepped") << txpwr << QVariant(5.5f) << "en_US" << "5.5 W";
        const QStringList rxvol{"rxvol", "RX VOLUM", "50", "50", "1,0,0,100", "d, "};
        // Two blanks follow the number: one separates it from the unit, and the other is the unit
        // itself. The text row below ends in two blanks for the same reason.
        QTest::newRow("int with blank unit") << rxvol << QVariant() << "en_US" << "50  ";
        const QStringList ks{"ks", "KEYER SPEED", "15", "15", "1,0,5,50", "d,WPM"};
        QTest::newRow("int with unit") << ks << QVariant() << "en_US" << "15 WPM";
        const QStringList msg{"msg01", "MSG01", "CQ \"DX\"", "KR570", "0,0,0,0", "d, "};
        QTest::newRow("text") << msg << QVariant() << "en_US" << "CQ \"DX\"  ";
        // The lower-case f makes this a float item, but the rest of the string is no usable number
        // format; the value is then shown plainly as 1.5.
        const QStringList badFmt{"x", "X", "1.5", "1.5", "1,0,0,9", "%n%sf, "};
        QTest::newRow("unusable float format") << badFmt << QVariant() << "en_US" << "1.5  ";
    }

    void valueForDisp()
    {
        QFETCH(QStringList, row);
        QFETCH(QVariant, value);
        QFETCH(QString, language);
        QFETCH(QString, text);
        VTranslator::init();
        // Has to be set before valueForDisp() is called, since the label text depends on it.
        QCoreApplication::instance()->setProperty("language", language);
        vparam_item_t item = vparam_item_t::fromRow(row[0], row[1], row[2], row[3], row[4], row[5]);
        // Assigned directly, past the range check in fromRow(). A row with 12 or -1 for mode would
        // have become the default of 2, so these cases could not be reached that way.
        if (value.isValid())
            item.value = value;
        QCOMPARE(item.valueForDisp(), text);
    }

    void emptyItem()
    {
        const vparam_item_t item;
        QVERIFY(item.name.isEmpty() && item.tag.isEmpty() && item.fmt.isEmpty() && item.unit.isEmpty()
                && item.mmflag.isEmpty());
        // Invalid variants, unlike the limits of a text item, which are valid variants holding
        // empty strings.
        QVERIFY(!item.value.isValid() && !item.defaultValue.isValid() && !item.step.isValid() && !item.min.isValid()
                && !item.max.isValid());
        // Starts as true so that the check below proves that toInt() cleared it. The number 0
        // alone would look like a real value.
        bool ok = true;
        QCOMPARE(item.value.toInt(&ok), 0);
        QVERIFY(!ok);
    }

    // Each row gives one value and range with two results: bounded stops at the nearest limit,
    // wrapped jumps to the opposite one. A value inside the range is returned unchanged by both.
    void bounds_data()
    {
        QTest::addColumn<QVariant>("min");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("max");
        QTest::addColumn<QVariant>("bounded");
        QTest::addColumn<QVariant>("wrapped");
        QTest::newRow("inside") << QVariant(0) << QVariant(5) << QVariant(9) << QVariant(5) << QVariant(5);
        QTest::newRow("above") << QVariant(0) << QVariant(10) << QVariant(9) << QVariant(9) << QVariant(0);
        // 25 in a range of 0 to 9 wraps to 0, not to the 5 that a remainder would give. However
        // far the value overshoots, it lands exactly on the other limit.
        QTest::newRow("far above jumps, no remainder") << QVariant(0) << QVariant(25) << QVariant(9) << QVariant(9)
                                                       << QVariant(0);
        // 0 is below 1, so it is bounded to 1 and wraps to the upper limit of 3.
        QTest::newRow("below") << QVariant(1) << QVariant(0) << QVariant(3) << QVariant(1) << QVariant(3);
        // 8.5 has to count as larger than the int 8; converting it to an int first would make the
        // two equal. The result is the limit itself with its own type, the int 8 or the float 0.5.
        QTest::newRow("float against int") << QVariant(0.5f) << QVariant(8.5f) << QVariant(8) << QVariant(8)
                                           << QVariant(0.5f);
        QTest::newRow("negative") << QVariant(-60) << QVariant(-61) << QVariant(-30) << QVariant(-60)
                                  << QVariant(-30);
        // The value and the upper limit both exceed 2147483647, the largest signed 32-bit number,
        // and the value is unsigned while the limits are signed; the comparison must not cut off
        // or misread either of them.
        QTest::newRow("64-bit") << QVariant(qlonglong(500000)) << QVariant(qulonglong(3000000000ULL))
                                << QVariant(qlonglong(2200000000LL)) << QVariant(qlonglong(2200000000LL))
                                << QVariant(qlonglong(500000));
    }

    void bounds()
    {
        QFETCH(QVariant, min);
        QFETCH(QVariant, value);
        QFETCH(QVariant, max);
        QFETCH(QVariant, bounded);
        QFETCH(QVariant, wrapped);
        // qBound() works by less-than alone, so this also tests how two variants of different
        // types are ordered.
        QCOMPARE(qBound(min, value, max), bounded);
        QCOMPARE(vnnamespace::vWrap(min, value, max), wrapped);
    }
};

KR_TEST_MAIN_CORE(TestParamTable)
#include "tst_paramtable.moc"
