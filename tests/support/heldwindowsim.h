#pragma once

// The simulated board's control socket spoken to without an event loop: the
// thread that asks processes no event meanwhile, so a test running in the
// window's thread holds that thread as a slow command or a long slot would,
// while the board is operated and read back. A connection of its own beside
// the harness's. endWhileHeld() runs the whole round of a panel whose
// transmission ends while the window's thread is held, for either model.

#include "krtest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// One panel's round: what keys it and what ends the transmission it keeps.
struct HeldPanelRound
{
    std::function<QWidget*()> find;          // the panel, once its opener runs
    std::function<bool(QWidget*)> start;     // keys from inside it; false: it could not
    std::function<void()> keyed;             // once the board is keyed, before the hold
    int stopKey = 0;                         // pressed once held, released after; 0: the end comes by itself
    int holdMs = 90000;                      // how long the held thread waits for the board's "tx 0"
    std::function<bool(QWidget*)> followed;  // polled after the hold (the panel may be gone: null)
};

// What the round found.
struct HeldPanelEnd
{
    bool opened = false;
    bool keyed = false;
    bool unkeyed = false;
    bool followed = true;
    qint64 ms = -1;   // from the hold's start (the stop key's press) to "tx 0"
    QString tx;       // the board's last answer during the hold

    // The first thing that went wrong, empty when nothing did.
    QString failure() const
    {
        if (!opened)
            return QStringLiteral("the panel never opened");
        if (!keyed)
            return QStringLiteral("the panel never keyed the board");
        if (!unkeyed)
            return QStringLiteral("the board still says tx %1 %2 ms into the hold of the window's thread, the "
                                  "transmission's end due meanwhile")
                .arg(tx)
                .arg(ms);
        if (!followed)
            return QStringLiteral("the panel never followed the end");
        return QString();
    }
};

// `open` opens the panel from `window` and returns once it has closed; from
// the panel's own loop the round keys, waits for the board to say so, and
// then holds the window's thread: from the stop key's press (if any) until
// the board is read back un-keyed this thread processes no event. Whatever
// happens, the panel is closed afterwards, so the opener returns.
inline HeldPanelEnd endWhileHeld(QObject* window, const HeldPanelRound& round, const std::function<void()>& open)
{
    HeldPanelEnd r;
    QTimer::singleShot(0, window, [&] {
        const QPointer<QWidget> panel = round.find();
        if (!panel)
            return;
        r.opened = true;
        const auto close = qScopeGuard([panel] {
            if (panel)
                panel->close();
        });
        if (round.start && !round.start(panel))
            return;
        HeldWindowSim held;
        if (!held.connect())
            return;
        r.keyed = waitFor([&] { return held.value(QStringLiteral("get tx")) == QLatin1String("1"); }, 60000);
        if (!r.keyed)
            return;
        if (round.keyed)
            round.keyed();
        QElapsedTimer since;
        since.start();
        const QString stopKey = QString::number(round.stopKey);
        if (round.stopKey && !held.command(QStringLiteral("key press ") + stopKey).startsWith(QLatin1String("OK")))
            return;
        r.unkeyed = held.waitValue(QStringLiteral("get tx"), QStringLiteral("0"), round.holdMs, &r.tx);
        r.ms = since.elapsed();
        if (round.stopKey)
            held.command(QStringLiteral("key release ") + stopKey);
        if (round.followed)
            r.followed = waitFor([&] { return round.followed(panel.data()); }, 20000);
    });
    open();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInfo("un-keyed %lld ms into the hold", r.ms);
    return r;
}

} // namespace krtest
