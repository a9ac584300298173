/*
 * Writes out, reads from and empties a descriptor, with poll deciding when to wait or read and the
 * drain built from repeated single reads.
 */
#include "serialio.h"

#include <QElapsedTimer>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool serial_write_all(int fd, const void* data, qint64 len, int timeoutMs)
{
    if (fd < 0 || (len > 0 && !data))
        return false;
    const char* p = static_cast<const char*>(data);
    QElapsedTimer t;
    t.start();
    while (len > 0) {
        const ssize_t n = ::write(fd, p, size_t(len));
        if (n > 0) {
            p += n;
            len -= n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // Counted from the start of the call and checked only when a write takes nothing, so
        // steady progress may run past timeoutMs.
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0)
            return false;
        pollfd pfd { fd, POLLOUT, 0 };
        ::poll(&pfd, 1, int(qMin<qint64>(left, 50)));
    }
    return true;
}

qint64 serial_read_now(int fd, void* buf, qint64 len)
{
    if (fd < 0 || !buf || len <= 0)
        return 0;
    pollfd pfd { fd, POLLIN, 0 };
    // A blocking descriptor must not stall the caller: read only what poll
    // reports as pending.
    if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN))
        return 0;
    ssize_t n;
    do {
        n = ::read(fd, buf, size_t(len));
    } while (n < 0 && errno == EINTR);
    return n > 0 ? n : 0;
}

void serial_drain(int fd)
{
    char buf[1024];
    // The cap ends the loop on a peer that keeps sending: at most 10000 reads of 1024 bytes.
    for (int i = 0; i < 10000 && serial_read_now(fd, buf, sizeof buf) > 0; ++i) {
    }
}
