/*
 * Serves register transfers to local clients over a packet socket, driven by Qt socket notifiers.
 * onAccept() gives each connection its own notifier and register pointer, and onClient() passes
 * each packet that fits its buffer to handle() and sends back one reply. The register file is
 * shared between the clients and is not owned here. handle() does not use the socket, so it can
 * also be called directly.
 */
#include "i2cserver.h"

#include "simboard.h"
#include "vi2cbus.h"

#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Writes kept for "get writes" between two asks.
constexpr int kKeptWrites = 4096;

// A reply opens with this 32-bit little-endian result: the message count on success, a negative
// errno on failure. Only a success has read data after it.
QByteArray resultOnly(qint32 r)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(r, out.data());
    return out;
}

} // namespace

SimI2cServer::SimI2cServer(const QString& path, SimRegisterFile* regs, QObject* parent)
    : QObject(parent), m_path(path), m_regs(regs)
{
}

SimI2cServer::~SimI2cServer()
{
    // Each notifier is deleted before its descriptor is closed, so none is left watching a closed
    // or reused number.
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        delete it->notifier;
        ::close(it.key());
    }
    delete m_acceptNotifier;
    if (m_listen >= 0) {
        ::close(m_listen);
        ::unlink(m_path.toLocal8Bit().constData());
    }
}

bool SimI2cServer::listen(QString* error)
{
    const QByteArray native = m_path.toLocal8Bit();
    struct sockaddr_un sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused too, because the terminating zero needs the last
    // byte.
    if (size_t(native.size()) >= sizeof sa.sun_path) {
        if (error)
            *error = QStringLiteral("socket path too long: ") + m_path;
        return false;
    }
    // The cleared structure supplies the terminating zero. The old path is then unlinked, since
    // bind() fails with EADDRINUSE when a socket file from an earlier run is still there.
    std::memcpy(sa.sun_path, native.constData(), size_t(native.size()));
    ::unlink(native.constData());
    // SOCK_SEQPACKET keeps packet boundaries, so one recv() is one request and no length prefix is
    // needed. Non-blocking mode is what lets the loops in onAccept() and onClient() drain the
    // queue and return to the event loop.
    m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0
        || ::listen(m_listen, 8) != 0) {
        if (error)
            *error = QStringLiteral("i2c socket ") + m_path + QStringLiteral(": ")
                     + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_acceptNotifier = new QSocketNotifier(m_listen, QSocketNotifier::Read);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, [this] { onAccept(); });
    return true;
}

void SimI2cServer::onAccept()
{
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        Client c;
        c.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        connect(c.notifier, &QSocketNotifier::activated, this, [this, fd] { onClient(fd); });
        m_clients.insert(fd, c);
    }
}

void SimI2cServer::onClient(int fd)
{
    auto it = m_clients.find(fd);
    if (it == m_clients.end())
        return;
    // Larger than any valid request: the largest message plus headers.
    std::vector<char> buf(size_t(I2cBus::MaxMessageLen) * 2 + 1024);
    for (;;) {
        // MSG_TRUNC returns the packet's real length even when it exceeds the buffer, which is how
        // an oversized request is told apart below.
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The erase invalidates the iterator, so the method has to return here rather than loop
        // again.
        if (n <= 0) {
            delete it->notifier;
            m_clients.erase(it);
            ::close(fd);
            return;
        }
        QByteArray reply;
        if (size_t(n) > buf.size())
            reply = resultOnly(-EMSGSIZE);
        else
            reply = handle(QByteArray(buf.data(), int(n)), &it->pointer);
        ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

QStringList SimI2cServer::takeWrites()
{
    QStringList out;
    // A leading "..." tells the caller that older entries were pushed out since the last call.
    if (m_writesLost)
        out << QStringLiteral("...");
    out += m_writes;
    m_writes.clear();
    m_writesLost = false;
    return out;
}

QByteArray SimI2cServer::handle(const QByteArray& request, quint16* pointer)
{
    // Malformed requests count as transfers as well, and fail() adds them to the failures.
    // Oversized packets are answered in onClient() and reach neither counter.
    ++m_transfers;
    const int size = request.size();
    const char* p = request.constData();
    auto fail = [this](int err) {
        ++m_failed;
        return resultOnly(err);
    };
    if (size < 4)
        return fail(-EPROTO);
    // The header is address and message count, then each message has flags and length, followed by
    // its data if it is a write. Setting the pointer and reading 4 bytes takes 4 + (4 + 2) + 4 =
    // 14 bytes, and the reply is 4 + 4 = 8.
    const quint16 address = qFromLittleEndian<quint16>(p);
    const quint16 count = qFromLittleEndian<quint16>(p + 2);
    if (count == 0 || count > I2cBus::MaxMessages)
        return fail(-EINVAL);

    // Parse the whole set before touching any register: a malformed request
    // changes nothing.
    struct Msg
    {
        quint16 flags;
        quint16 len;
        int dataPos;
    };
    std::vector<Msg> msgs;
    int pos = 4;
    for (int i = 0; i < count; ++i) {
        if (pos + 4 > size)
            return fail(-EPROTO);
        Msg m{qFromLittleEndian<quint16>(p + pos), qFromLittleEndian<quint16>(p + pos + 2), 0};
        pos += 4;
        if (m.len > I2cBus::MaxMessageLen)
            return fail(-EINVAL);
        // A read message carries no data in the request; its length says how much to return.
        if (!(m.flags & I2cBus::MsgRead)) {
            if (pos + m.len > size)
                return fail(-EPROTO);
            m.dataPos = pos;
            pos += m.len;
        }
        msgs.push_back(m);
    }
    if (pos != size)
        return fail(-EPROTO);
    // Checked after parsing, so a malformed request gets its own error even while the link is
    // down.
    if (!m_linkUp || address != BoardAddress)
        return fail(-EREMOTEIO);   // nobody acknowledges

    QByteArray readData;
    // Messages run in order and nothing is rolled back: if a later one fails, earlier writes and
    // pointer moves stay, while data already read is dropped from the reply.
    for (const Msg& m : msgs) {
        if (m.flags & I2cBus::MsgRead) {
            QByteArray chunk(m.len, '\0');
            const int r = m_regs->read(*pointer, reinterpret_cast<quint8*>(chunk.data()), m.len);
            if (r < 0)
                return fail(r);
            readData.append(chunk);
        } else {
            // The register address comes high byte first, unlike the little-endian headers: bytes
            // 00 38 select 0x0038. The pointer does not advance over the data, so a following read
            // starts at the same register.
            if (m.len < 2)
                return fail(-EREMOTEIO);   // the board takes a 16-bit register address first
            *pointer = quint16((quint8(p[m.dataPos]) << 8) | quint8(p[m.dataPos + 1]));
            const int r = m_regs->write(*pointer, reinterpret_cast<const quint8*>(p + m.dataPos + 2), m.len - 2);
            if (r < 0)
                return fail(r);
            if (m.len > 2) {   // an address-only write just moves the pointer
                if (m_writes.size() >= kKeptWrites) {
                    m_writes.removeFirst();
                    m_writesLost = true;
                }
                m_writes << QStringLiteral("0x%1:%2").arg(*pointer, 4, 16, QLatin1Char('0')).arg(m.len - 2);
            }
            const bool tx = m_regs->txRequested();
            // Only the change from off to on counts, so rewriting a block with transmit already on
            // adds nothing.
            if (tx && !m_tx)
                ++m_keyOns;
            m_tx = tx;
        }
    }
    QByteArray reply = resultOnly(count);
    reply.append(readData);
    return reply;
}
