// The CAT server against the simulated radio: a controller on the
// simulator's outside ends (ext/civ and ext/bt) talks to the server on
// dev/ttyS2 and dev/rfcomm0; the Bluetooth node is removed and made again
// and the server finds it again; the wired port's node likewise, and then
// nothing of the server stays on the line that went. A transmit request
// made on one end ends with that end's silence, whatever the other end does,
// in both radios' tables.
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
    m_admin->civDevice->setTimings(t);
    m_admin->civDevice->setParams(m_store.get(), QStringLiteral("/dev/ttyS2"), B19200);
    emit m_admin->start();
}

void TestCivSim::cleanupTestCase()
{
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
    QTRY_VERIFY_WITH_TIMEOUT(bluetoothAnswers(), 20000);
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
    QTRY_VERIFY_WITH_TIMEOUT(bluetoothAnswers(), 20000);

    QCOMPARE(m_sim.command(QStringLiteral("node remove rfcomm0")), QStringLiteral("OK removed"));
    // The quiet link is dropped and not found again: serial replies stop
    // reaching the Bluetooth end.
    QTRY_VERIFY_WITH_TIMEOUT(!serialReplyMirrored(request, reply), 20000);
    QTest::qWait(300);   // several open attempts while the node is missing
    QVERIFY(!serialReplyMirrored(request, reply));

    QCOMPARE(m_sim.command(QStringLiteral("node create rfcomm0")), QStringLiteral("OK created"));
    QTRY_VERIFY_WITH_TIMEOUT(bluetoothAnswers(), 20000);
    m_civ.drain();
    QVERIFY(serialReplyMirrored(civRequest("03"), civReply("03 00 40 07 14 00")));
}

// The wired port's node goes away (an adapter unplugged) and comes back:
// the server holds one descriptor of the port, and after the loss none on
// the old line, which would keep a real adapter's old device in use.
void TestCivSim::serialNodeRemovedLeavesNothingOnTheOldLine()
{
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS2");
    QTRY_VERIFY_WITH_TIMEOUT(serialAnswers(), 20000);
    const QString oldLine = krtest::lineBehind(node);
    QVERIFY(!oldLine.isEmpty());
    QCOMPARE(krtest::descriptorsOn(oldLine), 1);

    QCOMPARE(m_sim.command(QStringLiteral("node remove ttyS2")), QStringLiteral("OK removed"));
    QTRY_COMPARE_WITH_TIMEOUT(krtest::descriptorsOn(oldLine), 0, 20000);

    QCOMPARE(m_sim.command(QStringLiteral("node create ttyS2")), QStringLiteral("OK created"));
    const QString newLine = krtest::lineBehind(node);
    QVERIFY(!newLine.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(serialAnswers(), 20000);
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

    admin.reset();
    store.reset();
    startServer();
}

KR_TEST_MAIN_CORE(TestCivSim)
#include "tst_civsim.moc"
