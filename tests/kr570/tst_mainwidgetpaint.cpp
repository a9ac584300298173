#include "mainwidgettest.h"

#include "basecommtypes.h"
#include "vbandscope.h"
#include "vmeter.h"

#include <QRandomGenerator>
#include <QBackingStore>
#include <QTimer>

#include <cstring>

// What the shown window looks like after the display passes: the meters
// repaint only what moved, and the picture must still equal the one a
// window repainting everything on every pass shows.
class TestMainWidgetPaint : public QObject
{
    Q_OBJECT

    // Reports as the simulated board sends them: noise with carriers, a
    // level that rises and falls, and a stretch of transmitting.
    static QVector<basecomm_pack> reports()
    {
        QVector<basecomm_pack> out(60);
        QRandomGenerator rng(61);
        for (int k = 0; k < out.size(); ++k) {
            basecomm_pack& r = out[k];
            std::memset(&r, 0, sizeof r);
            for (quint8& b : r.spectrum)
                b = quint8(25 + rng.bounded(15));
            r.spectrum[200] = 110;
            r.spectrum[201] = 100;
            r.spectrum[330] = quint8(60 + rng.bounded(40));
            // Level: a rise, a drop the peak must hold over, then noise.
            r.rxlevel = k < 15 ? quint8(40 + 4 * k) : k < 25 ? quint8(50) : quint8(60 + rng.bounded(30));
            if (k >= 40 && k < 48) {
                r.status = BasebandStatus::Transmitting;
                r.fwdpower = quint8(30 + 5 * (k - 40));
                r.swr = quint8(12 + (k - 40));
            } else {
                r.swr = 10;
            }
            r.voltage1 = 138;
            r.voltage2 = 80;
            r.battery = 90;
        }
        return out;
    }

    static void flushPaints()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // What the window shows: its backing store as the paints left it (the
    // screen grab of the offscreen platform gives nothing for a window that
    // also holds a GL widget).
    static QImage shown(QWidget& w)
    {
        QBackingStore* store = w.backingStore();
        const QImage* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
        if (!image)
            return QImage();
        return image->copy(QRect(QPoint(0, 0), w.size() * image->devicePixelRatio()))
            .convertToFormat(QImage::Format_RGB32);
    }

    // Pictures of the window after 10, 20 ... 60 passes with a report each.
    static QVector<QImage> run(bool repaintWhole)
    {
        QVector<QImage> shots;
        auto w = std::make_unique<MainWidget>();
        w->displayTimer->stop();
        w->clockTimer->stop();
        if (w->delayInitTimer)
            w->delayInitTimer->stop();
        w->mainMeter->repaintWhole = repaintWhole;
        w->swrMeter->repaintWhole = repaintWhole;
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return shots;
        flushPaints();
        const QVector<basecomm_pack> rs = reports();
        for (int i = 0; i < rs.size(); ++i) {
            w->slot_slaveReportMessage(rs[i]);
            w->slot_timerUpdate();
            flushPaints();
            if ((i + 1) % 10 == 0)
                shots << shown(*w);
        }
        return shots;
    }

private slots:
    void rowRepaintsShowWhatWholeRepaintsShow()
    {
        const QVector<QImage> reference = run(true);
        QCOMPARE(reference.size(), 6);
        QVERIFY(!reference.first().isNull());
        const QVector<QImage> actual = run(false);
        QCOMPARE(actual.size(), 6);
        for (int i = 0; i < reference.size(); ++i) {
            QCOMPARE(actual[i].size(), reference[i].size());
            QVERIFY2(actual[i] == reference[i], qPrintable(QString("after %1 passes").arg(10 * (i + 1))));
        }
        // The passes moved the picture: the comparison saw something.
        QVERIFY(reference.first() != reference.last());
    }
};

KR_TEST_MAIN_GUI(TestMainWidgetPaint)
#include "tst_mainwidgetpaint.moc"
