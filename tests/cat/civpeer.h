#pragma once

// A CAT controller's end of a serial line for the CAT server's tests: either
// a pseudo-terminal of the test's own whose other end is linked at a node
// path (where the server opens it), or a node opened by path (the
// simulator's outside ends). Reads collect CI-V frames.

#include "krtest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class CivPeer
{
public:
    CivPeer() = default;
    CivPeer(const CivPeer&) = delete;
    CivPeer& operator=(const CivPeer&) = delete;
    ~CivPeer() { close(); }

    // A new pseudo-terminal whose far end is linked at `nodePath`.
    bool openPty(const QString& nodePath)
    {
        close();
        struct termios tio;
        ::memset(&tio, 0, sizeof tio);
        ::cfmakeraw(&tio);
        char name[128] = {0};
        if (::openpty(&m_fd, &m_slave, name, &tio, nullptr) != 0)
            return false;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_node = nodePath;
        ::unlink(m_node.toLocal8Bit().constData());
        return ::symlink(name, m_node.toLocal8Bit().constData()) == 0;
    }

    // Opens an existing node (the far end of a bridge) raw and non-blocking.
    bool openNode(const QString& path)
    {
        close();
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        struct termios tio;
        if (::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
        return true;
    }

    void close()
    {
        if (!m_node.isEmpty())
            ::unlink(m_node.toLocal8Bit().constData());
        m_node.clear();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = m_slave = -1;
        m_pending.clear();
    }

    bool isOpen() const { return m_fd >= 0; }

    // The pseudo-terminal's far end as this peer holds it open (openPty).
    int farEnd() const { return m_slave; }

    void write(const QByteArray& bytes)
    {
        int done = 0;
        QElapsedTimer t;
        t.start();
        while (done < bytes.size() && t.elapsed() < 5000) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += int(n);
            else
                QThread::msleep(1);
        }
    }

    // Everything that arrives within `ms`.
    QByteArray readFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pump();
            QThread::msleep(2);
        }
        pump();
        const QByteArray out = m_pending;
        m_pending.clear();
        return out;
    }

    // The next complete frame (FE FE ... FD), or an empty array when none
    // arrives within `timeoutMs`. Bytes before the preamble are dropped.
    QByteArray readFrame(int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            pump();
            const int start = m_pending.indexOf(QByteArray("\xFE\xFE", 2));
            if (start >= 0) {
                const int end = m_pending.indexOf(char(0xFD), start + 2);
                if (end >= 0) {
                    const QByteArray frame = m_pending.mid(start, end - start + 1);
                    m_pending.remove(0, end + 1);
                    return frame;
                }
            }
            if (t.elapsed() > timeoutMs)
                return QByteArray();
            QThread::msleep(2);
        }
    }

    // Exactly `count` bytes in the order they arrive, or fewer when the
    // deadline passes first; what follows stays for the next read.
    QByteArray readBytes(int count, int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            pump();
            if (m_pending.size() >= count || t.elapsed() > timeoutMs)
                break;
            QThread::msleep(2);
        }
        const QByteArray out = m_pending.left(count);
        m_pending.remove(0, out.size());
        return out;
    }

    // Drops whatever is buffered or waiting on the line.
    void drain() { readFor(0); }

private:
    void pump()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            m_pending.append(buf, int(n));
        }
    }

    int m_fd = -1;
    int m_slave = -1;
    QString m_node;
    QByteArray m_pending;
};

// "03" -> FE FE A4 E0 03 FD; the body is given in hex, spaces allowed.
inline QByteArray civRequest(const char* hexBody, quint8 to = 0xA4, quint8 from = 0xE0)
{
    QByteArray f("\xFE\xFE", 2);
    f.append(char(to));
    f.append(char(from));
    f.append(QByteArray::fromHex(QByteArray(hexBody).replace(' ', "")));
    f.append(char(0xFD));
    return f;
}

// The radio's reply to controller E0 with the given body.
inline QByteArray civReply(const QByteArray& body, quint8 to = 0xE0)
{
    QByteArray f("\xFE\xFE", 2);
    f.append(char(to));
    f.append(char(0xA4));
    f.append(body);
    f.append(char(0xFD));
    return f;
}

inline QByteArray civReply(const char* hexBody, quint8 to = 0xE0)
{
    return civReply(QByteArray::fromHex(QByteArray(hexBody).replace(' ', "")), to);
}

// The next frame addressed to the controller, skipping the rest (an echoing
// interface sends the request back first; late answers to reads that found
// the port open go to the controller too, so callers that fear them ask with
// civAnswer). Empty when none comes within `timeoutMs`.
inline QByteArray civFrameToController(CivPeer& peer, int timeoutMs = 30000)
{
    for (;;) {
        const QByteArray frame = peer.readFrame(timeoutMs);
        if (frame.size() < 3 || quint8(frame[2]) == 0xE0)
            return frame;
    }
}

// Sends `request` and returns its OK/NG answer, skipping any other frame.
inline QByteArray civAnswer(CivPeer& peer, const QByteArray& request, int timeoutMs = 30000)
{
    peer.write(request);
    for (;;) {
        const QByteArray frame = civFrameToController(peer, timeoutMs);
        if (frame.size() < 5 || quint8(frame[4]) == 0xFB || quint8(frame[4]) == 0xFA)
            return frame;
    }
}

// Opens a node where a program's CAT server listens, once the server answers
// there (reads of the transceiver's id, which change nothing).
inline bool civOpenServed(CivPeer& peer, const QString& node, int timeoutMs = 60000)
{
    if (!peer.openNode(node))
        return false;
    return krtest::waitFor([&] {
        peer.drain();
        peer.write(civRequest("19 00"));
        return civFrameToController(peer, 1000).size() > 2;
    }, timeoutMs);
}

// Reads each line up to the replies to a marker request sent on both, so no
// reply to an earlier request of either line is left to be read. The server
// answers each line's requests in the order they came and writes every
// answer but an NG to both lines, so a reply to a request written before
// the markers comes before both markers' replies on every line it reaches.
inline bool civDrainBoth(CivPeer& serial, CivPeer& bt)
{
    const QByteArray serialMarker = civReply("19 7E A4");
    const QByteArray btMarker = civReply("19 7F A4");
    serial.write(civRequest("19 7E"));
    bt.write(civRequest("19 7F"));
    auto upToBothMarkers = [&](CivPeer& peer) {
        bool seenSerial = false;
        bool seenBt = false;
        while (!(seenSerial && seenBt)) {
            const QByteArray frame = peer.readFrame();
            if (frame.isEmpty())
                return false;
            seenSerial = seenSerial || frame == serialMarker;
            seenBt = seenBt || frame == btMarker;
        }
        return true;
    };
    return upToBothMarkers(serial) && upToBothMarkers(bt);
}

// Line noise for a CAT port: preambles, ends and other bytes mixed, so it
// holds frames, half frames and stray bytes. Its frames carry only command
// bytes this radio does not have, so they change nothing and are answered NG.
inline QByteArray civGarbage(quint32& seed, int size)
{
    static const char alphabet[] = {'\xFE', '\xFD', '\xE1', '\xEE', '\x7F', '\x99', '\xAA', '\xA4'};
    QByteArray out(size, '\0');
    for (char& c : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = alphabet[(seed >> 8) % sizeof alphabet];
    }
    return out;
}
