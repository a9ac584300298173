/*
 * Sends images through the XMODEM sender over a local socket pair and checks what a scripted
 * receiver got. runTransfer runs the receiver in a thread of its own while sendFile works in the
 * calling thread, then joins it, so the cases read the receiver's records without a lock. Faults
 * are chosen in the Receiver's fields before the transfer starts. initTestCase has to shorten the
 * waits first, or the case with a silent receiver would take much longer.
 */
#include "krtest.h"
#include "xmodem.h"

#include <QByteArray>
#include <QVector>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// An XMODEM-1K receiver on the far end of a socket pair, with faults on
// request: NAK chosen packets a number of times, cancel, or stay silent.
struct Receiver
{
    int fd = -1;
    QByteArray start = "CC";
    // The 256th packet also carries number 0, so it is nakTimes being 0, not this default, that
    // keeps a plain receiver from rejecting it.
    int nakPacket = 0;      // packet number to reject
    int nakTimes = 0;       // how many times
    bool cancelFirst = false;
    bool silent = false;

    // Holds accepted blocks only, with their padding, so its size is a multiple of the block size.
    QByteArray image;
    QVector<int> numbers;   // packet numbers as received (repeats included)
    int badCrc = 0;
    bool sawEot = false;

    bool readExact(char* p, int n, int ms = 3000)
    {
        // A stream read may return only part of a packet, so this goes on until n bytes are in.
        // The limit ms applies to each wait, not to the total; a timeout, a closed peer or an
        // error gives false.
        while (n > 0) {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, ms) <= 0)
                return false;
            const ssize_t r = ::read(fd, p, size_t(n));
            if (r <= 0)
                return false;
            p += r;
            n -= int(r);
        }
        return true;
    }
    void reply(quint8 b) { (void)::write(fd, &b, 1); }

    void run()
    {
        if (silent)
            return;
        (void)::write(fd, start.constData(), size_t(start.size()));
        for (;;) {
            char head;
            if (!readExact(&head, 1))
                return;
            if (quint8(head) == Xmodem::EOT) {
                sawEot = true;
                reply(Xmodem::ACK);
                return;
            }
            if (quint8(head) != Xmodem::STX)
                return;
            // What follows the STX: the packet number at 0, its complement at 1, the 1024 data
            // bytes from 2, then the CRC's high byte at 1026 and low byte at 1027.
            char rest[Xmodem::PacketSize - 1];
            if (!readExact(rest, sizeof rest))
                return;
            const int pn = quint8(rest[0]);
            numbers.append(pn);
            if (cancelFirst) {
                reply(Xmodem::CAN);
                return;
            }
            const auto* data = reinterpret_cast<const unsigned char*>(rest + 2);
            const quint16 crc = Xmodem::crc16(data, Xmodem::BlockSize);
            const bool crcOk = quint8(rest[2 + Xmodem::BlockSize]) == (crc >> 8)
                && quint8(rest[3 + Xmodem::BlockSize]) == (crc & 0xFF);
            // The cast keeps the low eight bits of the inverted int: packet 1 must come with 0xFE.
            const bool numberOk = quint8(rest[1]) == quint8(~pn);
            if (!crcOk || !numberOk)
                ++badCrc;
            // A requested rejection comes after the checks, so it does not count in badCrc, and
            // before the append, so the block sent again is not in the image twice.
            if (pn == nakPacket && nakTimes > 0) {
                --nakTimes;
                reply(Xmodem::NAK);
                continue;
            }
            if (crcOk && numberOk)
                image.append(rest + 2, Xmodem::BlockSize);
            reply(crcOk && numberOk ? Xmodem::ACK : Xmodem::NAK);
        }
    }
};

QByteArray pattern(int n)
{
    QByteArray a(n, 0);
    // i * 7 alone repeats every 256 bytes and would make all blocks equal. The i / 251 part shifts
    // them: block one starts with 0, block two (i = 1024) with 4, so a lost or swapped block
    // shows.
    for (int i = 0; i < n; ++i)
        a[i] = char((i * 7 + i / 251) & 0xFF);
    return a;
}

struct Link
{
    int fds[2] = { -1, -1 };
    Link() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
    ~Link()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

bool runTransfer(Receiver& rx, const QByteArray& data, QVector<int>* progress = nullptr)
{
    // Declared before the sender, so the descriptors are closed only after the sender is gone.
    Link link;
    rx.fd = link.fds[1];
    std::thread t([&] { rx.run(); });
    Xmodem x(nullptr, link.fds[0]);
    if (progress)
        QObject::connect(&x, &Xmodem::sig_sendProgress, [progress](int p) { progress->append(p); });
    // The shutdown that follows wakes a receiver still waiting for a byte; without it the join
    // could take the 3 s of its read limit.
    const bool ok = x.sendFile(data.constData(), data.size());
    ::shutdown(link.fds[0], SHUT_RDWR);
    t.join();
    return ok;
}

} // namespace

class TestXmodem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fwupgrade_timing_t t;
        t.secondMs = 100;   // a "10 s" reply wait lasts 1 s
        // One try and three more: a block goes out four times at most, which the rejection rows
        // rely on.
        t.blockRetries = 3;
        setFwUpgradeTiming(t);
    }

    void crc16_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("crc");
        QTest::newRow("check value") << QByteArray("123456789") << 0x31C3;
        // The usual check value of the CRC with polynomial 0x1021 and start value 0. The start
        // value is also why no data and all zeros both give 0.
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one byte") << QByteArray("A") << 0x58E5;
        QTest::newRow("zeros") << QByteArray(1024, '\0') << 0;
    }
    void crc16()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, crc);
        QCOMPARE(int(Xmodem::crc16(reinterpret_cast<const unsigned char*>(data.constData()), data.size())), crc);
    }

    void blocksAndPadding_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("packets");
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("one block exactly") << 1024 << 1;
        QTest::newRow("two blocks exactly") << 2048 << 2;
        QTest::newRow("one byte over") << 2049 << 3;
        // 257 full blocks and 5 bytes make 258 packets. The 256th is numbered 0 and the last one
        // 2, as the number is one byte.
        QTest::newRow("packet number wraps") << 1024 * 257 + 5 << 258;
    }
    void blocksAndPadding()
    {
        QFETCH(int, length);
        QFETCH(int, packets);
        const QByteArray data = pattern(length);
        Receiver rx;
        QVector<int> progress;
        QVERIFY(runTransfer(rx, data, &progress));
        QVERIFY(rx.sawEot);
        QCOMPARE(rx.badCrc, 0);
        QCOMPARE(rx.numbers.size(), packets);
        for (int i = 0; i < packets; ++i)
            QCOMPARE(rx.numbers.at(i), (i + 1) & 0xFF);
        QCOMPARE(rx.image.size(), packets * 1024);
        QCOMPARE(rx.image.left(length), data);
        // The last block is filled with 0xFF: 2049 bytes take 3 packets, so 3072 - 2049 = 1023
        // bytes of filling.
        QCOMPARE(rx.image.mid(length), QByteArray(packets * 1024 - length, char(0xFF)));
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), 100);
    }

    void rejectedBlockIsSentAgain_data()
    {
        QTest::addColumn<int>("nakPacket");
        QTest::addColumn<int>("nakTimes");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("first packet once") << 1 << 1 << true;
        QTest::newRow("last packet up to the bound") << 3 << 3 << true;
        // Four rejections use up the first try and the three repeats, so the sender gives up
        // without an EOT.
        QTest::newRow("beyond the bound") << 2 << 4 << false;
    }
    void rejectedBlockIsSentAgain()
    {
        QFETCH(int, nakPacket);
        QFETCH(int, nakTimes);
        QFETCH(bool, succeeds);
        const QByteArray data = pattern(3000);
        Receiver rx;
        rx.nakPacket = nakPacket;
        rx.nakTimes = nakTimes;
        QCOMPARE(runTransfer(rx, data), succeeds);
        QCOMPARE(rx.numbers.count(nakPacket), succeeds ? nakTimes + 1 : 4);
        if (succeeds)
            QCOMPARE(rx.image.left(data.size()), data);
        else
            QVERIFY(!rx.sawEot);
    }

    void receiverFaultsFail_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("silent");
        // The socket stays open but nothing is written, so only the sender's own time limit can
        // end the transfer.
        QTest::newRow("silent line") << QByteArray("CC") << false << true;
        QTest::newRow("wrong start character") << QByteArray("CX") << false << false;
        QTest::newRow("cancelled") << QByteArray("CC") << true << false;
        QTest::newRow("lower-case start accepted, then cancelled") << QByteArray("cc") << true << false;
    }
    void receiverFaultsFail()
    {
        QFETCH(QByteArray, start);
        QFETCH(bool, cancel);
        QFETCH(bool, silent);
        Receiver rx;
        rx.start = start;
        rx.cancelFirst = cancel;
        rx.silent = silent;
        QVERIFY(!runTransfer(rx, pattern(100)));
        QVERIFY(!rx.sawEot);
        // A cancelling receiver notes the packet's number before it answers CAN, hence one. In the
        // other rows no packet may go out at all.
        QCOMPARE(rx.numbers.size(), cancel ? 1 : 0);
    }

    void emptyImageIsRefused()
    {
        // There is no line behind descriptor -1: the refusal has to come from the arguments alone.
        Xmodem x(nullptr, -1);
        QVERIFY(!x.sendFile(nullptr, 10));
        QVERIFY(!x.sendFile("abc", 0));
    }
};

KR_TEST_MAIN_CORE(TestXmodem)
#include "tst_xmodem.moc"
