#include "krtest.h"
#include "lookscope.h"
#include "xyplot.h"

#include <QImage>
#include <QPainter>

namespace {

const QSize kPlot(202, 102);   // a 200 x 100 picture inside a one-pixel frame

// The routine on a QImage, as any host calls it.
QImage paintOnImage(XYPlotDrawing& plot)
{
    QImage img(kPlot, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    plot.paint(&p, kPlot);
    return img;
}

bool yellow(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60; }

} // namespace

class TestXYPlotDrawing : public QObject
{
    Q_OBJECT

private slots:
    // One sample: the older plot draws it at x = 0, a vertical line from the
    // centre down by gain x sample; the newer one at the picture's right end.
    void oneSample_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("column0Yellow");
        QTest::newRow("newer") << false << 0;
        QTest::newRow("older") << true << 26;   // rows 51..76
    }
    void oneSample()
    {
        QFETCH(bool, older);
        QFETCH(int, column0Yellow);
        LookScope look(older);
        XYPlotDrawing plot;
        plot.resizePicture(kPlot);
        QCOMPARE(plot.pixmap.size(), QSize(200, 100));
        QCOMPARE(plot.targetLevel, 40.0f);
        QVector<float> one{0.05f};   // 25 px at the starting gain of 500
        plot.setSamples(one);
        const QImage img = paintOnImage(plot);

        const int c = kPlot.height() / 2;
        int yellowRows = 0, first = -1, last = -1;
        for (int y = 0; y < kPlot.height(); ++y)
            if (yellow(img.pixel(0, y))) {
                ++yellowRows;
                first = first < 0 ? y : first;
                last = y;
            }
        if (older) {
            QCOMPARE(yellowRows, column0Yellow);
            QCOMPARE(first, c);
            QCOMPARE(last, c + 25);
        } else {
            QVERIFY2(yellowRows <= 1, qPrintable(QString::number(yellowRows)));
            // The line to the sample at the right end, halfway down it.
            bool halfway = false;
            for (int y = c + 10; y <= c + 15; ++y)
                halfway = halfway || yellow(img.pixel(100, y));
            QVERIFY(halfway);
        }
        // The frame is white in both.
        QCOMPARE(img.pixel(1, 10), qRgb(255, 255, 255));
        QCOMPARE(img.pixel(10, 1), qRgb(255, 255, 255));
    }

    // Every sample feeds the gain in the older plot; the newer one skips
    // those left of x = 1 (step 0.2 px: the first four).
    void samplesFedToTheGain_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("fed");
        QTest::newRow("newer") << false << 996;
        QTest::newRow("older") << true << 1000;
    }
    void samplesFedToTheGain()
    {
        QFETCH(bool, older);
        QFETCH(int, fed);
        LookScope look(older);
        XYPlotDrawing plot;
        plot.resizePicture(kPlot);
        QVector<float> silence(1000, 0.0f);
        plot.setSamples(silence);
        paintOnImage(plot);
        // Silence: the error is the whole target (40) every sample, 0.004 a
        // sample; float sums drift by far less than one sample's share.
        QVERIFY2(qAbs(plot.gain - (500.0f + float(fed) * 0.0001f * 40.0f)) < 0.005f,
                 qPrintable(QString::number(plot.gain, 'f', 5)));
    }

    // One step of the level follower and the gain, target 40 px.
    void gainControl_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("sample");
        QTest::addColumn<float>("newLevel");
        QTest::addColumn<float>("newGain");
        // attack 0.5: level 0 -> 0.1; error 40 - 50 = -10, lowered by 0.01 x 10
        QTest::newRow("attack, lower") << 0.0f << 500.0f << 0.2f << 0.1f << 499.9f;
        QTest::newRow("negative sample counts by its size") << 0.0f << 500.0f << -0.2f << 0.1f << 499.9f;
        // decay 0.001: 0.1 -> 0.0999; error 40 - 49.95, lowered by 0.01 x 9.95
        QTest::newRow("decay") << 0.1f << 500.0f << 0.0f << 0.0999f << 499.9005f;
        // raise 0.0001: error 40 on silence
        QTest::newRow("raise") << 0.0f << 500.0f << 0.0f << 0.0f << 500.004f;
        QTest::newRow("upper limit") << 0.0f << 1500.0f << 0.0f << 0.0f << 1500.0f;
        // error 40 - 100 x 1.2 = -80: 1.2 - 0.8 is below the lower limit
        QTest::newRow("lower limit") << 100.0f << 1.2f << 100.0f << 100.0f << 1.0f;
        QTest::newRow("on target") << 0.08f << 500.0f << 0.08f << 0.08f << 500.0f;
    }
    void gainControl()
    {
        QFETCH(float, level);
        QFETCH(float, gain);
        QFETCH(float, sample);
        QFETCH(float, newLevel);
        QFETCH(float, newGain);
        XYPlotDrawing plot;
        plot.resizePicture(kPlot);
        plot.level = level;
        plot.gain = gain;
        plot.feedGain(sample);
        QVERIFY2(qAbs(plot.level - newLevel) < 1e-6f, qPrintable(QString::number(plot.level, 'f', 7)));
        QVERIFY2(qAbs(plot.gain - newGain) < 1e-3f, qPrintable(QString::number(plot.gain, 'f', 5)));
    }

    void keepsAtMost8000Samples()
    {
        XYPlotDrawing plot;
        QVector<float> a(5000, 1.0f);
        plot.setSamples(a);
        QVector<float> b(5000, 2.0f);
        plot.setSamples(b);
        QCOMPARE(plot.samples.size(), 8000);
        QCOMPARE(plot.samples.first(), 1.0f);
        QCOMPARE(plot.samples.at(2999), 1.0f);
        QCOMPARE(plot.samples.at(3000), 2.0f);
    }

    void nothingToDrawWithoutSamplesOrPicture()
    {
        XYPlotDrawing plot;
        QVERIFY(!plot.canPaint());
        QVector<float> a(10, 0.1f);
        plot.setSamples(a);
        QVERIFY(!plot.canPaint());   // no picture yet
        plot.resizePicture(kPlot);
        QVERIFY(plot.canPaint());
        const QImage img = paintOnImage(plot);
        QCOMPARE(img.pixel(100, 20), qRgb(0, 0, 0));

        XYPlotDrawing empty;
        empty.resizePicture(kPlot);
        const float gain = empty.gain;
        QCOMPARE(paintOnImage(empty).pixel(100, 20), qRgb(255, 0, 255));   // untouched
        QCOMPARE(empty.gain, gain);
    }
};

KR_TEST_MAIN_GUI(TestXYPlotDrawing)
#include "tst_xyplotdrawing.moc"
