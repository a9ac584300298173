// The Wi-Fi strength levels are drawn, not taken from the icon font (whose
// glyphs for them are empty): each level must show, as a pixmap and inside
// a rich-text row, and the levels must differ.
#include "krtest.h"
#include "vwifistrength.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

namespace {

int inkedPixels(const QImage& image, QRgb background)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != background ? 1 : 0;
    return n;
}

QImage renderHtml(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QImage image(doc.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    doc.documentLayout()->draw(&p, QAbstractTextDocumentLayout::PaintContext());
    return image;
}

} // namespace

class TestVWifiStrength : public QObject
{
    Q_OBJECT

private slots:
    void levelsAreDrawn_data()
    {
        QTest::addColumn<int>("level");
        for (int level = 0; level < VWifiStrength::kLevels; ++level)
            QTest::newRow(qPrintable(QString::number(level))) << level;
    }
    void levelsAreDrawn()
    {
        QFETCH(int, level);
        const int side = 37;
        const QImage icon = VWifiStrength::pixmap(level, side, QColor(Qt::white)).toImage();
        QCOMPARE(icon.size(), QSize(side, side));
        QVERIFY(inkedPixels(icon, qRgba(0, 0, 0, 0)) > side);
        // Only the asked colour is drawn (at full or faint strength).
        const QImage opaque = icon.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (qAlpha(opaque.pixel(x, y)) == 255)
                    QCOMPARE(opaque.pixel(x, y), qRgb(255, 255, 255));

        const QImage row = renderHtml(VWifiStrength::html(level, side));
        QVERIFY(row.height() >= side);
        QVERIFY(inkedPixels(row, qRgb(0, 0, 0)) > side);
    }

    void levelsDiffer()
    {
        QImage previous;
        int previousInk = 0;
        for (int level = 0; level < VWifiStrength::kLevels; ++level) {
            const QImage icon = VWifiStrength::pixmap(level, 37, QColor(Qt::white)).toImage();
            QVERIFY(icon != previous);
            // A stronger level draws more at full strength.
            int full = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    full += qAlpha(icon.pixel(x, y)) > 200 ? 1 : 0;
            QVERIFY2(full > previousInk, qPrintable(QStringLiteral("%1: %2 <= %3").arg(level).arg(full).arg(previousInk)));
            previous = icon;
            previousInk = full;
        }
        // Out-of-range levels are clamped, not blank.
        QCOMPARE(VWifiStrength::iconPath(-1), VWifiStrength::iconPath(0));
        QCOMPARE(VWifiStrength::iconPath(9), VWifiStrength::iconPath(3));
    }
};

KR_TEST_MAIN_GUI(TestVWifiStrength)
#include "tst_vwifistrength.moc"
