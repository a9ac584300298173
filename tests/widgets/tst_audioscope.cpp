/*
 * Checks two audio displays: VDrawScope, which resamples a line of levels and draws it with
 * markers, and XYPlot, which keeps a history of samples and adapts its gain. The widgets are not
 * shown; paint() renders them into an image, and each such render also moves the smoothing or the
 * gain on by one step, so the number of paint() calls is part of what is tested. Cases that depend
 * on the layout call recalcVals() or paint once before they feed samples. Results are read
 * straight from the widgets' members or from single pixels.
 */
#include "krtest.h"
#include "vdrawscope.h"
#include "xyplot.h"

#include <QImage>

namespace {

QImage paint(QWidget& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    // Pixels the widget leaves alone stay black, which axisLabels() relies on between two ticks.
    img.fill(Qt::black);
    w.render(&img);
    return img;
}

} // namespace

class TestAudioScope : public QObject
{
    Q_OBJECT
private slots:
    void resamplesTheAudioBand_data()
    {
        QTest::addColumn<int>("pixmapWidth");
        QTest::addColumn<int>("column");
        QTest::addColumn<float>("expected");
        // 512 bins at 16000 Hz: bins 0..256 cover 0..4000 Hz. Bin i has level -i.
        QTest::newRow("200 px: step 1.285, col 1") << 200 << 1 << -1.0f;
        // The bin is column x 257 / width, truncated: 3 x 1.285 = 3.855 gives bin 3, 10 x 1.285 =
        // 12.85 gives bin 12, and 199 x 1.285 = 255.7 gives bin 255.
        QTest::newRow("200 px: col 3") << 200 << 3 << -3.0f;
        QTest::newRow("200 px: col 10") << 200 << 10 << -12.0f;
        QTest::newRow("200 px: last col") << 200 << 199 << -255.0f;
        QTest::newRow("257 px: one to one") << 257 << 200 << -200.0f;
        QTest::newRow("257 px: last bin of the band") << 257 << 256 << -256.0f;
        // With more columns than bins the step is 257 / 600 = 0.428, so neighbours share a bin;
        // column 599 lands on 256.6 and still stays within the band.
        QTest::newRow("600 px: repeats bins") << 600 << 599 << -256.0f;
    }
    void resamplesTheAudioBand()
    {
        QFETCH(int, pixmapWidth);
        QFETCH(int, column);
        QFETCH(float, expected);
        // The pixmap is two pixels narrower than the widget, hence the + 2.
        VDrawScope scope(nullptr, 0, 0, pixmapWidth + 2, 100);
        scope.recalcVals();
        QCOMPARE(scope.inputLine.size(), pixmapWidth);
        QVector<float> line(512);
        for (int i = 0; i < line.size(); ++i)
            line[i] = -float(i);
        scope.setSamples(line);
        QCOMPARE(scope.inputLine[column], expected);
    }

    // Eight divisions of 5 dB span 40 dB, from the reference at -20 up to 20. A level of 0 is 20
    // dB above the reference, so half way; levels outside the span are held at the nearer edge.
    void levelToRow_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<float>("fromBottom");   // fraction of plotHeight above the bottom
        QTest::newRow("reference on the bottom edge") << -20.0f << 0.0f;
        QTest::newRow("below the reference") << -40.0f << 0.0f;
        QTest::newRow("half way") << 0.0f << 0.5f;
        QTest::newRow("top edge") << 20.0f << 1.0f;
        QTest::newRow("above the top") << 30.0f << 1.0f;
    }
    void levelToRow()
    {
        QFETCH(float, level);
        QFETCH(float, fromBottom);
        VDrawScope scope(nullptr, 0, 0, 202, 120);
        scope.recalcVals();
        scope.refLevel = -20.0f;
        scope.divisions = 8.0f;
        scope.dbPerDiv = 5.0f;
        QVERIFY(scope.plotHeight > 0.0f);
        // Rows count downwards from the top, so the fraction above the bottom is turned round: the
        // top edge is row 0.
        QCOMPARE(scope.magToDispY(level), scope.plotHeight * (1.0f - fromBottom));
    }

    // Adding a marker under a name already in use replaces the old one, and the setters leave
    // unknown names alone instead of creating an entry.
    void markers()
    {
        VDrawScope scope(nullptr, 0, 0, 402, 120);
        scope.recalcVals();
        scope.addMarker("mark", fcmarker_t {1500.0f, 0x00ff00, 1});
        scope.addMarker("mark", fcmarker_t {1000.0f, 0xff00ff, 1});
        QCOMPARE(scope.markers.size(), 1);
        QCOMPARE(scope.markers["mark"].fc, 1000.0f);
        scope.setMarkerFc("other", 300.0f);
        scope.setMarkerColor("other", 0x123456);
        scope.setMarkerStyle("other", 1);
        QCOMPARE(scope.markers.size(), 1);

        // 1000 Hz on a 400-pixel pixmap: x = 1000 x 400 / 4000 + 1.
        QImage img = paint(scope);
        const int y = int(scope.plotHeight / 2);
        QCOMPARE(img.pixel(101, y), qRgb(255, 0, 255));
        QVERIFY(img.pixel(100, y) != qRgb(255, 0, 255));

        // Style 0 takes the line away while the marker itself stays in the map.
        scope.setMarkerStyle("mark", 0);
        img = paint(scope);
        QVERIFY(img.pixel(101, y) != qRgb(255, 0, 255));

        // With two markers present, the empty name is seen to clear the whole map and not just one
        // entry.
        scope.addMarker("second", fcmarker_t {2000.0f, 0xff0000, 1});
        scope.removeMarker("");
        QVERIFY(scope.markers.isEmpty());
    }

    void curveIsSmoothedPerPaint()
    {
        VDrawScope scope(nullptr, 0, 0, 259, 120);
        paint(scope);   // delivers the pending resize, which resets the lines
        scope.smoothing = 0.5f;
        QVector<float> line(512, -45.0f);
        scope.setSamples(line);
        paint(scope);
        // The line starts from the reset level of -145, and each paint moves it half of the way to
        // -45: first to -95, then to -70. Feeding the samples alone does not move it.
        QCOMPARE(scope.smoothedLine[10], -95.0f);
        paint(scope);
        QCOMPARE(scope.smoothedLine[10], -70.0f);
        // A resize resets both lines.
        scope.resize(300, 120);
        scope.recalcVals();
        QCOMPARE(scope.smoothedLine, QVector<float>(298, -145.0f));
    }

    void axisLabels()
    {
        VDrawScope scope(nullptr, 0, 0, 402, 120);
        scope.recalcVals();
        const QImage img = paint(scope);
        // Green tick marks three pixels wide at each quarter of the width.
        const int y = int(scope.plotHeight + 3);
        for (int x : {100, 200, 300})
            for (int dx = -1; dx <= 1; ++dx)
                QCOMPARE(img.pixel(x + dx, y), qRgb(0, 255, 0));
        QCOMPARE(img.pixel(150, y), qRgb(0, 0, 0));
        // White frame.
        QCOMPARE(img.pixel(1, 60), qRgb(255, 255, 255));
    }

    void plotKeepsTheNewestSamples()
    {
        XYPlot plot(nullptr, 0, 0, 202, 102);
        QVector<float> a(6000, 1.0f);
        plot.setSamples(a);
        QVector<float> b(3000);
        for (int i = 0; i < b.size(); ++i)
            b[i] = float(i);
        plot.setSamples(b);
        // 6000 + 3000 samples exceed the limit of 8000 by 1000, so the oldest 1000 go: 5000 ones
        // remain at 0 to 4999 and the ramp starts at 5000.
        QCOMPARE(plot.samples.size(), 8000);
        QCOMPARE(plot.samples[0], 1.0f);
        QCOMPARE(plot.samples[4999], 1.0f);
        QCOMPARE(plot.samples[5000], 0.0f);
        QCOMPARE(plot.samples.last(), 2999.0f);

        // A single block longer than the limit is cut as well.
        QVector<float> big(9000, 2.0f);
        plot.setSamples(big);
        QCOMPARE(plot.samples.size(), 8000);
    }

    void silenceRaisesTheGain()
    {
        XYPlot plot(nullptr, 0, 0, 202, 102);
        plot.recalcVals();
        QCOMPARE(plot.targetLevel, 40.0f);
        QVector<float> silence(1000, 0.0f);
        plot.setSamples(silence);
        paint(plot);
        // Step 0.2 px: the first four samples fall below x = 1 and are skipped.
        QVERIFY(qAbs(plot.gain - (500.0f + 996 * 0.0001f * 40.0f)) < 0.01f);
        // Each paint adds about 3.98, so the 1000 from 500 up to the ceiling of 1500 take some 251
        // paints; 400 make sure that the gain stops there.
        for (int i = 0; i < 400; ++i)
            paint(plot);
        QCOMPARE(plot.gain, 1500.0f);
    }

    void loudInputLowersTheGain()
    {
        XYPlot plot(nullptr, 0, 0, 202, 102);
        plot.recalcVals();
        QVector<float> loud(1000);
        // The alternating sign keeps the amplitude at 0.5 while the mean is 0, so the gain can
        // only come down if it follows the size of the samples. At the starting gain of 500 the
        // trace is 250 px high; the target of 40 px needs a gain near 80.
        for (int i = 0; i < loud.size(); ++i)
            loud[i] = (i % 2) ? 0.5f : -0.5f;
        plot.setSamples(loud);
        for (int i = 0; i < 20; ++i)
            paint(plot);
        // Settles near 40 px of amplitude: 0.5 x gain close to the target.
        QVERIFY2(qAbs(0.5f * plot.gain - 40.0f) < 4.0f, qPrintable(QString::number(plot.gain)));
    }
};

KR_TEST_MAIN_GUI(TestAudioScope)
#include "tst_audioscope.moc"
