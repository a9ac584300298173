#include "krtest.h"
#include "olderstore.h"
#include "swrscanpanel.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <atomic>
#include <memory>

using kr530::DialogSwrScanner;
using kr530test::OlderStore;
using kr530test::W;

namespace {

// A panel this wide has a content area of 780 pixels: 760 columns.
const int kPanelWidth = 790;

bool isCurve(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80;
}

// The rows of one column where the curve is drawn.
QList<int> curveRows(const QImage& img, int x)
{
    QList<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (isCurve(img.pixel(x, y)))
            rows << y;
    return rows;
}

} // namespace

// The older sweep, offscreen: geometry, one reading per request, the curve
// in the pixmap, tuning within 0.5 to 30 MHz, and what opening and closing
// do to the store.
class TestKr530SwrScanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void columnsSpanAndAdvance_data();
    void columnsSpanAndAdvance();
    void pixelsPerPoint_data();
    void pixelsPerPoint();
    void curveClamps();
    void oneReadingPerRequest();
    void tuningStaysBelow30MHz();
    void labelsAndButtons();
    void openingAndClosing();
    void ownMovesPassWhileKept();
    void stepsHoldWhileAnotherKeeps();
    void putBackRetriedOnceTheAirIsFree();

private:
    std::unique_ptr<DialogSwrScanner> open();
    float freq() const { return m_store->vfoFront(QStringLiteral("freq")).value.toFloat(); }
    // One timer step that asks, and one that draws the reading.
    void reading(DialogSwrScanner& d, float swr)
    {
        d.slot_timerUpdate();
        d.slot_commUpdateSWR(swr);
        d.slot_timerUpdate();
    }

    OlderStore m_fx;
    VParamAdmin* m_store = nullptr;
    std::unique_ptr<QWidget> m_parent;
};

void TestKr530SwrScanner::initTestCase()
{
    qRegisterMetaType<uint8_t>("uint8_t");
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(800, 480);
    m_store = m_fx.open();
}

void TestKr530SwrScanner::init()
{
    m_store->setVfoFront(QStringLiteral("freq"), 14200000);
    m_store->setVfoFront(QStringLiteral("mode"), 2);
    m_store->setParamItem(W, QStringLiteral("txpwr"), 10.0f);
    m_store->setParamItem(W, QStringLiteral("swrs_span"), 0);
    m_store->setParamItem(W, QStringLiteral("swrs_spd"), 0);
}

void TestKr530SwrScanner::cleanup()
{
}

std::unique_ptr<DialogSwrScanner> TestKr530SwrScanner::open()
{
    auto d = std::make_unique<DialogSwrScanner>(m_parent.get(), m_store, 0, 60, kPanelWidth, 400);
    d->prepare();
    d->refreshTimer().stop();   // the test steps it
    return d;
}

void TestKr530SwrScanner::columnsSpanAndAdvance_data()
{
    QTest::addColumn<int>("stepIndex");
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<int>("stepHz");
    QTest::addColumn<int>("advance");   // columns a reading
    QTest::newRow("1 kHz, x1") << 0 << 0 << 1000 << 2;
    QTest::newRow("2 kHz, x3") << 1 << 2 << 2000 << 8;
    QTest::newRow("5 kHz, x5") << 2 << 4 << 5000 << 32;
    QTest::newRow("10 kHz") << 3 << 1 << 10000 << 4;
}

void TestKr530SwrScanner::columnsSpanAndAdvance()
{
    QFETCH(int, stepIndex);
    QFETCH(int, speedIndex);
    QFETCH(int, stepHz);
    QFETCH(int, advance);
    m_store->setParamItem(W, QStringLiteral("swrs_span"), stepIndex);
    m_store->setParamItem(W, QStringLiteral("swrs_spd"), speedIndex);
    auto d = open();
    QCOMPARE(d->columns(), 760);
    QCOMPARE(d->step(), stepHz);
    QCOMPARE(d->centre(), 14200000);
    // 760 columns of stepHz around the centre.
    QCOMPARE(d->columnFrequency(d->columns()) - d->columnFrequency(0), qint64(760) * stepHz);
    QCOMPARE(d->columnFrequency(380), qint64(14200000));
    QCOMPARE(d->column(), 0);
    reading(*d, 1.5f);
    QCOMPARE(d->column(), advance);
    QCOMPARE(freq(), float(d->columnFrequency(advance)));
    reading(*d, 1.5f);
    QCOMPARE(d->column(), 2 * advance);
}

void TestKr530SwrScanner::pixelsPerPoint_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("pixels");
    QTest::newRow("x1") << 0 << 760 << 2;
    QTest::newRow("x2") << 1 << 760 << 4;
    QTest::newRow("x3") << 2 << 760 << 8;
    QTest::newRow("x4") << 3 << 760 << 16;
    QTest::newRow("x5") << 4 << 760 << 32;
    QTest::newRow("beyond x5") << 5 << 760 << 64;
    QTest::newRow("beyond: ten points a sweep") << 6 << 760 << 76;
    // A stored index this large once shifted past the int.
    QTest::newRow("stored 40") << 40 << 760 << 76;
    QTest::newRow("stored 31") << 31 << 760 << 76;
    QTest::newRow("largest int") << std::numeric_limits<int>::max() << 760 << 76;
    QTest::newRow("narrow plot") << 4 << 100 << 10;
    QTest::newRow("too narrow for ten") << 0 << 5 << 1;
    QTest::newRow("negative index") << -3 << 760 << 1;
}

void TestKr530SwrScanner::pixelsPerPoint()
{
    QFETCH(int, speed);
    QFETCH(int, columns);
    QFETCH(int, pixels);
    QCOMPARE(DialogSwrScanner::pixelsPerPoint(speed, columns), pixels);
}

// SWR 1 at the bottom, one unit a division: 1.0 (and below) stays on the
// bottom clamp, 11 and above on the top one; drawn, the curve sits there.
void TestKr530SwrScanner::curveClamps()
{
    auto d = open();
    const QRect plot = d->plotArea();
    const int bottom = plot.top() + plot.height() - DialogSwrScanner::PenWidth;
    const int top = plot.top() + DialogSwrScanner::PenWidth + 1;
    QCOMPARE(d->curveY(1.0f), bottom);
    QCOMPARE(d->curveY(0.2f), bottom);
    QCOMPARE(d->curveY(11.0f), top);
    QCOMPARE(d->curveY(25.5f), top);
    QCOMPARE(d->curveY(6.0f), plot.top() + plot.height() - int(5 * plot.height() / 10.0f));

    // Readings drawn: the first sweep smooths from zero (0.7 of the
    // reading), so a flat 1.0 lies on the bottom clamp and 20 at the top.
    for (int i = 0; i < 20; ++i)
        reading(*d, 1.0f);
    QImage img = d->plot().toImage();
    QList<int> rows = curveRows(img, plot.left() + 21);
    QVERIFY2(!rows.isEmpty() && qAbs(rows.first() - bottom) <= DialogSwrScanner::PenWidth,
             qPrintable(QString::number(rows.value(0))));
    for (int i = 0; i < 20; ++i)
        reading(*d, 20.0f);
    img = d->plot().toImage();
    rows = curveRows(img, plot.left() + 61);
    QVERIFY2(!rows.isEmpty() && qAbs(rows.first() - top) <= DialogSwrScanner::PenWidth,
             qPrintable(QString::number(rows.value(0))));
    // A label shows the pixmap.
    bool shown = false;
    for (QLabel* l : d->findChildren<QLabel*>())
        shown = shown || l->pixmap(Qt::ReturnByValue).size() == d->plot().size();
    QVERIFY(shown);
}

void TestKr530SwrScanner::oneReadingPerRequest()
{
    auto d = open();
    QSignalSpy next(d.get(), &DialogSwrScanner::sig_nextPoint);
    // The first step asks; opening counts as a reading, so the second draws.
    d->slot_timerUpdate();
    QCOMPARE(next.count(), 1);
    QCOMPARE(d->column(), 0);
    d->slot_timerUpdate();
    QCOMPARE(d->column(), 2);
    d->slot_timerUpdate();
    QCOMPARE(next.count(), 2);
    // Without a reading the sweep waits, asking nothing more.
    for (int i = 0; i < 10; ++i)
        d->slot_timerUpdate();
    QCOMPARE(next.count(), 2);
    QCOMPARE(d->column(), 2);
    d->slot_commUpdateSWR(2.0f);
    d->slot_timerUpdate();
    QCOMPARE(d->column(), 4);
    QCOMPARE(next.count(), 2);
    d->slot_timerUpdate();
    QCOMPARE(next.count(), 3);
    // Two readings for one request draw one point.
    d->slot_commUpdateSWR(2.0f);
    d->slot_commUpdateSWR(3.0f);
    d->slot_timerUpdate();
    d->slot_timerUpdate();
    d->slot_timerUpdate();
    QCOMPARE(d->column(), 6);
    QCOMPARE(next.count(), 4);
}

void TestKr530SwrScanner::tuningStaysBelow30MHz()
{
    m_store->setVfoFront(QStringLiteral("freq"), 29900000);
    auto d = open();
    float highest = 0;
    int drawnAbove = 0;
    for (int i = 0; i < d->columns() / 2; ++i) {
        reading(*d, 1.5f);
        highest = std::max(highest, freq());
        if (d->columnFrequency(d->column()) > 30000000)
            ++drawnAbove;
    }
    QVERIFY(drawnAbove > 0);
    QCOMPARE(highest, 30000000.0f);
    QCOMPARE(d->column(), 0);   // the sweep went round
    QCOMPARE(freq(), float(d->columnFrequency(0)));
}

void TestKr530SwrScanner::labelsAndButtons()
{
    auto d = open();
    // Under the nine inner lines, MHz with three decimals.
    QCOMPARE(d->frequencyLabels(), (QStringList{"13.896", "13.972", "14.048", "14.124", "14.200", "14.276", "14.352",
                                                "14.428", "14.504"}));
    d->functionButton(2)->click();
    QCOMPARE(d->step(), 2000);
    QCOMPARE(d->frequencyLabels().first(), QStringLiteral("13.592"));
    for (int i = 0; i < 3; ++i)
        d->functionButton(2)->click();
    QCOMPARE(d->step(), 1000);
    for (int s : {4, 8, 16, 32, 2})
    {
        d->functionButton(3)->click();
        QCOMPARE(d->pointPixels(), s);
    }
    // One sweep at a time: the first has the air until it goes.
    d.reset();
    m_store->setVfoFront(QStringLiteral("freq"), 1500000);
    auto low = open();
    QCOMPARE(low->frequencyLabels().first(), QStringLiteral("01.196"));
}

void TestKr530SwrScanner::openingAndClosing()
{
    m_store->setVfoFront(QStringLiteral("freq"), 14271300);
    m_store->paramChanged = false;
    {
        auto d = std::make_unique<DialogSwrScanner>(m_parent.get(), m_store, 0, 60, kPanelWidth, 400);
        QSignalSpy trx(d.get(), &DialogSwrScanner::sig_postTRX);
        d->prepare();
        // The window's knob label, which may show the power, is told to redraw.
        QVERIFY(m_store->paramChanged.exchange(false));
        QCOMPARE(trx.count(), 1);
        QCOMPARE(int(trx.last().at(0).value<uint8_t>()), 1);
        QCOMPARE(d->objectName(), QStringLiteral(" SWR SCANNER"));
        QCOMPARE(d->centre(), 14271000);
        QCOMPARE(m_store->vfoFront(QStringLiteral("mode")).value.toInt(), 6);
        QCOMPARE(m_store->paramItem(W, QStringLiteral("txpwr")).value.toFloat(), 5.0f);
        QVERIFY(d->refreshTimer().isActive());
        QCOMPARE(d->refreshTimer().interval(), 25);
        d->refreshTimer().stop();
        for (int i = 0; i < 5; ++i)
            reading(*d, 1.2f);
        QVERIFY(freq() != 14271300.0f);
        d->functionButton(2)->click();
        d->functionButton(3)->click();
        d->functionButton(3)->click();
        m_store->paramChanged = false;
        d.reset();
        QCOMPARE(trx.count(), 2);
        QCOMPARE(int(trx.last().at(0).value<uint8_t>()), 0);
    }
    QCOMPARE(freq(), 14271300.0f);
    QCOMPARE(m_store->vfoFront(QStringLiteral("mode")).value.toInt(), 2);
    QCOMPARE(m_store->paramItem(W, QStringLiteral("txpwr")).value.toFloat(), 10.0f);
    QVERIFY2(m_store->paramChanged.load(), "the knob label was not told of the power put back");
    QCOMPARE(m_store->paramItem(W, QStringLiteral("swrs_span")).value.toInt(), 1);
    QCOMPARE(m_store->paramItem(W, QStringLiteral("swrs_spd")).value.toInt(), 2);
}

// While a transmission is kept only its keeper moves the air: the sweep's
// steps and its end's return to the saved frequency pass (here the board
// still reports the sweep's transmission at its end), anyone else's change
// is refused.
void TestKr530SwrScanner::ownMovesPassWhileKept()
{
    m_store->setVfoFront(QStringLiteral("freq"), 14271300);
    auto keyed = std::make_shared<std::atomic<bool>>(false);
    m_store->airGuard.setKeepers([keyed] { return keyed->load() ? VAirGuard::Sweep : 0u; });
    auto guardOff = qScopeGuard([this] { m_store->airGuard.setKeptTest(nullptr); });
    {
        auto d = std::make_unique<DialogSwrScanner>(m_parent.get(), m_store, 0, 60, kPanelWidth, 400);
        QObject::connect(d.get(), &DialogSwrScanner::sig_postTRX, [keyed](uint8_t trx) {
            if (trx != 0)
                keyed->store(true);
        });
        d->prepare();
        QVERIFY(keyed->load());
        d->refreshTimer().stop();
        for (int i = 0; i < 5; ++i)
            reading(*d, 1.2f);
        const float swept = freq();
        QVERIFY(swept != 14271300.0f);
        QCOMPARE(swept, float(d->columnFrequency(d->column())));
        QVERIFY(!m_store->setVfoFront(QStringLiteral("freq"), 7000000));
        QCOMPARE(freq(), swept);
    }
    QCOMPARE(freq(), 14271300.0f);
}

// The sweep's steps are its own only while the transmission is its alone:
// once another source keeps beside it (the PTT pressed during the sweep)
// the steps meet the guard and the frequency stays where it was.
void TestKr530SwrScanner::stepsHoldWhileAnotherKeeps()
{
    m_store->setVfoFront(QStringLiteral("freq"), 14271300);
    auto keepers = std::make_shared<std::atomic<unsigned>>(0u);
    m_store->airGuard.setKeepers([keepers] { return keepers->load(); });
    auto guardOff = qScopeGuard([this] { m_store->airGuard.setKeptTest(nullptr); });
    auto d = std::make_unique<DialogSwrScanner>(m_parent.get(), m_store, 0, 60, kPanelWidth, 400);
    QObject::connect(d.get(), &DialogSwrScanner::sig_postTRX, [keepers](uint8_t trx) {
        keepers->store(trx != 0 ? unsigned(VAirGuard::Sweep) : 0u);
    });
    d->prepare();
    d->refreshTimer().stop();
    for (int i = 0; i < 3; ++i)
        reading(*d, 1.2f);
    const float swept = freq();
    QVERIFY(swept != 14271300.0f);
    keepers->fetch_or(VAirGuard::Ptt);
    const int column = d->column();
    for (int i = 0; i < 3; ++i)
        reading(*d, 1.2f);
    QVERIFY(d->column() != column);
    QCOMPARE(freq(), swept);
    keepers->fetch_and(~unsigned(VAirGuard::Ptt));
    for (int i = 0; i < 3; ++i)
        reading(*d, 1.2f);
    QCOMPARE(freq(), float(d->columnFrequency(d->column())));
}

// The VFO the sweep moved is put back when it ends, never lost: refused at
// its end (another source keeps the air), it is tried again once the air is
// free.
void TestKr530SwrScanner::putBackRetriedOnceTheAirIsFree()
{
    m_store->setVfoFront(QStringLiteral("freq"), 14271300);
    m_store->setVfoFront(QStringLiteral("mode"), 2);
    auto keepers = std::make_shared<std::atomic<unsigned>>(0u);
    m_store->airGuard.setKeepers([keepers] { return keepers->load(); });
    auto guardOff = qScopeGuard([this] { m_store->airGuard.setKeptTest(nullptr); });
    {
        auto d = std::make_unique<DialogSwrScanner>(m_parent.get(), m_store, 0, 60, kPanelWidth, 400);
        // At the sweep's end the board goes on transmitting by itself.
        QObject::connect(d.get(), &DialogSwrScanner::sig_postTRX, [keepers](uint8_t trx) {
            keepers->store(trx != 0 ? unsigned(VAirGuard::Sweep) : unsigned(VAirGuard::Board));
        });
        d->prepare();
        d->refreshTimer().stop();
        for (int i = 0; i < 3; ++i)
            reading(*d, 1.2f);
        QVERIFY(freq() != 14271300.0f);
    }
    const float stranded = freq();
    QVERIFY(stranded != 14271300.0f);
    keepers->store(0);
    QVERIFY(krtest::waitFor([this] { return freq() == 14271300.0f; }, 30000));
    QCOMPARE(m_store->vfoFront(QStringLiteral("mode")).value.toInt(), 2);
}

KR_TEST_MAIN_GUI(TestKr530SwrScanner)
#include "tst_kr530swrscanner.moc"
