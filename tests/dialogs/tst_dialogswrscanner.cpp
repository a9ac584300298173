/*
 * Runs the SWR sweep against a simulated board and checks what it tunes, keys, draws and stores.
 * The dialog asks for a frequency, the board confirms it through slot_pointTuned, and readings
 * sent while the board transmits move the sweep to the next point. A sweep has 51 points, and
 * point i lies at centre + step * (i - 25), so point 25 is the centre. The tests share one store,
 * so each test sets the frequency it needs before it builds a dialog, and init() resets step and
 * power.
 */
#include "dialogswrscanner.h"
#include "vparamadmin.h"

#include "krtest.h"
#include "messagecapture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtCharts/QLineSeries>
#include <QtTest>
#include <QScopeGuard>
#include <thread>

#include <algorithm>
#include <memory>

namespace {

// The board as the sweep sees it through the window: a retune is taken at
// once (or held back while `confirm` is off), the transmitter follows
// sig_postTRX, and every reading and every keying is checked against the
// transmit range.
struct FakeBoard
{
    // Dialog and board live in the same thread, so these connections are direct: a confirmed
    // retune reaches slot_pointTuned before the dialog's emit returns. Create the board before
    // START is clicked, or the first retune and keying are missed.
    explicit FakeBoard(DialogSwrScanner* d, int vfo) : dialog(d), freq(vfo)
    {
        QObject::connect(d, &DialogSwrScanner::sig_tunePoint, &guard, [this](int hz) {
            tuned << hz;
            if (!confirm) {
                // A held retune leaves freq alone and confirms nothing; the test decides when, and
                // with which frequency, the dialog hears back.
                held << hz;
                return;
            }
            take(hz);
        });
        QObject::connect(d, &DialogSwrScanner::sig_postTRX, &guard, [this](uint8_t trx) {
            // The state changes before the range check, so keying up on a frequency that is out of
            // range is recorded at once.
            tx = trx != 0;
            trxPosts << int(trx);
            if (tx)
                checkRange();
        });
    }
    void take(int hz)
    {
        // The new frequency is in place before the check and before the dialog is told, so a
        // reading that follows belongs to the new point.
        freq = hz;
        if (tx)
            checkRange();
        dialog->slot_pointTuned(hz);
    }
    // One reading; the board sends them only while it transmits.
    void reading(float swr)
    {
        if (!tx)
            return;
        checkRange();
        dialog->slot_commUpdateSWR(swr);
    }
    void checkRange()
    {
        // Both ends count as inside: 1500000 and 54000000 pass, 1499999 is recorded.
        if (freq < 1500000 || freq > 54000000)
            outside << freq;
    }

    QObject guard;   // ends the connections with the board
    DialogSwrScanner* dialog;
    int freq;
    bool tx = false;
    bool confirm = true;
    QList<int> tuned;
    QList<int> held;
    QList<int> trxPosts;
    QList<int> outside;   // frequencies transmitted on outside 1.5-54 MHz
};

} // namespace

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
    void readingsCountOnlyOnceTheBoardHasThePoint();
    void stopAndStartContinue();
    void closingRestores();
    void startAcrossABoardLoss_data();
    void startAcrossABoardLoss();
    void sweepWithoutAnyTransmitPointIsRefused_data();
    void sweepWithoutAnyTransmitPointIsRefused();
    void noTransmissionOutsideTheRange_data();
    void noTransmissionOutsideTheRange();
    void stepWhileRunning_data();
    void stepWhileRunning();
    void storedStep_data();
    void storedStep();
    void stepButtonCyclesAndRelabels();

private:
    int freq() const { return store->vfoFront(QStringLiteral("freq")).value.toInt(); }
    // Members are destroyed in reverse order, so the board and its connections go before the
    // dialog that it points to.
    struct Sweep
    {
        std::unique_ptr<DialogSwrScanner> dialog;
        std::unique_ptr<FakeBoard> board;
    };
    // A sweep around `vfo` with `step`, START clicked.
    Sweep started(int vfo, int step)
    {
        // The dialog takes its step from the store while it is constructed, so the entry has to be
        // written first.
        store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), step);
        store->setVfoFront(QStringLiteral("freq"), vfo);
        Sweep s;
        s.dialog = std::make_unique<DialogSwrScanner>(parent, store, 0, 100, 800, 380);
        s.dialog->prepare();
        // Connected before the click below, so the lists hold everything that START causes.
        s.board = std::make_unique<FakeBoard>(s.dialog.get(), vfo);
        s.dialog->functionButton(0)->click();
        return s;
    }

    QWidget* parent = nullptr;
    VParamAdmin* store = nullptr;
};

void TestDialogSwrScanner::initTestCase()
{
    // QSignalSpy finds argument types by name, so uint8_t is registered before a test reads a
    // keying value out of a spy.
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
    // Runs before each test function and each data row, so a step or power left by the last one
    // does not carry over. The frequency is not reset here.
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 5000);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("txpwr"), 5.0f);
}

void TestDialogSwrScanner::centreStepAndLabels()
{
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 2000);
    store->setVfoFront(QStringLiteral("freq"), 14271300);
    // Cleared before the dialog is built, so a flag found set later can only come from opening it.
    store->paramChanged = false;
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    FakeBoard board(&d, freq());
    QCOMPARE(d.objectName(), QStringLiteral(" SWR SCANNER"));
    // The centre is cut down to a whole kHz: 14271300 becomes 14271000.
    QCOMPARE(d.centre(), 14271000);
    // Opened, not started: the board keeps the operator's power (another
    // source keyed meanwhile goes out as set).
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value.toFloat(), 5.0f);
    QVERIFY(!store->paramChanged.load());
    const QStringList labels = d.axisLabels();
    // One label for every fifth point: at a 2 kHz step they are 10 kHz apart, from 14.271 - 0.050
    // to 14.271 + 0.050.
    QCOMPARE(labels.size(), 11);
    QCOMPARE(labels.first(), QStringLiteral("14.221"));
    QCOMPARE(labels.at(5), QStringLiteral("14.271"));
    QCOMPARE(labels.last(), QStringLiteral("14.321"));
    // START tunes point 0 and then keys; four readings are discarded while
    // the sweep settles, the fifth is sampled.
    d.functionButton(0)->click();
    QCOMPARE(board.tuned, QList<int>{14221000});
    for (int i = 0; i < 4; ++i)
        board.reading(2.0f);
    QCOMPARE(d.pointIndex(), 0);
    // The fifth reading is drawn at point 0, and the sweep moves on in the same call: index 1 is
    // current and 14223000 has been asked for.
    board.reading(2.0f);
    QCOMPARE(d.pointIndex(), 1);
    QCOMPARE(d.curve()->at(0).y(), 2.0);
    QCOMPARE(board.tuned.last(), 14223000);
    // The store keeps the operator's frequency.
    QCOMPARE(freq(), 14271300);
}

void TestDialogSwrScanner::sweepWalksThePoints_data()
{
    // With the 5 kHz step from init(), a VFO at 1510000 puts point 23 at 1500000, and one at
    // 53990000 puts point 27 at 54000000. Points beyond those are skipped.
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
    FakeBoard board(&d, vfo);
    const int c = d.centre();
    // Turns a tuned frequency back into its point: with the centre at 1510000, 1500000 gives
    // -10000 / 5000 + 25 = 23.
    auto pointOf = [&](int f) { return (f - c) / d.step() + 25; };

    d.functionButton(0)->click();
    QList<int> sampled;
    // Sixty retunes are more than one pass of 51 points, so the wrap is seen. The limit of 400
    // readings ends the loop if the sweep gets stuck.
    for (int i = 0; i < 400 && board.tuned.size() < 60; ++i) {
        const int before = d.pointIndex();
        board.reading(1.2f);
        // The index moves only when a point has been sampled, so the old index is the point just
        // drawn.
        if (d.pointIndex() != before)
            sampled << before;
        QVERIFY(d.pointIndex() >= 0 && d.pointIndex() <= 50);
    }
    QList<int> points;
    for (int f : board.tuned)
        points << pointOf(f);
    QCOMPARE(points.first(), firstPoint);
    const int top = *std::max_element(sampled.begin(), sampled.end());
    QCOMPARE(top, lastPoint);
    // The retune that follows the first visit to the last point shows where the next pass begins.
    const int at = points.indexOf(lastPoint);
    QVERIFY(at >= 0 && at + 1 < points.size());
    QCOMPARE(points.at(at + 1), restartPoint);
    QCOMPARE(board.outside, QList<int>());
}

void TestDialogSwrScanner::readingsAreClampedForDrawing()
{
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    FakeBoard board(&d, freq());
    d.functionButton(0)->click();
    // Values are drawn between 1.0 and 9.0, so 12.0 is drawn as 9.0 and 0.5 as 1.0, while 3.3
    // stays as it is.
    const float readings[] = {12.0f, 0.5f, 3.3f};
    const double drawn[] = {9.0, 1.0, 3.3};
    for (int n = 0; n < 3; ++n) {
        const int index = d.pointIndex();
        // Repeats the same value until the sweep moves on, which covers the discarded readings as
        // well as the sample.
        while (d.pointIndex() == index)
            board.reading(readings[n]);
        // Compared in tenths, because 3.3f widened to double is not exactly 3.3.
        QCOMPARE(qRound(d.curve()->at(index).y() * 10), qRound(drawn[n] * 10));
        // The indicator is a vertical line from 0 to 10 on the point just sampled, not on the
        // point tuned next.
        QCOMPARE(d.indicator()->at(0), QPointF(index, 0));
        QCOMPARE(d.indicator()->at(1), QPointF(index, 10));
    }
}

void TestDialogSwrScanner::readingsCountOnlyOnceTheBoardHasThePoint()
{
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    FakeBoard board(&d, freq());
    // Readings of someone else's transmission move nothing.
    d.slot_commUpdateSWR(2.0f);
    // The slot was called directly because board.reading() sends nothing before START.
    QVERIFY(board.tuned.isEmpty());

    d.functionButton(0)->click();
    for (int i = 0; i < 5; ++i)
        board.reading(1.5f);
    QCOMPARE(d.pointIndex(), 1);
    // The board is slow to take point 1: its readings belong to point 0 and
    // no second retune goes out meanwhile.
    board.confirm = false;
    // Point 1 was confirmed before confirm went off, so these two readings are its discard and its
    // sample. The retune for point 2 is the first one held.
    board.reading(1.5f);
    board.reading(1.5f);
    QCOMPARE(d.pointIndex(), 2);
    board.reading(7.0f);
    board.reading(7.0f);
    QCOMPARE(d.pointIndex(), 2);
    QCOMPARE(board.held.size(), 1);
    // A frequency the board reports that is not the point's is not taken.
    d.slot_pointTuned(board.held.first() + 1000);
    // This reading brings the second request for point 2; the reported frequency, 1 kHz off, did
    // not count as a confirmation.
    board.reading(7.0f);
    QCOMPARE(d.pointIndex(), 2);
    // It asked again; once that is confirmed, one discarded reading, then
    // the sample.
    QCOMPARE(board.held.size(), 2);
    QCOMPARE(board.held.last(), 14200000 + 5000 * (2 - 25));
    board.confirm = true;
    // Point 2 lies at 14200000 - 23 * 5000 = 14085000, and only this exact value lets its readings
    // count.
    d.slot_pointTuned(board.held.last());
    board.reading(1.8f);
    board.reading(1.8f);
    QCOMPARE(d.pointIndex(), 3);
    QCOMPARE(qRound(d.curve()->at(2).y() * 10), 18);
    // A retune the board never confirms is sent again after a while.
    board.confirm = false;
    const int before = board.held.size();
    // The first two readings finish point 3 and ask for point 4. The next ReadingsPerRetuneTry
    // readings go unanswered and bring the same request again, which makes two more held entries.
    for (int i = 0; i < 2 + DialogSwrScanner::ReadingsPerRetuneTry; ++i)
        board.reading(1.5f);
    QCOMPARE(board.held.size(), before + 2);
    QCOMPARE(board.held.at(before), board.held.at(before + 1));
    QCOMPARE(board.outside, QList<int>());
}

void TestDialogSwrScanner::stopAndStartContinue()
{
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    FakeBoard board(&d, freq());
    // Created before START, so the keying itself is in the spy.
    QSignalSpy trx(&d, &DialogSwrScanner::sig_postTRX);
    d.functionButton(0)->click();
    QVERIFY(d.running());
    QCOMPARE(int(trx.last().at(0).value<uint8_t>()), 1);
    // Five readings for the first point, then two a point (discarded, sample).
    for (int i = 0; i < 5 + 2 * 3; ++i)
        board.reading(1.5f);
    // The first five readings finish point 0 and the other six finish points 1, 2 and 3.
    QCOMPARE(d.pointIndex(), 4);
    d.functionButton(0)->click();
    QVERIFY(!d.running());
    QCOMPARE(int(trx.last().at(0).value<uint8_t>()), 0);
    // Cleared so that the list shows only what the second START tunes: point 4 at 14095000.
    board.tuned.clear();
    d.functionButton(0)->click();
    // Same point again, tuned before the transmitter is keyed, then four
    // discarded readings.
    QCOMPARE(board.tuned, QList<int>{14200000 + 5000 * (4 - 25)});
    for (int i = 0; i < 4; ++i)
        board.reading(1.5f);
    QCOMPARE(d.pointIndex(), 4);
    board.reading(1.5f);
    QCOMPARE(d.pointIndex(), 5);
}

void TestDialogSwrScanner::closingRestores()
{
    store->setVfoFront(QStringLiteral("freq"), 7074500);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 1000);
    {
        // The inner scope destroys the panel before the last checks, so they also cover what its
        // destructor does to the store.
        DialogSwrScanner d(parent, store, 0, 100, 800, 380);
        d.prepare();
        FakeBoard board(&d, freq());
        d.functionButton(0)->click();
        d.functionButton(2)->click();   // 1000 -> 2000
        for (int i = 0; i < 10; ++i)
            board.reading(1.5f);
        QVERIFY(board.freq != 7074500);
        // Created after START, so the count of one is the un-keying by EXIT alone.
        QSignalSpy trx(&d, &DialogSwrScanner::sig_postTRX);
        // Cleared so that the flag can only be set again by EXIT putting the power back.
        store->paramChanged = false;
        // EXIT releases the transmitter at once, not when the panel is
        // deleted, and puts the operator's power back with it.
        d.functionButton(4)->click();
        QCOMPARE(trx.count(), 1);
        QCOMPARE(int(trx.last().at(0).value<uint8_t>()), 0);
        QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value.toFloat(), 5.0f);
        QVERIFY2(store->paramChanged.load(), "the knob label was not told of the power put back");
    }
    // The sweep moved the board but not the stored frequency. The step chosen with the button is
    // kept on purpose: 2000, not the 1000 set at the start.
    QCOMPARE(freq(), 7074500);
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value.toFloat(), 5.0f);
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), QStringLiteral("swrs_span")).value.toInt(), 2000);
}

void TestDialogSwrScanner::startAcrossABoardLoss_data()
{
    QTest::addColumn<QString>("when");
    for (const char* when : {"lost before START", "lost while sweeping", "another asks while sweeping"})
        QTest::newRow(when) << QString(when);
}

// START takes the owner's grant and holds it to the sweep's end; only then
// is the board set up (the sweep's power). Counted out before, START is
// refused and the title says why; a loss while sweeping ends the sweep (un-
// keyed, the operator's power back, the air free) and says why; while it
// sweeps another source's ask is refused.
void TestDialogSwrScanner::startAcrossABoardLoss()
{
    QFETCH(QString, when);
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    // Runs on every way out, including a failed check, because the air guard belongs to the shared
    // store and a lost board would refuse START in later tests.
    auto back = qScopeGuard([this] { store->airGuard.setBoardLost(false); });
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    FakeBoard board(&d, freq());
    auto* title = d.findChild<QLabel*>();
    QVERIFY(title);
    auto power = [this] { return store->paramItem(QStringLiteral("wparam"), QStringLiteral("txpwr")).value.toFloat(); };
    if (when == "lost before START") {
        // Refused means nothing was touched: no keying, no retune, and the power still at 5.
        store->airGuard.setBoardLost(true);
        d.functionButton(0)->click();
        QVERIFY(!d.running());
        QVERIFY(board.trxPosts.isEmpty());
        QVERIFY(board.tuned.isEmpty());
        QCOMPARE(power(), 5.0f);
        QVERIFY2(title->text().contains(QStringLiteral("BASEBAND DISCONNECTED")), qPrintable(title->text()));
        return;
    }
    d.functionButton(0)->click();
    QVERIFY(d.running());
    // START holds the grant and has lowered the power from the operator's 5 to 1 for the sweep.
    QVERIFY(d.holdsAir());
    QCOMPARE(power(), 1.0f);
    QCOMPARE(board.trxPosts, QList<int>({1}));
    if (when == "another asks while sweeping") {
        // The sweep still holds the air, so both requests come back without a grant.
        QVERIFY(!store->airGuard.acquire(VAirGuard::Ptt, "test PTT").held());
        QVERIFY(!store->airGuard.acquire(VAirGuard::Message, "test message").held());
        return;
    }
    // The loss is reported from a second thread. After the join the grant is already gone, while
    // the dialog may still have to stop itself.
    std::thread link([this] { store->airGuard.setBoardLost(true); });
    link.join();
    QVERIFY(!d.holdsAir());
    // The stop is waited for because running() can still be true after the grant has been
    // withdrawn.
    QVERIFY(krtest::waitFor([&] { return !d.running(); }, 30000));
    // Exactly one un-keying follows the one keying, although both the loss and the end of the
    // sweep are involved.
    QCOMPARE(board.trxPosts, QList<int>({1, 0}));
    QCOMPARE(power(), 5.0f);
    QVERIFY2(title->text().contains(QStringLiteral("BASEBAND DISCONNECTED")), qPrintable(title->text()));
    QCOMPARE(store->airGuard.granted(), VAirGuard::Sources(0));
    // A board that comes back does not resume the sweep: the keying list has to stay as it was.
    store->airGuard.setBoardLost(false);
    for (int i = 0; i < 10; ++i)
        board.reading(1.5f);
    QCoreApplication::processEvents();
    QCOMPARE(board.trxPosts, QList<int>({1, 0}));
}

void TestDialogSwrScanner::sweepWithoutAnyTransmitPointIsRefused_data()
{
    // The step is 5 kHz from init(), so the outer points lie 125 kHz from the centre. At 54.2 MHz
    // even point 0 is at 54.075 MHz, and START is refused.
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
    FakeBoard board(&d, vfo);
    QSignalSpy trx(&d, &DialogSwrScanner::sig_postTRX);
    d.functionButton(0)->click();
    QCOMPARE(d.running(), !refused);
    // A refused START neither keys nor tunes; an accepted one keys once.
    QCOMPARE(trx.count(), refused ? 0 : 1);
    QCOMPARE(board.tuned.isEmpty(), refused);
    auto* title = d.findChild<QLabel*>();
    QCOMPARE(title->text().contains(QStringLiteral("OUT OF RANGE")), refused);
}

void TestDialogSwrScanner::noTransmissionOutsideTheRange_data()
{
    // Off the grid, the lowest point is the first one not below the limit: from 1381000 in 5 kHz
    // steps, point 48 is at 1496000 and point 49 at 1501000.
    QTest::addColumn<int>("vfo");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("lowest");   // lowest point sampled, 0: refused
    QTest::newRow("1.381 MHz / 5 kHz, off the grid") << 1381000 << 5000 << 1501000;
    QTest::newRow("1.380 MHz / 5 kHz, on the grid") << 1380000 << 5000 << 1500000;
    QTest::newRow("1.451 MHz / 2 kHz, odd kHz") << 1451000 << 2000 << 1501000;
    QTest::newRow("1.450 MHz / 2 kHz") << 1450000 << 2000 << 1500000;
    QTest::newRow("1.4755 MHz / 1 kHz, VFO off the kHz") << 1475500 << 1000 << 1500000;
    QTest::newRow("1.510 MHz / 5 kHz") << 1510000 << 5000 << 1500000;
    QTest::newRow("1.3 MHz / 2 kHz, below the range") << 1300000 << 2000 << 0;
    QTest::newRow("14.270 MHz / 1 kHz") << 14270000 << 1000 << 14245000;
    QTest::newRow("53.999 MHz / 2 kHz") << 53999000 << 2000 << 53949000;
    // Point 0 is the only usable one here: 54124000 - 125000 = 53999000, and point 1 would already
    // be at 54004000.
    QTest::newRow("54.124 MHz / 5 kHz, above the range") << 54124000 << 5000 << 53999000;
    QTest::newRow("54.100 MHz / 1 kHz, above the range") << 54100000 << 1000 << 0;
}

void TestDialogSwrScanner::noTransmissionOutsideTheRange()
{
    QFETCH(int, vfo);
    QFETCH(int, step);
    QFETCH(int, lowest);
    Sweep sweep = started(vfo, step);
    DialogSwrScanner& d = *sweep.dialog;
    FakeBoard& board = *sweep.board;
    QCOMPARE(d.running(), lowest != 0);
    if (lowest == 0) {
        QVERIFY(board.trxPosts.isEmpty());
        return;
    }
    // START tunes before it keys: the VFO's own frequency is never sent on.
    QCOMPARE(board.trxPosts, QList<int>{1});
    QVERIFY(!board.tuned.isEmpty());
    // Where the board was when each point was drawn.
    QList<int> sampledAt;
    // The curve signals a replaced point while it is being drawn, before the sweep retunes, so
    // board.freq is still the frequency that was measured.
    connect(d.curve(), &QtCharts::QXYSeries::pointReplaced, d.curve(), [&] { sampledAt << board.freq; });
    for (int i = 0; i < 300; ++i)
        board.reading(1.5f);
    QVERIFY(sampledAt.size() > 20);
    const int sampledLowest = *std::min_element(sampledAt.begin(), sampledAt.end());
    // Checks that points are not skipped needlessly; the next check covers points that should have
    // been skipped.
    QCOMPARE(sampledLowest, lowest);
    QCOMPARE(board.outside, QList<int>());
    for (int f : board.tuned)
        QVERIFY2(f >= 1500000 && f <= 54000000, qPrintable(QString::number(f)));
}

void TestDialogSwrScanner::stepWhileRunning_data()
{
    // Going from 2 to 5 kHz at 1530000, point 13 moves from 1506000 to 1470000, which is too low.
    // The first allowed point is then 19, at 1500000.
    QTest::addColumn<int>("vfo");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<int>("retuned");   // the point's frequency at the new step
    // 5000 -> 1000: every point lies below 1.5 MHz.
    QTest::newRow("1.380 MHz, 5 kHz to 1 kHz") << 1380000 << 5000 << true << 0;
    // 1000 -> 2000: point 3 moves from 14.248 to 14.226 MHz.
    QTest::newRow("14.270 MHz, 1 kHz to 2 kHz") << 14270000 << 1000 << false << 14226000;
    // 2000 -> 5000 at 1.53 MHz: point 13 moves below 1.5 MHz, up to the first allowed one.
    QTest::newRow("1.530 MHz, 2 kHz to 5 kHz") << 1530000 << 2000 << false << 1500000;
}

void TestDialogSwrScanner::stepWhileRunning()
{
    QFETCH(int, vfo);
    QFETCH(int, step);
    QFETCH(bool, stops);
    QFETCH(int, retuned);
    Sweep sweep = started(vfo, step);
    DialogSwrScanner& d = *sweep.dialog;
    FakeBoard& board = *sweep.board;
    QVERIFY(d.running());
    // START makes the first retune and three sampled points make the rest, so at 14.270 MHz the
    // sweep now stands on point 3.
    while (board.tuned.size() < 4)
        board.reading(1.5f);
    // Only the retune caused by the step button should remain in the list.
    board.tuned.clear();
    d.functionButton(2)->click();
    QCOMPARE(d.running(), !stops);
    if (stops) {
        QCOMPARE(board.trxPosts.last(), 0);
        QVERIFY(!board.tx);
        // A step that leaves no usable point must un-key without asking for another frequency.
        QVERIFY(board.tuned.isEmpty());
        QVERIFY(d.findChild<QLabel*>()->text().contains(QStringLiteral("OUT OF RANGE")));
        // STOP is START again, and it is refused.
        d.functionButton(0)->click();
        QVERIFY(!d.running());
        QCOMPARE(board.trxPosts.last(), 0);
    } else {
        // The new step causes a single retune at once, without waiting for a reading.
        QCOMPARE(board.tuned, QList<int>{retuned});
        for (int i = 0; i < 200; ++i)
            board.reading(1.5f);
    }
    QCOMPARE(board.outside, QList<int>());
}

void TestDialogSwrScanner::storedStep_data()
{
    QTest::addColumn<int>("stored");   // 0: what a fresh store holds
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("warned");
    QTest::newRow("a fresh store's") << 0 << 1000 << false;
    QTest::newRow("a step") << 2000 << 2000 << false;
    QTest::newRow("not a step") << 3000 << 1000 << true;
}

void TestDialogSwrScanner::storedStep()
{
    QFETCH(int, stored);
    QFETCH(int, step);
    QFETCH(bool, warned);
    // A database of its own, removed first, because a file left by an earlier run could already
    // hold a step.
    const QString db = krtest::sysroot() + QStringLiteral("/tmp/swrscanner-fresh.db");
    QFile::remove(db);
    VParamAdmin fresh(db, VParamAdmin::defaultTablePath());
    // With 0 nothing is written, so the dialog meets the default that a fresh store holds.
    if (stored)
        fresh.setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), stored);
    // Capturing covers just the constructor, which is where the stored step is checked.
    krtest::MessageCapture::install();
    krtest::MessageCapture::clear();
    std::unique_ptr<DialogSwrScanner> d(new DialogSwrScanner(parent, &fresh, 0, 100, 800, 380));
    const QStringList logged = krtest::MessageCapture::messages();
    krtest::MessageCapture::uninstall();
    QCOMPARE(d->step(), step);
    const QStringList warnings = logged.filter(QStringLiteral("invalid swr scan step"));
    // The two flags must differ: with warned true the list may not be empty, with warned false it
    // must be. A stored 3000 falls back to 1000 and is logged.
    QVERIFY2(warnings.isEmpty() != warned, qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestDialogSwrScanner::stepButtonCyclesAndRelabels()
{
    store->setVfoFront(QStringLiteral("freq"), 14200000);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("swrs_span"), 1000);
    DialogSwrScanner d(parent, store, 0, 100, 800, 380);
    d.prepare();
    FakeBoard board(&d, freq());
    d.functionButton(0)->click();
    // Five readings put 4.0 on point 0, and the sweep is then stopped so that the button is tried
    // on a finished drawing.
    for (int i = 0; i < 5; ++i)
        board.reading(4.0f);
    d.functionButton(0)->click();
    // The sweep starts at 1000, so three clicks go once round and end where they began.
    const int expected[] = {2000, 5000, 1000};
    for (int s : expected) {
        d.functionButton(2)->click();
        QCOMPARE(d.step(), s);
        // The first label belongs to point 0, 25 steps below the centre. At 5000 that is 14200 -
        // 125 = 14075 kHz, shown as 14.075, and the padding keeps the zero.
        const int khz = (14200000 - 5 * 5 * s) / 1000;
        QCOMPARE(d.axisLabels().first(), QString::asprintf("%d.%03d", khz / 1000, khz % 1000));
    }
    // Changing the step relabels the axis but leaves the drawn values in place.
    QCOMPARE(d.curve()->at(0).y(), 4.0);
}

KR_TEST_MAIN_GUI(TestDialogSwrScanner)
#include "tst_dialogswrscanner.moc"
