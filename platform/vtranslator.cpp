/*
 * Turns English screen labels into Chinese when the application's "language" property is zh_CN,
 * and otherwise hands them back unchanged. translate() first looks up the whole label in a map
 * that init() fills once from a constant table; on a miss, a label containing "<html>" goes
 * through the keyword rules of translateHtml(). Before init() the map is empty, so plain labels
 * stay English while the keyword rules already work. The map is shared between threads under one
 * lock; the constant tables need none.
 */
#include "vtranslator.h"

#include <QCoreApplication>
#include <QMutex>

#include "vlocker.h"
#include <QVariant>

QMap<QString, QString> VTranslator::mStringMap;

// init() may run while another thread translates a label; the table is
// filled and read under this lock.
static QMutex g_mapLock;

namespace {
// One label and its translation, both UTF-8 text. The English side must equal the trimmed label
// exactly, case included, or the lookup misses; an empty Chinese side would count as a miss too.
struct Entry
{
    const char* english;
    const char* chinese;
};

// In the order the labels were collected (150 entries).
const Entry kEntries[] = {
    {"AGC LEVEL", "AGC电平"},
    {"AGC H-TIME", "AGC保持时间"},
    {"AGC HANG", "AGC保持"},
    {"TX POWER", "发射功率"},
    {"MIC SEL", "话筒选择"},
    {"I-MIC GAIN", "内置话筒增益"},
    {"H-MIC GAIN", "手柄话筒增益"},
    {"LINE IN LV", "线路输入电平"},
    {"LINE OUT LV", "线路输出电平"},
    {"MONI LEVEL", "监听电平"},
    {"PTT MODE", "PTT模式"},
    {"BANDSTACK", "波段堆栈"},
    {"S/P MODE", "扬声器/耳机"},
    {"CHARGER", "充电器"},
    {"RF FFT AVE", "射频谱平均"},
    {"RF FFT REF", "射频谱参考"},
    {"FFT SPAN", "频谱宽度"},
    {"FFT PK HOLD", "峰值保持"},
    {"CW ZOOM", "CW缩放"},
    {"AF FFT AVE", "音频谱平均"},
    {"AF FFT REF", "音频谱参考"},
    {"BL LEVEL", "背光"},
    {"WF REF", "瀑布图参考"},
    {"WF MAP", "瀑布着色图"},
    {"WF SPD", "瀑布图速度"},
    {"SCOPE STYLE", "频谱样式"},
    {"SCOPE Y GRID", "频谱Y刻度样式"},
    {"SC/WF RATIO", "频谱/瀑布比例"},
    {"RIT", "接收微调"},
    {"XIT", "发射微调"},
    {"SPLE", "异频"},
    {"HANDLE F1", "手柄F1"},
    {"HANDLE F2", "手柄F2"},
    {"HANDLE F3", "手柄F3"},
    {"ON", "开"},
    {"OFF", "关"},
    {"AUTO", "自动"},
    {"FAST", "快"},
    {"SLOW", "慢"},
    {"BUILT-IN", "内置"},
    {"HANDLE", "手柄"},
    {"NORMAL", "普通"},
    {"HAM BAND", "业余波段"},
    {"SPEAKER", "扬声器"},
    {"TOGGLE", "单稳态"},
    {"ALL BAND", "全波段"},
    {"EAR PHONE", "耳机"},
    {"PRE", "前放"},
    {"ATT", "衰减器"},
    {"AGC", "自动增益"},
    {"TS-", "频率步进-"},
    {"TS+", "频率步进+"},
    {"NR", "降噪"},
    {"NB", "脉噪抑制"},
    {"DNF", "陷波器"},
    {"CW TRAINER", "CW训练器"},
    {"CW DECODER", "CW解码器"},
    {"CWD THRESH", "CW解码门限"},
    {"BAND", "射频"},
    {"BAND+AUDIO", "射频+音频"},
    {"SCOPE", "频谱"},
    {"SCOPE+WF", "频谱+瀑布图"},
    {"SETTING1", "电台设置1"},
    {"SETTING2", "电台设置2"},
    {"DISPLAY", "显示设置"},
    {"SYSTEM", "系统"},
    {"MEMORY", "频道"},
    {"<1> NR", "<1> 降噪器"},
    {"NR DEPTH", "降噪深度"},
    {"NB WIDTH", "脉噪宽度"},
    {"NB LEVEL", "脉噪电平"},
    {"<2> NOTCH", "<2> 陷波器"},
    {"NOTCH FC", "陷波频率"},
    {"<1>KEY TYPE", "<1>电键类型"},
    {"KEY SPEED", "电键速度"},
    {"IAMBIC", "自动键模式"},
    {"TONE", "侧音频率"},
    {"TONE LEVEL", "侧音音量"},
    {"<2>QSK TIME", "<2>QSK时间"},
    {"DI/DA RATIO", "点划比例"},
    {"MODEM", "数字模式"},
    {"SWR SCAN", "驻波扫描"},
    {"SCAN", "扫描"},
    {"SCANNING", "扫描中"},
    {"VOICE CALL", "语音呼叫"},
    {"<1> MSG 1", "<1>预置消息1"},
    {"<2> MSG 1", "<2>预置消息1"},
    {"MSG 2", "预置消息2"},
    {"MSG 3", "预置消息3"},
    {"MSG 4", "预置消息4"},
    {"MSG 5", "预置消息5"},
    {"VOICE", "语音文件"},
    {"<EMPTY>", "<空>"},
    {"AGC-S", "慢速AGC"},
    {"AGC-F", "快速AGC"},
    {"AGC-U", "自定AGC"},
    {"AGC--", "AGC关"},
    {"AM", "调幅"},
    {"SAM", "同步调幅"},
    {"LSB", "下边带"},
    {"USB", "上边带"},
    {"L-DIG", "下边带数"},
    {"U-DIG", "上边带数"},
    {"NFM", "窄带调频"},
    {"WFM", "宽带调频"},
    {"CW", "等幅报"},
    {"CWR", "下边带报"},
    {"SELECT", "选择"},
    {"DEC", "减小"},
    {"INC", "增大"},
    {"DEFAULT", "默认值"},
    {"EXIT", "退出"},
    {"FT8 DECODER", "FT8解码器"},
    {"PARAM COLOR", "参数颜色"},
    {"WHITE", "白色"},
    {"GREEN", "绿色"},
    {"RED", "红色"},
    {"YELLOW", "黄色"},
    {"START", "开始"},
    {"STOP", "停止"},
    {"SPAN", "带宽"},
    {"SPEED", "速度"},
    {"PREV", "上一页"},
    {"NEXT", "下一页"},
    {"SELECTED SSID:", "已选网络:"},
    {"SPLT", "异频模式"},
    {"CONNECT", "连接"},
    {"CONNECTING", "连接中"},
    {"DISCONNECT", "断开"},
    {"DISCONNECTING", "断开中"},
    {"KEYBOARD", "键盘"},
    {"VKB", "虚拟键盘"},
    {"EDIT", "编辑"},
    {"WIFI", "无线网络"},
    {"PREPARING", "准备中"},
    {"FILTER", "滤波器"},
    {"COMP", "压缩器"},
    {"COMP LEVEL", "压缩电平"},
    {"MANUAL", "手动"},
    {"STRAIGHT", "手键"},
    {"SQUZ KEY", "自动键"},
    {"SQUZ KEY(R)", "自动键(反)"},
    {"WF MOVE", "瀑布图移动"},
    {"SSB STEP", "SSB步进"},
    {"CW STEP", "CW步进"},
    {"AM STEP", "AM步进"},
    {"WFM STEP", "WFM步进"},
    {"CENTER LINE", "中心线"},
    {"SHOW RXLV", "显示接收电平"},
    {"3D BANDSCOPE", "3D频谱"},
};

// Keyword rules for HTML labels: the first group whose keyword is present
// and one of whose sub-keywords matches (or that has none) gives the text.
struct HtmlRule
{
    const char* keyword;
    const char* subKeyword;   // nullptr: the keyword alone decides
    // Replaces the whole label, markup included, so the result is plain text; a "\n" in it puts
    // the rest on a second line.
    const char* chinese;
};

// The order matters, as the search stops at the first match: the "AUDIO FFT" rows stand before the
// wider "AUDIO" with "SCOPE", so a label that holds "AUDIO FFT", "AVERAGE" and "SCOPE" is taken as
// the average. A new row with a broad keyword belongs after the narrower ones it overlaps.
const HtmlRule kHtmlRules[] = {
    {"BUILT-IN MIC", nullptr, "内置话筒增益"},
    {"HANDLE MIC", nullptr, "手柄话筒增益"},
    {"LINE IN", nullptr, "线路输入增益"},
    {"LINE OUT", nullptr, "线路输出增益"},
    {"MONITOR", nullptr, "监听电平"},
    {"RF FFT", "AVERAGE", "射频谱平均"},
    {"RF FFT", "REF LEVEL", "射频谱参考"},
    {"RF FFT", "SPAN", "射频谱宽度"},
    {"RF FFT", "PEAK HOLD", "峰值保持"},
    {"AUDIO FFT", "AVERAGE", "音频谱平均"},
    {"AUDIO FFT", "REF LEVEL", "音频谱参考"},
    {"WATERFALL", "REF LEVEL", "瀑布图参考"},
    {"WATERFALL", "COLOR MAP", "瀑布着色图"},
    {"WATERFALL", "SPEED", "瀑布图速度"},
    {"AUDIO", "SCOPE", "音频波形"},
    {"SCOPE Y GRID", nullptr, "频谱Y刻度样式"},
    {"SCOPE/WF", nullptr, "频谱/瀑布比例"},
    {"PARAMETER", nullptr, "参数字符颜色"},
    {"BACKLIGHT", nullptr, "背光亮度"},
    {"SCOPE LINE", "RED", "射频谱线条颜色\n红"},
    {"SCOPE LINE", "GREEN", "射频谱线条颜色\n绿"},
    {"SCOPE LINE", "BLUE", "射频谱线条颜色\n蓝"},
    {"SCOPE LINE", "ALPHA", "射频谱线条颜色\n透明度"},
    {"SCOPE LINE", "WIDTH", "射频谱线条宽度"},
    {"SCOPE FILL", "RED", "射频谱填充颜色\n红"},
    {"SCOPE FILL", "GREEN", "射频谱填充颜色\n绿"},
    {"SCOPE FILL", "BLUE", "射频谱填充颜色\n蓝"},
    {"SCOPE FILL", "ALPHA", "射频谱填充颜色\n透明度"},
    {"BW MARKER", "RED", "带宽标记颜色\n红"},
    {"BW MARKER", "GREEN", "带宽标记颜色\n绿"},
    {"BW MARKER", "BLUE", "带宽标记颜色\n蓝"},
    {"BW MARKER", "ALPHA", "带宽标记颜色\n透明度"},
    {"SCREEN", "SAVER", "屏幕保护"},
    {"SCREEN", "DIM TIME", "背光变暗时间"},
    {"SCREEN", "OFF TIME", "背光关闭时间"},
    {"SHOW", "RX LEVEL", "显示\n接收电平"},
};
} // namespace

void VTranslator::init()
{
    vnnamespace::VLocker lock(&g_mapLock);
    // Tested under the lock, so of two threads that start together the second waits, finds the
    // table filled and leaves it alone.
    if (!mStringMap.isEmpty())
        return;
    for (const Entry& e : kEntries)
        mStringMap.insert(QString::fromUtf8(e.english), QString::fromUtf8(e.chinese));
}

QString VTranslator::translateHtml(const QString& label)
{
    // Keyword and sub-keyword are looked for separately, anywhere in the label and with case, so
    // tags may stand between them. "<html>SCOPE LINE<br>RED</html>" passes over the rows before
    // "SCOPE LINE" and matches the one with "RED".
    for (const HtmlRule& r : kHtmlRules) {
        if (!label.contains(QLatin1String(r.keyword)))
            continue;
        // A sub-keyword that is not found only passes over this row; later rows with the same
        // keyword still get their turn, as "SPAN" does after "AVERAGE" and "REF LEVEL" under "RF
        // FFT".
        if (!r.subKeyword || label.contains(QLatin1String(r.subKeyword)))
            return QString::fromUtf8(r.chinese);
    }
    return label;
}

QString VTranslator::translate(const QString& label)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // The property is read on each call, so a new language shows from the next translation on;
    // texts already handed out stay as they are. A property that was never set reads as an empty
    // string and leaves the label in English.
    if (!app || app->property("language").toString() != QLatin1String("zh_CN"))
        return label;
    {
        // The block ends the lock before the keyword search, which reads only constant data and
        // need not hold up other threads.
        vnnamespace::VLocker lock(&g_mapLock);
        // Trimmed for the lookup only: " ON " finds "开" and loses its spaces, while a label that
        // is not found goes back with them. A missing key gives an empty string, which the next
        // test takes as a miss.
        const QString text = mStringMap.value(label.trimmed());
        if (!text.isEmpty())
            return text;
    }
    // Keeps the loose keyword match away from plain text: "SCREEN SAVER" has no table entry and
    // stays English, though a rule would match its words inside an HTML label.
    if (!label.contains(QLatin1String("<html>")))
        return label;
    return translateHtml(label);
}
