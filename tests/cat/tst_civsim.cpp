// The CAT server against the simulated radio: a controller on the
// simulator's outside ends (ext/civ and ext/bt) talks to the server on
// dev/ttyS2 and dev/rfcomm0; the Bluetooth node is removed and made again
// and the server finds it again; the wired port's node likewise (by a retry
// period set while the server runs), and then nothing of the server stays on
// the line that went.
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "civpeer.h"
#include "krtest.h"
#include "openlines.h"
#include "simharness.h"
#include "vparamadmin.h"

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

private:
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
    QVERIFY(m_sim.start());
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
    QVERIFY(m_civ.openNode(krtest::sysroot() + QStringLiteral("/ext/civ")));
    QVERIFY(m_bt.openNode(krtest::sysroot() + QStringLiteral("/ext/bt")));
}

void TestCivSim::cleanupTestCase()
{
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
    // The quiet link is dropped and not found again: serial replies stop
    // reaching the Bluetooth end.
    QVERIFY2(pollFor([&] { return !serialReplyMirrored(request, reply); }),
             "serial replies stop reaching the Bluetooth end within 20 s of its node's removal");
    QTest::qWait(300);   // several open attempts while the node is missing
    QVERIFY(!serialReplyMirrored(request, reply));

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
    QVERIFY2(pollFor([&] { return krtest::descriptorsOn(oldLine) == 0; }),
             "nothing of the server stays on the removed node's line within 20 s");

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

KR_TEST_MAIN_CORE(TestCivSim)
#include "tst_civsim.moc"
