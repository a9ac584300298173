/*
 * Runs VTranslator and VQRC through Qt Test, with the application's "language" property choosing
 * whether labels are translated. The first test slot fills the static string map once, and the
 * tests after it read that same map, so a test that alters an entry puts it back. Plain labels are
 * checked against the map, and two-line HTML labels against keyword rules, with the real tags read
 * from the default parameter table. The last test reads resource and disk files as text.
 */
#include "krtest.h"
#include "vparamadmin.h"
#include "vqrc.h"
#include "vtranslator.h"

#include <QFile>

namespace {

// Keys expected in the translator's map. A label added to or dropped from the translator must be
// changed here too, along with the number 150 in the tests, because both the length of this list
// and the size of the map are compared with it.
const char* const kEnglish[] = {
    "AGC LEVEL", "AGC H-TIME", "AGC HANG", "TX POWER", "MIC SEL", "I-MIC GAIN", "H-MIC GAIN", "LINE IN LV",
    "LINE OUT LV", "MONI LEVEL", "PTT MODE", "BANDSTACK", "S/P MODE", "CHARGER", "RF FFT AVE", "RF FFT REF",
    "FFT SPAN", "FFT PK HOLD", "CW ZOOM", "AF FFT AVE", "AF FFT REF", "BL LEVEL", "WF REF", "WF MAP", "WF SPD",
    "SCOPE STYLE", "SCOPE Y GRID", "SC/WF RATIO", "RIT", "XIT", "SPLE", "HANDLE F1", "HANDLE F2", "HANDLE F3", "ON",
    "OFF", "AUTO", "FAST", "SLOW", "BUILT-IN", "HANDLE", "NORMAL", "HAM BAND", "SPEAKER", "TOGGLE", "ALL BAND",
    "EAR PHONE", "PRE", "ATT", "AGC", "TS-", "TS+", "NR", "NB", "DNF", "CW TRAINER", "CW DECODER", "CWD THRESH",
    "BAND", "BAND+AUDIO", "SCOPE", "SCOPE+WF", "SETTING1", "SETTING2", "DISPLAY", "SYSTEM", "MEMORY", "<1> NR",
    "NR DEPTH", "NB WIDTH", "NB LEVEL", "<2> NOTCH", "NOTCH FC", "<1>KEY TYPE", "KEY SPEED", "IAMBIC", "TONE",
    "TONE LEVEL", "<2>QSK TIME", "DI/DA RATIO", "MODEM", "SWR SCAN", "SCAN", "SCANNING", "VOICE CALL", "<1> MSG 1",
    "<2> MSG 1", "MSG 2", "MSG 3", "MSG 4", "MSG 5", "VOICE", "<EMPTY>", "AGC-S", "AGC-F", "AGC-U", "AGC--", "AM",
    "SAM", "LSB", "USB", "L-DIG", "U-DIG", "NFM", "WFM", "CW", "CWR", "SELECT", "DEC", "INC", "DEFAULT", "EXIT",
    "FT8 DECODER", "PARAM COLOR", "WHITE", "GREEN", "RED", "YELLOW", "START", "STOP", "SPAN", "SPEED", "PREV", "NEXT",
    "SELECTED SSID:", "SPLT", "CONNECT", "CONNECTING", "DISCONNECT", "DISCONNECTING", "KEYBOARD", "VKB", "EDIT",
    "WIFI", "PREPARING", "FILTER", "COMP", "COMP LEVEL", "MANUAL", "STRAIGHT", "SQUZ KEY", "SQUZ KEY(R)", "WF MOVE",
    "SSB STEP", "CW STEP", "AM STEP", "WFM STEP", "CENTER LINE", "SHOW RXLV", "3D BANDSCOPE",
};

// Holds pointers to string literals, so nothing is owned or freed. In kHtmlTags the first member
// is the parameter key, not the English label; the label is looked up from that key in the
// parameter table.
struct Pair
{
    const char* english;
    const char* chinese;
};

// Texts other parts compare against, and other fixed ones.
const Pair kFixed[] = {
    {"PRE", "前放"},           {"ATT", "衰减器"},         {"AGC", "自动增益"},       {"TS-", "频率步进-"},
    {"TS+", "频率步进+"},     {"NR", "降噪"},            {"NB", "脉噪抑制"},       {"DNF", "陷波器"},
    {"CW TRAINER", "CW训练器"}, {"FILTER", "滤波器"},       {"SPLT", "异频模式"},     {"SCOPE STYLE", "频谱样式"},
    {"SCOPE Y GRID", "频谱Y刻度样式"}, {"SYSTEM", "系统"}, {"SETTING1", "电台设置1"}, {"MEMORY", "频道"},
    {"<1> NR", "<1> 降噪器"},  {"<1> MSG 1", "<1>预置消息1"}, {"<EMPTY>", "<空>"},     {"VOICE", "语音文件"},
    {"TOGGLE", "单稳态"},      {"BAND", "射频"},          {"L-DIG", "下边带数"},     {"CWR", "下边带报"},
    {"AGC-U", "自定AGC"},      {"SELECT", "选择"},        {"DI/DA RATIO", "点划比例"}, {"BL LEVEL", "背光"},
};

// Every two-line tag of the parameter table and its Chinese label.
const Pair kHtmlTags[] = {
    {"imicg", "内置话筒增益"},
    {"hmicg", "手柄话筒增益"},
    {"ling", "线路输入增益"},
    {"loutg", "线路输出增益"},
    {"monilevel", "监听电平"},
    {"fftave", "射频谱平均"},
    {"fftref", "射频谱参考"},
    {"fftdec", "射频谱宽度"},
    {"fftpke", "峰值保持"},
    {"affftave", "音频谱平均"},
    {"affftref", "音频谱参考"},
    {"wfref", "瀑布图参考"},
    {"wf_map", "瀑布着色图"},
    {"wf_speed", "瀑布图速度"},
    {"scope_style", "音频波形"},
    {"scope_ygrid_style", "频谱Y刻度样式"},
    {"scope_ratio", "频谱/瀑布比例"},
    {"param_color", "参数字符颜色"},
    {"bllevel", "背光亮度"},
    {"bsline_color_r", "射频谱线条颜色\n红"},
    {"bsline_color_g", "射频谱线条颜色\n绿"},
    {"bsline_color_b", "射频谱线条颜色\n蓝"},
    {"bsline_color_a", "射频谱线条颜色\n透明度"},
    {"bsline_width", "射频谱线条宽度"},
    {"bsfill_color_r", "射频谱填充颜色\n红"},
    {"bsfill_color_g", "射频谱填充颜色\n绿"},
    {"bsfill_color_b", "射频谱填充颜色\n蓝"},
    {"bsfill_color_a", "射频谱填充颜色\n透明度"},
    {"bwmarker_color_r", "带宽标记颜色\n红"},
    {"bwmarker_color_g", "带宽标记颜色\n绿"},
    {"bwmarker_color_b", "带宽标记颜色\n蓝"},
    {"bwmarker_color_a", "带宽标记颜色\n透明度"},
    {"scr_saver", "屏幕保护"},
    {"scr_dim_time", "背光变暗时间"},
    {"scr_off_time", "背光关闭时间"},
    {"show_rx_dbm", "显示\n接收电平"},
};

// Sets process-wide state that translate() depends on, so the application object must exist first.
// A null argument becomes an invalid QVariant, which makes Qt remove a dynamic property, so "no
// language set" can be tested apart from a set language.
void setLanguage(const char* lang)
{
    QCoreApplication::instance()->setProperty("language", lang ? QVariant(QString::fromLatin1(lang)) : QVariant());
}

// Builds the two-line tag form. Both texts go into one arg() call, which fills the places in a
// single pass, so a percent sign inside the first text is not taken for a place marker.
QString html(const QString& first, const QString& second)
{
    return QStringLiteral("<html><center><span style=font-weight:bold;>%1<br>%2</span></center></html>")
        .arg(first, second);
}

} // namespace

// Label translation, resource text reading and font fitting.
class TestTranslator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the other slots, so they can count on a filled map.
    void initTestCase()
    {
        QVERIFY(VTranslator::mStringMap.isEmpty());
        setLanguage("zh_CN");
        // The language is already Chinese at this point, so the unchanged label can only come from
        // the empty map and not from the language check.
        QCOMPARE(VTranslator::translate("PRE"), QStringLiteral("PRE"));   // nothing before init
        VTranslator::init();
    }

    // Runs after each test function and each data row, also when one fails, so a language set in
    // one row does not leak into the next.
    void cleanup()
    {
        setLanguage(nullptr);
    }

    void tableIsComplete()
    {
        QCOMPARE(int(sizeof kEnglish / sizeof kEnglish[0]), 150);
        // Equal sizes together with the lookups below rule out extra entries in the map, as long
        // as no label is repeated in kEnglish.
        QCOMPARE(VTranslator::mStringMap.size(), 150);
        setLanguage("zh_CN");
        for (const char* e : kEnglish) {
            const QString text = VTranslator::mStringMap.value(QString::fromLatin1(e));
            // value() gives an empty string for an absent key, so this catches a missing entry as
            // well as a blank one. The label is passed as the message, to name the entry that
            // failed.
            QVERIFY2(!text.isEmpty(), e);
            // An entry that repeats its English label would look the same as an untranslated one,
            // since translate() returns the label itself when it finds nothing.
            QVERIFY2(text != QLatin1String(e), e);
            QCOMPARE(VTranslator::translate(QString::fromLatin1(e)), text);
        }
        for (const Pair& p : kFixed)
            QCOMPARE(VTranslator::mStringMap.value(QString::fromLatin1(p.english)), QString::fromUtf8(p.chinese));
    }

    void secondInitChangesNothing()
    {
        // Plants a marker that differs from the built-in text. If init() filled the map again, the
        // marker would be overwritten, while the size alone would stay at 150 and show nothing.
        VTranslator::mStringMap.insert(QStringLiteral("PRE"), QStringLiteral("changed"));
        VTranslator::init();
        QCOMPARE(VTranslator::mStringMap.size(), 150);
        QCOMPARE(VTranslator::mStringMap.value("PRE"), QStringLiteral("changed"));
        // The map outlives this test, so the real text goes back in.
        VTranslator::mStringMap.insert(QStringLiteral("PRE"), QString::fromUtf8("前放"));
    }

    void english_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("entry") << "PRE";
        // Outside Chinese the label must come back with its three trailing blanks. Trimming
        // belongs to the Chinese lookup and must not show in the result here.
        QTest::newRow("padded entry") << "<1> NR   ";
        QTest::newRow("html") << html("RF FFT", "AVERAGE");
        QTest::newRow("unknown") << "NO SUCH LABEL";
    }

    void english()
    {
        QFETCH(QString, label);
        // Three settings must leave the label alone: another language, no property at all, and
        // zh_TW. The last one means that a test for the prefix "zh" would be too wide.
        setLanguage("en_US");
        QCOMPARE(VTranslator::translate(label), label);
        setLanguage(nullptr);
        QCOMPARE(VTranslator::translate(label), label);
        setLanguage("zh_TW");
        QCOMPARE(VTranslator::translate(label), label);
    }

    void chinese_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        // Blanks at either end are dropped for the lookup and are not restored in the result, so
        // "<1> NR" with three blanks before or after it gives the same text.
        QTest::newRow("trailing blanks") << "<1> NR   " << QString::fromUtf8("<1> 降噪器");
        QTest::newRow("leading blanks") << "   <1> NR" << QString::fromUtf8("<1> 降噪器");
        QTest::newRow("label with blank") << "ON " << QString::fromUtf8("开");
        QTest::newRow("unknown") << "NO SUCH LABEL" << "NO SUCH LABEL";
        QTest::newRow("case matters") << "pre" << "pre";
        // The first line matches the RF FFT keyword but the second matches none of its words. The
        // search has to go on to the later SHOW rule instead of stopping at the first keyword.
        QTest::newRow("html falls through to SHOW")
            << "<html>RF FFT<br>SHOW RX LEVEL</html>" << QString::fromUtf8("显示\n接收电平");
        // When no rule fits, the complete markup comes back, not just the words inside it.
        QTest::newRow("html without a rule") << html("RF FFT", "ZOOM") << html("RF FFT", "ZOOM");
        QTest::newRow("html keyword case") << html("rf fft", "average") << html("rf fft", "average");
        // The keyword rules apply to HTML labels only. The same words as plain text are looked up
        // as an ordinary key, which the map does not hold.
        QTest::newRow("rule words without html") << "RF FFT AVERAGE" << "RF FFT AVERAGE";
        // "AUDIO FFT" also contains "AUDIO", so the longer keyword has to be tried first. The next
        // row shows that "AUDIO" by itself still reaches its own rule.
        QTest::newRow("audio fft before audio") << html("AUDIO FFT", "REF LEVEL") << QString::fromUtf8("音频谱参考");
        QTest::newRow("audio scope") << html("AUDIO", "SCOPE") << QString::fromUtf8("音频波形");
        QTest::newRow("keyword alone") << html("SCREEN", "BRIGHT") << html("SCREEN", "BRIGHT");
    }

    void chinese()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        setLanguage("zh_CN");
        QCOMPARE(VTranslator::translate(label), text);
    }

    void emptyEntryIsUntranslated()
    {
        setLanguage("zh_CN");
        // A key that is present with an empty text must count as untranslated, otherwise a menu
        // would show a blank label. The temporary entry is removed afterwards, which brings the
        // map back to its former size.
        VTranslator::mStringMap.insert(QStringLiteral("BLANK ENTRY"), QString());
        QCOMPARE(VTranslator::translate("BLANK ENTRY"), QStringLiteral("BLANK ENTRY"));
        VTranslator::mStringMap.remove(QStringLiteral("BLANK ENTRY"));
    }

    void parameterTags_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Each row is named after its parameter key, so a failure report points straight to the
        // entry in the parameter table.
        for (const Pair& p : kHtmlTags)
            QTest::newRow(p.english) << QString::fromLatin1(p.english) << QString::fromUtf8(p.chinese);
    }

    // The two-line tags of the compiled-in parameter table, as the menus
    // show them.
    void parameterTags()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        setLanguage("zh_CN");
        QString tag;
        // Each entry holds the key at index 0 and the tag at index 1. value() yields an empty
        // string past the end, so a short entry is passed over. The loop does not stop at a match,
        // so the last entry with the key decides.
        for (const QStringList& e : VParamAdmin::readParamTable(VParamAdmin::defaultTablePath()).value("wparam")) {
            if (e.value(0) == key)
                tag = e.value(1);
        }
        // A key absent from the table leaves the tag empty and fails here, before the translation
        // is compared. It also makes sure that the text takes the route through the HTML rules.
        QVERIFY(tag.startsWith(QLatin1String("<html>")));
        QCOMPARE(VTranslator::translate(tag), text);
    }

    void resourceText()
    {
        // A missing file gives an empty string, both for a resource path and for a path on disk.
        QCOMPARE(VQRC::getQssFromQrcFile(":/no/such/file.qss"), QString());
        QCOMPARE(VQRC::getQssFromQrcFile(krtest::sysroot() + "/tmp/none.qss"), QString());
        const QString table = VQRC::getQssFromQrcFile(VParamAdmin::defaultTablePath());
        // The table's opening comment line must be there, which shows that the text is returned
        // from its first byte.
        QVERIFY(table.startsWith(QLatin1String("# tag\n")));
        QVERIFY(table.contains(QLatin1String("[wparam]")));

        const QString path = krtest::sysroot() + "/tmp/style.qss";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The byte E9 is valid Latin-1 but not valid UTF-8 at this place, so the expected text
        // settles the decoding. The NUL is added as a separate one-byte array because a C string
        // would end at it. The result must stop before that NUL and leave out "after NUL".
        f.write(QByteArray("QLabel { color: #fff; } /* caf\xE9 */\n") + QByteArray(1, '\0') + "after NUL");
        // Closing flushes the buffered bytes, so the read below sees the complete file.
        f.close();
        QCOMPARE(VQRC::getQssFromQrcFile(path), QString::fromLatin1("QLabel { color: #fff; } /* caf\xE9 */\n"));
    }
};

KR_TEST_MAIN_CORE(TestTranslator)
#include "tst_translator.moc"
