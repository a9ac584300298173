#include "krtest.h"
#include "vutilites.h"

#include <QFontMetrics>
#include <QGuiApplication>

class TestVUtilites : public QObject
{
    Q_OBJECT

private slots:
    void fontFitting()
    {
        QFont font(QStringLiteral("Ubuntu"));
        font.setPointSize(20);
        const QString text = QStringLiteral("BANDSTACK");
        // A width that nothing fits stops at 7 pt.
        QCOMPARE(vnnamespace::VUtilites::autoFontSize(text, font, 1), 7);
        QCOMPARE(vnnamespace::VUtilites::autoFontSize(QStringLiteral("W"), font, 3), 7);
        QCOMPARE(vnnamespace::VUtilites::autoFontSize(QString(200, QLatin1Char('W')), font, 50), 7);
        // A font that starts below 7 pt keeps its size.
        QFont small(QStringLiteral("DejaVu Sans"), 6);
        QCOMPARE(vnnamespace::VUtilites::autoFontSize(QStringLiteral("W"), small, 10), 6);
        // Plenty of room keeps the starting size.
        QCOMPARE(vnnamespace::VUtilites::autoFontSize(text, font, 100000), 20);
        // In between, the size found fits and one point more would not.
        const int full = QFontMetrics(QFont(font.family(), 20, font.weight())).boundingRect(text).width();
        const int width = full / 2;
        const int size = vnnamespace::VUtilites::autoFontSize(text, font, width);
        QVERIFY(size > 7 && size < 20);
        auto fits = [&](int pt) {
            const int w = QFontMetrics(QFont(font.family(), pt, font.weight())).boundingRect(text).width();
            return int(float(w) * 1.05f) < width - 2;
        };
        QVERIFY(fits(size));
        QVERIFY(!fits(size + 1));
        QVERIFY(vnnamespace::VUtilites::autoFontSize(text, font, width / 2) <= size);
        // A font given in pixels is left alone.
        QFont pixels(QStringLiteral("Ubuntu"));
        pixels.setPixelSize(18);
        QCOMPARE(vnnamespace::VUtilites::autoFontSize(text, pixels, 10), -1);
    }
};

KR_TEST_MAIN_IMPL(TestVUtilites, QGuiApplication)
#include "tst_vutilites.moc"
