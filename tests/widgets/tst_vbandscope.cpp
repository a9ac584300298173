/*
 * Exercises the band scope widget in two ways: by rendering hidden scopes into images and reading
 * single pixels, and by running its level, tick and fill helpers directly. A rendering case sizes
 * the scope first, because a resize resets the stored levels, then switches parts on, feeds levels
 * or a centre frequency, and paints. With the ratio left at its default the spectrum takes the
 * upper half, so in a scope 200 pixels high screen row 100 is waterfall row 0. Scopes are not
 * shared between cases, so what one case sets cannot reach the next.
 */
#include "krtest.h"
#include "vbandscope.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QResizeEvent>

#include <cmath>
#include <functional>

namespace {

// Sizes a hidden scope and delivers its resize at once, so no pending resize
// (which would reset the scope) reaches a later render.
void sizeScope(VBandScope& scope, int w, int h)
{
    // Read before resize(), since the event carries the old size beside the new one.
    const QSize old = scope.size();
    scope.resize(w, h);
    QResizeEvent ev(QSize(w, h), old);
    QCoreApplication::sendEvent(&scope, &ev);
    scope.setAttribute(Qt::WA_PendingResizeEvent, false);
}

// Magenta does not pass isBlack(), so a pixel the widget leaves unpainted fails the checks for a
// black background instead of slipping through.
QImage paint(VBandScope& scope)
{
    QImage img(scope.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    scope.render(&img);
    return img;
}

// A scope that shows only what a case turns on.
void bare(VBandScope& scope)
{
    // Call this before switching on the part under test: whatever colour then shows up in the
    // image can come from that part alone.
    scope.showFreqTicks = false;
    scope.showGrid = false;
    scope.showRegionMaps = false;
    scope.showCenterLine = false;
    scope.showBandwidthMarker = false;
    scope.showCurve = false;
    scope.showWaterfall = false;
    // Keeps the fed levels from moving the curve's scale; singleBinPeaksAtItsColumn needs its
    // fixed curveManualRef to predict a row.
    scope.autoReference = false;
}

QVector<float> line(int n, float level)
{
    return QVector<float>(n, level);
}

// A background with every pixel different from its neighbours, so a pixel
// filled twice or missed shows through a translucent fill.
QImage patterned(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A step right changes red by 7 and a step down changes green by 13, wrapping at 256: x = 37
    // gives 259 & 0xff = 3. Pixel (0,0) is (0,0,0), (1,0) is (7,0,3) and (0,1) is (0,13,3).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 13) & 0xff, ((x + y) * 3) & 0xff));
    return img;
}

// The area under a curve filled as one shape: the picture the scope's fill
// must keep.
void fillAsOneShape(QPainter& painter, const QVector<int>& ys, qreal bottom, int right, const QColor& color)
{
    // The path starts on the baseline and the loop at 1, so ys[0] is not used: the first edge
    // climbs from (0, bottom) to (1, ys[1]). A single point leaves a flat line that fills nothing.
    QPainterPath path(QPointF(0, bottom));
    path.setFillRule(Qt::WindingFill);
    for (int i = 1; i < ys.size(); ++i)
        path.lineTo(i, ys[i]);
    // When right lies beyond the last point this edge is a long slope: 500 points with right = 799
    // join (499, ys[499]) to (799, bottom).
    path.lineTo(right, bottom);
    painter.fillPath(path, color);
}

// Leaves a tolerance of 7 per channel for an almost black background. Cases that need true black
// compare with qRgb(0, 0, 0) instead.
bool isBlack(QRgb c)
{
    return qRed(c) < 8 && qGreen(c) < 8 && qBlue(c) < 8;
}

} // namespace

// Qt Test runs each private slot as a case. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestVBandScope : public QObject
{
    Q_OBJECT
private slots:
    void resamplesToPixelColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::addColumn<float>("expected");
        // The input is a ramp: bin i has the level -i/10 dB.
        QTest::newRow("600 px: repeats bins, col 1") << 600 << 1 << -0.0f;
        // Narrower steps than one bin repeat bins: column 2 falls at 2 * 512 / 600 = 1.7, so it
        // shows bin 1, while column 1 at 0.85 still shows bin 0.
        QTest::newRow("600 px: col 2") << 600 << 2 << -0.1f;
        QTest::newRow("600 px: last col") << 600 << 599 << -51.1f;
        QTest::newRow("512 px: copied") << 512 << 300 << -30.0f;
        QTest::newRow("400 px: one bin, step 1.28, col 2") << 400 << 2 << -0.2f;
        // 101 * 1.28 = 129.28, so bin 129 is taken whole and not mixed with its neighbour. The
        // last column gives 399 * 1.28 = 510.72, hence bin 510 and not 511.
        QTest::newRow("400 px: col 101") << 400 << 101 << -12.9f;
        QTest::newRow("400 px: last col") << 400 << 399 << -51.0f;
        // With two or more bins to a column they are averaged: bins 0 and 1 give (0 - 0.1) / 2 =
        // -0.05, bins 510 and 511 give -51.05.
        QTest::newRow("256 px: mean of two, col 0") << 256 << 0 << -0.05f;
        QTest::newRow("256 px: last col") << 256 << 255 << -51.05f;
    }
    void resamplesToPixelColumns()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        QFETCH(float, expected);
        VBandScope scope;
        // The width fixes how many columns setSamples() has to produce; the height plays no part
        // here.
        sizeScope(scope, width, 100);
        QVector<float> in(512);
        for (int i = 0; i < in.size(); ++i)
            in[i] = -float(i) / 10.0f;
        scope.setSamples(in);
        QCOMPARE(scope.samples.size(), width);
        QVERIFY2(qAbs(scope.samples[column] - expected) < 1e-3f,
                 qPrintable(QString::number(scope.samples[column])));
    }

    void emptyInputLeavesSamples()
    {
        VBandScope scope;
        sizeScope(scope, 100, 100);
        QVector<float> empty;
        scope.setSamples(empty);
        // -60 dB is the level a resize puts in each column (see resizeKeepsWaterfallRows), so an
        // empty line must leave the reset state as it was.
        QCOMPARE(scope.samples, QVector<float>(100, -60.0f));
    }

    void peakHoldsThenDecays()
    {
        VBandScopeMagData m;
        m.holdFrames = 10;
        m.peakDecay = 0.1f;
        m.smoothing = 0.75f;
        m.process(line(4, -90.0f));
        // The peak follows the incoming level, not the average, which has only reached -103.75
        // after this line.
        QCOMPARE(m.peak[0], -90.0f);
        // Average: weight 0.75 of the new value over the start at -145.
        QCOMPARE(m.average[0], 0.75f * -90.0f + 0.25f * -145.0f);
        // Ten lines at -100 are held at -90; after that each line closes a tenth of the gap: -90 -
        // 0.1 * 10 = -91, then -91 - 0.1 * 9 = -91.9, then -91.9 - 0.1 * 8.1 = -92.71.
        const float expected[] = {-90, -90, -90, -90, -90, -90, -90, -90, -90, -90, -91.0f, -91.9f, -92.71f};
        for (float e : expected) {
            m.process(line(4, -100.0f));
            QVERIFY2(qAbs(m.peak[0] - e) < 1e-3f, qPrintable(QString::number(m.peak[0])));
        }
        // A new rise sets the peak at once.
        m.process(line(4, -80.0f));
        QCOMPARE(m.peak[3], -80.0f);
    }

    void levelsAreLimited()
    {
        VBandScopeMagData m;
        // With the full weight on the new value the average equals the input after limiting, so
        // the limits can be read from it directly.
        m.smoothing = 1.0f;
        QVector<float> in {10.0f, -200.0f, std::numeric_limits<float>::quiet_NaN(), -50.0f};
        m.process(in);
        QCOMPARE(m.average[0], 0.0f);
        QCOMPARE(m.average[1], -145.0f);
        // A NaN has to be replaced before averaging: once stored, it would turn each later
        // weighted sum of that column into NaN as well.
        QCOMPARE(m.average[2], -145.0f);
        // The mean is taken over the limited levels: -340 / 4 = -85.
        QCOMPARE(m.mean, (0.0 - 145.0 - 145.0 - 50.0) / 4.0);
    }

    void referenceTracking()
    {
        VBandScopeMagData m;
        m.trackedMean = 0.0;
        m.mean = 0.0;
        struct Step { float level; double tracked; bool locked; };
        // The distance is judged before the move. In the sixth step it is 3.75 dB, so the mean
        // halves the gap but stays unlocked; in the seventh it is 1.875 dB, so it locks and still
        // makes its move. Downward steps cover half the gap, the upward one 5 %: 0.05 * 19.0625 =
        // 0.953125.
        const Step steps[] = {
            {-120, -60, false}, {-120, -90, false}, {-120, -105, false}, {-120, -112.5, false},
            {-120, -116.25, false}, {-120, -118.125, false},
            {-120, -119.0625, true},           // within 3 dB: locked
            {-115, -119.0625, true},           // within 6 dB: stays
            {-100, -119.0625, false},          // 6 dB or more: unlocked, not moved yet
            {-100, -118.109375, false},        // rises by 5 %
        };
        for (const Step& s : steps) {
            // Equal bins make the mean of the line exactly s.level, so the table can be worked out
            // by hand.
            m.process(line(8, s.level));
            QVERIFY2(qAbs(m.trackedMean - s.tracked) < 1e-6, qPrintable(QString::number(m.trackedMean)));
            QCOMPARE(m.locked, s.locked);
        }
    }

    void averagingSetsTheWeight_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<float>("weight");
        QTest::newRow("0") << 0 << 0.8333f;
        QTest::newRow("10") << 10 << 0.0641f;
        // Values outside 0 to 10 take the weight of the nearer limit, so more averaging than 10
        // gives no smaller weight.
        QTest::newRow("15 like 10") << 15 << 0.0641f;
        QTest::newRow("-3 like 0") << -3 << 0.8333f;
    }
    void averagingSetsTheWeight()
    {
        QFETCH(int, n);
        QFETCH(float, weight);
        VBandScope scope;
        scope.setFftAve(n);
        // The expected weights are written to four decimals, hence a tolerance of one unit in the
        // fourth.
        QVERIFY(qAbs(scope.magData->smoothing - weight) < 1e-4f);
    }

    void tickLabels()
    {
        VBandScopeFreqTicks t;
        t.span = 384000;
        t.step = 50000;
        t.center = 7074000;
        t.update();
        // The view runs from 7074000 - 192000 = 6882000 to 7266000 Hz. The first multiple of the
        // step inside it is 6900000, 18000 Hz from the left, and the last is 7250000.
        QCOMPARE(t.labels, QStringList({"6.900", "6.950", "7.000", "7.050", "7.100", "7.150", "7.200", "7.250"}));
        QCOMPARE(t.positions.size(), 8);
        // Positions are fractions of the span, not pixels, so they do not depend on the width of a
        // scope.
        QCOMPARE(t.positions[0], 18000.0 / 384000.0);

        // A centre on the step puts a tick on the centre line.
        t.center = 7050000;
        t.update();
        // contains() compares exactly, which works because 192000 / 384000 is 0.5 without
        // rounding.
        QVERIFY(t.positions.contains(0.5));
        QVERIFY(t.labels.contains("7.050"));

        // The label widths follow the labels and the font.
        auto measured = [&t] {
            // The lambda holds t by reference, so each call measures the labels and font of that
            // moment, independently of what labelWidths() may have kept.
            QVector<int> w;
            for (const QString& l : qAsConst(t.labels))
                w << QFontMetrics(t.font).horizontalAdvance(l);
            return w;
        };
        QCOMPARE(t.labelWidths(), measured());
        // This changes the number of ticks as well as their text: seven before, ten now (14.030 to
        // 14.120). Widths kept from the old labels would have the wrong length.
        t.center = 14074000;
        t.span = 96000;
        t.step = 10000;
        t.update();
        QCOMPARE(t.labelWidths().size(), t.labels.size());
        QCOMPARE(t.labelWidths(), measured());
        const QVector<int> small = t.labelWidths();
        // No update() follows on purpose: labelWidths() has to notice a changed font by itself.
        t.font.setPointSize(30);
        QCOMPARE(t.labelWidths(), measured());
        QVERIFY(t.labelWidths().first() > small.first());

        // A zero step keeps the old ticks.
        const QStringList before = t.labels;
        // Ticks cannot be placed with a step of zero. The centre moves too, so a recalculation
        // with the former step would show up as different labels.
        t.step = 0;
        t.center = 14000000;
        t.update();
        QCOMPARE(t.labels, before);
    }

    // A tick so near an edge that its label would be cut shows no label;
    // the labels inside the scope are still drawn.
    void edgeLabelsAreLeftOut()
    {
        VBandScope scope;
        sizeScope(scope, 400, 200);
        bare(scope);
        scope.showFreqTicks = true;
        scope.freqTicks->span = 384000;
        scope.freqTicks->step = 50000;
        scope.freqTicks->center = 7090000;  // a tick 2 kHz from the left edge
        scope.freqTicks->update();
        // Guards the premise of the case: the tick exists and sits about 2 px from the edge (2000
        // / 384000 * 400).
        QVERIFY(scope.freqTicks->positions.first() < 0.01);
        const QImage img = paint(scope);
        auto whiteIn = [&](int x0, int x1) {
            int n = 0;
            for (int x = x0; x < x1; ++x)
                for (int y = 0; y < 30; ++y)
                    n += qGray(img.pixel(x, y)) > 200 ? 1 : 0;
            return n;
        };
        // A label centred on that tick would put light pixels in these columns. The second check
        // makes sure that leaving it out has not removed the others.
        QCOMPARE(whiteIn(0, 6), 0);
        QVERIFY(whiteIn(6, 400) > 0);
    }

    void singleBinPeaksAtItsColumn()
    {
        VBandScope scope;
        sizeScope(scope, 400, 200);
        bare(scope);
        scope.showCurve = true;
        // The floor at -140 dB lies below this reference, so the one raised bin stands alone above
        // the baseline.
        scope.curveManualRef = -100.0f;
        scope.magData->smoothing = 1.0f;
        // As many levels as pixels, so no resampling moves the peak to another column.
        QVector<float> in = line(400, -140.0f);
        in[100] = -40.0f;
        scope.setSamples(in);
        const QImage img = paint(scope);

        const QRgb lineColor = qRgb(0, 255, 0);
        int bestX = -1, bestY = 1000;
        // Takes the topmost line pixel of each column and keeps the highest one, the leftmost on a
        // tie. Only the pure line colour counts; the translucent fill blends to another value.
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < 100; ++y)
                if (img.pixel(x, y) == lineColor) {
                    if (y < bestY) {
                        bestY = y;
                        bestX = x;
                    }
                    break;
                }
        QCOMPARE(bestX, 100);
        // -40 dB is 60 of the 70 dB above the reference in a 100-pixel area.
        const int expectedY = int(100.0f - 60.0f * 100.0f / 70.0f);
        QVERIFY2(qAbs(bestY - expectedY) <= 1, qPrintable(QString::number(bestY)));
        // Below the curve the area is filled with the translucent fill colour.
        QVERIFY(!isBlack(img.pixel(100, 90)));
        // Column 300 is at -140 dB, under the reference, so nothing may be filled there.
        QVERIFY(isBlack(img.pixel(300, 50)));
    }

    void waterfallAddsOneRowPerLine()
    {
        VBandScope scope;
        sizeScope(scope, 400, 200);
        bare(scope);
        scope.showWaterfall = true;
        QCOMPARE(scope.waterfall.size(), QSize(400, 100));
        QVector<float> in = line(400, -140.0f);
        in[100] = -40.0f;
        scope.setSamples(in);

        // New line = 0.2 x sample + 0.8 x old line; floor -100 dB over 100 dB, gain 1.2.
        auto colour = [](float level) {
            // The level -88 gives t = 0.12 and index int(36.72) = 36, past the black start of the
            // jet map. colorMap() returns 24 bits, so the alpha byte is added to match
            // QImage::pixel().
            const float t = (level + 100.0f) / 100.0f;
            return QRgb(0xff000000u | VColorMap::colorMap(JetMap, unsigned(t * 255.0f * 1.2f)));
        };
        // The starting row counts as -100 dB: -8 - 80 = -88. The second line builds on that
        // smoothed result, not on the raw sample: -8 - 70.4 = -78.4.
        const float first = 0.2f * -40.0f + 0.8f * -100.0f;
        const float second = 0.2f * -40.0f + 0.8f * first;

        QImage img = paint(scope);
        QCOMPARE(img.pixel(100, 100), colour(first));
        QCOMPARE(img.pixel(100, 101), qRgb(0, 0, 0));
        // The other columns smooth to 0.2 * -140 - 80 = -108 dB, below the floor, and must come
        // out black.
        QCOMPARE(img.pixel(50, 100), qRgb(0, 0, 0));

        // A repaint without a new line (a label, a setting) adds no row.
        img = paint(scope);
        QCOMPARE(img.pixel(100, 100), colour(first));
        QCOMPARE(img.pixel(100, 101), qRgb(0, 0, 0));

        scope.setSamples(in);
        img = paint(scope);
        QCOMPARE(img.pixel(100, 100), colour(second));
        // The older line keeps the colour it was drawn with and just moves down a row.
        QCOMPARE(img.pixel(100, 101), colour(first));
        QCOMPARE(img.pixel(100, 102), qRgb(0, 0, 0));
    }

    void waterfallFollowsTheCentre()
    {
        VBandScope scope;
        sizeScope(scope, 400, 200);
        bare(scope);
        scope.showWaterfall = true;
        scope.waterfallFollowsCenter = true;
        // Without smoothing one line reaches its full colour, so the mark stays the same in later
        // rows.
        scope.wfSmoothing = 1.0f;
        // Set before the first line, so that the later move is the one that shifts a drawn row.
        scope.setCenter(7000000);
        QVector<float> in = line(400, -140.0f);
        in[300] = 0.0f;
        scope.setSamples(in);
        paint(scope);
        const QRgb mark = scope.waterfall.pixel(300, 0);
        QVERIFY(mark != qRgb(0, 0, 0));

        // A quarter of the span up moves the picture a quarter of the width left.
        scope.setCenter(7000000 + 384000 / 4);
        // 96000 of 384000 Hz on 400 pixels is 100 pixels, which takes the mark from column 300 to
        // 200.
        QImage img = paint(scope);
        QCOMPARE(img.pixel(200, 100), mark);
        QCOMPARE(img.pixel(300, 100), qRgb(0, 0, 0));
        // The 100 columns freed on the right have no history and must be black, not leftovers of
        // the old picture.
        for (int x = 300; x < 400; ++x)
            QCOMPARE(scope.waterfall.pixel(x, 0), qRgb(0, 0, 0));

        // The next five lines add no row; the sixth does.
        for (int i = 0; i < 5; ++i) {
            scope.setSamples(in);
            img = paint(scope);
            QCOMPARE(img.pixel(200, 100), mark);
            QCOMPARE(img.pixel(200, 101), qRgb(0, 0, 0));
        }
        scope.setSamples(in);
        img = paint(scope);
        // The mark one row lower is the shifted row, pushed down by the sixth line.
        QCOMPARE(img.pixel(200, 101), mark);
    }

    void shiftWaitsWhileNotFollowing()
    {
        VBandScope scope;
        sizeScope(scope, 400, 200);
        bare(scope);
        scope.showWaterfall = true;
        scope.wfSmoothing = 1.0f;
        QVector<float> in = line(400, -140.0f);
        in[300] = 0.0f;
        scope.setSamples(in);
        paint(scope);
        // Taken relative to the current centre, so the case does not depend on the default
        // frequency.
        scope.setCenter(scope.freqTicks->center + 384000 / 4);
        // Not following: rows keep coming and nothing moves.
        scope.setSamples(in);
        paint(scope);
        // Row 1 was drawn before the retune and row 0 after it. Had the picture been shifted, the
        // mark in row 1 would be at column 200.
        QVERIFY(scope.waterfall.pixel(300, 1) != qRgb(0, 0, 0));
        QVERIFY(scope.waterfall.pixel(300, 0) != qRgb(0, 0, 0));
    }

    void spectrumRatioExtremes()
    {
        VBandScope scope;
        // Set before sizing, because the waterfall gets its height from the ratio. At 1 the
        // spectrum takes everything, which leaves a null image.
        scope.spectrumRatio = 1.0f;
        sizeScope(scope, 200, 100);
        QVERIFY(scope.waterfall.isNull());
        paint(scope);   // must not touch a missing waterfall

        scope.spectrumRatio = 0.0f;
        // No resize follows the changed ratio, so this flag is what gets the waterfall rebuilt at
        // the full 100 rows.
        scope.waterfallResizePending = true;
        bare(scope);
        scope.showCurve = true;
        scope.showWaterfall = true;
        QVector<float> in = line(200, -10.0f);
        scope.setSamples(in);
        const QImage img = paint(scope);
        QCOMPARE(scope.waterfall.size(), QSize(200, 100));
        // No curve: the line colour appears nowhere.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QVERIFY(img.pixel(x, y) != qRgb(0, 255, 0));
    }

    void ticksAndGridAtTheirColumns()
    {
        VBandScope scope;
        sizeScope(scope, 384, 200);
        bare(scope);
        scope.showFreqTicks = true;
        scope.showGrid = true;
        scope.setCenter(7074000);
        const QImage img = paint(scope);
        // Ticks every 50 px from x = 18 (6.900 MHz); the grid is dotted grey.
        const int top = 60;
        // Counts light pixels with equal red and green below the label rows; white label text
        // would match too, which is why the count starts at top.
        auto greyCount = [&](int x) {
            int n = 0;
            for (int y = top; y < img.height(); ++y) {
                const QRgb c = img.pixel(x, y);
                if (qRed(c) > 100 && qRed(c) == qGreen(c))
                    ++n;
            }
            return n;
        };
        for (int i = 0; i < 8; ++i) {
            // One pixel is 1 kHz here, so the ticks fall on columns 18, 68 and so on up to 368.
            const int x = int(384.0 * (18000.0 + i * 50000.0) / 384000.0);
            QVERIFY2(greyCount(x) > 20, qPrintable(QString("tick %1 at %2").arg(i).arg(x)));
            // Three columns away nothing may be drawn, which catches lines that are too wide or
            // repeated.
            QCOMPARE(greyCount(x + 3), 0);
        }
        // Labels are drawn above the grid.
        bool text = false;
        for (int y = 0; y < top && !text; ++y)
            for (int x = 0; x < 60 && !text; ++x)
                text = img.pixel(x, y) == qRgb(255, 255, 255);
        QVERIFY(text);
    }

    void gridStyleStopsAtTheSpectrum()
    {
        VBandScope scope;
        sizeScope(scope, 384, 200);
        bare(scope);
        scope.showFreqTicks = true;
        scope.gridStyle = 1;
        scope.setCenter(7074000);
        const QImage img = paint(scope);
        // The spectrum ends at row 100; two rows of margin are left. Column 18 carries the 6.900
        // MHz tick, so a line running on would be seen here.
        for (int y = 102; y < 200; ++y)
            QCOMPARE(img.pixel(18, y), qRgb(0, 0, 0));
    }

    void bandPlanStrips_data()
    {
        QTest::addColumn<int>("map");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("left");    // first filled column, -1: nothing drawn
        QTest::addColumn<int>("right");   // last column of the strip
        // Centre 7074000, span 384000 on 384 px: 1 kHz per pixel from 6882000.
        QTest::newRow("map 0 in row 0") << 0 << qint64(7000000) << qint64(7124999) << 0 << 118 << 241;
        // Maps 1 and 2 swap places: the row on screen is not the number of the map.
        QTest::newRow("map 2 in row 1") << 2 << qint64(7000000) << qint64(7124999) << 1 << 118 << 241;
        QTest::newRow("map 1 in row 2") << 1 << qint64(7000000) << qint64(7124999) << 2 << 118 << 241;
        QTest::newRow("map 3 in row 3") << 3 << qint64(7000000) << qint64(7124999) << 3 << 118 << 241;
        // 6900000 Hz is column 18 and the strip ends one before it, at 17. In the same way 7124999
        // Hz is cut to column 242, giving 241 above.
        QTest::newRow("cut at the left edge") << 0 << qint64(6800000) << qint64(6900000) << 0 << 0 << 17;
        QTest::newRow("cut at the right edge") << 0 << qint64(7200000) << qint64(7400000) << 0 << 318 << 383;
        QTest::newRow("wholly left") << 0 << qint64(6000000) << qint64(6800000) << 0 << -1 << -1;
        QTest::newRow("wholly right") << 0 << qint64(7300000) << qint64(7400000) << 0 << -1 << -1;
    }
    void bandPlanStrips()
    {
        QFETCH(int, map);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QFETCH(int, row);
        QFETCH(int, left);
        QFETCH(int, right);
        VBandScope scope;
        sizeScope(scope, 384, 200);
        bare(scope);
        scope.showRegionMaps = true;
        scope.setCenter(7074000);
        const QList<VBandRegionMap> regions {VBandRegionMap(VBandEdge(low, high), 3)};   // red
        // Pointers to the four lists let the map number from the table choose which one is filled.
        QList<VBandRegionMap>* maps[] = {&scope.regionMap0, &scope.regionMap1, &scope.regionMap2, &scope.regionMap3};
        *maps[map] = regions;
        const QImage img = paint(scope);

        auto reddish = [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 40 && qBlue(c) < 40; };
        // Strip r covers rows 8r + 1 to 8r + 8, so row 1 is probed at y = 12.
        const int yMid = 8 * row + 4;
        int first = -1, last = -1;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 8 * row + 1; y <= 8 * row + 8; ++y)
                if (reddish(img.pixel(x, y))) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        // For a region outside the view it is enough that no coloured pixel was found; the checks
        // below need real columns.
        if (left < 0) {
            QCOMPARE(first, -1);
            return;
        }
        // The outline is black, so the colour runs from one pixel inside each edge
        // (an edge cut at the widget's border keeps the outline on it too).
        QVERIFY2(qAbs(first - (left + 1)) <= 1, qPrintable(QString::number(first)));
        QVERIFY2(qAbs(last - (right - 1)) <= 1, qPrintable(QString::number(last)));
        // Nothing of the strip leaks into the other rows.
        for (int r = 0; r < 4; ++r)
            if (r != row)
                QVERIFY(!reddish(img.pixel((left + right) / 2, 8 * r + 4)));
        if (row == 3) {
            // Hatched: black gaps between the stripes within the strip.
            int gaps = 0;
            // Starts and stops two columns inside the strip, so the black outline is not taken for
            // a gap.
            for (int x = left + 2; x < right - 2; ++x)
                gaps += isBlack(img.pixel(x, yMid)) ? 1 : 0;
            QVERIFY(gaps > 0);
        } else {
            QVERIFY(reddish(img.pixel((left + right) / 2, yMid)));
        }
    }

    void bandwidthMarker_data()
    {
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        // 800 px over 384 kHz.
        QTest::newRow("USB") << qint64(300) << qint64(2700) << 400 << 404;
        // One pixel is 480 Hz. The offsets 0.625 and 5.625 are cut towards zero to 0 and 5, so USB
        // covers 400 to 404 and LSB the mirrored 395 to 399.
        QTest::newRow("LSB mirrors it") << qint64(-2700) << qint64(-300) << 395 << 399;
        // 7500 / 480 = 15.625 is cut to 15 on both sides: 385 up to, but not including, 415.
        QTest::newRow("edges in either order") << qint64(7500) << qint64(-7500) << 385 << 414;
        QTest::newRow("equal edges: none") << qint64(1000) << qint64(1000) << -1 << -1;
    }
    void bandwidthMarker()
    {
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QFETCH(int, left);
        QFETCH(int, right);
        VBandScope scope;
        sizeScope(scope, 800, 200);
        bare(scope);
        scope.showBandwidthMarker = true;
        scope.setBandwidthMarker(low, high);
        const QImage img = paint(scope);
        int first = -1, last = -1;
        for (int x = 0; x < 800; ++x)
            if (!isBlack(img.pixel(x, 50))) {
                if (first < 0)
                    first = x;
                last = x;
            }
        // Without a marker both stay at their start value of -1, which is what the table expects
        // for equal edges.
        QCOMPARE(first, left);
        QCOMPARE(last, right);
        if (left >= 0) {
            // The marker covers the spectrum area only.
            QVERIFY(!isBlack(img.pixel(left, 99)));
            QVERIFY(isBlack(img.pixel(left, 100)));
        }
    }

    void centreLine()
    {
        VBandScope scope;
        // An odd width has a true middle column: 150 of 0 to 300. Black neighbours show that the
        // line is one pixel wide.
        sizeScope(scope, 301, 100);
        bare(scope);
        scope.showCenterLine = true;
        const QImage img = paint(scope);
        QVERIFY(qRed(img.pixel(150, 50)) > 50);
        QVERIFY(isBlack(img.pixel(149, 50)));
        QVERIFY(isBlack(img.pixel(151, 50)));
    }

    void resizeKeepsWaterfallRows()
    {
        VBandScope scope;
        sizeScope(scope, 200, 200);
        // A mark written straight into the image shows whether rows are kept in place or scaled:
        // it must still be at (10, 0) afterwards.
        scope.waterfall.setPixel(10, 0, qRgb(1, 2, 3));
        scope.samples[0] = -5.0f;
        sizeScope(scope, 300, 300);
        QCOMPARE(scope.waterfall.size(), QSize(300, 150));
        QCOMPARE(scope.waterfall.pixel(10, 0), qRgb(1, 2, 3));
        QCOMPARE(scope.waterfall.pixel(250, 0), qRgb(0, 0, 0));
        // The picture survives a resize, but the levels do not: each column starts again at -60 dB
        // and the averages at -145.
        QCOMPARE(scope.samples, QVector<float>(300, -60.0f));
        QCOMPARE(scope.magData->trackedMean, 0.0);
        QCOMPARE(scope.magData->average[0], -145.0f);
    }

    // The fill in strips covers exactly the pixels of the fill as one shape.
    void curveFillMatchesOneShape_data()
    {
        QTest::addColumn<QVector<int>>("ys");
        QTest::addColumn<qreal>("bottom");
        QTest::addColumn<int>("right");
        auto rows = [](int n, const std::function<int(int)>& f) {
            QVector<int> ys(n);
            for (int i = 0; i < n; ++i)
                ys[i] = f(i);
            return ys;
        };
        QTest::newRow("flat") << rows(800, [](int) { return 60; }) << qreal(125) << 799;
        QTest::newRow("flat at the bottom") << rows(800, [](int) { return 125; }) << qreal(125) << 799;
        QTest::newRow("flat at the top") << rows(800, [](int) { return 0; }) << qreal(125) << 799;
        QTest::newRow("steep") << rows(800, [](int i) { return (i * 37) % 126; }) << qreal(125) << 799;
        QTest::newRow("alternating") << rows(800, [](int i) { return i % 2 ? 0 : 125; }) << qreal(125) << 799;
        // Peaks stand on multiples of 32, where neighbouring strips meet and a column could be
        // filled twice or missed.
        QTest::newRow("alternating on strip edges")
            << rows(800, [](int i) { return i % 32 == 0 ? 0 : 125; }) << qreal(125) << 799;
        // Diagonals of slope 1 and 2 run through pixel centres.
        QTest::newRow("pixel-centre ties")
            << rows(800, [](int i) { return i % 40 < 20 ? i % 20 : 20 - i % 20; }) << qreal(120.5) << 799;
        QTest::newRow("pixel-centre ties, steeper")
            << rows(800, [](int i) { return 2 * (i % 30 < 15 ? i % 15 : 15 - i % 15); }) << qreal(40.5) << 799;
        QTest::newRow("fractional height")
            << rows(800, [](int i) { return 77 - (i * 11) % 60; }) << qreal(77.7) << 799;
        QTest::newRow("fractional height, quarter")
            << rows(801, [](int i) { return (i * i) % 106; }) << qreal(105.25) << 800;
        // One point gives no area at all, though right is far away; the image must stay untouched.
        QTest::newRow("single point") << QVector<int>{40} << qreal(125) << 799;
        QTest::newRow("two points") << QVector<int>{40, 3} << qreal(125) << 1;
        QTest::newRow("one strip and a column")
            << rows(33, [](int i) { return (i * 5) % 50; }) << qreal(50) << 32;
        QTest::newRow("end beyond the curve")
            << rows(500, [](int i) { return (i * 3) % 100; }) << qreal(100) << 799;

        // The fixed seed produces the same rows on each run, so a failing "random k" can be
        // repeated by name.
        QRandomGenerator rng(61);
        for (int k = 0; k < 600; ++k) {
            const int n = 1 + int(rng.bounded(900));
            // About one row in four ends up to 99 pixels beyond its last point, the others exactly
            // on it.
            const int right = n - 1 + (rng.bounded(4) == 0 ? int(rng.bounded(100)) : 0);
            qreal bottom = 1 + rng.bounded(200);
            switch (rng.bounded(3)) {
            case 0: bottom = std::floor(bottom); break;
            // A half puts the baseline through pixel centres, where rounding decides whether the
            // last row is filled.
            case 1: bottom = std::floor(bottom) + 0.5; break;
            default: break;
            }
            // Smooth stretches with jumps, as a spectrum looks.
            QVector<int> ys(n);
            // The bound of int(bottom) + 1 keeps heights between 0 and int(bottom), so the curve
            // does not dip below its baseline.
            int y = int(rng.bounded(int(bottom) + 1));
            for (int i = 0; i < n; ++i) {
                // One point in eight on average jumps anywhere; the others move by -3 to 3 and are
                // clamped to the same range.
                if (rng.bounded(8) == 0)
                    y = int(rng.bounded(int(bottom) + 1));
                else
                    y = std::max(0, std::min(int(bottom), y + int(rng.bounded(7)) - 3));
                ys[i] = y;
            }
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(k))) << ys << bottom << right;
        }
    }

    void curveFillMatchesOneShape()
    {
        QFETCH(QVector<int>, ys);
        QFETCH(qreal, bottom);
        QFETCH(int, right);
        // The margin leaves pixels to the right of and below the area, so a fill that runs over
        // its edge changes something.
        const QSize size(right + 3, int(bottom) + 3);
        // Translucent colours reveal a pixel painted twice, since blending adds up; the opaque one
        // checks plain coverage.
        for (const QColor& color : {QColor(0, 255, 0, 0x1f), QColor(255, 255, 255, 90), QColor(0, 255, 0)}) {
            QImage expected = patterned(size.width(), size.height());
            QImage actual = expected;
            {
                // The inner scope ends the painter before the images are compared.
                QPainter p(&expected);
                fillAsOneShape(p, ys, bottom, right, color);
            }
            {
                QPainter p(&actual);
                VBandScope::fillUnderCurve(p, ys, bottom, right, color);
            }
            QVERIFY2(actual == expected, qPrintable(color.name(QColor::HexArgb)));
        }
    }

    // The modem terminal lowers the scope and raises it again on closing:
    // the rows scrolled while it was low are there at once, no black band.
    void lowScopeKeepsScrollingTheWholeWaterfall()
    {
        VBandScope scope;
        sizeScope(scope, 200, 200);
        bare(scope);
        scope.showWaterfall = true;
        scope.wfSmoothing = 1.0f;
        QCOMPARE(scope.waterfall.size(), QSize(200, 100));
        sizeScope(scope, 200, 80);
        // More lines than the low scope shows, fewer than the full one.
        for (int i = 0; i < 70; ++i) {
            QVector<float> in = line(200, -20.0f);
            scope.setSamples(in);
            const QImage low = paint(scope);
            QCOMPARE(low.height(), 80);
            QVERIFY(!isBlack(low.pixel(100, 40)));
        }
        sizeScope(scope, 200, 200);
        const QImage full = paint(scope);
        // Rows 100..169 hold the lines drawn low, at once.
        QVERIFY(!isBlack(full.pixel(100, 100)));
        QVERIFY(!isBlack(full.pixel(100, 169)));
        // Just past the 70 lines: rows never drawn must still be black, so the history was neither
        // stretched nor repeated.
        QVERIFY(isBlack(full.pixel(100, 171)));
    }

    void labelsAreAddedOnce()
    {
        VBandScope scope;
        // Allocated on the heap because addLabel() makes the scope its parent, and a QObject
        // parent deletes its children.
        auto* a = new QLabel;
        a->setObjectName("labelSpan");
        scope.addLabel(*a);
        QCOMPARE(a->parent(), &scope);
        QLabel b;
        b.setObjectName("labelSpan");
        scope.addLabel(b);
        // A second label with the same object name is turned away and stays without a parent, so
        // its own scope destroys it.
        QCOMPARE(b.parent(), nullptr);
    }
};

KR_TEST_MAIN_GUI(TestVBandScope)
#include "tst_vbandscope.moc"
