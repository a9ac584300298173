/*
 * Checks the band scope and the audio scope by reading back both pixels and internal state. Most
 * cases never show a window: a small fixture renders the scope through a QPainter into an image,
 * and the case then looks at single pixels or at fields such as the reference level and the held
 * peaks. Painting is what advances that state, so the number of paints before a check is part of
 * what is tested. The two cases that need a real OpenGL surface skip themselves when no context
 * can be had.
 */
#include "krtest.h"
#include "vdrawscope.h"
#include "vdrawscopegl.h"
#include "vscopegl.h"
#include "xvfbrun.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>

using kr530::VScopeGL;

namespace {

// The band scope at the main window's size: 600 x 250, pixmap 598 x 124.
struct Scope
{
    // Declared before the image and rebuilt in the constructor, because the pixmap sizes and the
    // column count that the cases rely on come from rebuild().
    VScopeGL w{nullptr, 0, 0, 600, 250};
    QImage img{600, 250, QImage::Format_RGB32};
    Scope() { w.rebuild(); }
    // Each pass clears the image but keeps the scope's state, so paint(60) means sixty steps of
    // the reference, peak and waterfall logic, with only the last picture left to inspect.
    void paint(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            img.fill(Qt::black);
            QPainter p(&img);
            w.render(p);
        }
    }
    // Takes its length from the spectrum itself, so every column gets exactly one value and no
    // resampling is involved. It needs a rebuilt scope, otherwise there is no length to take.
    void flat(float level) { w.setSamples(QVector<float>(w.spectrum.size(), level)); }
};

// The red centre line fails on green and the white frame fails on blue, so neither can pass for
// the passband box. The thresholds leave room for a box of varying brightness.
bool yellowish(QRgb c)
{
    return qRed(c) > 60 && qGreen(c) > 60 && qBlue(c) < 20;
}

} // namespace

// Every case, and every data row, makes its own widgets, so paint counters, peaks and grid lists
// start afresh and the cases do not depend on their order.
class TestKr530Scopes : public QObject
{
    Q_OBJECT
private slots:
    void geometry()
    {
        Scope s;
        QCOMPARE(s.w.scopePixmap.size(), QSize(598, 124));
        QCOMPARE(s.w.waterfall.size(), QSize(598, 125));
        QCOMPARE(s.w.spectrum.size(), 598);
        QCOMPARE(s.w.scopeHeight, 124.0f);
        // The grid lists keep their counts and are spread on each rebuild.
        for (int i = 1; i <= 9; ++i)
            s.w.vGrid.append(i * 600 / 10);
        for (int j = 1; j <= 4; ++j)
            s.w.hGrid.append(j * 250 / 5);
        // The vertical values appended above already equal their spread positions (60 to 540), so
        // it is the horizontal list that shows the change: its first entry goes from 50 to 124 / 5
        // = 24.8.
        s.w.rebuild();
        QCOMPARE(s.w.vGrid.first(), 60.0f);
        QCOMPARE(s.w.vGrid.last(), 540.0f);
        QCOMPARE(s.w.hGrid.first(), 124.0f / 5.0f);
        // A panel over the lower screen: the spectrum takes 65 %.
        s.w.setHeightShare(0.65f);
        s.w.rebuild();
        // Two pixels of the 250 go to the frame: 248 * 0.65 = 161.2, cut to 161. The default split
        // gives 124 in the same way.
        QCOMPARE(s.w.scopePixmap.height(), int(248 * 0.65f));
    }

    // Box columns at E = 96000 and C = 598 (centre line at 299).
    void passbandBox_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // One hertz is 598 / 96000 of a column. The low edge lies at 299 + 1.87 = 300.87 and the
        // width is 2700 Hz = 16.8 columns, which leaves the 16 columns 301 to 316.
        QTest::newRow("USB 300-3000") << 2 << 300.0f << 3000.0f << 301 << 316;
        QTest::newRow("U-DIG 300-3000") << 3 << 300.0f << 3000.0f << 301 << 316;
        QTest::newRow("LSB 300-3000") << 0 << 300.0f << 3000.0f << 281 << 296;
        // Here only the width counts, not the distance from the centre: 600 Hz is 3.7 columns, so
        // three are filled, 298 to 300, with the line in the middle one.
        QTest::newRow("CW 400-1000 about the centre") << 4 << 400.0f << 1000.0f << 298 << 300;
        QTest::newRow("AM 300-3000 both sides") << 6 << 300.0f << 3000.0f << 298 << 317;
    }
    void passbandBox()
    {
        QFETCH(int, mode);
        QFETCH(float, low);
        QFETCH(float, high);
        QFETCH(int, first);
        QFETCH(int, last);
        Scope s;
        s.w.mode = mode;
        s.w.passbandLow = low;
        s.w.passbandHigh = high;
        s.paint();
        const int y = 60;
        // The columns just outside are checked as well, so a box that is too wide fails just as
        // one that is too narrow does.
        QVERIFY(!yellowish(s.img.pixel(first - 1, y)));
        QVERIFY(!yellowish(s.img.pixel(last + 1, y)));
        for (int x = first; x <= last; ++x)
            if (x != 299)
                QVERIFY2(yellowish(s.img.pixel(x, y)), qPrintable(QString::number(x)));
        QCOMPARE(s.img.pixel(299, y), qRgb(255, 0, 0));
        QCOMPARE(s.img.pixel(299, 0), qRgb(0, 0, 0));   // rows 1 to P-1
        // A display offset moves box and line by C * offset / E pixels.
        s.w.displayOffset = 96000.0f / 598.0f * 10.0f;
        s.paint();
        QCOMPARE(s.img.pixel(309, y), qRgb(255, 0, 0));
    }

    void flatSpectrumMovesTheReference()
    {
        Scope s;
        s.flat(-100.0f);
        s.paint(60);   // 50 to count, 10 deviating
        QCOMPARE(s.w.refLevel, -80.0f);
        QVERIFY(!s.w.refMoving);
        s.paint();     // the eleventh deviating paint sets the target
        QVERIFY(s.w.refMoving);
        QCOMPARE(s.w.refLevel, -80.0f);
        QVERIFY2(std::fabs(s.w.refTarget + 100.0f) < 0.5f, qPrintable(QString::number(s.w.refTarget)));
        float expected = -80.0f;
        for (int i = 0; i < 3; ++i) {
            s.paint();
            // Each paint closes a fifth of the remaining gap. With a target of -100 the level goes
            // -80, -84, -87.2, -89.76.
            expected += (s.w.refTarget - expected) * 0.2f;
            QCOMPARE(s.w.refLevel, expected);
        }
        // The gap shrinks by a factor of 0.8 a paint, so 20 falls below 0.01 after about 35
        // paints; 200 is well past that.
        s.paint(200);
        QVERIFY(!s.w.refMoving);
        QVERIFY(std::fabs(s.w.refLevel - s.w.refTarget) < 0.01f);
        // Transmitting holds the reference at -100 and restarts the count.
        s.w.fixedRef = 1;
        // Set by hand, since the reference has already come to rest; otherwise the check that the
        // paint clears it would prove nothing.
        s.w.refMoving = 1;
        s.paint();
        QCOMPARE(s.w.refInUse, -100.0f);
        QCOMPARE(s.w.meanCount, 1);
        QVERIFY(!s.w.refMoving);
    }

    void peakHoldsThenFalls()
    {
        Scope s;
        s.w.peakHoldEnabled = 1;
        s.w.peakHoldDelay = 2;
        QVector<float> tone(598, -145.0f);
        tone[100] = -50.0f;
        s.w.setSamples(tone);
        s.paint(2);   // the delay: no peaks beyond column 0
        QCOMPARE(s.w.peak[100], -145.0f);
        s.paint();    // delay over: active from column 1 of this paint
        QVERIFY(s.w.peakHoldActive);
        QCOMPARE(s.w.peak[100], -50.0f);
        s.flat(-145.0f);
        // A held peak stays put for these hundred paints. After that each paint multiplies it by
        // 1.01, which lowers it because levels are negative: -50, -50.5, -51.005.
        s.paint(100);
        QCOMPARE(s.w.peak[100], -50.0f);
        s.paint();
        QCOMPARE(s.w.peak[100], -50.0f * 1.01f);
        s.paint();
        QCOMPARE(s.w.peak[100], -50.0f * 1.01f * 1.01f);
        // Reset clears them once; switched off, they go.
        s.w.resetPeaks = 1;
        s.paint();
        QCOMPARE(s.w.peak[100], -145.0f);
        QCOMPARE(s.w.resetPeaks, quint8(0));
        // The same tone must be caught again at once, which shows that the reset acted for one
        // paint only and left peak hold running.
        s.w.setSamples(tone);
        s.paint();
        QCOMPARE(s.w.peak[100], -50.0f);
        s.w.peakHoldEnabled = 0;
        s.paint();
        QVERIFY(!s.w.peakHoldActive);
        // The first paint after switching off ends the active state, and the peaks are checked
        // after a second one. The tone is still the input, so -145 at column 100 cannot come from
        // the samples.
        s.paint();
        QCOMPARE(s.w.peak[100], -145.0f);
    }

    void samplesToColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("column");
        QTest::addColumn<float>("expected");
        // Value i at index i.
        QTest::newRow("512 on 598: col 1 repeats 0") << 600 << 512 << 1 << 0.0f;
        // With fewer samples than columns, a column takes sample column * 512 / 598, cut to a
        // whole number: 7 gives 5.99, hence 5, and 597 gives 511.1, hence 511.
        QTest::newRow("512 on 598: col 7") << 600 << 512 << 7 << 5.0f;
        QTest::newRow("512 on 598: last") << 600 << 512 << 597 << 511.0f;
        // A width of 514 leaves 512 columns, so each averages two samples: column 10 takes 20 and
        // 21, giving 20.5.
        QTest::newRow("1024 on 512: pairs") << 514 << 1024 << 10 << 20.5f;
        QTest::newRow("1024 on 512: last pair") << 514 << 1024 << 511 << 1022.5f;
        QTest::newRow("598 on 598: copied") << 600 << 598 << 300 << 300.0f;
    }
    void samplesToColumns()
    {
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(int, column);
        QFETCH(float, expected);
        VScopeGL w(nullptr, 0, 0, width, 250);
        w.rebuild();
        QVector<float> v(count);
        for (int i = 0; i < count; ++i)
            v[i] = float(i);
        w.setSamples(v);
        QCOMPARE(w.spectrum[column], expected);
        // An empty vector must leave the previous columns standing rather than clear them.
        w.setSamples(QVector<float>());   // nothing
        QCOMPARE(w.spectrum[column], expected);
    }

    void waterfallRowOfKnownValues()
    {
        Scope s;
        QVector<float> v(598, -80.0f);
        v[100] = -60.0f;
        v[200] = 0.0f;
        v[300] = -70.0f;
        s.w.setSamples(v);
        s.paint();
        const int top = s.w.scopePixmap.height();
        auto colour = [&](float level) {
            // Worked values: -60 gives (35.2 - 20) * 5 = 75.9; -70 gives 17.6 - 20, below zero, so
            // it is clamped to the same bottom colour as -80; 0 gives 603, clamped to 255.
            const float x = std::min(std::max(((level + 80.0f) * 255.0f / 145.0f - 20.0f) * 5.0f, 0.0f), 255.0f);
            // The alpha bits are set because pixel() on an RGB32 image returns opaque values, and
            // QCOMPARE compares all 32 bits.
            return QRgb(0xff000000u | s.w.colorMap.getColorJet256(x, 0.0f, 255.0f));
        };
        for (int col : {50, 100, 200, 300})
            QCOMPARE(s.img.pixel(col, top), colour(v[col]));
        QCOMPARE(s.img.pixel(200, top), QRgb(0xff000000u | s.w.colorMap.getColorJet256(255)));
        // The next paint moves the row down by one.
        s.flat(-145.0f);
        s.paint();
        QCOMPARE(s.img.pixel(100, top + 1), colour(-60.0f));
        QCOMPARE(s.img.pixel(100, top), colour(-145.0f));
    }

    // Each label names its own line's offset from the centre.
    void labels_data()
    {
        QTest::addColumn<float>("span");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("100 kHz") << 100000.0f
                                 << QStringList{"-40", "-30", "-20", "-10", "0", "+10", "+20", "+30", "+40"};
        QTest::newRow("50 kHz") << 50000.0f
                                << QStringList{"-20", "-15", "-10", "-5", "0", "+5", "+10", "+15", "+20"};
        QTest::newRow("25 kHz") << 25000.0f
                                << QStringList{"-10", "-7.5", "-5", "-2.5", "0", "+2.5", "+5", "+7.5", "+10"};
        // Lines are a tenth of the span apart, here 1.25 kHz. Texts keep one decimal, with halves
        // rounded away from zero (3.75 to 3.8, 1.25 to 1.3), and drop it when the value is whole.
        QTest::newRow("12.5 kHz") << 12500.0f
                                  << QStringList{"-5", "-3.8", "-2.5", "-1.3", "0", "+1.3", "+2.5", "+3.8", "+5"};
    }
    void labels()
    {
        QFETCH(float, span);
        QFETCH(QStringList, expected);
        QStringList got;
        for (int i = 0; i < 9; ++i)
            got << VScopeGL::labelText(VScopeGL::lineOffsetKhz(i, 9, span));
        QCOMPARE(got, expected);
        // The scope's labels at the record's span and a zoom.
        Scope s;
        for (int i = 1; i <= 9; ++i)
            s.w.vGrid.append(i * 600 / 10);
        s.w.span = 100000.0f;
        // Span divided by zoom gives back the row's span, for example 100000 / 8 = 12500, so the
        // painted labels must match the same expected list.
        s.w.zoom = 100000.0f / span;
        s.paint();
        QCOMPARE(s.w.freqLabels.size(), 9);
        QCOMPARE(VScopeGL::labelText(s.w.freqLabels[8]), expected[8]);
    }

    void textAtTheTopRight()
    {
        Scope s;
        s.paint();
        auto greenIn = [&](const QRect& r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += s.img.pixel(x, y) == qRgb(0, 255, 0);
            return n;
        };
        // Without text the corner holds no green at all, so the green counted afterwards can only
        // come from the text.
        QCOMPARE(greenIn(QRect(498, 5, 100, 40)), 0);
        s.w.text = QStringLiteral("-055dBm");
        s.paint();
        QVERIFY(greenIn(QRect(498, 5, 100, 40)) > 10);
    }

    // The older window's audio scope is the shared view on a GL widget: the
    // same picture as the QWidget scope.
    void audioScopeHostDrawsTheWidgetsPicture()
    {
        if (!krtest::glAvailable())
            QSKIP("No OpenGL context (Mesa under Xvfb is needed)");
        VDrawScope plain(nullptr, 0, 0, 199, 124);
        kr530::VDrawScope gl(nullptr, 0, 0, 199, 124);
        QVector<float> line(512);
        for (int i = 0; i < line.size(); ++i)
            line[i] = -60.0f + 20.0f * std::sin(float(i) * 0.1f);
        // The casts give both widgets the common view type, which the braced list needs to have
        // one element type.
        for (VDrawScopeView* v : {static_cast<VDrawScopeView*>(&plain), static_cast<VDrawScopeView*>(&gl)}) {
            v->divisions = 8.0f;
            v->dbPerDiv = 5.0f;
            v->refLevel = -80.0f;
            v->addMarker(QStringLiteral("m"), fcmarker_t{1500.0f, 0xff00ff, 1});
        }
        plain.show();
        gl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain, 10000));
        QVERIFY(QTest::qWaitForWindowExposed(&gl, 10000));
        plain.setSamples(line);
        gl.setSamples(line);
        const QImage a = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage b = gl.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // Sizes are compared first so that the pixel loop reads the same valid range in both
        // images.
        QCOMPARE(b.size(), a.size());
        int lit = 0;
        for (int y = 0; y < 124 - 2; ++y)
            for (int x = 0; x < 199 - 2; ++x) {
                QCOMPARE(b.pixel(x, y), a.pixel(x, y));
                lit += qRed(a.pixel(x, y)) > 100;
            }
        // Two blank pictures would also be equal, so a minimum of bright red pixels proves that
        // something was drawn.
        QVERIFY(lit > 100);   // the curve, the marker, the frame
    }

    void bandScopeOnGl()
    {
        if (!krtest::glAvailable())
            QSKIP("No OpenGL context (Mesa under Xvfb is needed)");
        VScopeGL w(nullptr, 0, 0, 600, 250);
        w.mode = 2;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 10000));
        QVector<float> v(512, -120.0f);
        v[100] = -30.0f;
        // Nothing calls rebuild() here, unlike in the fixture; the scope has to be ready from
        // being shown and exposed, which is why the samples come after the wait.
        w.setSamples(v);
        const QImage img = w.grabFramebuffer();
        QCOMPARE(img.pixel(299, 60), qRgb(255, 0, 0));   // centre line
        QVERIFY(yellowish(img.pixel(305, 60)));
        QCOMPARE(img.pixel(1, 100), qRgb(255, 255, 255));   // frame
    }
};

int main(int argc, char** argv)
{
    // Has to come before QApplication, which connects to the display when it is constructed.
    krtest::reexecUnderXvfb(argc, argv, "KR_KR530SCOPES_XVFB");
    krtest::setUpSysroot();
    QApplication app(argc, argv);
    // Fixes the font scale, so that text covers the same pixels whatever resolution the screen
    // reports.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestKr530Scopes tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kr530scopes.moc"
