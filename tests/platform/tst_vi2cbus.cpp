/*
 * Tests the I2C bus layer from the bytes up: the request and reply codec on its own, the choice of
 * implementation by what sits at the path, and whole transfers over a Unix socket. The socket case
 * runs against a small server on its own thread, which parses the encoded request and builds a
 * reply in the layout the decoder expects. The literal byte strings pin that layout, so a codec
 * change that alters it fails here.
 */
#include "krtest.h"
#include "vi2cbus.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <vector>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A one-connection-at-a-time SEQPACKET peer answering with a fixed pattern:
// result = message count, read data = 0xA0 + index. It closes each
// connection after `perConnection` requests.
class Peer
{
public:
    Peer(const QString& path, int perConnection) : m_path(path.toLocal8Bit()), m_per(perConnection)
    {
        // SEQPACKET keeps message boundaries, so one recv in run() yields one whole request and no
        // length prefix is needed.
        m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        struct sockaddr_un sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sun_family = AF_UNIX;
        std::memcpy(sa.sun_path, m_path.constData(), size_t(m_path.size()));
        ::unlink(m_path.constData());
        ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(m_fd, 4) == 0;
        m_thread = std::thread([this] { run(); });
    }
    // Setting the stop flag and then shutting down the listening socket makes a blocked accept
    // fail, which ends run(). The shutdown does not touch an accepted connection, so the client
    // has to be gone first, or the join waits for a recv that is still blocked.
    ~Peer()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
    bool ok = false;
    std::atomic<int> connections{0};
    std::atomic<int> requests{0};
    QByteArray lastRequest() { std::lock_guard<std::mutex> l(m_mutex); return m_last; }

private:
    void run()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            ++connections;
            for (int i = 0; i < m_per; ++i) {
                char buf[4096];
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                ++requests;
                {
                    std::lock_guard<std::mutex> l(m_mutex);
                    m_last = QByteArray(buf, int(n));
                }
                // Parse just enough to size the read data.
                const int count = quint8(buf[2]) | (quint8(buf[3]) << 8);
                QByteArray reply(4, '\0');
                // The result is a 32-bit little-endian number; only its low byte is set, which is
                // enough for counts up to 255.
                reply[0] = char(count);
                int pos = 4;
                for (int m = 0; m < count; ++m) {
                    const int flags = quint8(buf[pos]) | (quint8(buf[pos + 1]) << 8);
                    const int len = quint8(buf[pos + 2]) | (quint8(buf[pos + 3]) << 8);
                    pos += 4;
                    // A read message has only its flags and length in the request, while a write
                    // is followed by its data. For a 2-byte write and a 3-byte read the headers
                    // start at 4 and 10, and the request ends at 14.
                    if (flags & I2cBus::MsgRead) {
                        for (int k = 0; k < len; ++k)
                            reply.append(char(0xA0 + k));
                    } else {
                        pos += len;
                    }
                }
                ::send(c, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }
    QByteArray m_path;
    int m_per;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    QByteArray m_last;
};

} // namespace

// The I2C bus: choosing the implementation, the socket protocol, reconnects.
class TestVI2cBus : public QObject
{
    Q_OBJECT
private slots:
    void requestEncoding();
    void replyDecoding_data();
    void replyDecoding();
    void missingNodeFails();
    void regularFileIsNotASocket();
    void socketTransferAndReconnect();
    void invalidSetsRefused();
};

void TestVI2cBus::requestEncoding()
{
    quint8 w[3] = {0x20, 0x00, 0x7F};
    quint8 r[2];
    I2cMessage msgs[2] = {{0, 3, w}, {I2cBus::MsgRead, 2, r}};
    // The fields are 16-bit little-endian: address, message count, then flags and length for each
    // message. The three written bytes follow their header; the read adds nothing beyond its own.
    QCOMPARE(I2cSocketBus::encodeRequest(0x72, msgs, 2),
             QByteArray::fromHex("7200" "0200" "0000" "0300" "20007f" "0100" "0200"));
}

void TestVI2cBus::replyDecoding_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("ok") << QByteArray::fromHex("02000000aabb") << 2 << QByteArray::fromHex("aabb");
    // 0xffffff79 is -135 as a signed 32-bit number; the negative result is passed on as it is and
    // the read buffer keeps its zeros.
    QTest::newRow("errno") << QByteArray::fromHex("79ffffff") << -135 << QByteArray::fromHex("0000");
    QTest::newRow("short data") << QByteArray::fromHex("02000000aa") << -EPROTO << QByteArray::fromHex("0000");
    QTest::newRow("long data") << QByteArray::fromHex("02000000aabbcc") << -EPROTO << QByteArray::fromHex("0000");
    QTest::newRow("no result") << QByteArray::fromHex("0200") << -EPROTO << QByteArray::fromHex("0000");
    // A negative result must come without data: 0xfffffffb alone would be -5, but the two extra
    // bytes make the whole reply a protocol error.
    QTest::newRow("errno with data") << QByteArray::fromHex("fbffffffaabb") << -EPROTO << QByteArray::fromHex("0000");
}

void TestVI2cBus::replyDecoding()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(QByteArray, data);
    quint8 w[2] = {0, 0};
    quint8 r[2] = {0, 0};
    I2cMessage msgs[2] = {{0, 2, w}, {I2cBus::MsgRead, 2, r}};
    QCOMPARE(I2cSocketBus::decodeReply(reply, msgs, 2), result);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(r), 2), data);
}

void TestVI2cBus::missingNodeFails()
{
    int err = 0;
    auto bus = I2cBus::open(krtest::sysroot() + QStringLiteral("/dev/i2c-9"), &err);
    QCOMPARE(err, -ENOENT);
    QVERIFY(!bus->isOpen());
    quint8 b[2] = {0, 0};
    I2cMessage m{0, 2, b};
    QVERIFY(bus->transfer(0x72, &m, 1) < 0);
}

void TestVI2cBus::regularFileIsNotASocket()
{
    const QString path = krtest::sysroot() + QStringLiteral("/tmp/plainfile");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Starts at 1 so that the 0 checked below must have been written by open().
    int err = 1;
    auto bus = I2cBus::open(path, &err);
    QCOMPARE(err, 0);
    QVERIFY(dynamic_cast<I2cDevBus*>(bus.get()));
    quint8 b[2] = {0, 0};
    I2cMessage m{0, 2, b};
    QVERIFY(bus->transfer(0x72, &m, 1) < 0);   // the ioctl is refused on a file
}

void TestVI2cBus::socketTransferAndReconnect()
{
    const QString path = krtest::sysroot() + QStringLiteral("/dev/i2c-7");
    // Declared before the bus, so it is destroyed after it and its join does not wait on a
    // connection the bus still holds.
    Peer peer(path, 2);
    QVERIFY(peer.ok);
    int err = 1;
    auto bus = I2cBus::open(path, &err);
    QCOMPARE(err, 0);
    QVERIFY(dynamic_cast<I2cSocketBus*>(bus.get()));
    quint8 reg[2] = {0x01, 0x00};
    quint8 data[3] = {0, 0, 0};
    I2cMessage msgs[2] = {{0, 2, reg}, {I2cBus::MsgRead, 3, data}};
    QCOMPARE(bus->transfer(0x72, msgs, 2), 2);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(data), 3), QByteArray::fromHex("a0a1a2"));
    QCOMPARE(bus->transfer(0x72, msgs, 2), 2);
    // The peer hangs up after two requests: the next transfer fails, and the
    // one after connects again.
    const int failed = bus->transfer(0x72, msgs, 2);
    QVERIFY2(failed < 0, qPrintable(QString::number(failed)));
    QCOMPARE(bus->transfer(0x72, msgs, 2), 2);
    QCOMPARE(peer.connections.load(), 2);
    // Encoding again gives the same bytes although the transfers have filled the data buffer,
    // because a read's contents are not part of the request.
    QCOMPARE(peer.lastRequest(), I2cSocketBus::encodeRequest(0x72, msgs, 2));
}

void TestVI2cBus::invalidSetsRefused()
{
    // No server is set up at this path, so -EINVAL has to come from checking the messages, not
    // from a failed connection.
    auto bus = std::make_unique<I2cSocketBus>(krtest::sysroot() + QStringLiteral("/dev/none"));
    QVERIFY(bus->transfer(0x72, nullptr, 1) < 0);
    I2cMessage m{0, 4, nullptr};
    QCOMPARE(bus->transfer(0x72, &m, 1), -EINVAL);
    std::vector<I2cMessage> many(I2cBus::MaxMessages + 1);
    QCOMPARE(bus->transfer(0x72, many.data(), int(many.size())), -EINVAL);
}

KR_TEST_MAIN_CORE(TestVI2cBus)
#include "tst_vi2cbus.moc"
