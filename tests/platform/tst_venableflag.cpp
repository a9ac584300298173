#include "krtest.h"
#include "venableflag.h"

#include <QStringList>

// The configuration switches' word: only a whole "on" word turns one on.
class TestVEnableFlag : public QObject
{
    Q_OBJECT
private slots:
    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("enable") << "enable" << true;
        QTest::newRow("Enabled") << "Enabled" << true;
        QTest::newRow("ON") << "ON" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("blanks around") << "  enable \t" << true;
        QTest::newRow("not enabled") << "not enabled" << false;
        QTest::newRow("disable") << "disable" << false;
        QTest::newRow("enabled later") << "enabled later" << false;
        QTest::newRow("reenable") << "reenable" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("10") << "10" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("yes") << "yes" << false;
    }
    void words()
    {
        QFETCH(QString, text);
        QFETCH(bool, on);
        QCOMPARE(venableflag::isOn(text), on);
        QCOMPARE(venableflag::isOn(QVariant(text), QStringLiteral("key")), on);
    }

    // QSettings reads "enable, enabled" as a list: never a plain word.
    void listValueIsOff()
    {
        QVERIFY(!venableflag::isOn(QVariant(QStringList{"enable", "enabled"}), QStringLiteral("key")));
    }

    // A value that is neither on nor a plain off word is logged with its
    // key; plain off words stay quiet.
    void unknownWordIsLogged()
    {
        static QStringList lines;
        lines.clear();
        const QtMessageHandler old = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines.append(text); });
        const bool a = venableflag::isOn(QVariant(QStringLiteral("not enabled")), QStringLiteral("factory-mode"));
        const int afterUnknown = lines.size();
        const bool b = venableflag::isOn(QVariant(QStringLiteral("Disabled")), QStringLiteral("factory-mode"));
        qInstallMessageHandler(old);
        QVERIFY(!a && !b);
        QCOMPARE(afterUnknown, 1);
        QVERIFY(lines.first().contains("factory-mode") && lines.first().contains("not enabled"));
        QCOMPARE(lines.size(), 1);
    }
};

KR_TEST_MAIN_CORE(TestVEnableFlag)
#include "tst_venableflag.moc"
