#include "krtest.h"
#include "xvfbrun.h"

#include "glwidgets.h"
#include "vlook.h"

#include <QApplication>
#include <QPainter>

namespace {

// The shared routine's picture of the same state, on a QImage.
QImage routineImage(const VTwinFilterDrawing& filter, const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    filter.drawFilter(&p, size, QRect(QPoint(0, 0), size));
    return img;
}

// Over black and without the window background: where the plot leaves its
// edge undrawn, the host shows its cleared surface.
QImage widgetImage(QWidget& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The host's own frame, drawn by Mesa.
QImage hostImage(QOpenGLWidget& host)
{
    return host.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

bool showHost(QOpenGLWidget& host)
{
    host.show();
    return QTest::qWaitForWindowExposed(&host, 10000) && host.isValid();
}

} // namespace

// The older program's OpenGL hosts of the filter display and the waveform
// plot, drawn by Mesa under Xvfb: the same pictures as the shared routines.
class TestKr530GlWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VLook::setCurrent(VLook::older());
        if (!krtest::glAvailable())
            QSKIP("No OpenGL context (Mesa under Xvfb is needed)");
    }

    // The plot widget and its host, from the same samples and gain, give
    // the same picture and the same gain afterwards.
    void plotHostDrawsAsTheWidget()
    {
        kr530::XYPlot host(nullptr, 0, 0, 202, 102);
        QVERIFY(showHost(host));
        ::XYPlot widget(nullptr, 0, 0, 202, 102);
        QCOMPARE(host.pixmap.size(), widget.pixmap.size());
        QCOMPARE(host.targetLevel, widget.targetLevel);

        QVector<float> samples(1000);
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = 0.05f * float(std::sin(i * 0.05));
        host.setSamples(samples);
        widget.setSamples(samples);
        host.gain = widget.gain = 700.0f;
        host.level = widget.level = 0.02f;

        const QImage fromHost = hostImage(host);
        const QImage fromWidget = widgetImage(widget);
        QCOMPARE(fromHost.size(), fromWidget.size());
        QCOMPARE(differingPixels(fromHost, fromWidget), 0);
        QCOMPARE(host.gain, widget.gain);
        QCOMPARE(host.level, widget.level);
        QVERIFY(host.gain != 700.0f);
        // The trace starts at x = 0 in the older look.
        bool traceAtZero = false;
        for (int y = 0; y < fromHost.height(); ++y)
            traceAtZero = traceAtZero || fromHost.pixel(0, y) == qRgb(255, 255, 0);
        QVERIFY(traceAtZero);
    }

    // The filter host gives the routine's picture.
    void filterHostDrawsTheRoutine()
    {
        kr530::VTwinFilterWidget host;
        host.resize(355, 80);
        host.filter1 = vnnamespace::vtwinfilter_fp_t(300.0f, 2500.0f);
        host.filter2 = vnnamespace::vtwinfilter_fp_t(3000.0f, 3400.0f);
        host.activeFilter = 1;
        QVERIFY(showHost(host));
        const QImage fromHost = hostImage(host);
        const QImage fromRoutine = routineImage(host, host.size());
        QCOMPARE(differingPixels(fromHost, fromRoutine), 0);
        // Drawn, not an empty surface: the filled passband and the index.
        QVERIFY(QColor(fromHost.pixel(130, 20)) != QColor(Qt::black));
        QCOMPARE(QColor(fromHost.pixel(22, 10)), QColor(Qt::red));
    }
};

// Draws under a private X server with Mesa; without xvfb-run the cases skip.
int main(int argc, char** argv)
{
    krtest::reexecUnderXvfb(argc, argv, "KR_GLWIDGETS_XVFB");
    krtest::setUpSysroot();
    QApplication app(argc, argv);
    TestKr530GlWidgets tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_kr530glwidgets.moc"
