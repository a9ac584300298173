/*
 * Pins down how a network name becomes the name of its settings file, from fixed pairs of input
 * and expected output, then from rules that must hold over a set of awkward names. Both go through
 * fileName(); filePath() is checked to put that result directly under the given folder. An empty
 * result means there is no usable file name.
 */
#include "krtest.h"
#include "wlansettingsname.h"

#include <QSet>

class TestWlanSettingsName : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("file");
        // Names that had files before keep them.
        QTest::newRow("plain") << "HomeNet" << "HomeNet";
        QTest::newRow("blanks") << "My Home Net" << "My_Home_Net";
        QTest::newRow("quote") << "x'y" << "x'y";
        QTest::newRow("semicolon") << "a;b" << "a;b";
        QTest::newRow("command") << "$(touch p)" << "$(touch_p)";
        QTest::newRow("cjk") << QString::fromUtf8("中文") << QString::fromUtf8("中文");
        QTest::newRow("inner dot") << "a.b" << "a.b";
        // Names that could pick a path or clash are encoded.
        QTest::newRow("slash") << "../../etc/x" << "%2E.%2F..%2Fetc%2Fx";
        // Only a leading dot is encoded, so ".." gives "%2E." with its second dot kept.
        QTest::newRow("dot") << "." << "%2E";
        QTest::newRow("dotdot") << ".." << "%2E.";
        QTest::newRow("hidden") << ".cfg" << "%2Ecfg";
        // The percent sign is itself encoded; otherwise this name would share a file with "100/".
        QTest::newRow("percent") << "100%2F" << "100%252F";
        QTest::newRow("newline") << "a\nb" << "a%0Ab";
        // The explicit length 3 keeps the NUL and the "b"; without it the string would end after
        // "a".
        QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << "a%00b";
        // Encoding works on UTF-8 bytes: U+0085 is the two bytes C2 85, hence two escapes.
        QTest::newRow("c1 control") << QString(QChar(0x85)) << "%C2%85";
        QTest::newRow("empty") << "" << "";
    }
    void names()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, file);
        QCOMPARE(wlansettingsname::fileName(ssid), file);
    }

    // Whatever the name, the file stays directly inside the folder, and two
    // different names never share a file unless they differ only by blank/"_".
    void staysInsideAndDistinct()
    {
        // Holds raw names beside their encoded look-alikes, such as "a/b" and "a%2Fb", which must
        // give "a%2Fb" and "a%252Fb".
        const QStringList names = {"a", "a/b", "a%2Fb", "a%b", ".", "..", "...", "./x", "%2E", "/", "//",
                                   "a\tb", "a\rb", "x/..", "a b", QString::fromUtf8("\xc3\xa9t\xc3\xa9")};
        QSet<QString> seen;
        for (const QString& n : names) {
            const QString f = wlansettingsname::fileName(n);
            QVERIFY2(!f.isEmpty(), qPrintable(n));
            QVERIFY2(!f.contains(QLatin1Char('/')), qPrintable(f));
            QVERIFY2(!f.startsWith(QLatin1Char('.')), qPrintable(f));
            QVERIFY2(!seen.contains(f), qPrintable(f));
            seen.insert(f);
            QCOMPARE(wlansettingsname::filePath(QStringLiteral("/cfg"), n), QStringLiteral("/cfg/") + f);
        }
        // An empty name gives an empty path, not the folder itself.
        QCOMPARE(wlansettingsname::filePath(QStringLiteral("/cfg"), QString()), QString());
    }

    void tooLongForAFileName()
    {
        QCOMPARE(wlansettingsname::fileName(QString(255, QLatin1Char('a'))), QString(255, QLatin1Char('a')));
        // Length counts after encoding: each U+0001 becomes the three characters "%01", so 86
        // characters are already too many.
        QCOMPARE(wlansettingsname::fileName(QString(86, QChar(0x0001))), QString());   // 258 bytes encoded
    }
};

KR_TEST_MAIN_CORE(TestWlanSettingsName)
#include "tst_wlansettingsname.moc"
