#include "seriallinekeeper.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

SerialLineKeeper::SerialLineKeeper(const char* name, const QLoggingCategory& (*category)(), Calls calls,
                                   int retryPasses)
    : m_name(name), m_category(category), m_calls(std::move(calls)), m_retryPasses(retryPasses > 0 ? retryPasses : 1)
{
}

SerialLineKeeper::~SerialLineKeeper()
{
    close();
}

int SerialLineKeeper::open()
{
    close();
    const int fd = m_calls.open ? m_calls.open() : -1;
    m_fd = fd >= 0 ? fd : -1;
    m_everOpened = m_everOpened || m_fd >= 0;
    m_passes = 0;
    return fd;
}

void SerialLineKeeper::close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    if (m_calls.close)
        m_calls.close(fd);
}

void SerialLineKeeper::setRetryPasses(int passes)
{
    m_retryPasses = passes > 0 ? passes : 1;
}

ssize_t SerialLineKeeper::read(void* buf, size_t size)
{
    if (m_fd < 0) {
        if (++m_passes >= m_retryPasses)
            open();
        return 0;
    }
    ssize_t n;
    do {
        n = ::read(m_fd, buf, size);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return n;
    // A quiet raw line reads 0 bytes (or EAGAIN); a vanished one either
    // fails or reads 0 for good, which only its hang-up tells apart.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        lose(std::strerror(errno));
    else if (hungUp(m_fd))
        lose("hang-up");
    return 0;
}

void SerialLineKeeper::lose(const char* reason)
{
    // One line per loss: the attempts to open it again are silent.
    qCDebug(m_category(), "%s lost (%s): closed, reopened once it is back", m_name, reason);
    close();
    m_passes = 0;   // a full period before the first attempt
}

bool SerialLineKeeper::hungUp(int fd)
{
    if (fd < 0)
        return true;
    struct pollfd p = {fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
