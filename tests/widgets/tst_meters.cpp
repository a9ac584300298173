#include "krtest.h"
#include "vbarmeter.h"
#include "vmeter.h"

#include <QImage>
#include <QLabel>
#include <QResizeEvent>

namespace {

QImage paint(QWidget& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    w.render(&img);
    return img;
}

QRgb rgb(uint v)
{
    return qRgb((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

} // namespace

class TestMeters : public QObject
{
    Q_OBJECT
private slots:
    void barPeakHoldsThenDecays()
    {
        QWidget host;
        VBarMeter meter(&host, 0, 0, 230, 20);
        meter.bar->setRange(0, 100);
        meter.peakMarker->setRange(0, 100);
        meter.setValue(80);
        meter.replot();
        QCOMPARE(meter.peak, 80);
        for (int i = 0; i < 20; ++i) {
            meter.setValue(40);
            meter.replot();
            QCOMPARE(meter.peak, 80);
        }
        // 10 % of the gap per replot, truncated, never below the value.
        for (int expected : {76, 72, 68, 65}) {
            meter.replot();
            QCOMPARE(meter.peak, expected);
            QCOMPARE(meter.peakMarker->value(), expected);
        }
        for (int i = 0; i < 100; ++i)
            meter.replot();
        QCOMPARE(meter.peak, 40);
        QCOMPARE(meter.bar->value(), 40);
    }

    void barValueIsLimitedToItsRange_data()
    {
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("stored");
        QTest::newRow("above") << 150 << 100;
        QTest::newRow("below") << -5 << 0;
        QTest::newRow("inside") << 42 << 42;
    }
    void barValueIsLimitedToItsRange()
    {
        QFETCH(int, in);
        QFETCH(int, stored);
        QWidget host;
        VBarMeter meter(&host, 0, 0, 230, 20);
        meter.bar->setRange(0, 100);
        meter.setValue(in);
        QCOMPARE(meter.value, stored);
    }

    void barTicksAndStyles()
    {
        QWidget host;
        VBarMeter meter(&host, 10, 10, 230, 20);
        QList<float> fractions {0.0f, 0.5f, 1.2f};
        meter.setTicks(fractions);
        QCOMPARE(meter.ticks, QList<float>({0.0f, 115.0f, 230.0f}));
        // The style templates come from the compiled-in resources.
        QVERIFY(meter.barStyle.contains("rgb(0,255,0)"));
        QVERIFY(meter.barStyle.contains("border-bottom: 2px solid white"));
        QVERIFY(meter.peakStyle.contains("margin: -17px 0"));

        QStringList texts {"0", "5", "9"};
        meter.setTickString(texts);
        QList<uint> colours {0xffffff, 0xff0000};
        meter.setTickColor(colours);
        QVERIFY(meter.tickLabel->isHidden());
        meter.replot();
        QVERIFY(!meter.tickLabel->isHidden());
        const QImage marks = meter.tickLabel->pixmap(Qt::ReturnByValue).toImage();
        // Marks 2 px wide, moved inside the pixmap at both ends.
        for (int x : {1, 115, 229})
            QVERIFY2(marks.pixel(x, 1) == qRgb(255, 255, 255), qPrintable(QString::number(x)));
        QCOMPARE(qAlpha(marks.pixel(60, 1)), 0);
    }

    void hiddenBarIgnoresReplot()
    {
        QWidget host;
        VBarMeter meter(&host, 0, 0, 100, 20);
        meter.hide();
        QVERIFY(meter.bar->isHidden());
        meter.setValue(10);
        meter.replot();
        QCOMPARE(meter.bar->value(), 50);   // still the initial half-way value
        meter.show();
        QCOMPARE(meter.bar->value(), 10);
        QVERIFY(!meter.bar->isHidden());
    }

    void barDisplayModes()
    {
        QWidget host;
        VBarMeter meter(&host, 0, 0, 100, 20);
        meter.displayMode = 1;
        meter.updateDispMode();
        QVERIFY(meter.bar->styleSheet().contains("background: transparent"));
        meter.displayMode = 0;
        meter.updateDispMode();
        QCOMPARE(meter.bar->styleSheet(), meter.barStyle);
        meter.displayMode = 2;
        meter.replot();
        QVERIFY(meter.peakMarker->isHidden());
    }

    void segmentsFollowTheValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("lit");   // segments lit of n
        // Width 250, no title: scale 249 px, pitch 4: 62 segments.
        QTest::newRow("minimum") << 0 << 0;
        QTest::newRow("below minimum") << -10 << 0;
        QTest::newRow("half") << 50 << 31;
        QTest::newRow("a quarter") << 25 << 15;
        QTest::newRow("maximum") << 100 << 62;
    }
    void segmentsFollowTheValue()
    {
        QFETCH(int, value);
        QFETCH(int, lit);
        QWidget host;
        VMeter meter(&host, 0, 0, 250, 40);
        meter.peakDecay = 0.0;   // no peak segment in the way
        meter.value = value;
        const QImage img = paint(meter);
        const int y = meter.topRowHeight + 2 * meter.margin + meter.topTickHeight + 1;
        const int n = 249 / 4;
        for (int i = 0; i < n; ++i) {
            const QRgb expected = rgb(i < lit ? meter.onColor : meter.offColor);
            QVERIFY2(img.pixel(i * 4 + 1, y) == expected, qPrintable(QString("segment %1").arg(i)));
            QCOMPARE(img.pixel(i * 4 + 3, y), qRgb(0, 0, 0));   // the gap
        }
    }

    void segmentsStartRightOfTheTitle()
    {
        QWidget host;
        VMeter meter(&host, 0, 0, 250, 40);
        meter.title = "S\nPo";
        meter.recalcAll();
        QVERIFY(!meter.titleRect.isEmpty());
        const int textW = meter.titleRect.width();
        meter.peakDecay = 0.0;
        meter.value = meter.maximum;
        const QImage img = paint(meter);
        const int y = meter.topRowHeight + 2 * meter.margin + meter.topTickHeight + 1;
        const int n = (250 - textW - 1) / 4;
        for (int i = 0; i < n; ++i)
            QCOMPARE(img.pixel(textW + i * 4 + 1, y), rgb(meter.onColor));
        QVERIFY(img.pixel(textW - 2, y) != rgb(meter.onColor));
    }

    void peakSegmentHoldsThenFalls()
    {
        QWidget host;
        VMeter meter(&host, 0, 0, 250, 40);
        meter.value = 100;
        paint(meter);
        QCOMPARE(meter.peak, 100);
        meter.value = 0;
        for (int i = 0; i < 10; ++i)
            paint(meter);
        QCOMPARE(meter.peak, 100);
        const QImage img = paint(meter);
        QCOMPARE(meter.peak, 90);
        const int y = meter.topRowHeight + 2 * meter.margin + meter.topTickHeight + 1;
        QCOMPARE(img.pixel((62 * 90 / 100) * 4 + 1, y), rgb(meter.peakColor));
    }

    void tickRows()
    {
        QWidget host;
        VMeter meter(&host, 0, 0, 250, 60);
        // (height - 1) - 4 margins - the two tick heights, less the label rows.
        const int before = 59 - 4 - 2 - 2;
        QFont f("DejaVu Sans", 8);
        vmeter_coordinate_t c;
        c.fraction = 0.5;
        c.widthShift = -0.5;
        QList<vmeter_tickitem_t> top {vmeter_tickitem_t(c, "5", Qt::white, f)};
        meter.setTickItems(top, VMeter::Top);
        const int th = QFontMetrics(f).size(Qt::TextSingleLine, "5").height();
        QCOMPARE(meter.topRowHeight, th);
        QCOMPARE(meter.bottomRowHeight, 0);
        QCOMPARE(meter.barHeight, before - th);

        // The tick mark sits at the label's fraction of the scale.
        const QImage img = paint(meter);
        const int x = int(0.5 * 249);
        QCOMPARE(img.pixel(x, th + meter.margin), qRgb(255, 255, 255));

        // An unknown row type replaces nothing but still recomputes the layout.
        meter.title = "SWR";
        QList<vmeter_tickitem_t> other {vmeter_tickitem_t(c, "1", Qt::red, f)};
        meter.setTickItems(other, static_cast<VMeter::VMeterTickType>(7));
        QCOMPARE(meter.topTicks.size(), 1);
        QCOMPARE(meter.topTicks[0].text, QString("5"));
        QCOMPARE(meter.bottomTicks.size(), 0);
        QVERIFY(!meter.titleRect.isEmpty());
    }

    void zeroScaleLightsNothing()
    {
        QWidget host;
        VMeter meter(&host, 0, 0, 250, 40);
        meter.minimum = meter.maximum = 10;
        meter.value = 50;
        meter.peakDecay = 0.0;
        const QImage img = paint(meter);
        const int y = meter.topRowHeight + 2 * meter.margin + meter.topTickHeight + 1;
        QCOMPARE(img.pixel(1, y), rgb(meter.offColor));
    }
};

KR_TEST_MAIN_GUI(TestMeters)
#include "tst_meters.moc"
