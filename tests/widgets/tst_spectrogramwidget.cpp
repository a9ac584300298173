#include "krtest.h"
#include "spectrogramwidget.h"
#include "xvfbrun.h"

#include <QApplication>
#include <QImage>

#include <vector>

// Opens the protected parts for the cases below.
class ProbeSpectrogram : public SpectrogramWidget
{
public:
    using SpectrogramWidget::colorGain;
    using SpectrogramWidget::heightRange;
    using SpectrogramWidget::history;
    using SpectrogramWidget::indexCount;
    using SpectrogramWidget::indices;
    using SpectrogramWidget::lineIndices;
    using SpectrogramWidget::trackedMean;
    using SpectrogramWidget::updateSurface;
    using SpectrogramWidget::vertexColors;
    using SpectrogramWidget::vertices;
    using SpectrogramWidget::writeIndex;

    void fill(float level)
    {
        for (auto& row : history)
            std::fill(std::begin(row), std::end(row), level);
    }
    float z(int row, int col) const { return vertices[(row * kMeshCols + col) * 3 + 2]; }
    QColor colour(int row, int col) const
    {
        const float* c = vertexColors.constData() + (row * kMeshCols + col) * 3;
        return QColor::fromRgbF(c[0], c[1], c[2]);
    }
};

class TestSpectrogramWidget : public QObject
{
    Q_OBJECT
private slots:
    void stripsStayInsideTheVertexBuffer()
    {
        ProbeSpectrogram w;
        const int vertexCount = SpectrogramWidget::kMeshRows * SpectrogramWidget::kMeshCols;
        QCOMPARE(w.vertices.size(), vertexCount * 3);
        QCOMPARE(w.indices.size(), SpectrogramWidget::kRows * SpectrogramWidget::kStripIndices);
        QCOMPARE(w.indexCount, w.indices.size());
        for (int i = 0; i < w.indices.size(); ++i) {
            QVERIFY(w.indices[i] != 0xFFFF);
            QVERIFY(w.indices[i] < vertexCount);
        }
        // Each strip alternates between one mesh row and the next.
        for (int r = 0; r < SpectrogramWidget::kRows; ++r) {
            const int at = r * SpectrogramWidget::kStripIndices;
            QCOMPARE(int(w.indices[at]), r * SpectrogramWidget::kMeshCols);
            QCOMPARE(int(w.indices[at + 1]), (r + 1) * SpectrogramWidget::kMeshCols);
        }
        // The front trace: the 512 segments of mesh row 0.
        QCOMPARE(w.lineIndices.size(), 1024);
        QCOMPARE(int(w.lineIndices.last()), 512);
        // Mesh layout: column 511 at x = 1, rows 1.5 / 32 apart.
        QVERIFY(qAbs(w.vertices[511 * 3] - 1.0f) < 1e-5f);
        QCOMPARE(w.vertices[(1 * SpectrogramWidget::kMeshCols) * 3 + 1], 0.046875f);
    }

    void constantLineIsFlat_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<float>("height");
        // Without automatic reference the floor is -60 dB; 80 dB per unit.
        QTest::newRow("above the floor") << -30.0f << 30.0f / 80.0f;
        QTest::newRow("limited to 0 dB") << 10.0f << 60.0f / 80.0f;
        QTest::newRow("at the floor") << -60.0f << 0.0f;
        QTest::newRow("below the floor") << -90.0f << 0.0f;
    }
    void constantLineIsFlat()
    {
        QFETCH(float, level);
        QFETCH(float, height);
        ProbeSpectrogram w;
        w.autoReference = false;
        w.fill(level);
        w.updateSurface();
        for (int r = 0; r < SpectrogramWidget::kRows; r += 7)
            for (int c = 0; c < SpectrogramWidget::kBins; c += 50)
                QVERIFY(qAbs(w.z(r, c) - height) < 1e-5f);
        // Row 32 and column 512 carry no data.
        QCOMPARE(w.z(32, 10), 0.0f);
        QCOMPARE(w.z(5, 512), 0.0f);
    }

    void trackerSettlesOnTheNoise()
    {
        ProbeSpectrogram w;
        w.fill(-110.0f);
        w.updateSurface();
        // 32 steps that halve the distance: within a hair of the noise.
        QVERIFY(qAbs(w.trackedMean + 110.0f) < 0.01f);
        w.history[0][100] = -50.0f;
        w.history[1][100] = -50.0f;
        w.history[0][20] = -125.0f;
        w.history[1][20] = -125.0f;
        w.updateSurface();
        // The floor sits 3 dB above the noise: noise lies flat, the carrier rises.
        QCOMPARE(w.z(0, 10), 0.0f);
        QVERIFY(w.z(0, 100) > 0.5f);
        // Colours: 10 dB or more below the tracked mean is the map's bottom
        // (jet: black); far above it the top (dark red).
        QCOMPARE(w.colour(0, 20).rgb(), QColor(0, 0, 0).rgb());
        QVERIFY(w.colour(0, 10).blue() > 100);   // the noise itself: 10 dB up the scale
        const QColor top = w.colour(0, 100);
        QCOMPARE(top.red(), 128);
        QCOMPARE(top.green(), 0);
    }

    void drawsFramesOnMesa()
    {
        if (!krtest::glAvailable())
            QSKIP("No OpenGL context (Mesa under Xvfb is needed to draw the 3-D spectrogram)");
        ProbeSpectrogram w;
        w.resize(400, 220);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 10000));
        QVERIFY(w.isValid());

        float line[SpectrogramWidget::kBins];
        QImage frame;
        for (int i = 0; i < 4; ++i) {
            std::fill(std::begin(line), std::end(line), -110.0f);
            line[256] = -20.0f;
            w.pushSpectrum(line);
            frame = w.grabFramebuffer();
        }
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.size(), QSize(400, 220) * w.devicePixelRatioF());
        // Every paint that used a new spectrum stepped the ring back.
        QCOMPARE(w.writeIndex, SpectrogramWidget::kRows - 4);

        int lit = 0, red = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb c = frame.pixel(x, y);
                if (qRed(c) + qGreen(c) + qBlue(c) > 30)
                    ++lit;
                if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60)
                    ++red;
            }
        QVERIFY2(lit > 100, qPrintable(QString::number(lit)));
        QVERIFY2(red > 20, qPrintable(QString::number(red)));   // the trace of the newest spectrum
    }
};

// Draws under a private X server with Mesa (xvfb-run); without it the GL
// case skips.
int main(int argc, char** argv)
{
    krtest::reexecUnderXvfb(argc, argv, "KR_SPECTROGRAM_XVFB");
    krtest::setUpSysroot();
    QApplication app(argc, argv);
    TestSpectrogramWidget tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_spectrogramwidget.moc"
