#include "dialogswrscanner.h"
#include "vparamadmin.h"

#include "krtest.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtCharts/QLineSeries>
#include <QtTest>

// The SWR sweep driven by readings, as the main window feeds it while the
// radio transmits.
class TestDialogSwrScanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void centreStepAndLabels();
    void sweepWalksThePoints_data();
    void sweepWalksThePoints();
    void readingsAreClampedForDrawing();
    void stopAndStartContinue();
    void closingRestores();
    void sweepWithoutAnyTransmitPointIsRefused_data();
    void sweepWithoutAnyTransmitPointIsRefused();
    void invalidStoredStep();
    void stepButtonCyclesAndRelabels();

private:
    int freq() const { return store->vfoFront(QStringLiteral("freq")).value.toInt(); }

    QWidget* parent = nullptr;
    VParamAdmin* store = nullptr;
};

void TestDialogSwrScanner::initTestCase()
{
    qRegisterMetaType<uint8_t>("uint8_t");
    store = new VParamAdmin;
    parent = new QWidget;
    parent->resize(800, 480);
}

void TestDialogSwrScanner::cleanupTestCase()
{
    delete parent;
    delete store;
}

void TestDialogSwrScanner::init()
{
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 5000);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("txpwr"), 5.0f);
}

void TestDialogSwrScanner::centreStepAndLabels()
{
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 2000);
    store->setVfoFront(QStringLiteral("freq"), 14271300);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    QCOMPARE(d.objectName(), QStringLiteral(" SWR SCANNER"));
    QCOMPARE(d.centre(), 14271000);
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value.toFloat(), 1.0f);
    const QStringList labels = d.axisLabels();
    QCOMPARE(labels.size(), 11);
    QCOMPARE(labels.first(), QStringLiteral("14.221"));
    QCOMPARE(labels.at(5), QStringLiteral("14.271"));
    QCOMPARE(labels.last(), QStringLiteral("14.321"));
    // The first reading tunes point 0; it and the next three are discarded
    // while the sweep settles, the fifth is sampled.
    d.slot_commUpdateSWR(2.0f);
    QCOMPARE(freq(), 14221000);
    for (int i = 0; i < 3; ++i)
        d.slot_commUpdateSWR(2.0f);
    QCOMPARE(d.pointIndex(), 0);
    d.slot_commUpdateSWR(2.0f);
    QCOMPARE(d.pointIndex(), 1);
    QCOMPARE(d.curve()->at(0).y(), 2.0);
}

void TestDialogSwrScanner::sweepWalksThePoints_data()
{
    QTest::addColumn<int>("vfo");
    QTest::addColumn<int>("firstPoint");
    QTest::addColumn<int>("lastPoint");       // highest point sampled in one sweep
    QTest::addColumn<int>("restartPoint");    // point tuned after the last
    QTest::newRow("20 m") << 14200000 << 0 << 50 << 0;
    QTest::newRow("just above 1.5 MHz") << 1510000 << 23 << 50 << 23;
    QTest::newRow("just below 54 MHz") << 53990000 << 0 << 27 << 0;
}

void TestDialogSwrScanner::sweepWalksThePoints()
{
    QFETCH(int, vfo);
    QFETCH(int, firstPoint);
    QFETCH(int, lastPoint);
    QFETCH(int, restartPoint);
    store->setVfoFront(QStringLiteral("freq"), vfo);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    const int c = d.centre();
    auto pointOf = [&](int f) { return (f - c) / d.step() + 25; };

    QList<int> points;
    QList<int> sampled;
    for (int i = 0; i < 400 && points.size() < 60; ++i) {
        const int before = d.pointIndex();
        const int f0 = freq();
        d.slot_commUpdateSWR(1.2f);
        if (freq() != f0 || i == 0)
            points << pointOf(freq());
        if (d.pointIndex() != before)
            sampled << before;
        QVERIFY(d.pointIndex() >= 0 && d.pointIndex() <= 50);
    }
    QCOMPARE(points.first(), firstPoint);
    const int top = *std::max_element(sampled.begin(), sampled.end());
    QCOMPARE(top, lastPoint);
    const int at = points.indexOf(lastPoint);
    QVERIFY(at >= 0 && at + 1 < points.size());
    QCOMPARE(points.at(at + 1), restartPoint);
    for (int p : points) {
        const int f = c + d.step() * (p - 25);
        QVERIFY2(f >= 1500000 - d.step() && f <= 54000000, qPrintable(QString::number(f)));
    }
}

void TestDialogSwrScanner::readingsAreClampedForDrawing()
{
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    const float readings[] = {12.0f, 0.5f, 3.3f};
    const double drawn[] = {9.0, 1.0, 3.3};
    for (int n = 0; n < 3; ++n) {
        const int index = d.pointIndex();
        while (d.pointIndex() == index)
            d.slot_commUpdateSWR(readings[n]);
        QCOMPARE(qRound(d.curve()->at(index).y() * 10), qRound(drawn[n] * 10));
        QCOMPARE(d.indicator()->at(0), QPointF(index, 0));
        QCOMPARE(d.indicator()->at(1), QPointF(index, 10));
    }
}

void TestDialogSwrScanner::stopAndStartContinue()
{
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    QSignalSpy trx(&d, &DialogSwrScanner::sig_postTRX);
    d.functionButton(0)->click();
    QVERIFY(d.running());
    QCOMPARE(int(trx.last().at(0).value<uint8_t>()), 1);
    // Five readings for the first point, then two a point (retune, sample).
    for (int i = 0; i < 5 + 2 * 3; ++i)
        d.slot_commUpdateSWR(1.5f);
    QCOMPARE(d.pointIndex(), 4);
    d.functionButton(0)->click();
    QVERIFY(!d.running());
    QCOMPARE(int(trx.last().at(0).value<uint8_t>()), 0);
    d.functionButton(0)->click();
    // Same point again, after a retune and four discarded readings.
    for (int i = 0; i < 4; ++i)
        d.slot_commUpdateSWR(1.5f);
    QCOMPARE(d.pointIndex(), 4);
    d.slot_commUpdateSWR(1.5f);
    QCOMPARE(d.pointIndex(), 5);
}

void TestDialogSwrScanner::closingRestores()
{
    store->setVfoFront(QStringLiteral("freq"), 7074500);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 1000);
    {
        DialogSwrScanner d(parent, store, 0, 100, 800, 380);
        d.prepare();
        d.functionButton(0)->click();
        d.functionButton(2)->click();   // 1000 -> 2000
        for (int i = 0; i < 10; ++i)
            d.slot_commUpdateSWR(1.5f);
        QVERIFY(freq() != 7074500);
        QSignalSpy trx(&d, &DialogSwrScanner::sig_postTRX);
        d.functionButton(4)->click();
        QVERIFY(trx.isEmpty());
    }
    QCOMPARE(freq(), 7074500);
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value.toFloat(), 5.0f);
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("swrs_span")).value.toInt(), 2000);
}

void TestDialogSwrScanner::sweepWithoutAnyTransmitPointIsRefused_data()
{
    QTest::addColumn<int>("vfo");
    QTest::addColumn<bool>("refused");
    QTest::newRow("500 kHz") << 500000 << true;
    QTest::newRow("1.37 MHz: point 50 at 1.495 MHz") << 1370000 << true;
    QTest::newRow("1.38 MHz: point 50 at 1.505 MHz") << 1380000 << false;
    QTest::newRow("54.2 MHz") << 54200000 << true;
    QTest::newRow("54.125 MHz: point 0 at 54.0 MHz") << 54125000 << false;
}

void TestDialogSwrScanner::sweepWithoutAnyTransmitPointIsRefused()
{
    QFETCH(int, vfo);
    QFETCH(bool, refused);
    store->setVfoFront(QStringLiteral("freq"), vfo);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    QSignalSpy trx(&d, &DialogSwrScanner::sig_postTRX);
    d.functionButton(0)->click();
    QCOMPARE(d.running(), !refused);
    QCOMPARE(trx.count(), refused ? 0 : 1);
    auto* title = d.findChild<QLabel*>();
    QCOMPARE(title->text().contains(QStringLiteral("OUT OF RANGE")), refused);
    if (!refused) {
        for (int i = 0; i < 300; ++i) {
            d.slot_commUpdateSWR(1.5f);
            QVERIFY(d.pointIndex() >= 0 && d.pointIndex() <= 50);
            QVERIFY(freq() <= 54000000);
        }
    }
}

void TestDialogSwrScanner::invalidStoredStep()
{
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 3000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    QCOMPARE(d.step(), 1000);
}

void TestDialogSwrScanner::stepButtonCyclesAndRelabels()
{
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 1000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    for (int i = 0; i < 6; ++i)
        d.slot_commUpdateSWR(4.0f);
    const int expected[] = {2000, 5000, 1000};
    for (int s : expected) {
        d.functionButton(2)->click();
        QCOMPARE(d.step(), s);
        const int khz = (14200000 - 5 * 5 * s) / 1000;
        QCOMPARE(d.axisLabels().first(), QString::asprintf("%d.%03d", khz / 1000, khz % 1000));
    }
    QCOMPARE(d.curve()->at(0).y(), 4.0);
}

KR_TEST_MAIN_GUI(TestDialogSwrScanner)
#include "tst_dialogswrscanner.moc"
