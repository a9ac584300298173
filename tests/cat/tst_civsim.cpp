// The CAT server against the simulated radio: a controller on the
// simulator's outside ends (ext/civ and ext/bt) talks to the server on
// dev/ttyS2 and dev/rfcomm0; the Bluetooth node is removed and made again
// and the server finds it again; the wired port's node likewise (by a retry
// period set while the server runs), and then nothing of the server stays on
// the line that went. A transmit request made on one end ends with that end's
// silence, whatever the other end does, in both radios' tables.
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "civlog.h"
#include "civpeer.h"
#include "civrecorder.h"
#include "kr530storeprofile.h"
#include "krtest.h"
#include "openlines.h"
#include "simharness.h"
#include "vparamadmin.h"

#include <QScopeGuard>

#include <atomic>
#include <memory>

#include <termios.h>

class TestCivSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serialRequestAnsweredOnBothEnds();
    void bluetoothNodeRemovedAndRecreated();
    void serialNodeRemovedLeavesNothingOnTheOldLine();
    void keyingEndsWithTheEndThatAsked_data();
    void keyingEndsWithTheEndThatAsked();

private:
    void startServer();
    // A serial request answered on the serial end; whether the same reply
    // also showed up on the Bluetooth end.
    bool serialReplyMirrored(const QByteArray& request, const QByteArray& reply);
    bool bluetoothAnswers();
    bool serialAnswers();

    SimHarness m_sim;
    std::unique_ptr<VParamAdmin> m_store;
    std::unique_ptr<CivDeviceAdmin> m_admin;
    CivPeer m_civ;
    CivPeer m_bt;
};

namespace {

// Polls `pred` until it holds or 20 s have passed by the clock: each try
// itself waits for a reply, which a QTRY_ loop would not count.
template <typename Pred>
bool pollFor(Pred pred)
{
    return krtest::waitFor(pred, 20000);
}

} // namespace

void TestCivSim::initTestCase()
{
    civlog::install();
    QVERIFY(m_sim.start());
    startServer();
    QVERIFY(m_civ.openNode(krtest::sysroot() + QStringLiteral("/ext/civ")));
    QVERIFY(m_bt.openNode(krtest::sysroot() + QStringLiteral("/ext/bt")));
}

void TestCivSim::startServer()
{
    m_store.reset(new VParamAdmin(krtest::sysroot() + QStringLiteral("/app/vparam.db"),
                                  VParamAdmin::defaultTablePath()));
    m_store->setParamItem(QStringLiteral("wparam"), QStringLiteral("vi"), 0);
    m_store->setParamItem(QStringLiteral("vfoa"), QStringLiteral("freq"), 14074000);
    m_admin.reset(new CivDeviceAdmin);
    CivDevice::Timings t;
    t.passMs = 2;
    t.passesPerParse = 2;
    t.silenceParses = 1 << 30;
    t.btEmptyReads = 100;      // a quiet link is dropped after about 0.2 s
    t.btRetryPasses = 20;
    // A lost wired port is not looked for again until the test shortens the
    // period while the loop runs.
    t.serialRetryPasses = 1 << 30;
    m_admin->civDevice->setTimings(t);
    m_admin->civDevice->setParams(m_store.get(), QStringLiteral("/dev/ttyS2"), B19200);
    emit m_admin->start();
}

void TestCivSim::cleanupTestCase()
{
    // A start that failed leaves no server to stop.
    if (!m_admin) {
        m_store.reset();
        m_civ.close();
        m_bt.close();
        m_sim.stop();
        return;
    }
    // The loop is given a deadline to end: one held (by a read that blocks,
    // say) fails here and is left behind rather than holding the test.
    m_admin->civDevice->stop();
    // Runs in the server's thread once the loop has returned to it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        m_admin->civDevice, [ended] { ended->store(true); }, Qt::QueuedConnection);
    if (!krtest::waitFor([ended] { return ended->load(); }, 60000)) {
        m_admin.release();
        m_sim.stop();   // hangs its lines up, which frees a blocked read
        QFAIL("the CAT server's loop ends within 60 s of stop()");
    }
    m_admin.reset();
    m_store.reset();
    m_civ.close();
    m_bt.close();
    m_sim.stop();
}

bool TestCivSim::serialReplyMirrored(const QByteArray& request, const QByteArray& reply)
{
    m_bt.drain();
    m_civ.write(request);
    if (m_civ.readFrame() != reply)
        return false;
    return m_bt.readFrame(300) == reply;
}

bool TestCivSim::bluetoothAnswers()
{
    m_bt.drain();
    m_bt.write(civRequest("19 00"));
    return m_bt.readFrame(300) == civReply("19 00 A4");
}

bool TestCivSim::serialAnswers()
{
    m_civ.drain();
    m_civ.write(civRequest("19 00"));
    return m_civ.readFrame(300) == civReply("19 00 A4");
}

void TestCivSim::serialRequestAnsweredOnBothEnds()
{
    QVERIFY2(pollFor([this] { return bluetoothAnswers(); }), "the Bluetooth port answers within 20 s");
    m_civ.drain();
    m_bt.drain();
    const QByteArray reply = civReply("03 00 40 07 14 00");
    m_civ.write(civRequest("03"));
    QCOMPARE(m_civ.readFrame().toHex(' '), reply.toHex(' '));
    QCOMPARE(m_bt.readFrame().toHex(' '), reply.toHex(' '));
}

void TestCivSim::bluetoothNodeRemovedAndRecreated()
{
    const QByteArray request = civRequest("19 00");
    const QByteArray reply = civReply("19 00 A4");
    QVERIFY2(pollFor([this] { return bluetoothAnswers(); }), "the Bluetooth port answers within 20 s");

    QCOMPARE(m_sim.command(QStringLiteral("node remove rfcomm0")), QStringLiteral("OK removed"));
    bool recreated = false;
    const auto remake = qScopeGuard([&] {
        if (!recreated)
            m_sim.command(QStringLiteral("node create rfcomm0"));
    });
    // The quiet link is dropped and not found again: serial replies stop
    // reaching the Bluetooth end.
    QVERIFY2(pollFor([&] { return !serialReplyMirrored(request, reply); }),
             "serial replies stop reaching the Bluetooth end within 20 s of its node's removal");
    QTest::qWait(300);   // several open attempts while the node is missing
    QVERIFY(!serialReplyMirrored(request, reply));

    recreated = true;
    QCOMPARE(m_sim.command(QStringLiteral("node create rfcomm0")), QStringLiteral("OK created"));
    QVERIFY2(pollFor([this] { return bluetoothAnswers(); }), "the recreated Bluetooth port answers within 20 s");
    m_civ.drain();
    QVERIFY(serialReplyMirrored(civRequest("03"), civReply("03 00 40 07 14 00")));
}

// The wired port's node goes away (an adapter unplugged) and comes back:
// the server holds one descriptor of the port, and after the loss none on
// the old line, which would keep a real adapter's old device in use.
void TestCivSim::serialNodeRemovedLeavesNothingOnTheOldLine()
{
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS2");
    QVERIFY2(pollFor([this] { return serialAnswers(); }), "the wired port answers within 20 s");
    const QString oldLine = krtest::lineBehind(node);
    QVERIFY(!oldLine.isEmpty());
    QCOMPARE(krtest::descriptorsOn(oldLine), 1);
    // Set while the loop runs, the retry period takes effect: the port is
    // looked for again about every 40 ms.
    CivDevice::Timings t = m_admin->civDevice->timings();
    t.serialRetryPasses = 20;
    m_admin->civDevice->setTimings(t);

    QCOMPARE(m_sim.command(QStringLiteral("node remove ttyS2")), QStringLiteral("OK removed"));
    // A failed check leaves the port there for the next case.
    bool recreated = false;
    const auto remake = qScopeGuard([&] {
        if (!recreated)
            m_sim.command(QStringLiteral("node create ttyS2"));
    });
    QVERIFY2(pollFor([&] { return krtest::descriptorsOn(oldLine) == 0; }),
             "nothing of the server stays on the removed node's line within 20 s");

    recreated = true;
    QCOMPARE(m_sim.command(QStringLiteral("node create ttyS2")), QStringLiteral("OK created"));
    const QString newLine = krtest::lineBehind(node);
    QVERIFY(!newLine.isEmpty());
    QVERIFY2(pollFor([this] { return serialAnswers(); }),
             "the recreated wired port answers within 20 s (it is looked for again by the retry period set"
             " while the server runs)");
    QCOMPARE(krtest::descriptorsOn(newLine), 1);
    m_civ.drain();
    m_civ.write(civRequest("03"));
    QCOMPARE(m_civ.readFrame().toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
}

namespace {

// Writes `request` and reads frames until `reply` comes (true) or none comes
// for a while: the other end's replies and an echoing radio's echo pass by.
bool ask(CivPeer& peer, const QByteArray& request, const QByteArray& reply)
{
    peer.write(request);
    for (QByteArray f = peer.readFrame(); !f.isEmpty(); f = peer.readFrame()) {
        if (f == reply)
            return true;
    }
    return false;
}

} // namespace

void TestCivSim::keyingEndsWithTheEndThatAsked_data()
{
    QTest::addColumn<bool>("older");
    QTest::newRow("newer radio") << false;
    QTest::newRow("older radio") << true;
}

// A controller on the wired end keys (1C 00 01) and goes away while another
// polls the frequency on the Bluetooth end: the request ends with the wired
// end's silence, every poll answered meanwhile. A controller that keeps
// polling keeps its own request, though the other end's request ends with
// that end's silence; its own silence then releases the transmitter.
void TestCivSim::keyingEndsWithTheEndThatAsked()
{
    QFETCH(bool, older);
    m_admin.reset();
    m_store.reset();
    // The shared server comes back however this case ends (after the
    // case's own server and store below have gone): a failed check leaves
    // the next row and the clean-up what they expect.
    const auto restore = qScopeGuard([this] { startServer(); });
    const QString db = krtest::sysroot() + (older ? QStringLiteral("/app/vparam_kr530_keying.db")
                                                  : QStringLiteral("/app/vparam_keying.db"));
    std::unique_ptr<VParamAdmin> store(older ? kr530::createParamStore(db)
                                             : new VParamAdmin(db, VParamAdmin::defaultTablePath()));
    store->setParamItem(QStringLiteral("wparam"), QStringLiteral("vi"), 0);
    store->setParamItem(QStringLiteral("vfoa"), QStringLiteral("freq"), 14074000);
    auto admin = std::make_unique<CivDeviceAdmin>(older ? CivProfile::kr530() : CivProfile());
    CivDevice::Timings t;
    t.passMs = 2;
    t.passesPerParse = 2;
    t.silenceParses = 250;   // a stalled test thread never looks like a silent controller
    t.btEmptyReads = 1 << 30;
    t.btRetryPasses = 5;
    t.serialRetryPasses = 5;
    admin->civDevice->setTimings(t);
    admin->civDevice->setParams(store.get(), QStringLiteral("/dev/ttyS2"), B19200);
    CivRecorder recorder(admin->civDevice);
    emit admin->start();

    const QByteArray poll = civRequest("03", 0xA4, 0xE2);
    const QByteArray answer = civReply("03 00 40 07 14 00", 0xE2);
    m_civ.drain();
    m_bt.drain();
    QVERIFY(krtest::waitFor([&] { return ask(m_bt, poll, answer); }, 20000));
    QVERIFY(krtest::waitFor([&] { return ask(m_civ, civRequest("03"), civReply("03 00 40 07 14 00")); }, 20000));
    QCoreApplication::processEvents();   // what the start-up left behind
    recorder.lines.clear();
    civlog::clear();
    const QString wiredEnded = QStringLiteral("civ timeout on the serial port: its transmit request ended");
    const QString btEnded = QStringLiteral("civ timeout on the bluetooth port: its transmit request ended");

    QVERIFY(ask(m_civ, civRequest("1C 00 01"), civReply("FB")));
    int polls = 0;
    int answered = 0;
    QElapsedTimer waited;
    waited.start();
    while (!recorder.lines.contains(QStringLiteral("trx 0")) && waited.elapsed() < 60000) {
        ++polls;
        answered += ask(m_bt, poll, answer);
        QCoreApplication::processEvents();
    }
    QVERIFY2(recorder.lines.contains(QStringLiteral("trx 0")), "waited 60 s for the wired request to end");
    QCOMPARE(recorder.lines, (QStringList{"trx 1", "trx 0"}));
    QCOMPARE(answered, polls);
    QCOMPARE(civlog::count(wiredEnded), 1);

    // Both ends ask; the wired controller keeps polling, the Bluetooth one
    // goes quiet.
    recorder.lines.clear();
    civlog::clear();
    QVERIFY(ask(m_civ, civRequest("1C 00 01"), civReply("FB")));
    QVERIFY(ask(m_bt, civRequest("1C 00 01", 0xA4, 0xE2), civReply("FB", 0xE2)));
    waited.restart();
    while (civlog::count(btEnded) == 0 && waited.elapsed() < 60000)
        QVERIFY(ask(m_civ, civRequest("03"), civReply("03 00 40 07 14 00")));
    QCOMPARE(civlog::count(btEnded), 1);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.lines, (QStringList{"trx 1", "trx 1"}));
    QCOMPARE(civlog::count(wiredEnded), 0);
    // Now the wired controller is silent too.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lines.contains(QStringLiteral("trx 0")), 60000);
    QCOMPARE(recorder.lines, (QStringList{"trx 1", "trx 1", "trx 0"}));
    QCOMPARE(civlog::count(wiredEnded), 1);
}

KR_TEST_MAIN_CORE(TestCivSim)
#include "tst_civsim.moc"
