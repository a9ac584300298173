/*
 * Feeds key and encoder events to a program through named FIFOs, and registers the control
 * commands that trigger them. key(), holdKey() and turn() all end in writeEvent(), which opens the
 * node, writes one event with its sync record and closes it again, so no descriptor lives between
 * calls. A failed write returns false with the reason in m_lastError, which the command handlers
 * send back as the error reply. The FIFOs must exist beforehand, since open() only checks them.
 */
#include "inputfifo.h"

#include "control.h"
#include "simcontext.h"

#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using simctl::err;
using simctl::ok;
using simctl::toInt;

SimInputFifo::SimInputFifo(const QString& sysroot, QObject* parent)
    : QObject(parent)
    , m_sysroot(sysroot)
{
}

QString SimInputFifo::nodePath(int device) const
{
    return m_sysroot + QStringLiteral("/dev/input/event%1").arg(device);
}

bool SimInputFifo::open(QString* error)
{
    for (int i = 0; i < DeviceCount; ++i) {
        const QString path = nodePath(i);
        struct stat st;
        // The type matters as well as the presence: a regular file would accept writes with no
        // reader and simply grow.
        if (::stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
            if (error)
                *error = path + QStringLiteral(" is not a FIFO");
            return false;
        }
    }
    return true;
}

bool SimInputFifo::hasReader(int device) const
{
    if (device < 0 || device >= DeviceCount)
        return false;
    // A write end opened without waiting exists only while a reader does.
    const int fd = ::open(nodePath(device).toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Any open error, a missing node included, counts as no reader.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool SimInputFifo::writeEvent(int device, quint16 type, quint16 code, qint32 value)
{
    if (device < 0 || device >= DeviceCount) {
        m_lastError = QStringLiteral("no input device %1").arg(device);
        return false;
    }
    const QString dropped = QStringLiteral("dropped: no program holds event%1").arg(device);
    // Fails with ENXIO while nobody reads: the record is dropped, as a real
    // device's events are while it is closed.
    const int fd = ::open(nodePath(device).toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_lastError = errno == ENXIO ? dropped
                                     : QStringLiteral("open event%1: ").arg(device) + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    input_event ev[2];
    // Clearing both records also leaves the sync record's value at 0, so only its type and code
    // need setting.
    std::memset(ev, 0, sizeof ev);
    timeval now;
    ::gettimeofday(&now, nullptr);
    for (input_event& e : ev) {
        // These names come from the kernel header and stand for the time fields whichever layout
        // the platform's input_event has.
        e.input_event_sec = now.tv_sec;
        e.input_event_usec = now.tv_usec;
    }
    ev[0].type = type;
    ev[0].code = code;
    ev[0].value = value;
    ev[1].type = EV_SYN;
    ev[1].code = SYN_REPORT;
    // One write of whole records: a FIFO keeps writes up to PIPE_BUF together.
    // A reader gone since the open gives EPIPE (SIGPIPE is ignored).
    const ssize_t n = ::write(fd, ev, sizeof ev);
    // Saved at once because close() may overwrite errno before the message is chosen.
    const int writeErrno = errno;
    ::close(fd);
    if (n == ssize_t(sizeof ev))
        return true;
    // With O_NONBLOCK a full FIFO fails at once instead of stalling the simulator. The pair is far
    // below PIPE_BUF, so it goes in whole or not at all and the reader never sees half an event.
    m_lastError = n < 0 && writeErrno == EPIPE ? dropped : QStringLiteral("input FIFO event%1 full").arg(device);
    return false;
}

// The value follows evdev: 1 is a press, 0 a release and 2 an autorepeat.
bool SimInputFifo::key(quint16 code, qint32 value)
{
    return writeEvent(0, EV_KEY, code, value);
}

bool SimInputFifo::holdKey(quint16 code, int ms)
{
    if (!key(code, 1))
        return false;
    // Returns without waiting; the release is sent from the event loop, and its result is not
    // reported. Passing this as the context cancels the release if the object is destroyed first.
    QTimer::singleShot(ms, this, [this, code] { key(code, 0); });
    return true;
}

bool SimInputFifo::turn(int axis, int steps)
{
    if (axis < 0 || axis > 3)
        return false;
    const int one = steps < 0 ? -1 : 1;
    // turn(2, -3) writes three events with code 2 and value -1 to event3. A failure stops the
    // loop, but the detents before it have been delivered. Zero steps write nothing and succeed
    // even without a reader.
    for (int i = 0; i < qAbs(steps); ++i)
        if (!writeEvent(axis + 1, EV_REL, quint16(axis), one))
            return false;
    return true;
}

namespace {

SimModuleRegistrar g_inputFifo("inputfifo", [](SimContext& ctx, QString* error) {
    // The parent is the same object that holds the handlers capturing this pointer, so it stays
    // valid as long as the commands can run.
    auto* fifo = new SimInputFifo(ctx.sysroot, ctx.control);
    if (!fifo->open(error))
        return false;
    ctx.control->addCommand(
        QStringLiteral("key"), QStringLiteral("key press|release|repeat <code> | key click <code> [<ms>] | key hold <code> <ms>"),
        [fifo](const QStringList& a) {
            qint64 code = 0;
            // The range is checked before the casts to quint16, which would wrap: 65537 would turn
            // into key 1.
            if (a.size() < 2 || !toInt(a[1], &code) || code < 0 || code > 0x2FF)
                return err(QStringLiteral("usage: key press|release|repeat|click|hold <code> [<ms>]"));
            const QString& how = a[0];
            bool done = false;
            if (how == QLatin1String("press") && a.size() == 2) {
                done = fifo->key(quint16(code), 1);
            } else if (how == QLatin1String("release") && a.size() == 2) {
                done = fifo->key(quint16(code), 0);
            } else if (how == QLatin1String("repeat") && a.size() == 2) {
                done = fifo->key(quint16(code), 2);
            } else if (how == QLatin1String("click") || how == QLatin1String("hold")) {
                // A click may leave out its time and gets 100 ms, whereas hold must state one.
                // Both answer once the press is written, with the release still to come.
                qint64 ms = 100;
                if (a.size() == 3) {
                    if (!toInt(a[2], &ms) || ms < 0 || ms > 600000)
                        return err(QStringLiteral("ms must be 0..600000"));
                } else if (how == QLatin1String("hold") || a.size() != 2) {
                    return err(QStringLiteral("usage: key hold <code> <ms>"));
                }
                done = fifo->holdKey(quint16(code), int(ms));
            } else {
                return err(QStringLiteral("usage: key press|release|repeat|click|hold <code> [<ms>]"));
            }
            return done ? ok() : err(fifo->lastError());
        });
    ctx.control->addCommand(QStringLiteral("encoder"), QStringLiteral("encoder <axis 0..3> <steps>"),
                            [fifo](const QStringList& a) {
        qint64 axis = 0, steps = 0;
        // The limit bounds how long one command occupies the event loop, as each step is its own
        // open, write and close.
        if (a.size() != 2 || !toInt(a[0], &axis) || axis < 0 || axis > 3 || !toInt(a[1], &steps)
            || qAbs(steps) > 1000)
            return err(QStringLiteral("usage: encoder <axis 0..3> <steps -1000..1000>"));
        return fifo->turn(int(axis), int(steps)) ? ok() : err(fifo->lastError());
    });
    // Lets a test wait until the program holds its input devices: keys sent
    // before that are dropped.
    ctx.control->addCommand(QStringLiteral("input"), QStringLiteral("input readers: 1 per node event0..4 a program holds"),
                            [fifo](const QStringList& a) {
        if (a != QStringList{QStringLiteral("readers")})
            return err(QStringLiteral("usage: input readers"));
        // The answer lists the nodes in order, so "1 0 0 0 0" means only event0 is held. Probing
        // writes no record, so the reader gets no event from it.
        QStringList held;
        for (int i = 0; i < SimInputFifo::DeviceCount; ++i)
            held << QString::number(fifo->hasReader(i) ? 1 : 0);
        return ok(held.join(QLatin1Char(' ')));
    });
    return true;
});

} // namespace
