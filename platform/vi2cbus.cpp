/*
 * Carries I2C transfer sets either through the kernel's i2c-dev ioctl or as request and reply
 * packets over a Unix socket, chosen by the node's file type. Both transfer() versions let
 * validSet() check the set before any message is touched. On the socket side one mutex covers a
 * whole exchange, so a reply cannot reach another thread's request; connectLocked() and
 * dropLocked() expect it to be held. Failures travel as negative errno values.
 */
#include "vi2cbus.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

// I2cDevBus::transfer() hands the flags to the kernel unchanged, so a differing value would lose
// the direction of a read.
static_assert(I2cBus::MsgRead == I2C_M_RD, "read flag must match the kernel's");

namespace {

// The count limit also bounds the fixed kmsgs array in I2cDevBus::transfer(). A null buffer is
// accepted only with length 0, where no byte is copied.
bool validSet(const I2cMessage* msgs, int count)
{
    if (count <= 0 || count > I2cBus::MaxMessages || !msgs)
        return false;
    for (int i = 0; i < count; ++i) {
        if (msgs[i].len > I2cBus::MaxMessageLen)
            return false;
        if (msgs[i].len > 0 && !msgs[i].buf)
            return false;
    }
    return true;
}

// Replies wait this long at most: a hung peer must not stall the link's
// worker forever (its stop flag is only seen between transfers).
constexpr int kReplyTimeoutMs = 2000;

} // namespace

std::unique_ptr<I2cBus> I2cBus::open(const QString& path, int* error)
{
    struct stat st;
    const QByteArray native = path.toLocal8Bit();
    // A path that cannot be examined falls through to I2cDevBus, whose constructor then records
    // why opening failed.
    if (!path.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        auto bus = std::make_unique<I2cSocketBus>(path);
        if (error)
            *error = bus->connectError();
        return bus;
    }
    auto bus = std::make_unique<I2cDevBus>(path);
    if (error)
        *error = bus->openError();
    return bus;
}

// ---------------------------------------------------------------- i2c-dev

I2cDevBus::I2cDevBus(const QString& path) : m_path(path)
{
    if (path.isEmpty()) {
        m_openError = -ENOENT;
        return;
    }
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0)
        m_openError = -errno;
}

I2cDevBus::~I2cDevBus()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int I2cDevBus::transfer(uint16_t address, I2cMessage* msgs, int count)
{
    if (m_fd < 0)
        return -EBADF;
    if (!validSet(msgs, count))
        return -EINVAL;
    struct i2c_msg kmsgs[MaxMessages];
    for (int i = 0; i < count; ++i) {
        kmsgs[i].addr = address;
        kmsgs[i].flags = msgs[i].flags;
        kmsgs[i].len = msgs[i].len;
        kmsgs[i].buf = msgs[i].buf;
    }
    struct i2c_rdwr_ioctl_data data;
    data.msgs = kmsgs;
    data.nmsgs = static_cast<__u32>(count);
    const int r = ::ioctl(m_fd, I2C_RDWR, &data);
    return r < 0 ? -errno : r;
}

// ---------------------------------------------------------------- socket

I2cSocketBus::I2cSocketBus(const QString& path) : m_path(path)
{
    // A failed connection here is not final: transfer() calls connectLocked() again each time.
    QMutexLocker lock(&m_mutex);
    connectLocked();
}

I2cSocketBus::~I2cSocketBus()
{
    QMutexLocker lock(&m_mutex);
    dropLocked();
}

bool I2cSocketBus::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_fd >= 0;
}

int I2cSocketBus::connectError() const
{
    QMutexLocker lock(&m_mutex);
    return m_fd >= 0 ? 0 : m_lastError;
}

int I2cSocketBus::connectLocked()
{
    if (m_fd >= 0)
        return 0;
    const QByteArray native = m_path.toLocal8Bit();
    struct sockaddr_un sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, which the memset left there: with Linux's
    // 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (native.isEmpty() || static_cast<size_t>(native.size()) >= sizeof sa.sun_path)
        return m_lastError = -ENAMETOOLONG;
    std::memcpy(sa.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return m_lastError = -errno;
    if (::connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved before close(), which may overwrite errno.
        m_lastError = -errno;
        ::close(fd);
        return m_lastError;
    }
    struct timeval tv;
    tv.tv_sec = kReplyTimeoutMs / 1000;
    tv.tv_usec = (kReplyTimeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    m_fd = fd;
    m_lastError = 0;
    return 0;
}

void I2cSocketBus::dropLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Writing 2 bytes and then reading 4 gives 4 + (4 + 2) + 4 = 14 bytes: a read message sends only
// its flags and length.
QByteArray I2cSocketBus::encodeRequest(uint16_t address, const I2cMessage* msgs, int count)
{
    QByteArray out;
    auto put16 = [&out](uint16_t v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        out.append(b, 2);
    };
    put16(address);
    put16(static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i) {
        put16(msgs[i].flags);
        put16(msgs[i].len);
        if (!(msgs[i].flags & MsgRead) && msgs[i].len > 0)
            out.append(reinterpret_cast<const char*>(msgs[i].buf), msgs[i].len);
    }
    return out;
}

int I2cSocketBus::decodeReply(const QByteArray& reply, I2cMessage* msgs, int count)
{
    if (reply.size() < 4)
        return -EPROTO;
    const int result = qFromLittleEndian<qint32>(reply.constData());
    // A failure carries the result word alone; extra bytes after it make the reply malformed.
    if (result < 0)
        return reply.size() == 4 ? result : -EPROTO;
    // The exact size is settled before anything is copied, so a malformed reply leaves the read
    // buffers untouched. One 4-byte read expects 4 + 4 = 8 bytes.
    int expected = 4;
    for (int i = 0; i < count; ++i)
        if (msgs[i].flags & MsgRead)
            expected += msgs[i].len;
    if (reply.size() != expected)
        return -EPROTO;
    int pos = 4;
    for (int i = 0; i < count; ++i) {
        if (!(msgs[i].flags & MsgRead) || msgs[i].len == 0)
            continue;
        std::memcpy(msgs[i].buf, reply.constData() + pos, msgs[i].len);
        pos += msgs[i].len;
    }
    return result;
}

int I2cSocketBus::transfer(uint16_t address, I2cMessage* msgs, int count)
{
    if (!validSet(msgs, count))
        return -EINVAL;
    QMutexLocker lock(&m_mutex);
    if (const int rc = connectLocked(); rc < 0)
        return rc;

    const QByteArray request = encodeRequest(address, msgs, count);
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE, which by
    // default ends the process.
    const ssize_t sent = ::send(m_fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
    if (sent != request.size()) {
        const int err = sent < 0 ? -errno : -EIO;
        dropLocked();
        return err;
    }
    // After validSet() the sum is at most 42 * 8192 = 344064, well within an int.
    int readBytes = 0;
    for (int i = 0; i < count; ++i)
        if (msgs[i].flags & MsgRead)
            readBytes += msgs[i].len;
    // One byte more than any valid reply, so an oversized packet shows.
    QByteArray reply(4 + readBytes + 1, Qt::Uninitialized);
    const ssize_t got = ::recv(m_fd, reply.data(), static_cast<size_t>(reply.size()), 0);
    if (got <= 0) {
        // A receive of 0 means the peer closed the connection. After a timeout the connection must
        // go too: a late reply would otherwise be read as the answer to the next request.
        const int err = got < 0 ? (errno == EAGAIN || errno == EWOULDBLOCK ? -ETIMEDOUT : -errno) : -ECONNRESET;
        dropLocked();
        return err;
    }
    reply.truncate(static_cast<int>(got));
    const int result = decodeReply(reply, msgs, count);
    if (result == -EPROTO)
        dropLocked();   // out of step with the peer: start afresh
    return result;
}
