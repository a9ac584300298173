#include "civtty.h"

#include "vpaths.h"

#include <cerrno>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int civtty_open(const QString& systemPath, int speed, bool* attrFailed)
{
    if (attrFailed)
        *attrFailed = false;
    const QString mapped = VPaths::map(systemPath);
    if (mapped.isEmpty())
        return -1;
    // Non-blocking from the start: a real port without carrier must not hold
    // the open, and a read must return at once whatever VMIN says.
    const int fd = ::open(mapped.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;

    struct termios tio;
    bool ok = ::tcgetattr(fd, &tio) == 0;
    if (ok) {
        ::cfsetispeed(&tio, speed_t(speed));
        ::cfsetospeed(&tio, speed_t(speed));
        tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        tio.c_oflag &= ~tcflag_t(OPOST | ONLCR);
        tio.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
        tio.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    if (!ok) {
        if (attrFailed)
            *attrFailed = true;
        ::close(fd);
        return -1;
    }
    // What waits in the line was sent before anyone here listened: a
    // transmit request from before the program started is nobody's request
    // now, so it must not key the transmitter.
    ::tcflush(fd, TCIFLUSH);
    return fd;
}

int civtty_write(int fd, const char* data, int size)
{
    if (fd < 0 || !data)
        return 0;
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;   // full or failed: a CAT reply is not worth waiting for
    }
    return done;
}

void civtty_flush(int fd)
{
    if (fd < 0)
        return;
    ::tcflush(fd, TCIFLUSH);
    ::tcflush(fd, TCOFLUSH);
}
