// The CAT server's loop and threads: replies on both ports, the silence
// time-out that releases CAT keying, the band-scope stream on the Bluetooth
// port, the scope line handed over from the GUI thread while the server
// reads it, the store used from another thread meanwhile, and a clean stop.
#include "civdevice.h"
#include "civdeviceadmin.h"
#include "civlog.h"
#include "civpeer.h"
#include "civrecorder.h"
#include "krtest.h"
#include "vparamadmin.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

#include <termios.h>

namespace {

// One running server on two pseudo-terminals of the test's own.
struct Server
{
    std::unique_ptr<VParamAdmin> store;
    std::unique_ptr<CivDeviceAdmin> admin;
    std::unique_ptr<CivRecorder> recorder;
    CivPeer serial;
    CivPeer bt;

    // `waiting` is written to each line before the server opens it.
    bool start(const CivDevice::Timings& t, bool withBluetooth = true, const QByteArray& waiting = QByteArray())
    {
        QDir().mkpath(krtest::sysroot() + QStringLiteral("/dev"));
        if (!serial.openPty(krtest::sysroot() + QStringLiteral("/dev/ttyS2")))
            return false;
        if (withBluetooth && !bt.openPty(krtest::sysroot() + QStringLiteral("/dev/rfcomm0")))
            return false;
        serial.write(waiting);
        if (withBluetooth)
            bt.write(waiting);
        store.reset(new VParamAdmin(krtest::sysroot() + QStringLiteral("/app/vparam.db"),
                                    VParamAdmin::defaultTablePath()));
        store->setParamItem(QStringLiteral("vfoa"), QStringLiteral("freq"), 14074000);
        store->setParamItem(QStringLiteral("wparam"), QStringLiteral("vi"), 0);
        admin.reset(new CivDeviceAdmin);
        admin->civDevice->setTimings(t);
        admin->civDevice->setParams(store.get(), QStringLiteral("/dev/ttyS2"), B19200);
        recorder.reset(new CivRecorder(admin->civDevice));
        emit admin->start();
        // Up once the serial side answers; then past the replies to every
        // attempt.
        for (int i = 0; i < 20; ++i) {
            serial.write(civRequest("19 00"));
            if (serial.readFrame(1000) == civReply("19 00 A4"))
                return syncSerial();
        }
        return false;
    }

    bool syncSerial()
    {
        serial.write(civRequest("19 7D"));
        const QByteArray marker = civReply("19 7D A4");
        for (int i = 0; i < 100; ++i) {
            if (serial.readFrame() == marker)
                return true;
        }
        return false;
    }

    // Waits until the Bluetooth port is open: a request there is answered.
    bool waitBluetooth()
    {
        for (int i = 0; i < 40; ++i) {
            bt.write(civRequest("19 00"));
            if (bt.readFrame(500) == civReply("19 00 A4"))
                return sync();
        }
        return false;
    }

    // Reads both lines up to the reply of a marker request, so replies to
    // earlier attempts are gone. The marker follows the last requests on the
    // Bluetooth line, which the server reads after the serial one.
    bool sync()
    {
        bt.write(civRequest("19 7E"));
        const QByteArray marker = civReply("19 7E A4");
        bool onSerial = false;
        bool onBt = false;
        for (int i = 0; i < 100 && !onSerial; ++i)
            onSerial = serial.readFrame() == marker;
        for (int i = 0; i < 100 && !onBt; ++i)
            onBt = bt.readFrame() == marker;
        return onSerial && onBt;
    }

    ~Server()
    {
        recorder.reset();
        admin.reset();
        store.reset();
    }
};

CivDevice::Timings fastTimings()
{
    CivDevice::Timings t;
    t.passMs = 2;
    t.passesPerParse = 2;
    t.silenceParses = 1 << 30;
    t.btEmptyReads = 1 << 30;
    t.btRetryPasses = 5;
    t.serialRetryPasses = 5;
    return t;
}

QVector<float> uniformLine(float level)
{
    return QVector<float>(CivScopeLine::Points, level);
}

} // namespace

class TestCivServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { civlog::install(); }
    void receiveBufferLimit();
    void scopeLevelScaling_data();
    void scopeLevelScaling();
    void scopeLineHandOver();
    void repliesGoToBothPorts();
    void refusalsStayOnTheirPort_data();
    void refusalsStayOnTheirPort();
    void lostSerialPortIsReopened();
    void portsKeepTheirOwnFrames();
    void garbageOnBluetoothLeavesSerialRequestsAlone();
    void badFrameRunLogging_data();
    void badFrameRunLogging();
    void garbageIsLoggedOncePerRun();
    void silenceReleasesKeying();
    void requestsWaitingAtOpenAreDiscarded();
    void transmitRequestEndsWithItsPort_data();
    void transmitRequestEndsWithItsPort();
    void keyingControllerGoneWhileOtherPolls();
    void scopeStream();
    void scopeStreamOnlyToStreamingBluetooth();
    void silenceEndsStreaming();
    void scopeHandOverUnderLoad();
    void storeUsedMeanwhile();
    void quietSerialLineNeverHoldsTheLoop();
    void serverStopsCleanly();
    void serverWithoutPorts();
};

// More than 10240 bytes between two parser runs are thrown away; the server
// goes on answering.
void TestCivServer::receiveBufferLimit()
{
    CivDevice::Timings t = fastTimings();
    t.passesPerParse = 400;   // a long gap between parser runs
    Server s;
    QVERIFY(s.start(t, false));
    QCOMPARE(civlog::count(QStringLiteral("civ rxbuffer full!")), 0);
    // Enough that some parser run finds more than the limit wherever the
    // runs fall.
    s.serial.write(QByteArray(31000, '\x00'));
    QTRY_VERIFY_WITH_TIMEOUT(civlog::count(QStringLiteral("civ rxbuffer full!")) >= 1, 20000);
    s.serial.write(civRequest("03"));
    QCOMPARE(s.serial.readFrame(20000).toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
}

void TestCivServer::scopeLevelScaling_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<int>("byte");
    QTest::newRow("-145 dB") << -145.0f << 0;
    QTest::newRow("below the floor") << -300.0f << 0;
    QTest::newRow("-72.5 dB") << -72.5f << 80;
    QTest::newRow("0 dB") << 0.0f << 160;
    QTest::newRow("above 0 dB") << 25.0f << 160;
    QTest::newRow("-144.5 dB") << -144.5f << 0;
    QTest::newRow("-100 dB") << -100.0f << 49;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void TestCivServer::scopeLevelScaling()
{
    QFETCH(float, level);
    QFETCH(int, byte);
    QCOMPARE(int(CivScopeLine::levelToByte(level)), byte);
}

// A line is accepted only after the previous one was taken; a short vector
// leaves the points beyond it as they were.
void TestCivServer::scopeLineHandOver()
{
    CivScopeLine line;
    uint8_t out[CivScopeLine::Points];
    QVERIFY(!line.take(out));
    QVERIFY(line.offer(uniformLine(-72.5f)));
    QVERIFY(!line.offer(uniformLine(0.0f)));   // still waiting: dropped
    QVERIFY(line.take(out));
    QCOMPARE(int(out[0]), 80);
    QCOMPARE(int(out[474]), 80);
    QVERIFY(!line.take(out));
    QVERIFY(line.offer(QVector<float>(10, 0.0f)));
    QVERIFY(line.take(out));
    QCOMPARE(int(out[9]), 160);
    QCOMPARE(int(out[10]), 80);
    QVERIFY(line.offer(QVector<float>(CivScopeLine::Points + 20, -145.0f)));
    line.peek(out);
    QCOMPARE(int(out[474]), 0);
    QVERIFY(line.isReady());   // peeking takes nothing
}

void TestCivServer::repliesGoToBothPorts()
{
    Server s;
    QVERIFY(s.start(fastTimings()));
    QVERIFY(s.waitBluetooth());
    const QByteArray reply = civReply("03 00 40 07 14 00");
    s.serial.write(civRequest("03"));
    QCOMPARE(s.serial.readFrame().toHex(' '), reply.toHex(' '));
    QCOMPARE(s.bt.readFrame().toHex(' '), reply.toHex(' '));
    s.bt.write(civRequest("03"));
    QCOMPARE(s.bt.readFrame().toHex(' '), reply.toHex(' '));
    QCOMPARE(s.serial.readFrame().toHex(' '), reply.toHex(' '));

    // The NG to a frame that is no known request (too short, unknown
    // command) answers its own port only.
    s.bt.write(civRequest("EE 01", 0xA4, 0xE2) + civRequest("", 0xA4, 0xE2));
    QCOMPARE(s.bt.readFrame().toHex(' '), civReply("FA", 0xE2).toHex(' '));
    QCOMPARE(s.bt.readFrame().toHex(' '), civReply("FA", 0xE2).toHex(' '));
    s.serial.write(civRequest("03"));
    QCOMPARE(s.serial.readFrame().toHex(' '), reply.toHex(' '));
    QCOMPARE(s.bt.readFrame().toHex(' '), reply.toHex(' '));
}

// Every NG answers only the port whose frame was refused, whatever refused
// it: the parser (too short, unknown command) or a command's handler (bad
// digits, a wrong sub-command, a value out of range). The other port's next
// frame is the answer to its own request.
void TestCivServer::refusalsStayOnTheirPort_data()
{
    QTest::addColumn<bool>("fromBluetooth");
    QTest::addColumn<QByteArray>("body");
    const struct
    {
        const char* name;
        const char* body;
    } refused[] = {
        {"too short", ""},
        {"unknown command", "EE 01"},
        {"frequency with a digit above 9", "05 0A 00 10 07 00"},
        {"frequency one byte too long", "05 00 00 10 07 00 00"},
        {"unknown sub-command", "1A 07"},
        {"attenuator out of range", "11 20"},
        {"level above 255", "14 01 02 56"},
        {"hour 24", "1A 05 01 66 24 00"},
    };
    for (const auto& r : refused) {
        QTest::addRow("serial: %s", r.name) << false << QByteArray(r.body);
        QTest::addRow("bluetooth: %s", r.name) << true << QByteArray(r.body);
    }
}

void TestCivServer::refusalsStayOnTheirPort()
{
    QFETCH(bool, fromBluetooth);
    QFETCH(QByteArray, body);
    Server s;
    QVERIFY(s.start(fastTimings()));
    QVERIFY(s.waitBluetooth());
    CivPeer& own = fromBluetooth ? s.bt : s.serial;
    CivPeer& other = fromBluetooth ? s.serial : s.bt;
    own.write(civRequest(body.constData(), 0xA4, 0xE2));
    QCOMPARE(own.readFrame().toHex(' '), civReply("FA", 0xE2).toHex(' '));
    // The other port's request comes after the refusal, on the line and in
    // the server's order of parsing: a leaked NG would be read first.
    const QByteArray reply = civReply("03 00 40 07 14 00");
    other.write(civRequest("03"));
    QCOMPARE(other.readFrame().toHex(' '), reply.toHex(' '));
    QCOMPARE(own.readFrame().toHex(' '), reply.toHex(' '));
    QCOMPARE(s.store->vfoFront(QStringLiteral("freq")).value.toInt(), 14074000);
}

// The serial port's line goes away (an adapter unplugged, the simulator's
// pseudo-terminal gone) and comes back at the same path, twice: each time
// the server closes it, logs one line, and answers again once it is back.
void TestCivServer::lostSerialPortIsReopened()
{
    Server s;
    QVERIFY(s.start(fastTimings()));
    QVERIFY(s.waitBluetooth());
    const QString node = krtest::sysroot() + QStringLiteral("/dev/ttyS2");
    const QString lost = QStringLiteral("civ serial port lost");
    civlog::clear();
    for (int episode = 1; episode <= 2; ++episode) {
        s.serial.close();   // unlinks the node and hangs the line up
        QTRY_COMPARE_WITH_TIMEOUT(civlog::containing(lost), episode, 20000);
        // Many open attempts while the node is missing: no more lines, and
        // the Bluetooth side keeps answering.
        QTest::qWait(100);
        s.bt.write(civRequest("19 00"));
        QCOMPARE(s.bt.readFrame().toHex(' '), civReply("19 00 A4").toHex(' '));
        QCOMPARE(civlog::containing(lost), episode);

        QVERIFY(s.serial.openPty(node));
        QVERIFY(krtest::waitFor([&] {
            s.serial.write(civRequest("19 00"));
            return s.serial.readFrame(200) == civReply("19 00 A4");
        }, 20000));
        QVERIFY(s.syncSerial());
        s.serial.write(civRequest("03"));
        QCOMPARE(s.serial.readFrame().toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
    }
    QCOMPARE(civlog::containing(lost), 2);
}

// Half a frame on one port neither completes nor spoils a frame on the other:
// a serial request is answered to its own controller, a set-frequency split
// across the ports is not carried out, and the Bluetooth frame completes
// later on its own port.
void TestCivServer::portsKeepTheirOwnFrames()
{
    Server s;
    QVERIFY(s.start(fastTimings()));
    QVERIFY(s.waitBluetooth());
    const QByteArray setFreq = civRequest("05 00 30 57 03 00", 0xA4, 0xE2);
    const int cut = 7;   // FE FE A4 E2 05 00 30 | 57 03 00 FD
    s.bt.write(setFreq.left(cut));
    QTest::qWait(50);
    s.serial.write(civRequest("03"));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
    s.serial.write(setFreq.mid(cut));
    s.serial.write(civRequest("03"));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("03 00 40 07 14 00").toHex(' '));
    QCOMPARE(s.store->vfoFront(QStringLiteral("freq")).value.toInt(), 14074000);
    s.serial.drain();

    // The Bluetooth parser still holds its half: the rest completes it. The
    // serial controller's replies reached this line too and are passed over.
    s.bt.write(setFreq.mid(cut));
    QByteArray reply;
    for (int i = 0; i < 10 && (reply.isEmpty() || uint8_t(reply.at(2)) == 0xE0); ++i)
        reply = s.bt.readFrame();
    QCOMPARE(reply.toHex(' '), civReply("FB", 0xE2).toHex(' '));
    QCOMPARE(s.store->vfoFront(QStringLiteral("freq")).value.toInt(), 3573000);
}

// Garbage on the Bluetooth line, frames and fragments among it, while a
// controller on the serial line asks: every request gets its own answer, and
// the NG replies to the garbage's frames stay on the Bluetooth line.
void TestCivServer::garbageOnBluetoothLeavesSerialRequestsAlone()
{
    Server s;
    QVERIFY(s.start(fastTimings()));
    QVERIFY(s.waitBluetooth());
    std::atomic<bool> done{false};
    CivPeer* bt = &s.bt;
    std::thread noise([&] {
        quint32 seed = 2463534242u;
        while (!done.load()) {
            // About the line's rate at 19200 baud.
            bt->write(civGarbage(seed, 20));
            bt->drain();
            QThread::msleep(10);
        }
    });
    // The serial controller has an address of its own (E4), so its replies
    // are told from the NG replies to the garbage.
    int answered = 0;
    for (int i = 0; i < 100; ++i) {
        const bool set = i % 2 == 0;
        s.serial.write(civRequest(set ? "05 00 00 20 14 00" : "03", 0xA4, 0xE4));
        const QByteArray expected = set ? civReply("FB", 0xE4) : civReply("03 00 00 20 14 00", 0xE4);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            const QByteArray frame = s.serial.readFrame(10000);
            if (frame.isEmpty())
                break;
            answered += frame == expected;
            if (frame != expected)
                qWarning() << "unexpected reply" << frame.toHex(' ');
            break;
        }
    }
    done = true;
    noise.join();
    QCOMPARE(answered, 100);
}

void TestCivServer::badFrameRunLogging_data()
{
    // Times of bad frames and, for each, whether it is logged in full; then
    // the counts taken at the given times.
    QTest::addColumn<QList<qint64>>("frames");
    QTest::addColumn<QList<bool>>("full");
    QTest::addColumn<QList<qint64>>("takes");
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("one bad frame") << QList<qint64>{100} << QList<bool>{true} << QList<qint64>{150, 1200}
                                   << QList<int>{0, 0};
    QTest::newRow("a run: first in full, then a count a second")
        << QList<qint64>{0, 10, 20, 990} << QList<bool>{true, false, false, false} << QList<qint64>{500, 1000, 1500}
        << QList<int>{0, 3, 0};
    QTest::newRow("a quiet second ends the run")
        << QList<qint64>{0, 5, 3000} << QList<bool>{true, false, true} << QList<qint64>{1000, 2000}
        << QList<int>{1, 0};
    QTest::newRow("frames after a count line are counted again")
        << QList<qint64>{0, 5, 1500} << QList<bool>{true, false, false} << QList<qint64>{1000, 2000}
        << QList<int>{1, 1};
}

void TestCivServer::badFrameRunLogging()
{
    QFETCH(QList<qint64>, frames);
    QFETCH(QList<bool>, full);
    QFETCH(QList<qint64>, takes);
    QFETCH(QList<int>, counts);
    CivBadFrameLog log;
    // Frames and takes interleaved by time, takes first at equal times.
    int f = 0;
    int t = 0;
    while (f < frames.size() || t < takes.size()) {
        if (t < takes.size() && (f >= frames.size() || takes[t] <= frames[f])) {
            QCOMPARE(log.takeCount(takes[t]), counts[t]);
            ++t;
        } else {
            QCOMPARE(log.badFrame(frames[f]), full[f]);
            ++f;
        }
    }
}

// A burst of bad frames leaves one full line, not one line a frame; each is
// still answered.
void TestCivServer::garbageIsLoggedOncePerRun()
{
    VParamAdmin store(krtest::sysroot() + QStringLiteral("/app/vparam_badframes.db"),
                      VParamAdmin::defaultTablePath());
    CivDevice dev;
    dev.setParams(&store, QString(), B19200);
    QByteArray burst;
    for (int i = 0; i < 300; ++i)
        burst += civRequest(i % 3 == 0 ? "" : i % 3 == 1 ? "EE 01" : "7F");
    burst += QByteArray(CivDevice::FrameLimit + 10, '\x11').prepend("\xFE\xFE");
    civlog::clear();
    const QByteArray replies = dev.processInput(burst);
    QCOMPARE(replies.count(civReply("FA")), 300);
    const int lines = int(civlog::lines().filter(QRegularExpression("Wrong CI-V packet|Unsupport packet|frame too long")).size());
    QCOMPARE(lines, 1);
}

// A silence ends CAT keying that CAT asked for, once; a silence without a
// request standing (at start-up, after a read, after CAT's own release)
// asks the window for nothing, so it never cuts the operator's own PTT.
void TestCivServer::silenceReleasesKeying()
{
    CivDevice::Timings t = fastTimings();
    t.silenceParses = 40;
    Server s;
    QVERIFY(s.start(t, false));
    // The silence after the start-up requests passes without a request.
    civlog::clear();
    QTRY_VERIFY_WITH_TIMEOUT(civlog::count(QStringLiteral("civ timeout.")) == 1, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(s.recorder->lines, QStringList());

    s.serial.write(civRequest("1C 00 01"));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("FB").toHex(' '));
    QTRY_COMPARE_WITH_TIMEOUT(s.recorder->lines, (QStringList{"trx 1", "trx 0"}), 20000);
    // Fires once per silence.
    QTest::qWait(600);
    QCOMPARE(s.recorder->lines, (QStringList{"trx 1", "trx 0"}));
    QCOMPARE(civlog::count(QStringLiteral("civ timeout.")), 2);

    // Any byte re-arms it; with no request standing the silence after it
    // asks for nothing.
    s.serial.write(QByteArray(1, '\x00'));
    QTRY_VERIFY_WITH_TIMEOUT(civlog::count(QStringLiteral("civ timeout.")) == 3, 20000);
    // A request and its own release, then silence: nothing more.
    s.serial.write(civRequest("1C 00 01") + civRequest("1C 00 00"));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("FB").toHex(' '));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("FB").toHex(' '));
    QTRY_VERIFY_WITH_TIMEOUT(civlog::count(QStringLiteral("civ timeout.")) == 4, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(s.recorder->lines, (QStringList{"trx 1", "trx 0", "trx 1", "trx 0"}));
}

// A transmit request that waited in a line before the server opened it (sent
// while the program was down) keys nothing: the open discards it, on the
// wired and on the Bluetooth port. What comes after the open is served.
void TestCivServer::requestsWaitingAtOpenAreDiscarded()
{
    CivDevice::Timings t = fastTimings();
    t.silenceParses = 1 << 30;
    Server s;
    QVERIFY(s.start(t, true, civRequest("1C 00 01") + civRequest("1C 00 01")));
    // The lines' order: a request waiting ahead of the answered ones would
    // have been handled before them.
    QVERIFY(s.waitBluetooth());
    QCoreApplication::processEvents();
    QCOMPARE(s.recorder->lines, QStringList());

    s.serial.write(civRequest("1C 00 01"));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("FB").toHex(' '));
    QTRY_COMPARE_WITH_TIMEOUT(s.recorder->lines, QStringList{"trx 1"}, 20000);
}

// Who keeps CAT keying. Each step is one parser call: "<port> <body> xN"
// sends the request N times on that port, one a call; "none xN" is N calls
// without a byte. The time-out is 20 calls.
void TestCivServer::transmitRequestEndsWithItsPort_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("keying");    // what the window is asked, in order
    QTest::addColumn<QStringList>("endedOn");   // ports whose silence ended their request
    QTest::newRow("keyed on serial, Bluetooth polls on")
        << QStringList{"serial 1C 00 01", "bt 03 x60"} << QStringList{"trx 1", "trx 0"} << QStringList{"serial"};
    QTest::newRow("keyed on Bluetooth, serial polls on")
        << QStringList{"bt 1C 00 01", "serial 03 x60"} << QStringList{"trx 1", "trx 0"} << QStringList{"bluetooth"};
    QTest::newRow("the controller that keyed polls on: keyed")
        << QStringList{"serial 1C 00 01", "serial 03 x60"} << QStringList{"trx 1"} << QStringList{};
    QTest::newRow("it stops polling while the other port polls on")
        << QStringList{"serial 1C 00 01", "serial 03 x60", "bt 03 x40"} << QStringList{"trx 1", "trx 0"}
        << QStringList{"serial"};
    QTest::newRow("both ports silent: released once")
        << QStringList{"serial 1C 00 01", "none x60"} << QStringList{"trx 1", "trx 0"} << QStringList{"serial"};
    QTest::newRow("both asked: one port's silence leaves the other's request")
        << QStringList{"serial 1C 00 01", "bt 1C 00 01", "serial 03 x60", "bt 03 x40"}
        << QStringList{"trx 1", "trx 1", "trx 0"} << QStringList{"bluetooth", "serial"};
    QTest::newRow("a release on the other port ends the request")
        << QStringList{"serial 1C 00 01", "bt 1C 00 00", "bt 03 x60"} << QStringList{"trx 1", "trx 0"}
        << QStringList{};
    QTest::newRow("no request: a silence asks for nothing")
        << QStringList{"none x60", "serial 03", "none x60", "bt 03", "none x60"} << QStringList{} << QStringList{};
    QTest::newRow("released by CAT: the silence after it asks for nothing more")
        << QStringList{"serial 1C 00 01", "serial 1C 00 00", "none x60"} << QStringList{"trx 1", "trx 0"}
        << QStringList{};
    QTest::newRow("asked again after a silence")
        << QStringList{"serial 1C 00 01", "bt 03 x30", "serial 1C 00 01", "bt 03 x30"}
        << QStringList{"trx 1", "trx 0", "trx 1", "trx 0"} << QStringList{"serial", "serial"};
}

void TestCivServer::transmitRequestEndsWithItsPort()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, keying);
    QFETCH(QStringList, endedOn);
    VParamAdmin store(krtest::sysroot() + QStringLiteral("/app/vparam_keying.db"), VParamAdmin::defaultTablePath());
    store.setParamItem(QStringLiteral("vfoa"), QStringLiteral("freq"), 14074000);
    CivDevice dev;
    CivDevice::Timings t = fastTimings();
    t.silenceParses = 20;
    dev.setTimings(t);
    dev.setParams(&store, QString(), B19200);
    CivRecorder recorder(&dev);
    civlog::clear();
    for (const QString& step : qAsConst(steps)) {
        QStringList words = step.split(QLatin1Char(' '));
        int times = 1;
        if (words.last().startsWith(QLatin1Char('x')))
            times = words.takeLast().mid(1).toInt();
        const QString port = words.takeFirst();
        const QByteArray request = port == "none" ? QByteArray() : civRequest(words.join(' ').toLatin1().constData());
        for (int i = 0; i < times; ++i)
            dev.processInput(request, port == "bt" ? CivDevice::BluetoothPort : CivDevice::SerialPort);
    }
    QCOMPARE(recorder.lines, keying);
    const QRegularExpression ended(QStringLiteral("civ timeout on the (\\w+) port: its transmit request ended"));
    QStringList endedPorts;
    for (const QString& line : civlog::lines()) {
        const QRegularExpressionMatch m = ended.match(line);
        if (m.hasMatch())
            endedPorts << m.captured(1);
    }
    QCOMPARE(endedPorts, endedOn);
}

// A controller keys on the serial port and goes away while another polls
// the frequency on the Bluetooth port: the transmit request ends with the
// serial port's silence, and every poll is answered meanwhile.
void TestCivServer::keyingControllerGoneWhileOtherPolls()
{
    CivDevice::Timings t = fastTimings();
    t.silenceParses = 40;
    Server s;
    QVERIFY(s.start(t));
    QVERIFY(s.waitBluetooth());
    QCoreApplication::processEvents();   // what the start-up left behind
    s.recorder->lines.clear();
    civlog::clear();

    s.serial.write(civRequest("1C 00 01"));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("FB").toHex(' '));
    const QByteArray answer = civReply("03 00 40 07 14 00", 0xE2);
    int polls = 0;
    int answered = 0;
    QElapsedTimer waited;
    waited.start();
    while (!s.recorder->lines.contains(QStringLiteral("trx 0")) && waited.elapsed() < 30000) {
        s.bt.write(civRequest("03", 0xA4, 0xE2));
        ++polls;
        // The serial controller's FB reached this line too.
        for (QByteArray f = s.bt.readFrame(); !f.isEmpty(); f = s.bt.readFrame()) {
            if (f == answer) {
                ++answered;
                break;
            }
        }
        QCoreApplication::processEvents();
    }
    QVERIFY2(s.recorder->lines.contains(QStringLiteral("trx 0")), "waited 30 s for the serial request to end");
    QCOMPARE(s.recorder->lines, (QStringList{"trx 1", "trx 0"}));
    QCOMPARE(answered, polls);
    QCOMPARE(civlog::count(QStringLiteral("civ timeout on the serial port: its transmit request ended")), 1);
}

void TestCivServer::scopeStream()
{
    Server s;
    QVERIFY(s.start(fastTimings()));
    QVERIFY(s.waitBluetooth());

    // Not streaming: lines are taken but nothing is sent.
    s.admin->civDevice->slot_scopeDataReceiver(uniformLine(-72.5f));
    QTest::qWait(100);
    QCOMPARE(s.bt.readFor(100).size(), 0);

    // Switched on by a controller at E2 over Bluetooth.
    s.bt.write(civRequest("27 11 01", 0xA4, 0xE2));
    QCOMPARE(s.bt.readFrame().toHex(' '), civReply("FB", 0xE2).toHex(' '));
    s.serial.drain();

    QVector<float> levels = uniformLine(-145.0f);
    levels[0] = -72.5f;
    levels[1] = 0.0f;
    levels[474] = -100.0f;
    QByteArray frame;
    for (int i = 0; i < 100 && frame.isEmpty(); ++i) {
        s.admin->civDevice->slot_scopeDataReceiver(levels);
        frame = s.bt.readFrame(100);
    }
    QCOMPARE(frame.size(), 497);
    QCOMPARE(frame.left(21).toHex(' '),
             QByteArray("fe fe e2 a4 27 00 00 01 01 00 00 40 07 14 00 00 00 50 02 00 00"));
    QCOMPARE(int(uint8_t(frame.at(21))), 80);
    QCOMPARE(int(uint8_t(frame.at(22))), 160);
    QCOMPARE(frame.mid(23, 472), QByteArray(472, '\0'));
    QCOMPARE(int(uint8_t(frame.at(495))), 49);
    QCOMPARE(int(uint8_t(frame.at(496))), 0xFD);

    // Frames keep coming while lines are offered; none reach the serial port.
    int frames = 0;
    for (int i = 0; i < 200 && frames < 5; ++i) {
        s.admin->civDevice->slot_scopeDataReceiver(levels);
        if (s.bt.readFrame(50).size() == 497)
            ++frames;
    }
    QCOMPARE(frames, 5);
    QCOMPARE(s.serial.readFor(50).size(), 0);

    // Switched off: no more frames.
    s.bt.write(civRequest("27 11 00", 0xA4, 0xE2));
    QCOMPARE(s.bt.readFrame().toHex(' '), civReply("FB", 0xE2).toHex(' '));
    for (int i = 0; i < 10; ++i) {
        s.admin->civDevice->slot_scopeDataReceiver(levels);
        QTest::qWait(20);
    }
    QCOMPARE(s.bt.readFor(200).size(), 0);
}

// Streaming switched on over the serial port with no Bluetooth port: lines
// are used up and nothing is written to the serial port.
void TestCivServer::scopeStreamOnlyToStreamingBluetooth()
{
    Server s;
    QVERIFY(s.start(fastTimings(), false));
    s.serial.write(civRequest("27 11 01"));
    QCOMPARE(s.serial.readFrame().toHex(' '), civReply("FB").toHex(' '));
    for (int i = 0; i < 20; ++i) {
        s.admin->civDevice->slot_scopeDataReceiver(uniformLine(-50.0f));
        QTest::qWait(10);
    }
    QCOMPARE(s.serial.readFor(200).size(), 0);
    // The lines were taken, so a later one is accepted and polled.
    s.admin->civDevice->slot_scopeDataReceiver(uniformLine(-10.0f));
    s.serial.write(civRequest("27 00"));
    const QByteArray poll = s.serial.readFrame();
    QCOMPARE(poll.size(), 4 + 8 + 475 + 1);
    QCOMPARE(int(uint8_t(poll.at(12))), 148);
    QCOMPARE(int(uint8_t(poll.at(486))), 148);
}

// The silence time-out switches streaming off; a new 27 11 01 is needed.
void TestCivServer::silenceEndsStreaming()
{
    CivDevice::Timings t = fastTimings();
    t.silenceParses = 60;
    Server s;
    QVERIFY(s.start(t));
    QVERIFY(s.waitBluetooth());
    s.bt.write(civRequest("27 11 01"));
    QCOMPARE(s.bt.readFrame().toHex(' '), civReply("FB").toHex(' '));
    s.serial.drain();
    s.recorder->lines.clear();
    civlog::clear();
    QByteArray frame;
    for (int i = 0; i < 50 && frame.isEmpty(); ++i) {
        s.admin->civDevice->slot_scopeDataReceiver(uniformLine(-60.0f));
        frame = s.bt.readFrame(50);
    }
    QCOMPARE(frame.size(), 497);

    // Silence from the controller, lines still offered.
    QTRY_VERIFY_WITH_TIMEOUT(civlog::count(QStringLiteral("civ timeout.")) == 1, 20000);
    s.bt.drain();
    for (int i = 0; i < 20; ++i) {
        s.admin->civDevice->slot_scopeDataReceiver(uniformLine(-60.0f));
        QTest::qWait(10);
    }
    QCOMPARE(s.bt.readFor(100).size(), 0);
}

// The GUI thread offers lines as fast as it can while the server sends them
// and a controller polls 27 00: every line that leaves is whole.
void TestCivServer::scopeHandOverUnderLoad()
{
    CivDevice::Timings t = fastTimings();
    t.passMs = 1;
    t.passesPerParse = 1;
    Server s;
    QVERIFY(s.start(t));
    QVERIFY(s.waitBluetooth());
    s.bt.write(civRequest("27 11 01"));
    QCOMPARE(s.bt.readFrame().toHex(' '), civReply("FB").toHex(' '));
    s.serial.drain();

    std::atomic<bool> done{false};
    CivDevice* dev = s.admin->civDevice;
    std::thread producer([&] {
        const QVector<float> low = uniformLine(-140.0f);   // byte 5
        const QVector<float> high = uniformLine(-5.0f);    // byte 154
        bool flip = false;
        while (!done.load()) {
            dev->slot_scopeDataReceiver(flip ? high : low);
            flip = !flip;
        }
    });

    auto whole = [](const QByteArray& line) {
        if (line.size() != CivScopeLine::Points)
            return false;
        return line == QByteArray(line.size(), line.at(0));
    };
    int streamed = 0;
    int polled = 0;
    QElapsedTimer timer;
    timer.start();
    while ((streamed < 20 || polled < 20) && timer.elapsed() < 30000) {
        s.serial.write(civRequest("27 00"));
        const QByteArray poll = s.serial.readFrame(2000);
        if (poll.size() == 4 + 8 + 475 + 1) {
            QVERIFY2(whole(poll.mid(12, 475)), "torn line in a 27 00 reply");
            ++polled;
        }
        for (int i = 0; i < 10; ++i) {
            const QByteArray f = s.bt.readFrame(20);
            if (f.isEmpty())
                break;
            if (f.size() == 497) {
                QVERIFY2(whole(f.mid(21, 475)), "torn line in a scope frame");
                ++streamed;
            }
        }
    }
    done = true;
    producer.join();
    QVERIFY(streamed >= 20);
    QVERIFY(polled >= 20);
}

// Another thread changes the store while a controller reads and writes it.
void TestCivServer::storeUsedMeanwhile()
{
    CivDevice::Timings t = fastTimings();
    t.passMs = 1;
    t.passesPerParse = 1;
    Server s;
    QVERIFY(s.start(t, false));
    std::atomic<bool> done{false};
    VParamAdmin* store = s.store.get();
    std::thread other([&] {
        int i = 0;
        while (!done.load()) {
            store->setParamItem(QStringLiteral("wparam"), QStringLiteral("rxvol"), i % 101);
            store->modifyParamItem(QStringLiteral("wparam"), QStringLiteral("rfg"), (i & 1) ? 1 : -1, -1,
                                   vnnamespace::VRadioModifyClamp);
            store->setVfoFront(QStringLiteral("freq"), 7000000 + (i % 1000) * 100);
            store->smeterDbm = float(-120 + i % 100);
            ++i;
        }
    });
    int answered = 0;
    for (int i = 0; i < 200; ++i) {
        s.serial.write(civRequest(i % 2 ? "05 00 00 20 14 00" : "14 01 01 28"));
        s.serial.write(civRequest(i % 2 ? "03" : "15 02"));
        if (s.serial.readFrame().size() > 0)
            ++answered;
        if (s.serial.readFrame().size() > 0)
            ++answered;
    }
    done = true;
    other.join();
    QCOMPARE(answered, 400);
    const qint64 f = store->vfoFront(QStringLiteral("freq")).value.toLongLong();
    QVERIFY(f >= 500000 && f <= 136000000);
    const int rxvol = store->paramItem(QStringLiteral("wparam"), QStringLiteral("rxvol")).value.toInt();
    QVERIFY(rxvol >= 0 && rxvol <= 100);
}

// The serial line is put back to a cooked, blocking-read set-up after the
// port was prepared: the server sets up the descriptor it reads itself, so
// a silent serial line never holds the Bluetooth side.
void TestCivServer::quietSerialLineNeverHoldsTheLoop()
{
    QDir().mkpath(krtest::sysroot() + QStringLiteral("/dev"));
    CivPeer serial;
    CivPeer bt;
    QVERIFY(serial.openPty(krtest::sysroot() + QStringLiteral("/dev/ttyS2")));
    QVERIFY(bt.openPty(krtest::sysroot() + QStringLiteral("/dev/rfcomm0")));
    VParamAdmin store(krtest::sysroot() + QStringLiteral("/app/vparam_quiet.db"), VParamAdmin::defaultTablePath());
    auto admin = std::make_unique<CivDeviceAdmin>();
    admin->civDevice->setTimings(fastTimings());
    admin->civDevice->setParams(&store, QStringLiteral("/dev/ttyS2"), B19200);

    struct termios tio;
    QCOMPARE(::tcgetattr(serial.farEnd(), &tio), 0);
    tio.c_lflag |= ICANON | ECHO;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    QCOMPARE(::tcsetattr(serial.farEnd(), TCSANOW, &tio), 0);

    emit admin->start();
    bool answered = false;
    for (int i = 0; i < 40 && !answered; ++i) {
        bt.write(civRequest("19 00"));
        answered = bt.readFrame(500) == civReply("19 00 A4");
    }
    QVERIFY(answered);
    // And the serial line is raw: a frame without a line end is answered.
    serial.write(civRequest("19 33"));
    bool serialAnswered = false;
    for (int i = 0; i < 100 && !serialAnswered; ++i) {
        const QByteArray f = serial.readFrame();
        QVERIFY(!f.isEmpty());
        serialAnswered = f == civReply("19 33 A4");
    }
    QVERIFY(serialAnswered);
    admin.reset();
}

// Deleting the owner stops the loop, joins the thread and frees the server,
// while a controller is still sending.
void TestCivServer::serverStopsCleanly()
{
    Server s;
    QVERIFY(s.start(fastTimings()));
    QVERIFY(s.waitBluetooth());
    QPointer<CivDevice> dev = s.admin->civDevice;
    s.serial.write(civRequest("03") + civRequest("03"));
    s.admin.reset();
    QVERIFY(dev.isNull());
    s.recorder.reset();
    // Nothing answers any more.
    s.serial.drain();
    s.serial.write(civRequest("03"));
    QCOMPARE(s.serial.readFor(200).size(), 0);
}

// No serial port and no Bluetooth node: the server runs, answers nobody and
// still stops.
void TestCivServer::serverWithoutPorts()
{
    VParamAdmin store(krtest::sysroot() + QStringLiteral("/app/vparam_noport.db"), VParamAdmin::defaultTablePath());
    auto admin = std::make_unique<CivDeviceAdmin>();
    CivDevice::Timings t = fastTimings();
    t.silenceParses = 5;
    admin->civDevice->setTimings(t);
    admin->civDevice->setParams(&store, QStringLiteral("/dev/ttyS9"), B19200);
    CivRecorder recorder(admin->civDevice);
    // The loop runs: its silence time-out fires, with nothing to release.
    civlog::clear();
    emit admin->start();
    QTRY_VERIFY_WITH_TIMEOUT(civlog::count(QStringLiteral("civ timeout.")) >= 1, 20000);
    admin.reset();
    QCOMPARE(recorder.lines, QStringList());
}

KR_TEST_MAIN_CORE(TestCivServer)
#include "tst_civserver.moc"
