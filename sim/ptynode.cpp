/*
 * Keeps a pseudo-terminal pair open and publishes its slave end as a symbolic link. The line and
 * the link have separate lives: open() makes both, removeNode() takes the link and, under HangUp,
 * the line too, and createNode() puts the link back, opening a new line if none is left. Input
 * arrives through a notifier on the master and goes to the reader, so it needs a running event
 * loop.
 */
#include "ptynode.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

SimPtyNode::SimPtyNode(const QString& nodePath, QObject* parent) : SimPtyNode(nodePath, KeepLine, parent) {}

SimPtyNode::SimPtyNode(const QString& nodePath, Removal removal, QObject* parent)
    : QObject(parent), m_node(nodePath), m_removal(removal)
{
}

SimPtyNode::~SimPtyNode()
{
    ::unlink(m_node.toLocal8Bit().constData());
    closeLine();
}

bool SimPtyNode::open(QString* error)
{
    if (!openLine(error))
        return false;
    if (!createNode()) {
        if (error)
            *error = QStringLiteral("cannot link ") + m_node + QStringLiteral(" to ") + m_slaveName;
        return false;
    }
    return true;
}

void SimPtyNode::closeLine()
{
    // The notifier goes before the descriptor it watches is closed; otherwise it would be left
    // watching a dead or reused number. Resetting both descriptors to -1 makes a second call
    // harmless.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    m_slaveName.clear();
}

bool SimPtyNode::openLine(QString* error)
{
    struct termios tio;
    std::memset(&tio, 0, sizeof tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B1152000);
    ::cfsetospeed(&tio, B1152000);
    char name[128] = {0};
    if (::openpty(&m_master, &m_slave, name, &tio, nullptr) != 0) {
        if (error)
            *error = QStringLiteral("openpty: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_slaveName = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    return true;
}

void SimPtyNode::onReadable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        // The master is non-blocking, so a read that finds nothing more returns -1 and ends the
        // loop instead of stalling the event loop.
        if (n <= 0)
            break;
        if (m_reader)
            m_reader(QByteArray(buf, int(n)));
    }
}

int SimPtyNode::write(const QByteArray& data)
{
    if (m_master < 0)
        return -1;
    int done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_master, data.constData() + done, size_t(data.size() - done));
        if (n <= 0)
            break;   // the line is full (nobody reads): the rest is lost
        done += int(n);
    }
    return done;
}

bool SimPtyNode::removeNode()
{
    QFileInfo fi(m_node);
    // A node that is already absent counts as removed. The link test comes first because exists()
    // follows the link and is false for one whose target has gone.
    const bool gone = (!fi.isSymLink() && !fi.exists()) || ::unlink(m_node.toLocal8Bit().constData()) == 0;
    // Closing the master hangs up every holder of the slave end.
    if (gone && m_removal == HangUp)
        closeLine();
    return gone;
}

bool SimPtyNode::hangUp()
{
    if (!removeNode())
        return false;
    // For a HangUp node removeNode() has already closed the line and this does nothing; for a
    // KeepLine node it is what causes the hang-up.
    closeLine();
    return true;
}

bool SimPtyNode::createNode()
{
    if (m_master < 0 && !openLine(nullptr))
        return false;
    if (m_slaveName.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_node).absolutePath());
    const QFileInfo fi(m_node);
    // symlink() fails on an existing path, so a link left by an earlier run is cleared first.
    if (fi.isSymLink() || fi.exists())
        ::unlink(m_node.toLocal8Bit().constData());
    return ::symlink(m_slaveName.toLocal8Bit().constData(), m_node.toLocal8Bit().constData()) == 0;
}

bool SimPtyNode::nodeExists() const
{
    // Looks at the link alone: a dangling link counts as existing, an ordinary file at the path
    // does not.
    return QFileInfo(m_node).isSymLink();
}
