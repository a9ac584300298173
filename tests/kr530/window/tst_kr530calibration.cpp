/*
 * The factory-mode dialog is driven with knob turns, keys and button clicks, and the results are
 * read from the parameter store, the log and the simulator. init() lays a known block on the
 * board, open() builds the dialog, whose prepare() takes that block into the dialog and the store,
 * and turns then change the selected value. slot_updateParam() stands in for the periodic refresh,
 * which writes the block on its first run and after a band change, while Save writes and commits
 * it. The radio, the store and m_block outlive the cases, so cleanup() deletes each dialog and
 * checks that the radio's flags have dropped.
 */
#include "../../cat/civlog.h"
#include "../../sim/simharness.h"
#include "dialogfactorymode.h"
#include "knobevent.h"
#include "krtest.h"
#include "vparamadmin.h"
#include "vradio.h"
#include "servicepanels.h"
#include "vradiocalibration.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace kr530;

namespace {

// Blocks are compared in their serialised form, so padding inside the struct plays no part. Bytes
// has to agree with the 816 used by layBoardBlock() and boardBlock().
QByteArray blockBytes(const calibration_data_t& c)
{
    QByteArray b(calibration_data_t::Bytes, '\0');
    c.toBytes(reinterpret_cast<quint8*>(b.data()));
    return b;
}

// Every byte is cleared, the magic number and CRC included. The struct must stay plain data for
// memset to be allowed.
calibration_data_t zeroBlock()
{
    calibration_data_t c;
    std::memset(&c, 0, sizeof c);
    return c;
}

// In turn(), this modifier stands for the tuning knob and 0 for the small knob.
const int kAlt = int(Qt::AltModifier);

} // namespace

// Lets a test table carry whole blocks in a column. It has to stand before the first addColumn or
// QFETCH of the type.
Q_DECLARE_METATYPE(calibration_data_t)

// The calibration dialog of the older program against the simulated board:
// the block read from and written to register 0xF000, the commit at 0xFFFE,
// the bias word and the calibration-transmit bit of the register block.
class TestKr530Calibration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void openingTakesTheBoardBlock_data();
    void openingTakesTheBoardBlock();
    void bandChangeWritesTheBlock();
    void knobSteps_data();
    void knobSteps();
    void biasWordFollowsTheKnob();
    void presetsWithRepeatedPresses();
    void exitWritesNothing();
    void save_data();
    void save();
    void enterKeysAnywhereAndCloseReleases();

private:
    DialogFactoryMode* open();
    VParamAdmin& store() const { return *m_radio->paramAdmin; }
    int wparam(const char* k) const
    {
        return store().paramItem(QStringLiteral("wparam"), QString::fromLatin1(k)).value.toInt();
    }
    void setWparam(const char* k, const QVariant& v)
    {
        store().setParamItem(QStringLiteral("wparam"), QString::fromLatin1(k), v);
    }
    // The write takes the driver's own register path, so tests read calWrites() after laying a
    // block and compare differences, not absolute counts.
    void layBoardBlock(const calibration_data_t& c)
    {
        QByteArray b = blockBytes(c);
        QCOMPARE(vradio_write_reg(0xF000, reinterpret_cast<uint8_t*>(b.data()), 816), 0);
    }
    // Asks the simulator directly, two hex digits a byte, so the check does not depend on the
    // host's read and still works while "fail read 0xF000" is armed.
    QByteArray boardBlock() { return QByteArray::fromHex(m_sim.value(QStringLiteral("get reg 0xF000 816")).toLatin1()); }
    int calWrites();
    // Empty parts are skipped so that an empty list counts as 0 commands and not as 1.
    int hostCommands() { return m_sim.value(QStringLiteral("get hostcmds")).split(' ', Qt::SkipEmptyParts).size(); }
    // The label is found by type alone, so the title has to stay the first QLabel the search meets
    // in the dialog.
    QString title() const { return m_dlg->findChild<QLabel*>()->text(); }
    // sendEvent() delivers before it returns, so the new value can be checked at once and the
    // event may live on the stack. A negative delta raises the value: -1 takes 650 to 651.
    void turn(int delta, int modifier)
    {
        auto e = krtest::knobEvent(delta, modifier);
        QCoreApplication::sendEvent(m_dlg, &e);
    }
    void key(QEvent::Type type, int k)
    {
        QKeyEvent e(type, k, Qt::NoModifier);
        QCoreApplication::sendEvent(m_dlg, &e);
    }

    SimHarness m_sim;
    vradio_t* m_radio = nullptr;
    QWidget* m_parent = nullptr;
    VRadioCalibrationBlock m_block;
    DialogFactoryMode* m_dlg = nullptr;
};

void TestKr530Calibration::initTestCase()
{
    // Qt looks up a signal's argument type by its spelled name, so uint8_t must be registered
    // before a spy or a queued connection can store such an argument.
    qRegisterMetaType<uint8_t>("uint8_t");
    QVERIFY(m_sim.start({QStringLiteral("--model"), QStringLiteral("kr530")}));
    m_radio = vradio_create("/dev/i2c-0", 0x72);
    QVERIFY(m_radio);
    m_parent = new QWidget;
    m_parent->resize(800, 480);
    civlog::install();
}

void TestKr530Calibration::cleanupTestCase()
{
    civlog::uninstall();
    delete m_parent;
    // The radio goes last, because store() reaches the parameter store through it.
    vradio_destroy(m_radio);
}

void TestKr530Calibration::init()
{
    // Must come before the block is laid: a "fail write 0xF000" left from a row of save() would
    // make that write fail.
    QCOMPARE(m_sim.command(QStringLiteral("fail clear")), QStringLiteral("OK"));
    store().setVfoFront(QStringLiteral("freq"), 14200000);
    // 123 and 456 differ from the board's 500 and 650, so after opening it is plain whether a bias
    // came from the store or from the block.
    setWparam("bias_drive", 123u);
    setWparam("bias_final", 456u);
    calibration_data_t c = calibration_data_t::defaults();
    c.bias_drive = 500;
    c.bias_final = 650;
    c.updateCrc();
    layBoardBlock(c);
    civlog::clear();
}

void TestKr530Calibration::cleanup()
{
    // Closing only hides the dialog, and factoryMode stays 1 until it is deleted. It therefore
    // goes here, before the checks, and not with m_parent at the end of the run.
    delete m_dlg;
    m_dlg = nullptr;
    // Nothing may stay in factory mode or keyed once the dialog is gone.
    QCOMPARE(int(m_radio->factoryMode.load()), 0);
    QCOMPARE(int(m_radio->calibrationTrx.load()), 0);
}

// Call it once per case, since m_dlg holds a single dialog for cleanup() to delete. The dialog is
// not shown here; cases that check visibility or closing call show() themselves.
DialogFactoryMode* TestKr530Calibration::open()
{
    m_dlg = new DialogFactoryMode(m_parent, &store(), 0, 300, 800, 180, &m_block, factoryModeProfile());
    m_dlg->prepare();
    return m_dlg;
}

// Picks one field out of a space-separated answer: "calwrites=12" gives 12, the name and sign
// being 10 characters long. -1 means the field was absent, which keeps it apart from a true count
// of 0.
int TestKr530Calibration::calWrites()
{
    const QString counts = m_sim.value(QStringLiteral("get counts"));
    for (const QString& w : counts.split(QLatin1Char(' ')))
        if (w.startsWith(QLatin1String("calwrites=")))
            return w.mid(10).toInt();
    return -1;
}

void TestKr530Calibration::openingTakesTheBoardBlock_data()
{
    QTest::addColumn<calibration_data_t>("board");
    QTest::addColumn<bool>("crcWarning");
    QTest::addColumn<int>("drive");    // in the store and the dialog afterwards
    QTest::addColumn<int>("finalBias");
    QTest::addColumn<int>("txiofs");   // shown for the front band

    QTest::newRow("never written: defaults") << zeroBlock() << true << 500 << 650 << 0;

    calibration_data_t badCrc = calibration_data_t::defaults();
    badCrc.bias_drive = 700;
    badCrc.bias_final = 800;
    for (auto& t : badCrc.tx)
        t.txiofs = 42;
    badCrc.crc = 1;
    QTest::newRow("good magic, bad CRC: used") << badCrc << true << 700 << 800 << 42;

    // Differs from the row before only in its CRC, so the warning is the only result that may
    // change.
    calibration_data_t good = badCrc;
    good.updateCrc();
    QTest::newRow("good block") << good << false << 700 << 800 << 42;

    // A bias beyond the store item's limit (0..65535) is damage: the stored
    // value stays, the other one is taken.
    calibration_data_t damaged = good;
    // The CRC is computed again after the change, so the range check alone can refuse the value.
    // The 456 expected is what init() put in the store.
    damaged.bias_final = 70000;
    damaged.updateCrc();
    QTest::newRow("bias beyond its limit") << damaged << false << 700 << 456 << 42;
}

void TestKr530Calibration::openingTakesTheBoardBlock()
{
    QFETCH(calibration_data_t, board);
    QFETCH(bool, crcWarning);
    QFETCH(int, drive);
    QFETCH(int, finalBias);
    QFETCH(int, txiofs);
    layBoardBlock(board);
    const int writesBefore = calWrites();
    open();
    QCOMPARE(civlog::containing(QStringLiteral("WARNING: CRC check failed, ")), crcWarning ? 1 : 0);
    QCOMPARE(civlog::containing(QString::asprintf("MAGIC NUMBER: %08X", board.magic)), 1);
    QCOMPARE(wparam("bias_drive"), drive);
    QCOMPARE(wparam("bias_final"), finalBias);
    // The dialog's own block must agree with the store, also for the refused bias: it holds 456
    // and not the 70000 read from the board.
    QCOMPARE(int(m_dlg->calibration().bias_drive), drive);
    QCOMPARE(int(m_dlg->calibration().bias_final), finalBias);
    QCOMPARE(wparam("txiofs"), txiofs);
    QCOMPARE(int(m_radio->factoryMode.load()), 1);

    // The first refresh writes the block with a fresh CRC.
    m_dlg->slot_updateParam();
    QVERIFY(calWrites() > writesBefore);
    // Copied after the refresh, because that is what puts the fresh CRC into the dialog's block.
    calibration_data_t expected = m_dlg->calibration();
    QCOMPARE(expected.crc, expected.computeCrc());
    QCOMPARE(boardBlock(), blockBytes(expected));
    QVERIFY(civlog::containing(QStringLiteral("INFO: Write calibration data ok, size=816, crc=%1")
                         .arg(QString::asprintf("%08X", expected.crc))) >= 1);
    if (board.magic != calibration_data_t::Magic) {
        calibration_data_t defaults = calibration_data_t::defaults();
        defaults.updateCrc();
        // A fixed number pins the default values and the CRC calculation together: a change to
        // either shows here, even though both sides of the next comparison would change alike.
        QCOMPARE(defaults.crc, 0x0829BEDCu);
        QCOMPARE(boardBlock(), blockBytes(defaults));
    }
}

void TestKr530Calibration::bandChangeWritesTheBlock()
{
    open();
    m_dlg->slot_updateParam();
    // Counted after the first refresh, which writes regardless of the band, so that the band
    // change accounts for exactly one more.
    const int first = calWrites();
    m_dlg->slot_updateParam();
    QCOMPARE(calWrites(), first);   // same band: nothing new
    m_dlg->selectFunctionButton(3);
    turn(-7, 0);
    store().setVfoFront(QStringLiteral("freq"), 7100000);
    m_dlg->slot_updateParam();
    QCOMPARE(calWrites(), first + 1);
    // The board holds the value set on 20 m.
    calibration_data_t onBoard;
    const QByteArray b = boardBlock();
    QVERIFY(calibration_data_t::fromBytes(reinterpret_cast<const quint8*>(b.constData()), size_t(b.size()), &onBoard));
    // Back to 20 m before the check, since bandIndex() follows the front VFO and would otherwise
    // pick the 40 m entry.
    store().setVfoFront(QStringLiteral("freq"), 14200000);
    QCOMPARE(onBoard.tx[store().bandIndex()].txiofs, 7);
    QCOMPARE(onBoard.crc, onBoard.computeCrc());
}

void TestKr530Calibration::knobSteps_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("preset");   // the button's preset applied first
    QTest::addColumn<int>("modifier");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");

    // Biases start at 650 and 500 (the board's block); the presets at 2400 and 1800.
    QTest::newRow("final bias, small knob") << 0 << 1 << false << 0 << -1 << "bias_final" << 651;
    // The small knob moves a bias by 1 at its starting value but by 5 at the preset: one step
    // gives 2400 + 5 = 2405, and two steps back from 1800 give 1790.
    QTest::newRow("final bias, small knob after preset") << 0 << 1 << true << 0 << -1 << "bias_final" << 2405;
    QTest::newRow("final bias, tuning knob ignored") << 0 << 1 << false << kAlt << -1 << "bias_final" << 650;
    QTest::newRow("final bias, other control") << 0 << 1 << false << int(Qt::ControlModifier) << -1 << "bias_final" << 650;
    QTest::newRow("final bias, old main-knob value") << 0 << 1 << false << 1 << -1 << "bias_final" << 650;
    QTest::newRow("final bias clamps at 3600") << 0 << 1 << true << 0 << -1000 << "bias_final" << 3600;
    QTest::newRow("final bias clamps at 0") << 0 << 1 << false << 0 << 1000 << "bias_final" << 0;
    QTest::newRow("drive bias, small knob") << 0 << 2 << false << 0 << 2 << "bias_drive" << 498;
    QTest::newRow("drive bias after preset") << 0 << 2 << true << 0 << 2 << "bias_drive" << 1790;
    QTest::newRow("drive bias clamps at 2600") << 0 << 2 << true << 0 << -1000 << "bias_drive" << 2600;
    QTest::newRow("drive bias, tuning knob ignored") << 0 << 2 << true << kAlt << -1 << "bias_drive" << 1800;
    // The offsets and the receive corrections take both knobs, the tuning knob counting tens: -3
    // gives 30, and 5000 steps would reach -50000 but stop at -10000.
    QTest::newRow("tx I, tuning knob by tens") << 0 << 3 << false << kAlt << -3 << "txiofs" << 30;
    QTest::newRow("tx Q, small knob") << 0 << 4 << false << 0 << 4 << "txqofs" << -4;
    QTest::newRow("tx Q clamps at -10000") << 0 << 4 << false << kAlt << 5000 << "txqofs" << -10000;
    QTest::newRow("rx amplitude, tuning knob") << 1 << 1 << false << kAlt << -1 << "rmagcmp" << 10;
    QTest::newRow("rx phase clamps at 10000") << 1 << 2 << false << 0 << -20000 << "rphscmp" << 10000;
    QTest::newRow("rx phase, other control") << 1 << 2 << false << int(Qt::ShiftModifier) << -1 << "rphscmp" << 0;
    QTest::newRow("nothing selected") << 0 << 0 << false << 0 << -1 << "bias_final" << 650;
}

void TestKr530Calibration::knobSteps()
{
    QFETCH(int, page);
    QFETCH(int, button);
    QFETCH(bool, preset);
    QFETCH(int, modifier);
    QFETCH(int, delta);
    QFETCH(QString, key);
    QFETCH(int, expected);
    open();
    // Created after open(), so only signals caused by the clicks and the turn are counted.
    QSignalSpy posted(m_dlg, &DialogFactoryMode::sig_postParameters);
    // The preset is applied by the third click in a row; the first two leave the value alone.
    if (preset) {
        for (int i = 0; i < 3; ++i)
            m_dlg->functionButton(button)->click();
    }
    if (page == 1)
        m_dlg->functionButton(0)->click();
    // Selected last, after the preset and page clicks, so the turn acts on the row's button
    // whatever those clicks selected.
    m_dlg->selectFunctionButton(button);
    turn(delta, modifier);
    QCOMPARE(store().paramItem(QStringLiteral("wparam"), key).value.toInt(), expected);
    QCOMPARE(posted.count(), 0);   // the register block carries them
}

void TestKr530Calibration::biasWordFollowsTheKnob()
{
    open();
    m_dlg->selectFunctionButton(1);
    turn(-25, 0);
    QCOMPARE(wparam("bias_final"), 675);
    // The knob changes only the store; this call carries the store into the register block. The
    // board receives it later, hence the polling.
    vradio_sync_params();
    QVERIFY(krtest::waitFor([&] { return m_sim.value(QStringLiteral("get bias_final")) == QLatin1String("675"); }, 20000));
    // Still the 500 from init()'s block, so the turn moved the selected bias and left the other
    // alone.
    QCOMPARE(m_sim.value(QStringLiteral("get bias_drive")), QStringLiteral("500"));
}

// The input thread repeats a held key as further presses: the preset still
// comes on the third click of the button's own auto-repeat, once per hold.
void TestKr530Calibration::presetsWithRepeatedPresses()
{
    open();
    const auto hold = [&](int k, int button, const char* item, int clicks) {
        QList<int> after;
        QPushButton* b = m_dlg->functionButton(button);
        // Connected after the dialog's own handler, and Qt calls slots in connection order, so
        // each entry is the value that click left behind.
        QMetaObject::Connection c = connect(b, &QPushButton::clicked, this, [&] { after << wparam(item); });
        key(QEvent::KeyPress, k);
        krtest::waitFor([&] {
            // Further presses without a release must neither restart the button's auto-repeat nor
            // count as clicks of their own.
            key(QEvent::KeyPress, k);   // the repeats, as posted
            QTest::qWait(50);
            return after.size() >= clicks;
        }, 20000);
        key(QEvent::KeyRelease, k);
        // The connection refers to locals of this lambda, so it has to go before they do.
        disconnect(c);
        return after;
    };
    QList<int> f2 = hold(Qt::Key_F2, 1, "bias_final", 4);
    QVERIFY2(f2.size() >= 4, qPrintable(QString::number(f2.size())));
    // The third click brings the preset and the fourth changes nothing more. After a release the
    // next hold starts counting again, and its third click switches from 2400 to 600.
    QCOMPARE(f2.mid(0, 4), (QList<int>{650, 650, 2400, 2400}));
    f2 = hold(Qt::Key_F2, 1, "bias_final", 3);
    QCOMPARE(f2.mid(0, 3), (QList<int>{2400, 2400, 600}));
    const QList<int> f3 = hold(Qt::Key_F3, 2, "bias_drive", 3);
    QCOMPARE(f3.mid(0, 3), (QList<int>{500, 500, 1800}));
    // The info text tells the mode at the next band.
    store().setVfoFront(QStringLiteral("freq"), 7100000);
    m_dlg->slot_updateParam();
    QVERIFY(m_dlg->infoText().endsWith(QStringLiteral("(新版模式)")));
}

void TestKr530Calibration::exitWritesNothing()
{
    open();
    m_dlg->show();
    m_dlg->slot_updateParam();
    m_dlg->selectFunctionButton(3);
    turn(-1, 0);
    // Counted with a changed offset pending, so a write or commit on the way out would show as a
    // difference.
    const int writes = calWrites();
    const int commits = hostCommands();
    // Button 0 turns to the second page, where button 3 saves and button 4 leaves.
    m_dlg->functionButton(0)->click();
    m_dlg->functionButton(4)->click();
    QVERIFY(!m_dlg->isVisible());
    QCOMPARE(calWrites(), writes);
    QCOMPARE(hostCommands(), commits);
}

void TestKr530Calibration::save_data()
{
    QTest::addColumn<QString>("failure");   // injected before the dialog opens
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<bool>("blockWritten");
    QTest::addColumn<bool>("committed");
    QTest::newRow("saved") << "" << 2 << " 工厂模式: 已保存数据" << true << true;
    // The failures show the order of work: without a good read nothing is written, without a
    // written block nothing is committed, and a failed commit leaves the new block in the
    // registers but still reports failure.
    QTest::newRow("block write fails: no commit") << "fail write 0xF000" << 3 << " 工厂模式: 保存失败" << false << false;
    QTest::newRow("commit fails") << "fail write 0xFFFE" << 3 << " 工厂模式: 保存失败" << true << false;
    QTest::newRow("read failed: nothing written") << "fail read 0xF000" << 3 << " 工厂模式: 读取数据失败" << false
                                                  << false;
}

void TestKr530Calibration::save()
{
    QFETCH(QString, failure);
    QFETCH(int, state);
    QFETCH(QString, expectedTitle);
    QFETCH(bool, blockWritten);
    QFETCH(bool, committed);
    // Armed before open(), so that a read fault meets the read made while opening.
    if (!failure.isEmpty())
        QVERIFY(m_sim.command(failure).startsWith(QLatin1String("OK")));
    const QByteArray before = boardBlock();
    const int writes = calWrites();
    const int commits = hostCommands();
    open();
    m_dlg->slot_updateParam();
    m_dlg->functionButton(0)->click();
    m_dlg->selectFunctionButton(1);
    // On the second page button 1 is the receive amplitude; three tuning-knob steps of ten give
    // the 30 checked below.
    turn(-3, kAlt);
    m_dlg->functionButton(3)->click();
    // The state and title of the Save must outlast another refresh on the same band, and that
    // refresh must add no further write error.
    m_dlg->slot_updateParam();
    QCOMPARE(m_dlg->saveState(), state);
    QCOMPARE(title(), expectedTitle);
    QCOMPARE(calWrites() > writes, blockWritten);
    QCOMPARE(hostCommands(), commits + (committed ? 1 : 0));
    if (committed)
        QVERIFY(m_sim.value(QStringLiteral("get hostcmds")).endsWith(QLatin1String("0x01")));
    if (blockWritten) {
        calibration_data_t c = m_dlg->calibration();
        QCOMPARE(c.rx[store().bandIndex()].rmagcmp, 30);
        QCOMPARE(boardBlock(), blockBytes(c));
    } else {
        QCOMPARE(boardBlock(), before);
    }
    QCOMPARE(civlog::containing(QStringLiteral("ERROR: Can't write calibration data")),
             failure.contains(QLatin1String("write 0xF000")) ? 2 : 0);   // first tick and Save
}

void TestKr530Calibration::enterKeysAnywhereAndCloseReleases()
{
    // Enter has to key the transmitter at 500 kHz too, far from the 7.1 and 14.2 MHz of the other
    // cases.
    store().setVfoFront(QStringLiteral("freq"), 500000);
    open();
    m_dlg->show();
    QSignalSpy trx(m_dlg, &DialogFactoryMode::sig_postTrx);
    key(QEvent::KeyPress, Qt::Key_Enter);
    // One press and release switches transmission on and leaves it on, with a single signal for
    // the pair.
    key(QEvent::KeyRelease, Qt::Key_Enter);
    QVERIFY(m_dlg->transmitting());
    QCOMPARE(trx.count(), 1);
    QCOMPARE(int(m_radio->calibrationTrx.load()), 1);
    vradio_sync_params();
    // The flag is in the host's register block as soon as the sync returns, while the board's own
    // state follows later and has to be waited for.
    QVERIFY(m_radio->regs.word[vradio_regs_t::Flags].load() & vradio_regs_t::FlagCalibrationTx);
    QVERIFY(krtest::waitFor([&] { return m_sim.value(QStringLiteral("get caltx")) == QLatin1String("1"); }, 20000));
    // Closing while keyed releases, whichever way it closes.
    m_dlg->close();
    // The request drops within close() itself; the register bit and the board follow with the next
    // sync.
    QCOMPARE(int(m_radio->calibrationTrx.load()), 0);
    vradio_sync_params();
    QVERIFY(!(m_radio->regs.word[vradio_regs_t::Flags].load() & vradio_regs_t::FlagCalibrationTx));
    QVERIFY(krtest::waitFor([&] { return m_sim.value(QStringLiteral("get caltx")) == QLatin1String("0"); }, 20000));
    QCOMPARE(int(m_radio->factoryMode.load()), 1);   // until the dialog is deleted
}

KR_TEST_MAIN_GUI(TestKr530Calibration)
#include "tst_kr530calibration.moc"
