/*
 * Lets a test talk to a UDP class over the loopback interface and check what that class logs.
 * Packets are built by ctl() and ping() on top of put16() and put32(), sent through a Peer to its
 * target port, and the answers come back through receive(), to be taken apart with get16() and
 * get32(). LogCapture collects log lines from all threads in one list behind one mutex; install()
 * has to run before the first message a test wants to count, and clear() separates one case from
 * the next.
 */
#pragma once

// Test helpers for the UDP classes: a peer socket on 127.0.0.1, packet
// builders that write every field little-endian, and a capture of the log.
#include "krtest.h"
#include "messagecapture.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QStringList>
#include <QUdpSocket>
#include <QtEndian>

namespace udptest {

// Callers size the array first, as ctl() does with its 16 bytes. 0x1234 is stored as 34 12.
inline void put16(QByteArray& p, int offset, quint16 v)
{
    p[offset] = char(v & 0xFF);
    p[offset + 1] = char(v >> 8);
}

inline void put32(QByteArray& p, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[offset + i] = char((v >> (8 * i)) & 0xFF);
}

inline quint16 get16(const QByteArray& p, int offset)
{
    // The quint8 casts matter where char is signed: a byte of 0xFF would otherwise widen to -1 and
    // set all the upper bits.
    return quint16(quint8(p.at(offset)) | (quint8(p.at(offset + 1)) << 8));
}

inline quint32 get32(const QByteArray& p, int offset)
{
    quint32 v = 0;
    // Goes from the highest byte down, so that the byte at offset ends up lowest.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(p.at(offset + i));
    return v;
}

// length is only written into the packet and does not size the array: ping() passes 21 here and
// then grows the 16 bytes itself.
inline QByteArray ctl(quint16 type, quint16 seq, quint32 sender, quint32 receiver, quint32 length = 16)
{
    QByteArray p(16, '\0');
    put32(p, 0, length);
    put16(p, 4, type);
    put16(p, 6, seq);
    put32(p, 8, sender);
    put32(p, 12, receiver);
    return p;
}

inline QByteArray ping(quint16 seq, quint8 reply, quint32 time, quint32 sender, quint32 receiver)
{
    QByteArray p = ctl(7, seq, sender, receiver, 21);
    // resize() leaves the new bytes undefined; the reply byte at 16 and the time at 17 to 20 cover
    // all five.
    p.resize(21);
    p[16] = char(reply);
    put32(p, 17, time);
    return p;
}

// A socket on 127.0.0.1 that talks to one port of the same host.
struct Peer
{
    QUdpSocket socket;
    quint16 target = 0;

    // Port 0 lets the system pick a free port, which port() reports once the bind has succeeded.
    bool bind() { return socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    quint16 port() const { return socket.localPort(); }

    void send(const QByteArray& datagram)
    {
        socket.writeDatagram(datagram, QHostAddress::LocalHost, target);
    }

    // The next datagram, or a null array when none comes within the deadline.
    QByteArray receive(int timeoutMs = 10000, QHostAddress* from = nullptr, quint16* fromPort = nullptr)
    {
        if (!krtest::waitFor([this] { return socket.hasPendingDatagrams(); }, timeoutMs))
            return QByteArray();
        QByteArray d(int(qMax<qint64>(socket.pendingDatagramSize(), 0)), '\0');
        const qint64 n = socket.readDatagram(d.data(), d.size(), from, fromPort);
        d.resize(int(qMax<qint64>(n, 0)));
        // An empty datagram must not come back as a null array, because null means a timeout to
        // receiveUntil().
        if (d.isNull())
            d = QByteArray("");
        return d;
    }

    // Everything that arrives until a datagram satisfying `isEnd` does
    // (which is not included); `ok` tells whether it came.
    template <typename Pred>
    QList<QByteArray> receiveUntil(Pred isEnd, bool* ok, int timeoutMs = 10000)
    {
        QList<QByteArray> got;
        *ok = false;
        // The deadline applies to each datagram anew, so the cap of 2000 is what ends the loop
        // when a sender never pauses.
        for (int i = 0; i < 2000; ++i) {
            const QByteArray d = receive(timeoutMs);
            if (d.isNull())
                return got;
            if (isEnd(d)) {
                *ok = true;
                return got;
            }
            got << d;
        }
        return got;
    }

    void drain()
    {
        QCoreApplication::processEvents();
        while (socket.hasPendingDatagrams())
            receive(0);
    }
};

// Every message logged, with its category, from any thread.
class LogCapture
{
public:
    struct Line
    {
        QString category;
        QString text;
    };

    // Call it once per process: a second call would store handler() as its own predecessor, and a
    // message would then be passed round without end.
    static void install()
    {
        previous() = qInstallMessageHandler(&LogCapture::handler);
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
    }
    static QList<Line> all()
    {
        QMutexLocker lock(&mutex());
        // Copied while the lock is held, so that callers can walk their list while other threads
        // go on logging.
        return krtest::unsharedCopy(lines());
    }
    static QStringList texts()
    {
        QStringList out;
        for (const Line& l : all())
            out << l.text;
        return out;
    }
    // Counts lines, not occurrences, and matches any part of a line: a fragment ending in port
    // 5000 also matches 50001.
    static int count(const QString& fragment)
    {
        int n = 0;
        for (const Line& l : all())
            n += l.text.contains(fragment) ? 1 : 0;
        return n;
    }
    static QString find(const QString& fragment)
    {
        for (const Line& l : all())
            if (l.text.contains(fragment))
                return l.category + QStringLiteral(": ") + l.text;
        return QString();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QList<Line>& lines()
    {
        static QList<Line> l;
        return l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            // The lock covers only the append. It is released before the previous handler runs,
            // since a message logged from there would come back here and block on the mutex.
            QMutexLocker lock(&mutex());
            lines().append({QString::fromLatin1(context.category ? context.category : "default"), text});
        }
        if (previous())
            previous()(type, context, text);
    }
};

} // namespace udptest
