#include "dialogfactorymode.h"
#include "vcalibrationblock.h"
#include "vparamadmin.h"

#include "knobevent.h"
#include "krtest.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <QScopeGuard>
#include <thread>

namespace {

const int kMainKnob = 1;

QKeyEvent key(QEvent::Type type, int k, const QString& text = QString())
{
    return QKeyEvent(type, k, Qt::NoModifier, text);
}

class RecordingBlock : public VCalibrationBlock
{
public:
    bool read(calibration_data_t* d) override
    {
        *d = calibration_data_t::defaults();
        d->tx[11].txiofs = 42;
        return true;
    }
    bool write(const calibration_data_t& block) override
    {
        written.append(block);
        return true;
    }
    bool commit() override { return true; }
    QList<calibration_data_t> written;
};

} // namespace

// The factory calibration dialog driven as the technician does: knobs,
// held function keys, the transmit key, band changes.
class TestDialogFactoryMode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void openingWritesTheShownBandValues();
    void heldKeyAppliesThePresetOnce();
    void knobSteps_data();
    void knobSteps();
    void transmitKeyFollowsTheRange_data();
    void transmitKeyFollowsTheRange();
    void leavingEndsTransmission();
    void keyOnAcrossABoardLoss();
    void frequencyLeavingTheRangeUnkeys_data();
    void frequencyLeavingTheRangeUnkeys();
    void allBandsTextAfterEveryAmateurBand();
    void unsavedTitleAndSave();
    void blockComesFromTheOpener();

private:
    void setFreq(int hz) { store->setVfoFront(QStringLiteral("freq"), hz); }
    int wparam(const char* k) const { return store->paramItem(QStringLiteral("wparam"), QString::fromLatin1(k)).value.toInt(); }
    void press(int k) { auto e = key(QEvent::KeyPress, k); QCoreApplication::sendEvent(dlg, &e); }
    void release(int k) { auto e = key(QEvent::KeyRelease, k); QCoreApplication::sendEvent(dlg, &e); }
    // A whole key: the dialog acts on a release only after its press.
    void tap(int k)
    {
        press(k);
        release(k);
    }
    void turn(int delta, int modifier) { auto e = krtest::knobEvent(delta, modifier); QCoreApplication::sendEvent(dlg, &e); }

    QWidget* parent = nullptr;
    VParamAdmin* store = nullptr;
    DialogFactoryMode* dlg = nullptr;
};

void TestDialogFactoryMode::initTestCase()
{
    qRegisterMetaType<uint8_t>("uint8_t");
    store = new VParamAdmin;
    parent = new QWidget;
    parent->resize(800, 480);
}

void TestDialogFactoryMode::cleanupTestCase()
{
    delete parent;
    delete store;
}

void TestDialogFactoryMode::init()
{
    setFreq(14200000);
    store->setVfoBack(QStringLiteral("freq"), 7100000);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("sple"), 0);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("bias_final"), 650u);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("bias_drive"), 500u);
    for (const char* k : {"txiofs", "txqofs", "rmagcmp", "rphscmp"})
        store->setParamItem(QStringLiteral("wparam"), QString::fromLatin1(k), 77);
    dlg = new DialogFactoryMode(parent, store, 0, 300, 800, 180);
    dlg->prepare();
}

void TestDialogFactoryMode::cleanup()
{
    delete dlg;
    dlg = nullptr;
}

void TestDialogFactoryMode::openingWritesTheShownBandValues()
{
    QCOMPARE(dlg->objectName(), QStringLiteral(" 工厂模式"));
    // Page 0 shows (and so writes) the front band's transmit offsets, which
    // start at zero each time the dialog opens; page 1 the receive values.
    QCOMPARE(wparam("txiofs"), 0);
    QCOMPARE(wparam("txqofs"), 0);
    QCOMPARE(wparam("rmagcmp"), 77);
    QCOMPARE(wparam("bias_final"), 650);
    dlg->functionButton(0)->click();
    QCOMPARE(dlg->page(), 1);
    QCOMPARE(wparam("rmagcmp"), 0);
    QCOMPARE(wparam("rphscmp"), 0);
}

void TestDialogFactoryMode::heldKeyAppliesThePresetOnce()
{
    QPushButton* f2 = dlg->functionButton(1);
    // A short press: the release clicks once, which only selects.
    press(Qt::Key_F2);
    release(Qt::Key_F2);
    QCOMPARE(dlg->calibration().bias_final, 650u);

    // Held: the button's own auto-repeat clicks (after 1.0 s, then every
    // 0.5 s); the third click applies the preset, later repeats and the
    // release apply nothing more. Each click records the value it left.
    QList<uint> after;
    connect(f2, &QPushButton::clicked, dlg, [&] { after.append(dlg->calibration().bias_final); });
    const auto hold = [&](int key, int clicks) {
        press(key);
        const bool repeated = krtest::waitFor([&] { return after.size() >= clicks; }, 20000);
        release(key);
        return repeated;
    };
    QVERIFY(hold(Qt::Key_F2, 5));
    QCOMPARE(after.mid(0, 3), (QList<uint>{650u, 650u, 3700u}));
    for (uint v : after.mid(3))
        QCOMPARE(v, 3700u);
    QCOMPARE(wparam("bias_final"), 3700);
    QCOMPARE(dlg->calibration().bias_final, 3700u);

    // Held again: the flag toggles back to the standard value.
    after.clear();
    QVERIFY(hold(Qt::Key_F2, 3));
    QCOMPARE(after.mid(0, 3), (QList<uint>{3700u, 3700u, 3000u}));
    QCOMPARE(dlg->calibration().bias_final, 3000u);

    // The drive bias on F3, likewise.
    QPushButton* f3 = dlg->functionButton(2);
    QList<uint> drive;
    connect(f3, &QPushButton::clicked, dlg, [&] { drive.append(dlg->calibration().bias_drive); });
    press(Qt::Key_F3);
    QVERIFY(krtest::waitFor([&] { return drive.size() >= 3; }, 20000));
    release(Qt::Key_F3);
    QCOMPARE(drive.mid(0, 3), (QList<uint>{500u, 500u, 3000u}));
}

void TestDialogFactoryMode::knobSteps_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifier");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("posted");   // sig_postParameters count
    QTest::newRow("final bias, small knob") << 0 << 1 << -1 << 0 << "bias_final" << 655 << 1;
    QTest::newRow("final bias, main knob") << 0 << 1 << -1 << kMainKnob << "bias_final" << 750 << 1;
    QTest::newRow("final bias, second tuning control") << 0 << 1 << -1 << int(Qt::AltModifier) << "bias_final" << 650 << 0;
    QTest::newRow("final bias clamps at 0") << 0 << 1 << 10 << kMainKnob << "bias_final" << 0 << 1;
    QTest::newRow("drive bias") << 0 << 2 << 2 << 0 << "bias_drive" << 490 << 1;
    QTest::newRow("tx I offset") << 0 << 3 << -3 << 0 << "txiofs" << 15 << 0;
    QTest::newRow("tx Q offset clamps") << 0 << 4 << 200 << kMainKnob << "txqofs" << -10000 << 0;
    QTest::newRow("rx amplitude") << 1 << 1 << -1 << kMainKnob << "rmagcmp" << 100 << 0;
    QTest::newRow("rx phase") << 1 << 2 << 1 << 0 << "rphscmp" << -5 << 0;
    QTest::newRow("nothing selected") << 0 << 0 << -1 << 0 << "bias_final" << 650 << 0;
    QTest::newRow("save button takes no value") << 1 << 3 << -1 << 0 << "rmagcmp" << 0 << 0;
}

void TestDialogFactoryMode::knobSteps()
{
    QFETCH(int, page);
    QFETCH(int, button);
    QFETCH(int, delta);
    QFETCH(int, modifier);
    QFETCH(QString, key);
    QFETCH(int, expected);
    QFETCH(int, posted);
    if (page == 1)
        dlg->functionButton(0)->click();
    dlg->selectFunctionButton(button);
    QSignalSpy spy(dlg, &DialogFactoryMode::sig_postParameters);
    turn(delta, modifier);
    QCOMPARE(store->paramItem(QStringLiteral("wparam"), key).value.toInt(), expected);
    QCOMPARE(spy.count(), posted);
    if (posted)
        QCOMPARE(spy.last().at(1).toUInt(), uint(expected));
}

// The range is the transmitted frequency's: under split the board
// transmits on VFO B.
void TestDialogFactoryMode::transmitKeyFollowsTheRange_data()
{
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("back");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("keys");
    QTest::newRow("1 499 999 Hz") << 1499999 << 7100000 << false << false;
    QTest::newRow("1 500 000 Hz") << 1500000 << 7100000 << false << true;
    QTest::newRow("54 000 000 Hz") << 54000000 << 7100000 << false << true;
    QTest::newRow("54 000 001 Hz") << 54000001 << 7100000 << false << false;
    QTest::newRow("split, VFO B at 60 MHz") << 14200000 << 60000000 << true << false;
    QTest::newRow("split, VFO B at 1 499 999 Hz") << 14200000 << 1499999 << true << false;
    QTest::newRow("split, VFO B inside, VFO A at 60 MHz") << 60000000 << 7100000 << true << true;
    QTest::newRow("no split, VFO B at 60 MHz") << 14200000 << 60000000 << false << true;
}

void TestDialogFactoryMode::transmitKeyFollowsTheRange()
{
    QFETCH(int, freq);
    QFETCH(int, back);
    QFETCH(bool, split);
    QFETCH(bool, keys);
    QSignalSpy spy(dlg, &DialogFactoryMode::sig_postTrx);
    setFreq(freq);
    store->setVfoBack(QStringLiteral("freq"), back);
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("sple"), split ? 1 : 0);
    tap(Qt::Key_Enter);
    QCOMPARE(dlg->transmitting(), keys);
    QCOMPARE(spy.count(), keys ? 1 : 0);
    if (keys) {
        QCOMPARE(int(spy.last().at(0).value<uint8_t>()), 1);
        tap(Qt::Key_Enter);
        QCOMPARE(int(spy.last().at(0).value<uint8_t>()), 0);
    }
}

void TestDialogFactoryMode::leavingEndsTransmission()
{
    QSignalSpy spy(dlg, &DialogFactoryMode::sig_postTrx);
    dlg->show();
    tap(Qt::Key_Enter);
    QVERIFY(dlg->transmitting());
    // Leaving by the exit button of page 2 (which also saves).
    dlg->functionButton(0)->click();
    dlg->functionButton(4)->click();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(int(spy.last().at(0).value<uint8_t>()), 0);
    QVERIFY(!dlg->transmitting());
    // Tuning out of range while keyed also ends it.
    tap(Qt::Key_Enter);
    setFreq(60000000);
    tap(Qt::Key_Enter);
    QCOMPARE(int(spy.last().at(0).value<uint8_t>()), 0);
    QVERIFY(!dlg->transmitting());
}

// ENTER takes the owner's grant for the calibration's transmission and
// holds it to its end: refused and told while the board is counted out or
// another source holds the air; a loss while keyed un-keys it and says why;
// nothing keys after the return without a new ENTER.
void TestDialogFactoryMode::keyOnAcrossABoardLoss()
{
    QSignalSpy spy(dlg, &DialogFactoryMode::sig_postTrx);
    auto back = qScopeGuard([this] { store->airGuard.setBoardLost(false); });
    store->airGuard.setBoardLost(true);
    tap(Qt::Key_Enter);
    QVERIFY(!dlg->transmitting());
    QVERIFY(spy.isEmpty());
    QVERIFY2(dlg->panelTitle().contains("BASEBAND DISCONNECTED"), qPrintable(dlg->panelTitle()));
    store->airGuard.setBoardLost(false);
    {
        VAirGuard::Grant other = store->airGuard.acquire(VAirGuard::Ptt, "test PTT");
        QVERIFY(other.held());
        tap(Qt::Key_Enter);
        QVERIFY(!dlg->transmitting());
        QVERIFY(spy.isEmpty());
        QVERIFY2(dlg->panelTitle().contains("TRANSMITTING: KEY IGNORED"), qPrintable(dlg->panelTitle()));
    }
    tap(Qt::Key_Enter);
    QVERIFY(dlg->transmitting());
    QVERIFY(dlg->holdsAir());
    QVERIFY(!store->airGuard.acquire(VAirGuard::Ptt, "test PTT").held());
    std::thread link([this] { store->airGuard.setBoardLost(true); });
    link.join();
    QVERIFY(!dlg->holdsAir());
    QVERIFY(krtest::waitFor([this] { return !dlg->transmitting(); }, 30000));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(int(spy.last().at(0).value<uint8_t>()), 0);
    QVERIFY2(dlg->panelTitle().contains("BASEBAND DISCONNECTED"), qPrintable(dlg->panelTitle()));
    store->airGuard.setBoardLost(false);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(store->airGuard.granted(), VAirGuard::Sources(0));
}

void TestDialogFactoryMode::frequencyLeavingTheRangeUnkeys_data()
{
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("back");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("unkeys");
    QTest::newRow("VFO B at 60 MHz") << 60000000 << 7100000 << false << true;
    QTest::newRow("54 000 001 Hz") << 54000001 << 7100000 << false << true;
    QTest::newRow("1 499 999 Hz") << 1499999 << 7100000 << false << true;
    QTest::newRow("another band inside") << 7100000 << 7100000 << false << false;
    QTest::newRow("split on, VFO B at 60 MHz") << 14200000 << 60000000 << true << true;
    QTest::newRow("split on, VFO B inside") << 3600000 << 7100000 << true << false;
}

// The calibration keys on the transmitted frequency wherever it moves (a
// CAT command, a key that reached the window, split turned on with VFO B
// elsewhere): one that leaves the range ENTER keys in un-keys at the next
// refresh, without a key.
void TestDialogFactoryMode::frequencyLeavingTheRangeUnkeys()
{
    QFETCH(int, to);
    QFETCH(int, back);
    QFETCH(bool, split);
    QFETCH(bool, unkeys);
    QSignalSpy spy(dlg, &DialogFactoryMode::sig_postTrx);
    store->setVfoBack(QStringLiteral("freq"), back);
    tap(Qt::Key_Enter);
    QVERIFY(dlg->transmitting());
    QVERIFY(krtest::waitFor([this] { return !dlg->infoText().isEmpty(); }, 30000));
    const QString shown = dlg->infoText();
    {
        // The calibration holds the air, so others' writes of the
        // transmitted frequency are refused by the store: the move is made
        // as the keeper's own, the check under it still un-keys.
        VAirGuard::Keeper keeper(VAirGuard::Calibration);
        setFreq(to);
        store->setParamItem(QStringLiteral("wparam"), QStringLiteral("sple"), split ? 1 : 0);
    }
    if (unkeys) {
        QVERIFY(krtest::waitFor([this] { return !dlg->transmitting(); }, 30000));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(int(spy.last().at(0).value<uint8_t>()), 0);
        return;
    }
    // Refreshes pass (the band's text follows the frequency) and it stays keyed.
    QVERIFY(krtest::waitFor([&] { return dlg->infoText() != shown; }, 30000));
    QVERIFY(dlg->transmitting());
    QCOMPARE(spy.count(), 1);
}

void TestDialogFactoryMode::allBandsTextAfterEveryAmateurBand()
{
    const int bands[] = {1800000, 3600000, 5360000, 7100000, 10120000, 14200000,
                         18100000, 21200000, 24900000, 28500000};
    for (int f : bands) {
        setFreq(f);
        dlg->slot_updateParam();
        QVERIFY(!dlg->infoText().contains(QStringLiteral("所有频段")));
    }
    // A general-coverage segment in between does not spoil the count.
    setFreq(12000000);
    dlg->slot_updateParam();
    setFreq(50100000);
    dlg->slot_updateParam();
    QCOMPARE(dlg->visitedBands() & 0x2AAAAA, 0x2AAAAAu);
    QVERIFY(dlg->infoText().contains(QStringLiteral("(所有频段都已经选择过了)")));
    QVERIFY(dlg->infoText().startsWith(QStringLiteral("频段号: 21, 按 ← BAND → 切换频段")));
    QVERIFY(dlg->infoText().endsWith(QStringLiteral("(标准模式)")));
}

void TestDialogFactoryMode::unsavedTitleAndSave()
{
    auto* title = dlg->findChild<QLabel*>();
    QVERIFY(title);
    dlg->slot_updateParam();
    QCOMPARE(title->text(), QStringLiteral(" 工厂模式"));
    dlg->selectFunctionButton(3);
    turn(-1, 0);
    dlg->slot_updateParam();
    QCOMPARE(title->text(), QStringLiteral(" 工厂模式: 未保存数据"));
    QSignalSpy save(dlg, &DialogFactoryMode::sig_saveParameters);
    dlg->functionButton(3)->click();   // page 1 only
    QCOMPARE(save.count(), 0);
    dlg->functionButton(0)->click();
    dlg->functionButton(3)->click();
    QCOMPARE(save.count(), 1);
    dlg->functionButton(4)->click();
    QCOMPARE(save.count(), 2);
}

void TestDialogFactoryMode::blockComesFromTheOpener()
{
    RecordingBlock block;
    DialogFactoryMode d(parent, store, 0, 300, 800, 180, &block);
    d.prepare();
    QCOMPARE(d.calibration().tx[11].txiofs, 42);    // 20 m is band 11
    QCOMPARE(wparam("txiofs"), 42);
    d.functionButton(0)->click();
    d.functionButton(3)->click();
    QCOMPARE(block.written.size(), 1);
    QCOMPARE(block.written.first().crc, block.written.first().computeCrc());
}

KR_TEST_MAIN_GUI(TestDialogFactoryMode)
#include "tst_dialogfactorymode.moc"
