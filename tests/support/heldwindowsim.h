#pragma once

// The simulated board's control socket spoken to without an event loop: the
// thread that asks processes no event meanwhile, so a test running in the
// window's thread holds that thread as a slow command or a long slot would,
// while the board is operated and read back. A connection of its own beside
// the harness's.

#include "krtest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace krtest {

class HeldWindowSim
{
public:
    HeldWindowSim() = default;
    HeldWindowSim(const HeldWindowSim&) = delete;
    HeldWindowSim& operator=(const HeldWindowSim&) = delete;
    ~HeldWindowSim()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connect()
    {
        const QByteArray path = (sysroot() + QStringLiteral("/sim.ctl")).toLocal8Bit();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }

    // One command, its answer line; "(no answer)" after 30 s.
    QString command(const QString& line)
    {
        m_buffer.clear();
        const QByteArray out = line.toUtf8() + '\n';
        if (::send(m_fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL) != out.size())
            return QStringLiteral("(not sent)");
        QElapsedTimer t;
        t.start();
        while (!m_buffer.contains('\n')) {
            pollfd p{m_fd, POLLIN, 0};
            if (t.elapsed() > 30000 || ::poll(&p, 1, 100) < 0)
                return QStringLiteral("(no answer)");
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            char chunk[256];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return QStringLiteral("(closed)");
            m_buffer.append(chunk, int(n));
        }
        return QString::fromUtf8(m_buffer.left(m_buffer.indexOf('\n'))).trimmed();
    }

    // The value of an "OK <value>" answer, or an empty string.
    QString value(const QString& line)
    {
        const QString a = command(line);
        return a.startsWith(QLatin1String("OK ")) ? a.mid(3) : QString();
    }

    // Polls `line` every 10 ms until it answers `want`, for at most
    // `timeoutMs`; `last` gets the last answer.
    bool waitValue(const QString& line, const QString& want, int timeoutMs, QString* last)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            *last = value(line);
            if (*last == want)
                return true;
            if (t.elapsed() > timeoutMs)
                return false;
            ::usleep(10000);
        }
    }

private:
    int m_fd = -1;
    QByteArray m_buffer;
};

} // namespace krtest
