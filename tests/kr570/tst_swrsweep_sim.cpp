#include "mainwidgettest.h"
#include "simharness.h"

#include "basecommiic.h"
#include "dialogswrscanner.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtCharts/QLineSeries>

#include <algorithm>

using namespace mwtest;

// The SWR sweep opened from the window against the simulated board and its
// antenna: what reaches the board per point, where the curve's dip lies, and
// how fast STOP and EXIT take the transmitter off the air.
class TestSwrSweepSim : public QObject
{
    Q_OBJECT
    SimHarness m_sim;
    std::unique_ptr<MainWidget> w;
    static constexpr int kResonance = 14270000;

    qint64 count(const QString& name)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(name + QStringLiteral("=(\\d+)")).match(m_sim.value(QStringLiteral("get counts")));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
    bool boardHas(const QString& field, const QString& value, int timeoutMs = 30000)
    {
        return krtest::waitFor([&] { return m_sim.value("get " + field) == value; }, timeoutMs);
    }
    // Waits until `n` more reports have been sent.
    bool reportsPass(int n)
    {
        const qint64 from = count(QStringLiteral("reports"));
        return krtest::waitFor([&] { return count(QStringLiteral("reports")) >= from + n; }, 30000);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<uint8_t>("uint8_t");
        QVERIFY(m_sim.start());
        w = newWindow([](VParamAdmin& s) {
            s.setParamItem("wparam", "vi", 0);
            s.setParamItem("vfoa", "freq", kResonance);
            s.setParamItem("vfoa", "mode", 2);
            s.setParamItem("wparam", "txpwr", 5.0f);
        });
        w->show();
        QVERIFY(boardHas("vfoa:freq", QString::number(kResonance)));
        QVERIFY(m_sim.command(QStringLiteral("swr antenna %1 10000").arg(kResonance)).startsWith(QLatin1String("OK")));
        // The start-up posts have drained: the board took the forced pass
        // that follows its "ready", and nothing more arrives for a while.
        QVERIFY(krtest::waitFor([this] { return w->baseCommIic && w->baseCommIic->queuedCount() == 0; }, 30000));
        qint64 last = count(QStringLiteral("wordwrites"));
        QVERIFY(krtest::waitFor([&] {
            if (!reportsPass(30))
                return false;
            const qint64 now = count(QStringLiteral("wordwrites"));
            const bool still = now == last;
            last = now;
            return still;
        }, 60000));
    }
    void cleanupTestCase()
    {
        w.reset();
        m_sim.stop();
    }

    void sweepFindsTheDipAndStopReleasesAtOnce_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("byExit");   // EXIT instead of STOP ends the sweep
        QTest::newRow("1 kHz, STOP") << 1000 << false;
        QTest::newRow("5 kHz, EXIT") << 5000 << true;
    }
    void sweepFindsTheDipAndStopReleasesAtOnce()
    {
        QFETCH(int, step);
        QFETCH(bool, byExit);
        w->paramAdmin->setParamItem("wparam", "swrs_span", step);
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<DialogSwrScanner*>(QApplication::activeModalWidget());
            if (!d)
                return;
            opened = true;
            // Closed whatever the checks below find, so the modal loop ends.
            auto closing = qScopeGuard([d] { d->close(); });
            QCOMPARE(d->step(), step);
            int sampled = 0;
            connect(d->curve(), &QtCharts::QXYSeries::pointReplaced, d, [&sampled] { ++sampled; });
            const qint64 writesBefore = count(QStringLiteral("wordwrites"));
            d->functionButton(0)->click();   // START
            // One whole sweep and a few points of the next.
            QVERIFY(krtest::waitFor([&] { return sampled >= 51 + 3; }, 120000));
            QVERIFY(boardHas("tx", "1"));

            // The curve's dip lies at the antenna's resonance, its highest
            // points at the ends.
            QVector<double> y;
            for (int p = 0; p <= DialogSwrScanner::PointSpan; ++p)
                y << d->curve()->at(p).y();
            const int low = int(std::min_element(y.begin(), y.end()) - y.begin());
            const int lowHz = d->centre() + step * (low - 25);
            QVERIFY2(qAbs(lowHz - kResonance) <= step, qPrintable(QString::number(lowHz)));
            const double top = *std::max_element(y.begin(), y.end());
            QVERIFY2(qMax(y.first(), y.last()) >= top - 0.05, qPrintable(QString::number(top)));

            // Only the frequency went out per point: one word each (one
            // more on its way), and a few for the keying (the transmit bit,
            // the power, and the passband the window sends again when the
            // transmit state changes).
            const qint64 writes = count(QStringLiteral("wordwrites")) - writesBefore;
            QVERIFY2(writes <= sampled + 1 + 8, qPrintable(QStringLiteral("%1 words for %2 points").arg(writes).arg(sampled)));

            // STOP (or EXIT): the transmitter is released ahead of anything
            // queued, the board goes back to the VFO's frequency and no
            // sweep post follows.
            const qint64 reportsAtStop = count(QStringLiteral("reports"));
            const qint64 writesAtStop = count(QStringLiteral("wordwrites"));
            d->functionButton(byExit ? 4 : 0)->click();
            QVERIFY(!d->running());
            QVERIFY(krtest::waitFor([this] { return m_sim.value("get tx") == QLatin1String("0"); }, 30000));
            const qint64 reportsToRelease = count(QStringLiteral("reports")) - reportsAtStop;
            // A report every 30 ms: with the queue the sweep used to build up
            // this took seconds.
            QVERIFY2(reportsToRelease <= 30, qPrintable(QString::number(reportsToRelease)));
            QVERIFY(boardHas("vfoa:freq", QString::number(kResonance)));
            QVERIFY(reportsPass(20));
            // The release, the VFO's frequency, the passband again: no queue
            // of retunes drained after it.
            QVERIFY2(count(QStringLiteral("wordwrites")) - writesAtStop <= 8,
                     qPrintable(QString::number(count(QStringLiteral("wordwrites")) - writesAtStop)));
            QCOMPARE(m_sim.value("get vfoa:freq"), QString::number(kResonance));
            QCOMPARE(m_sim.value("get tx"), QStringLiteral("0"));
        });
        w->openSwrScanner();
        QVERIFY(opened);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(reportsPass(5));
        QCOMPARE(m_sim.value("get tx"), QStringLiteral("0"));
        QCOMPARE(m_sim.value("get vfoa:freq"), QString::number(kResonance));
        QCOMPARE(w->paramAdmin->paramItem("wparam", "txpwr").value.toFloat(), 5.0f);
    }
};

KR_TEST_MAIN_GUI(TestSwrSweepSim)
#include "tst_swrsweep_sim.moc"
