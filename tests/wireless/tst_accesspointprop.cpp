/*
 * Checks how access point properties, shaped like those NetworkManager sends over D-Bus, become an
 * AccessPointProp and then a list row. The tests build a property map, pass it through
 * fromProperties, and compare either the resulting fields or the HTML from toDisplayAccessPoint.
 * Where the visible text matters, the HTML is first rendered back to plain text. The cases share
 * no state, so they can run in any order.
 */
#include "accesspointprop.h"
#include "krtest.h"
#include "vwifistrength.h"

#include <QTextDocument>

namespace {

// The C++ type of each value matters as much as the value: numbers are 32-bit unsigned, the SSID
// is raw bytes and the strength is a single byte. A plain int literal here would change what the
// tests feed to fromProperties.
QVariantMap apProperties(const QByteArray& ssid, quint32 wpa, quint32 rsn, uchar strength)
{
    return {{"Flags", 1u},       {"WpaFlags", wpa},       {"RsnFlags", rsn},
            {"Ssid", ssid},      {"Frequency", 2437u},    {"HwAddress", QStringLiteral("02:00:00:00:00:01")},
            {"Mode", 2u},        {"MaxBitrate", 54000u},  {"Bandwidth", 20u},
            {"Strength", QVariant::fromValue(strength)}};
}

// Lets Qt's rich text parser resolve tags and entities, so a name that was escaped correctly comes
// back as typed. An image leaves a placeholder character at its place, so callers match with
// contains or endsWith, not the whole text.
QString plainText(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

const QChar kLock(0xF023);

} // namespace

// Qt Test fills the table from each slot ending in _data, then runs the slot of the same name once
// per row. QFETCH finds columns by name and type, so both must agree between the two slots.
class TestAccessPointProp : public QObject
{
    Q_OBJECT

private slots:
    void readsNetworkManagerTypes()
    {
        // The two security words differ (0x188 and 0), so swapping them while reading would fail.
        const AccessPointProp ap = AccessPointProp::fromProperties(apProperties("Net", 0x188, 0, 71));
        QCOMPARE(ap.flags, 1u);
        QCOMPARE(ap.wpaFlags, 0x188u);
        QCOMPARE(ap.rsnFlags, 0u);
        QCOMPARE(ap.ssid, QStringLiteral("Net"));
        QCOMPARE(ap.frequency, 2437u);
        QCOMPARE(ap.hwAddress, QStringLiteral("02:00:00:00:00:01"));
        QCOMPARE(ap.mode, 2u);
        QCOMPARE(ap.maxBitrate, 54000u);
        QCOMPARE(ap.bandwidth, 20u);
        QCOMPARE(ap.strength, 71);
    }

    void wronglyTypedPropertiesReadAsEmpty()
    {
        // The flags start at 1 and the strength at 50, so the zeros expected below can only come
        // from rejecting the replaced values.
        QVariantMap props = apProperties("Net", 1, 1, 50);
        // QVariant could convert this text to 1; expecting 0 pins that the type is checked and not
        // converted.
        props["WpaFlags"] = QStringLiteral("1");               // text for a number
        props["RsnFlags"] = qlonglong(-1);                     // out of range
        props["Frequency"] = QVariant::fromValue(QByteArray("x"));
        props["Strength"] = 250;                               // beyond 100
        props["HwAddress"] = QByteArray("02:00");              // bytes for text
        const AccessPointProp ap = AccessPointProp::fromProperties(props);
        QCOMPARE(ap.wpaFlags, 0u);
        QCOMPARE(ap.rsnFlags, 0u);
        QCOMPARE(ap.frequency, 0u);
        QCOMPARE(ap.strength, 0);
        QCOMPARE(ap.hwAddress, QString());
        // One bad property must not spoil the others: the untouched SSID still reads.
        QCOMPARE(ap.ssid, QStringLiteral("Net"));

        props["Ssid"] = QStringLiteral("Net");                 // text for the byte array
        // The parentheses are empty because props still holds the wrongly typed address from
        // above.
        QCOMPARE(AccessPointProp::fromProperties(props).ssid, QStringLiteral("Hidden AP ()"));
        QCOMPARE(AccessPointProp::fromProperties(QVariantMap()).ssid, QStringLiteral("Hidden AP ()"));
    }

    // What the list shows, and what nmcli may be given: the SSID's own bytes
    // as text, or nothing (a hidden network, or bytes no text carries).
    void hiddenAndOverlongNames_data()
    {
        QTest::addColumn<QByteArray>("ssid");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("argument");   // null: none
        // Must match the address fixed in apProperties, which the label for a nameless network
        // includes.
        const QString label = "Hidden AP (02:00:00:00:00:01)";
        QTest::newRow("hidden") << QByteArray() << label << true << QString();
        QTest::newRow("32 bytes") << QByteArray(32, 'n') << QString(32, QLatin1Char('n')) << false
                                  << QString(32, QLatin1Char('n'));
        // One byte over the limit drops the whole name, which is not cut to 32 bytes.
        QTest::newRow("33 bytes dropped") << QByteArray(33, 'n') << label << true << QString();
        QTest::newRow("utf-8") << QByteArray("\xe4\xb8\xad\xe6\x96\x87") << QString::fromUtf8("中文") << false
                               << QString::fromUtf8("中文");
        QTest::newRow("blanks and quotes") << QByteArray(" a \"b\" 'c' ") << " a \"b\" 'c' " << false
                                           << " a \"b\" 'c' ";
        // The lone byte 0xE9 is shown as U+FFFD. The network isn't hidden, yet it has no argument,
        // since that replacement would not turn back into the SSID's own bytes.
        QTest::newRow("not utf-8") << QByteArray("caf\xe9") << QString::fromUtf8("caf\xef\xbf\xbd") << false
                                   << QString();
        // Shown up to the NUL; nothing is given to nmcli.
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << "a" << false << QString();
    }
    void hiddenAndOverlongNames()
    {
        QFETCH(QByteArray, ssid);
        QFETCH(QString, shown);
        QFETCH(bool, hidden);
        QFETCH(QString, argument);
        const AccessPointProp ap = AccessPointProp::fromProperties(apProperties(ssid, 0, 0, 10));
        QCOMPARE(ap.ssid, shown);
        QCOMPARE(ap.isHidden(), hidden);
        QString given;
        // The return value tells whether there is an argument; the next comparison can't, because
        // QString treats null and empty as equal.
        QCOMPARE(ap.ssidArgument(&given), !argument.isNull());
        QCOMPARE(given, argument);
    }

    void strengthGlyphs_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("glyph");
        // Both sides of each step are listed: 25 gives glyph 0 and 26 gives 1, and likewise at
        // 50/51 and 75/76.
        const int table[][2] = {{0, 0}, {1, 0}, {25, 0}, {26, 1}, {50, 1}, {51, 2}, {75, 2}, {76, 3}, {100, 3}};
        for (const auto& row : table)
            QTest::newRow(qPrintable(QString::number(row[0]))) << row[0] << row[1];
    }
    void strengthGlyphs()
    {
        QFETCH(int, strength);
        QFETCH(int, glyph);
        QCOMPARE(AccessPointProp::strengthGlyphIndex(strength), glyph);
        AccessPointProp ap = AccessPointProp::fromProperties(apProperties("Net", 0, 0, uchar(strength)));
        // Ties the rendered row to the same index, and requires the strength image to come first.
        QVERIFY(ap.toDisplayAccessPoint(false).startsWith(QStringLiteral("<img src=\"%1\"").arg(VWifiStrength::iconPath(glyph))));
    }

    void lockFromWpaOrRsn_data()
    {
        QTest::addColumn<uint>("wpa");
        QTest::addColumn<uint>("rsn");
        QTest::addColumn<bool>("locked");
        QTest::newRow("open") << 0u << 0u << false;
        QTest::newRow("wpa") << 0x188u << 0u << true;
        // Guards against looking at the WPA flags alone, which are zero here.
        QTest::newRow("wpa2 only") << 0u << 0x188u << true;
        QTest::newRow("both") << 0x188u << 0x188u << true;
    }
    void lockFromWpaOrRsn()
    {
        QFETCH(uint, wpa);
        QFETCH(uint, rsn);
        QFETCH(bool, locked);
        const AccessPointProp ap = AccessPointProp::fromProperties(apProperties("Net", wpa, rsn, 60));
        QCOMPARE(ap.isSecured(), locked);
        const QString text = plainText(ap.toDisplayAccessPoint(false));
        QCOMPARE(text.contains(kLock), locked);
        // The blank before the name must be there with or without the lock.
        QVERIFY(text.endsWith(QStringLiteral(" Net")));
    }

    void rowHtml()
    {
        // The name contains markup, an ampersand and quotes, so any missing escaping shows up.
        // Strength 30 falls in 26 to 50, hence icon 1 below.
        const AccessPointProp ap = AccessPointProp::fromProperties(apProperties("<b>x</b> & \"q\"", 0, 0, 30));
        const QString html = ap.toDisplayAccessPoint(true);
        QVERIFY(html.startsWith(QStringLiteral("<img src=\"%1\"").arg(VWifiStrength::iconPath(1))));
        // Matched character for character, including the blank after "style=".
        QVERIFY(html.contains(QStringLiteral("<span style= \"font:fontawesome;font-size:16pt;color:#ffffff;\">")));
        QVERIFY(html.endsWith(
            QStringLiteral("<span style= \"font:fontawesome;font-size:12pt;color:#00ff00;\"><br>connected</span>")));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        // The name is shown as it is, not as markup.
        const QString text = plainText(html);
        QVERIFY2(text.contains(QStringLiteral(" <b>x</b> & \"q\"")), qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("connected")));
        // The same access point without the connected argument must lose the status line.
        QVERIFY(!plainText(ap.toDisplayAccessPoint(false)).contains(QStringLiteral("connected")));
    }
};

// Rendering through QTextDocument needs a GUI application, not just a core one. The moc include
// has to follow the class, as Q_OBJECT is used in a source file.
KR_TEST_MAIN_GUI(TestAccessPointProp)
#include "tst_accesspointprop.moc"
