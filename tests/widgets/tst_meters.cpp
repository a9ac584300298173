#include "krtest.h"
#include "vbarmeter.h"
#include "vmeter.h"

#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScreen>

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

// Records the paint events a widget gets.
class PaintLog : public QObject
{
public:
    QVector<QRect> rects;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};

// Runs the paints that updates scheduled.
void flushPaints()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A shown meter laid out like the receive meter: title, two label rows.
struct ShownMeter
{
    QWidget host;
    VMeter* meter;
    ShownMeter()
    {
        host.resize(270, 70);
        meter = new VMeter(&host, 10, 6, 250, 58);
        const QFont f("DejaVu Sans", 9);
        auto tick = [&f](const QString& text, double fraction, double shift, const QColor& color) {
            vmeter_coordinate_t c;
            c.fraction = fraction;
            c.widthShift = shift;
            return vmeter_tickitem_t(c, text, color, f);
        };
        meter->setTickItems({tick("1", 0.05, -0.65, Qt::white), tick("9", 0.45, -0.65, Qt::white),
                             tick("+60dB", 0.9, -0.5, Qt::red)},
                            VMeter::Top);
        meter->setTickItems({tick(".5", 0.0625, -0.5, Qt::white), tick("8W", 0.99, -0.85, Qt::white)},
                            VMeter::Bottom);
        meter->onColor = 0x0064ff;
        meter->title = "S\nPo";
        meter->font = QFont("DejaVu Sans", 12);
        meter->recalcAll();
        host.show();
    }
    // What the screen shows of the meter: the window's backing store, which
    // keeps whatever earlier paints left where no later one reached.
    QImage shown()
    {
        flushPaints();
        const QImage window = host.screen()->grabWindow(host.winId()).toImage();
        return window.copy(meter->geometry()).convertToFormat(QImage::Format_RGB32);
    }
};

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

    // A centre-zero range reaches the bar and its peak marker alike; the
    // peak marker follows the value inside it.
    void barRangeSetsBarAndPeak()
    {
        QWidget host;
        VBarMeter meter(&host, 0, 0, 120, 22);
        meter.setRange(-50, 50);
        QCOMPARE(meter.bar->minimum(), -50);
        QCOMPARE(meter.bar->maximum(), 50);
        QCOMPARE(meter.peakMarker->minimum(), -50);
        QCOMPARE(meter.peakMarker->maximum(), 50);
        meter.setValue(-80);
        QCOMPARE(meter.value, -50);
        meter.setValue(20);
        meter.replot();
        QCOMPARE(meter.bar->value(), 20);
        QCOMPARE(meter.peakMarker->value(), 20);
        // raise() lifts both over a sibling laid on top of them.
        auto* cover = new QWidget(&host);
        cover->setGeometry(0, 0, 120, 22);
        meter.raise();
        const QObjectList order = host.children();
        QVERIFY(order.indexOf(meter.peakMarker) > order.indexOf(cover));
        QVERIFY(order.indexOf(meter.bar) > order.indexOf(cover));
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

    void steadyMeterIsNotRepainted()
    {
        ShownMeter m;
        QVERIFY(QTest::qWaitForWindowExposed(&m.host));
        PaintLog log;
        m.meter->installEventFilter(&log);
        // Sets `v` `times` times, each followed by the paints it caused;
        // returns how many there were.
        auto paintsFor = [&](int v, int times) {
            log.rects.clear();
            for (int i = 0; i < times; ++i) {
                m.meter->setValue(v);
                flushPaints();
            }
            return log.rects.size();
        };
        // Sets `v` until the peak rests on it (held again), as the passes of
        // the display tick would.
        auto settle = [&](int v) {
            int calls = 0;
            for (; calls < 200 && m.meter->peak != v; ++calls)
                paintsFor(v, 1);
            paintsFor(v, 1);   // the hold starts again on the value
            return calls;
        };
        QCOMPARE(paintsFor(30, 1), 1);
        settle(30);   // the peak of the first value, 50, falls to 30
        QCOMPARE(m.meter->peak, 30);
        // Nothing moves now, and nothing is painted.
        QCOMPARE(paintsFor(30, 20), 0);

        // A new value repaints the segment row only.
        QCOMPARE(paintsFor(31, 1), 1);
        QCOMPARE(log.rects.first(), m.meter->segmentRow());
        QCOMPARE(m.meter->segmentRow().width(), m.meter->width());

        // A lower value: the held peak counts down and falls with one row
        // paint per call until it rests on the value again; then nothing.
        QVector<QRect> rows;
        int calls = 0;
        for (; calls < 200 && m.meter->peak != 10; ++calls) {
            paintsFor(10, 1);
            rows += log.rects;
        }
        QCOMPARE(m.meter->peak, 10);
        QVERIFY(calls > 10);   // the hold, then the fall
        QCOMPARE(rows, QVector<QRect>(calls, m.meter->segmentRow()));
        settle(10);
        QCOMPARE(paintsFor(10, 20), 0);

        // The test switch repaints the whole meter every time.
        m.meter->repaintWhole = true;
        QCOMPARE(paintsFor(10, 1), 1);
        QCOMPARE(log.rects.first(), m.meter->rect());
    }

    // After any run of values, row repaints leave the picture of a meter
    // painted whole at the last value, peak included.
    void rowRepaintsEndAtTheWholePicture_data()
    {
        QTest::addColumn<QVector<int>>("values");
        QTest::newRow("rise") << QVector<int>{0, 10, 20, 40, 80};
        QTest::newRow("fall through hold and decay") << QVector<int>{90, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
        QTest::newRow("spikes") << QVector<int>{5, 100, 0, 70, 3, 99, 1, 1, 50};
        QTest::newRow("past both ends") << QVector<int>{150, -20, 120, 0};
        QTest::newRow("steady") << QVector<int>{0, 0, 0, 0};
        QVector<int> noise;
        QRandomGenerator rng(3);
        for (int i = 0; i < 120; ++i)
            noise << int(rng.bounded(101));
        QTest::newRow("noise") << noise;
    }
    void rowRepaintsEndAtTheWholePicture()
    {
        QFETCH(QVector<int>, values);
        ShownMeter m;
        QVERIFY(QTest::qWaitForWindowExposed(&m.host));
        for (int v : qAsConst(values)) {
            m.meter->setValue(v);
            flushPaints();
        }
        // Let the peak settle on the last value, as a fresh meter shows it.
        for (int i = 0; i < 200 && m.meter->peak != values.last(); ++i) {
            m.meter->setValue(values.last());
            flushPaints();
        }
        QCOMPARE(m.meter->peak, values.last());
        const QImage after = m.shown();

        ShownMeter fresh;
        fresh.meter->setValue(values.last());
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.host));
        const QImage expected = fresh.shown();
        QCOMPARE(fresh.meter->peak, values.last());
        QCOMPARE(after.size(), expected.size());
        QVERIFY(after == expected);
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
