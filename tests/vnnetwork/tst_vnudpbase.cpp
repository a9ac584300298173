// The reliable-datagram base against a peer socket on 127.0.0.1: what each
// datagram gets as an answer, tracked sends and their duplicates under
// congestion, receive tracking with its retransmission requests (also across
// the sequence wrap), the purge, a buffer mutex held elsewhere, the
// disconnect packet and the hex dump.
#include "udppeer.h"
#include "vnudpbase.h"

#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

using namespace udptest;

namespace {

constexpr quint32 PeerId = 0xCAFE0001;
// Placeholder in expected packets for the base's own identifier.
constexpr quint32 Own = 0xEEEEEEEE;

// Opens up what the tests look at.
class TestBase : public VnUdpBase
{
public:
    using VnUdpBase::VnUdpBase;
    using VnUdpBase::m_areYouThereTimer;
    using VnUdpBase::m_retransmitTimer;
    using VnUdpBase::m_rxMissing;
    using VnUdpBase::m_rxMutex;
    using VnUdpBase::m_rxSeqBuf;
    using VnUdpBase::m_txMutex;
    using VnUdpBase::m_txSeqBuf;
};

// A data packet as the base sends it: header plus a payload that names it.
QByteArray payloadPacket(int n)
{
    // The 16-byte header gets length field 20, matching the four payload bytes added below. One
    // character holds the number, so n must stay within 0 to 9. The two odd identifiers show
    // whether the base leaves the caller's header alone apart from the sequence number.
    QByteArray p = ctl(0, 0, 0x11111111, 0x22222222, 20);
    p += QByteArray("P") + char('0' + n) + "xy";
    return p;
}

QByteArray dataPacket(quint16 seq)
{
    return ctl(0, seq, PeerId, 0, 16);
}

// A sentinel the base answers: a ping request numbered 0xBEEF.
QByteArray sentinel()
{
    // Proves silence without waiting for a timeout: whatever the base sends for earlier datagrams
    // reaches the peer before this reply. Test pings must therefore not use the number 0xBEEF.
    return ping(0xBEEF, 0, 0, PeerId, 0);
}

bool isSentinelReply(const QByteArray& d)
{
    return d.size() == 21 && get16(d, 4) == 7 && get16(d, 6) == 0xBEEF && d.at(16) == 1;
}

// The order of the members matters: base is destroyed before peer, so the socket is still bound
// when the base says goodbye in its destructor.
struct Fixture
{
    Peer peer;
    std::unique_ptr<TestBase> base;
    quint32 ownId = 0;

    bool start(bool retransmitTimer = true)
    {
        // The peer binds first because the base is given its port on construction.
        if (!peer.bind())
            return false;
        base.reset(new TestBase(QHostAddress::LocalHost, peer.port()));
        base->init(0, QHostAddress::LocalHost);
        if (base->localPort() == 0)
            return false;
        // With the timer stopped, no request goes out on its own, and a test can call
        // sendRetransmitRequest() as its own tick.
        if (!retransmitTimer)
            base->m_retransmitTimer->stop();
        peer.target = base->localPort();
        // 127.0.0.1: the low 16 bits of the address are 0x0001.
        ownId = (0x0001u << 16) | base->localPort();
        return base->ownIdentifier() == ownId;
    }

    // Sends `datagram` and returns what the base answered before the
    // sentinel's reply.
    QList<QByteArray> exchange(const QByteArray& datagram, bool* ok)
    {
        peer.send(datagram);
        return flush(ok);
    }

    QList<QByteArray> flush(bool* ok)
    {
        // Also serves as a barrier: once the sentinel is answered, the base has worked through the
        // datagrams sent before it, and its buffers can be inspected. On return, ok tells whether
        // that answer came.
        peer.send(sentinel());
        return peer.receiveUntil(isSentinelReply, ok);
    }

    // Three tracked data packets, numbered 0, 1 and 2, received and gone.
    bool sendThreeTracked()
    {
        // Needs a fresh base, as the numbering is expected to start at 0. Taking the packets off
        // the peer's socket here keeps them out of later answers, while the base still holds them
        // for retransmission.
        for (int i = 0; i < 3; ++i)
            base->sendTrackedPacket(payloadPacket(i));
        for (int i = 0; i < 3; ++i) {
            const QByteArray d = peer.receive();
            if (d.size() != 20 || get16(d, 6) != i)
                return false;
        }
        return true;
    }
};

QByteArray stored(int n)
{
    // Payload number and sequence number coincide for the first ten tracked packets, so a buffered
    // packet can be rebuilt from n alone. Only the two bytes at offset 6 differ from what the
    // caller passed in.
    QByteArray p = payloadPacket(n);
    put16(p, 6, quint16(n));
    return p;
}

QByteArray withOwn(QByteArray p, quint32 ownId)
{
    // The real identifier contains a port known only at run time, after the data rows are built.
    // Retransmitted payload packets carry 0x11111111 at this offset and pass through unchanged.
    if (p.size() >= 12 && get32(p, 8) == Own)
        put32(p, 8, ownId);
    return p;
}

QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Tests build their own Fixture, once per data row, so sequence numbers and buffers start afresh
// and no row depends on an earlier one.
class TestVnUdpBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::install(); }
    void init() { LogCapture::clear(); }

    void datagramAnswers_data();
    void datagramAnswers();
    void iAmHere();
    void pingSequence();
    void strangerIgnored();
    void trackedPackets();
    void congestionCopies_data();
    void congestionCopies();
    void receiveTracking_data();
    void receiveTracking();
    void retransmitRequests();
    void tooManyMissingFlushOnTick();
    void purgeOldEntries();
    void lockedMutexStillSends();
    void destructorSendsDisconnect();
    void printHexForms();
};

void TestVnUdpBase::datagramAnswers_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QList<QByteArray>>("out");

    // One byte short of a header. The content asks for packet 1, which is buffered, so a base that
    // parsed it anyway would give itself away by answering.
    QTest::newRow("15 bytes ignored") << ctl(1, 1, PeerId, 0).left(15) << QList<QByteArray>();
    QTest::newRow("unknown control type") << ctl(9, 1, PeerId, 0) << QList<QByteArray>();
    // The reply repeats number and time and sets the flag at offset 16 to 1. Its receiver is 0
    // because the peer has not yet introduced itself with a type 4 packet.
    QTest::newRow("ping request") << ping(0x1234, 0, 0x01020304, PeerId, 0)
                                  << QList<QByteArray>{ping(0x1234, 1, 0x01020304, Own, 0)};
    QTest::newRow("ping with an unaligned odd time") << ping(0x0001, 0, 0xFEDCBA98, PeerId, 0)
                                                     << QList<QByteArray>{ping(0x0001, 1, 0xFEDCBA98, Own, 0)};
    QTest::newRow("single request, buffered") << ctl(1, 1, PeerId, 0) << QList<QByteArray>{stored(1)};
    // A single request for an unknown number stays unanswered, whereas the list form below gets an
    // empty type 0 packet bearing that number.
    QTest::newRow("single request, not buffered") << ctl(1, 0x300, PeerId, 0) << QList<QByteArray>();

    // The list holds 16-bit little-endian numbers: 01 00 is 1, which is buffered, and 00 03 is
    // 0x300, which is not.
    QByteArray multiple = ctl(1, 0, PeerId, 0, 20) + hexBytes("0100" "0003");
    QTest::newRow("multiple request, one buffered, one not")
        << multiple << QList<QByteArray>{stored(1), ctl(0, 0x300, Own, 0)};

    // Three bytes follow the header: 02 00 makes number 2, and the lone 05 is half an entry that
    // must be dropped rather than completed from beyond the end.
    QByteArray odd = ctl(1, 0, PeerId, 0, 19) + hexBytes("0200" "05");
    QTest::newRow("multiple request, trailing odd byte") << odd << QList<QByteArray>{stored(2)};

    // The bytes received set the limit, not the length field: four bytes after the header give two
    // entries, 0 and 0x301, and no more.
    QByteArray lying = ctl(1, 0, PeerId, 0, 200) + hexBytes("0000" "0103");
    QTest::newRow("length field 200 on 20 bytes")
        << lying << QList<QByteArray>{stored(0), ctl(0, 0x301, Own, 0)};

    // Packet 2 is buffered, yet no answer comes: the false length rules out the single form, and
    // there are no list entries to serve.
    QTest::newRow("length field 200 on 16 bytes") << ctl(1, 2, PeerId, 0, 200) << QList<QByteArray>();
}

void TestVnUdpBase::datagramAnswers()
{
    QFETCH(QByteArray, in);
    QFETCH(QList<QByteArray>, out);
    Fixture f;
    // Packets 0, 1 and 2 are put in the send buffer before the row's datagram goes out; the rows'
    // expectations rest on exactly these three.
    QVERIFY(f.start(false));
    QVERIFY(f.sendThreeTracked());

    bool ok = false;
    const QList<QByteArray> got = f.exchange(in, &ok);
    QVERIFY2(ok, "the base stopped answering");
    QList<QByteArray> expected;
    for (const QByteArray& p : out)
        expected << withOwn(p, f.ownId);
    QCOMPARE(got, expected);
}

void TestVnUdpBase::iAmHere()
{
    Fixture f;
    QVERIFY(f.start());
    // The test supplies the timer that the base has to stop when the peer reports in. Its parent
    // is the base, which deletes it.
    f.base->m_areYouThereTimer = new QTimer(f.base.get());
    f.base->m_areYouThereTimer->start(500);

    f.peer.send(ctl(4, 0, 0x0A0B0C0D, 0));
    const QByteArray answer = f.peer.receive();
    QCOMPARE(answer, ctl(6, 1, f.ownId, 0x0A0B0C0D));
    QCOMPARE(f.base->remoteIdentifier(), 0x0A0B0C0Du);
    QVERIFY(!f.base->m_areYouThereTimer->isActive());
    QVERIFY(!LogCapture::find(QStringLiteral("Received I am here")).isEmpty());

    // Later packets name the peer as their receiver.
    bool ok = false;
    // The ping carries PeerId as its sender, but the reply is addressed to 0x0A0B0C0D: the
    // identifier learned from the type 4 packet stays in force.
    QCOMPARE(f.exchange(ping(3, 0, 7, PeerId, 0), &ok), QList<QByteArray>{ping(3, 1, 7, f.ownId, 0x0A0B0C0D)});
    QVERIFY(ok);
}

void TestVnUdpBase::pingSequence()
{
    Fixture f;
    QVERIFY(f.start());
    QCOMPARE(f.base->pingSequence(), quint16(0));
    // Sending a ping leaves the number at 0. It moves to 1 only when a reply with the awaited
    // number arrives, so the stray reply numbered 5 must change nothing.
    f.base->sendPing();
    const QByteArray request = f.peer.receive();
    QCOMPARE(request.size(), 21);
    QCOMPARE(get16(request, 4), quint16(7));
    QCOMPARE(get16(request, 6), quint16(0));
    QCOMPARE(request.at(16), char(0));
    QCOMPARE(get32(request, 8), f.ownId);

    bool ok = false;
    f.exchange(ping(5, 1, 0, PeerId, 0), &ok);   // not the one asked for
    QVERIFY(ok);
    QCOMPARE(f.base->pingSequence(), quint16(0));
    f.exchange(ping(0, 1, get32(request, 17), PeerId, 0), &ok);
    QVERIFY(ok);
    QCOMPARE(f.base->pingSequence(), quint16(1));
    // Offset 16 holds 2, neither request (0) nor reply (1). Although number 1 is the one awaited,
    // the packet is merely logged and the count stays.
    f.exchange(ping(1, 2, 0, PeerId, 0), &ok);
    QVERIFY(ok);
    QCOMPARE(f.base->pingSequence(), quint16(1));
    QVERIFY(!LogCapture::find(QStringLiteral("Unhandled response to ping. I have never seen this! 0x10= 2")).isEmpty());
}

void TestVnUdpBase::strangerIgnored()
{
    Fixture f;
    QVERIFY(f.start());
    QVERIFY(f.sendThreeTracked());
    Peer stranger;
    QVERIFY(stranger.bind());
    // Same address, different port. Both datagrams would earn an answer if they came from the
    // known peer, since packet 1 is buffered.
    stranger.target = f.base->localPort();
    stranger.send(ping(9, 0, 0, PeerId, 0));
    stranger.send(ctl(1, 1, PeerId, 0));
    bool ok = false;
    QCOMPARE(f.flush(&ok), QList<QByteArray>());
    QVERIFY(ok);
    QVERIFY(!stranger.socket.hasPendingDatagrams());
}

void TestVnUdpBase::trackedPackets()
{
    Fixture f;
    QVERIFY(f.start());
    for (int i = 0; i < 5; ++i)
        f.base->sendTrackedPacket(payloadPacket(i));
    f.base->sendControl(true, 0, 0x7777);   // tracked: numbered by the base, not by the caller
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.peer.receive(), stored(i));
    QCOMPARE(f.peer.receive(), ctl(0, 5, f.ownId, 0));
    // Declared after the fixture, the lock is released before the base and its mutex are
    // destroyed.
    QMutexLocker lock(&f.base->m_txMutex);
    // The control packet took number 5 and is buffered like the data packets, so it can be
    // retransmitted too.
    QCOMPARE(f.base->m_txSeqBuf.keys(), (QList<quint16>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(f.base->m_txSeqBuf.value(3).data, stored(3));
}

void TestVnUdpBase::congestionCopies_data()
{
    // The rate is the share of retransmission requests among the 20 packets sent: 2 of 20 is 10
    // per cent and still means one copy, 3 of 20 is 15 and means two, 5 of 20 is 25 and means
    // three.
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("copies");
    QTest::newRow("no loss") << 0 << 1;
    QTest::newRow("10 per cent") << 2 << 1;
    QTest::newRow("15 per cent") << 3 << 2;
    QTest::newRow("25 per cent") << 5 << 3;
}

void TestVnUdpBase::congestionCopies()
{
    QFETCH(int, requested);
    QFETCH(int, copies);
    Fixture f;
    QVERIFY(f.start());
    for (int i = 0; i < 20; ++i)
        f.base->sendTrackedPacket(payloadPacket(i % 10));
    for (int i = 0; i < 20; ++i)
        QVERIFY(!f.peer.receive().isNull());
    // Each answer is awaited before going on, so the base has counted the request by the time the
    // next packet is sent.
    for (int i = 0; i < requested; ++i) {
        f.peer.send(ctl(1, quint16(i + 1), PeerId, 0));
        QCOMPARE(get16(f.peer.receive(), 6), quint16(i + 1));
    }
    // The 21st packet has number 20. Its copies must share that number, or the receiver could not
    // recognise them as duplicates.
    f.base->sendTrackedPacket(payloadPacket(0));
    bool ok = false;
    const QList<QByteArray> got = f.flush(&ok);
    QVERIFY(ok);
    QCOMPARE(got.size(), copies);
    for (const QByteArray& d : got)
        QCOMPARE(get16(d, 6), quint16(20));
}

void TestVnUdpBase::receiveTracking_data()
{
    // The columns are the numbers sent in order, those still listed as missing at the end, and a
    // log text expected exactly once. An empty text means that no gap may be reported.
    QTest::addColumn<QList<int>>("received");
    QTest::addColumn<QList<int>>("missing");
    QTest::addColumn<QString>("logged");

    QTest::newRow("in order") << QList<int>{1, 2, 3} << QList<int>() << QString();
    QTest::newRow("gap") << QList<int>{10, 13} << QList<int>{11, 12}
                         << QStringLiteral("1 or more missing packets detected, previous:  0xa  current:  0xd");
    QTest::newRow("late arrival") << QList<int>{10, 13, 11} << QList<int>{12}
                                  << QStringLiteral(": Missing SEQ has been received!  0xb");
    QTest::newRow("duplicate") << QList<int>{10, 11, 11} << QList<int>() << QString();
    // From 5 to 7 leaves 6 missing; from 7 to 60 is a step of 53, over the limit, so tracking
    // starts again and 6 is forgotten as well.
    QTest::newRow("jump over 50")
        << QList<int>{5, 7, 60} << QList<int>()
        << QStringLiteral("Large seq number gap detected, previous highest:  0x7  current:  0x3c");
    // A step of exactly 50 is still an ordinary gap: between 5 and 55 lie the 49 numbers 6 to 54.
    QList<int> fortyNine;
    for (int i = 6; i < 55; ++i)
        fortyNine << i;
    QTest::newRow("jump of exactly 50") << QList<int>{5, 55} << fortyNine
                                        << QStringLiteral("1 or more missing packets detected");
    // 21 is missing after the first two packets. Then 19 arrives below the lowest number held,
    // which is handled like a large gap and clears the list.
    QTest::newRow("behind the lowest") << QList<int>{20, 22, 19} << QList<int>()
                                       << QStringLiteral("Large seq number gap detected, previous highest:  0x16");
    QTest::newRow("wrap in order") << QList<int>{0xFFFE, 0xFFFF, 0, 1} << QList<int>() << QString();
    // Distances are taken modulo 65536: from 0xFFFF to 2 is a step of 3, leaving 0 and 1 missing.
    QTest::newRow("gap across the wrap") << QList<int>{0xFFFF, 2} << QList<int>{0, 1}
                                         << QStringLiteral("previous:  0xffff  current:  0x2");
    // The step is 0x10 up to the wrap plus 0x30 after it, 64 in all, and so over 50.
    QTest::newRow("real gap across the wrap")
        << QList<int>{0xFFF0, 0x30} << QList<int>() << QStringLiteral("Large seq number gap detected");
    QTest::newRow("late zero after the wrap") << QList<int>{0xFFFF, 1, 0} << QList<int>()
                                              << QStringLiteral("Missing SEQ has been received!  0x0");
    // Outside a wrap, number 0 takes no part in tracking. Counted as data, the first 0 would leave
    // 1 to 4 missing, and the last would fall behind the lowest number.
    QTest::newRow("zero alone is no data") << QList<int>{0, 5, 0} << QList<int>() << QString();
}

void TestVnUdpBase::receiveTracking()
{
    QFETCH(QList<int>, received);
    QFETCH(QList<int>, missing);
    QFETCH(QString, logged);
    Fixture f;
    // A running timer could send requests for the gaps, and the check that the peer receives
    // nothing would then depend on timing.
    QVERIFY(f.start(false));
    for (int n : received)
        f.peer.send(dataPacket(quint16(n)));
    bool ok = false;
    QCOMPARE(f.flush(&ok), QList<QByteArray>());
    QVERIFY(ok);

    QList<int> keys;
    for (quint16 k : f.base->m_rxMissing.keys())
        keys << k;
    std::sort(keys.begin(), keys.end());
    QCOMPARE(keys, missing);
    if (!logged.isEmpty())
        QVERIFY2(LogCapture::count(logged) == 1, qPrintable(LogCapture::texts().join('\n')));
    // The reverse check is limited to rows without "Large", and the next one to rows without text,
    // because a row such as 5, 7, 60 reports both kinds of gap.
    if (logged.isEmpty() || !logged.contains(QLatin1String("Large")))
        QCOMPARE(LogCapture::count(QStringLiteral("Large seq number gap")), 0);
    if (logged.isEmpty())
        QCOMPARE(LogCapture::count(QStringLiteral("missing packets detected")), 0);
    for (const auto& line : LogCapture::all()) {
        if (line.text.contains(QLatin1String("missing packets detected")))
            QCOMPARE(line.category, QStringLiteral("udp"));
    }
}

void TestVnUdpBase::retransmitRequests()
{
    Fixture f;
    QVERIFY(f.start(false));
    f.peer.send(dataPacket(10));
    f.peer.send(dataPacket(13));
    bool ok = false;
    QVERIFY(f.flush(&ok).isEmpty());
    QVERIFY(ok);

    f.base->sendRetransmitRequest();
    // Two missing numbers share one type 1 packet with sequence 0. Each is listed twice in
    // little-endian order, so the length is 16 + 2 * 2 * 2 = 24.
    QCOMPARE(f.peer.receive(), ctl(1, 0, f.ownId, 0, 24) + hexBytes("0b00" "0b00" "0c00" "0c00"));
    QCOMPARE(LogCapture::count(QStringLiteral(": sending request for multiple missing packets :  0xb:0xb:0xc:0xc")), 1);

    // With 11 filled in, only 12 is left, and the requests change to the short form: a bare header
    // with the wanted number in its sequence field.
    f.peer.send(dataPacket(11));
    QVERIFY(f.flush(&ok).isEmpty());
    QVERIFY(ok);
    QCOMPARE(LogCapture::count(QStringLiteral(": Missing SEQ has been received!  0xb")), 1);

    // 12 was asked for once; three more requests, then it is given up.
    for (int tick = 2; tick <= 4; ++tick) {
        f.base->sendRetransmitRequest();
        QCOMPARE(f.peer.receive(), ctl(1, 12, f.ownId, 0));
    }
    QCOMPARE(LogCapture::count(QStringLiteral(": sending request for missing packet :  0xc")), 3);
    // The fifth call drops 12 instead of asking again, and the sixth finds nothing to do. The
    // flush afterwards shows that neither sent a packet.
    f.base->sendRetransmitRequest();
    QCOMPARE(LogCapture::count(QStringLiteral(": No response for missing packet 0xc deleting")), 1);
    f.base->sendRetransmitRequest();
    QVERIFY(f.flush(&ok).isEmpty());
    QVERIFY(ok);
}

void TestVnUdpBase::tooManyMissingFlushOnTick()
{
    Fixture f;
    QVERIFY(f.start(false));
    // Steps of 40 stay within the limit of 50, so both gaps are recorded: 2 to 40 and 42 to 80, 39
    // numbers each, 78 in all. Going straight from 1 to 81 would have reset the tracking.
    for (int n : {1, 41, 81})
        f.peer.send(dataPacket(quint16(n)));
    bool ok = false;
    QVERIFY(f.flush(&ok).isEmpty());
    QVERIFY(ok);
    QCOMPARE(f.base->m_rxMissing.size(), 78);

    // Instead of asking for 78 packets, the tick empties both receive buffers, so the call after
    // it has nothing to request.
    f.base->sendRetransmitRequest();
    QCOMPARE(LogCapture::count(QStringLiteral("Too many missing packets, 78 flushing all buffers")), 1);
    QVERIFY(f.base->m_rxMissing.isEmpty());
    QVERIFY(f.base->m_rxSeqBuf.isEmpty());
    f.base->sendRetransmitRequest();
    QVERIFY(f.flush(&ok).isEmpty());
    QVERIFY(ok);
}

void TestVnUdpBase::purgeOldEntries()
{
    Fixture f;
    QVERIFY(f.start(false));
    // The base keeps its own reference through the lambda, so the time value outlives this local
    // pointer; assigning through the pointer moves the clock. Starting ten seconds before midnight
    // makes the ages span the change of day.
    auto clock = std::make_shared<QTime>(23, 59, 50);
    f.base->setClock([clock] { return *clock; });

    f.base->sendTrackedPacket(payloadPacket(0));
    f.base->sendTrackedPacket(payloadPacket(1));
    for (int n : {1, 41, 81})
        f.peer.send(dataPacket(quint16(n)));
    bool ok = false;
    f.flush(&ok);   // the tracked packets and the sentinel's answer
    QVERIFY(ok);

    *clock = QTime(0, 0, 0);   // 10 s later, past midnight
    f.base->sendTrackedPacket(payloadPacket(2));
    f.peer.send(dataPacket(82));
    f.flush(&ok);
    QVERIFY(ok);

    // Missing numbers also have entries in m_rxSeqBuf, hence 82 for 1 to 82. A purge that finds
    // more than 50 missing drops the 25 lowest, here 2 to 26, so 27 comes first.
    f.base->purgeOldEntries();   // nothing is 11 s old yet; 78 missing become 53
    QCOMPARE(f.base->m_txSeqBuf.size(), 3);
    QCOMPARE(f.base->m_rxSeqBuf.size(), 82);
    QCOMPARE(f.base->m_rxMissing.size(), 53);
    QCOMPARE(f.base->m_rxMissing.firstKey(), quint16(27));

    *clock = QTime(0, 0, 1);
    // The first batch is now 11 s old and goes, while packets 2 and 82 are one second old and
    // stay. Another 25 missing numbers are dropped: 53 becomes 28.
    f.base->purgeOldEntries();
    QCOMPARE(f.base->m_txSeqBuf.keys(), QList<quint16>{2});
    QCOMPARE(f.base->m_rxSeqBuf.keys(), QList<quint16>{82});
    QCOMPARE(f.base->m_rxMissing.size(), 28);

    *clock = QTime(0, 0, 11);
    f.base->purgeOldEntries();
    QVERIFY(f.base->m_txSeqBuf.isEmpty());
    QVERIFY(f.base->m_rxSeqBuf.isEmpty());
    QCOMPARE(f.base->m_rxMissing.size(), 28);   // 50 or fewer stay
}

void TestVnUdpBase::lockedMutexStillSends()
{
    Fixture f;
    QVERIFY(f.start(false));
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    // The locks are held by a second thread, as they would be by a busy one. The loop ends by
    // itself after 6000 * 5 ms = 30 s, so a call that blocks on a mutex is delayed rather than
    // stuck.
    std::thread holder([&] {
        QMutexLocker lock(&f.base->m_txMutex);
        QMutexLocker rx(&f.base->m_rxMutex);
        locked = true;
        for (int i = 0; i < 6000 && !release; ++i)
            QThread::msleep(5);
    });
    QVERIFY(krtest::waitFor([&] { return locked.load(); }));

    f.base->sendTrackedPacket(payloadPacket(4));
    f.base->purgeOldEntries();
    release = true;
    holder.join();

    QByteArray sent = payloadPacket(4);
    put16(sent, 6, 0);
    QCOMPARE(f.peer.receive(), sent);
    // The send and the purge each report the send buffer's mutex, and the purge alone reports the
    // receive buffer's. The mutex of the missing list is not held, so it must not be reported.
    QCOMPARE(LogCapture::count(QStringLiteral("VnUdpBase : txBuffer mutex is locked")), 2);
    QCOMPARE(LogCapture::count(QStringLiteral("VnUdpBase : rxBuffer mutex is locked")), 1);
    QCOMPARE(LogCapture::count(QStringLiteral("missingBuffer mutex is locked")), 0);
    QVERIFY(f.base->m_txSeqBuf.isEmpty());   // not buffered, but sent
}

void TestVnUdpBase::destructorSendsDisconnect()
{
    Fixture f;
    QVERIFY(f.start());
    // The base has to learn the peer's identifier first, since the disconnect packet names it as
    // receiver.
    f.peer.send(ctl(4, 0, PeerId, 0));
    QCOMPARE(f.peer.receive(), ctl(6, 1, f.ownId, PeerId));
    f.base.reset();
    QCOMPARE(f.peer.receive(), ctl(5, 0, f.ownId, PeerId));
    QVERIFY(!LogCapture::find(QStringLiteral("Closing UDP stream : 127.0.0.1 :")).isEmpty());

    // Never bound: nothing to close, nothing sent.
    VnUdpBase unbound(QHostAddress::LocalHost, f.peer.port());
    Q_UNUSED(unbound);
}

void TestVnUdpBase::printHexForms()
{
    // No init() is needed, as dumping works without a socket. The default call gives the two-row
    // form, and (true, false) the form with one byte per line.
    VnUdpBase base(QHostAddress(), 0);
    const QByteArray data = QByteArray::fromHex("01ab00ff");
    base.printHex(data);
    base.printHex(data, true, false);
    const QStringList expected{
        QStringLiteral("---- Begin hex dump -----:"),
        QStringLiteral("INDEX: 00 01 02 03 "),
        QStringLiteral("DATA:  01 ab 00 ff "),
        QStringLiteral("----- End hex dump -----"),
        QStringLiteral("---- Begin hex dump -----:"),
        QStringLiteral("[00000000]: 01"),
        QStringLiteral("[00000001]: ab"),
        QStringLiteral("[00000002]: 00"),
        QStringLiteral("[00000003]: ff"),
        QStringLiteral("----- End hex dump -----"),
    };
    // Other messages may be logged in between, so just the lines of a dump are gathered, by their
    // fixed beginnings. The category check still covers all captured lines.
    QStringList got;
    for (const auto& line : LogCapture::all()) {
        QCOMPARE(line.category, QStringLiteral("udp"));
        if (line.text.contains(QLatin1String("hex dump")) || line.text.startsWith(QLatin1Char('['))
            || line.text.startsWith(QLatin1String("INDEX")) || line.text.startsWith(QLatin1String("DATA")))
            got << line.text;
    }
    QCOMPARE(got, expected);
}

KR_TEST_MAIN_CORE(TestVnUdpBase)
#include "tst_vnudpbase.moc"
