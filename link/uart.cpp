/*
 * Looks after a serial port record from creation to destruction. Creation tries the device,
 * configures it and closes it again; uart_open then brings it back for the actual traffic. The
 * descriptor field is atomic and doubles as the error store, holding a negative errno after a
 * failed open. A hooked thread runs beside the owner until destruction stops it.
 */
#include "uart.h"

#include "vpaths.h"

#include <QDebug>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int openDevice(const char* path)
{
    const QString mapped = VPaths::map(QString::fromLocal8Bit(path));
    if (mapped.isEmpty())
        return -ENOENT;
    const int fd = ::open(mapped.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

// Raw 8N1 at `speed`, reads returning at once (VMIN = VTIME = 0).
bool setRaw(int fd, int speed)
{
    struct termios tio;
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfsetispeed(&tio, speed_t(speed));
    ::cfsetospeed(&tio, speed_t(speed));
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8;
    // Left on, these would alter binary data: ICRNL turns 0x0D into 0x0A, and IXON swallows 0x11
    // and 0x13.
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tio.c_oflag &= ~tcflag_t(OPOST | ONLCR);
    tio.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
    tio.c_cc[VTIME] = 0;
    tio.c_cc[VMIN] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

uart_t* uart_create(const char* path, int speed, int bufferSize)
{
    if (!path || bufferSize <= 0)
        return nullptr;
    uart_t* uart = new (std::nothrow) uart_t;
    if (!uart)
        return nullptr;
    uart->path = strdup(path);
    uart->speed = speed;

    const int fd = openDevice(path);
    if (fd < 0) {
        qDebug("can't open %s", path);
        uart->fd = fd;
        return uart;
    }
    uart->fd = fd;

    if (!setRaw(fd, speed)) {
        qDebug("error in uart parameters");
        return uart;
    }
    uart->spare = static_cast<unsigned char*>(std::calloc(size_t(bufferSize), 1));
    uart->rxbuf = static_cast<unsigned char*>(std::calloc(size_t(bufferSize), 1));
    // Nonzero only when both allocations worked; if just one did, uart_destroy still frees it.
    uart->bufsize = (uart->spare && uart->rxbuf) ? bufferSize : 0;
    uart_close(uart);
    return uart;
}

int uart_open(uart_t* uart)
{
    if (!uart || !uart->path)
        return -EINVAL;
    uart_close(uart);
    int fd = openDevice(uart->path);
    if (fd >= 0 && !setRaw(fd, uart->speed)) {
        // Reads on a line left as it was could block the reader for good.
        qDebug("error in uart parameters");
        ::close(fd);
        fd = -EIO;
    }
    // Stored after the settings took, so other threads do not pick up a descriptor still in its
    // old mode.
    uart->fd = fd;
    return fd;
}

void uart_close(uart_t* uart)
{
    if (!uart)
        return;
    const int fd = uart->fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

int uart_thread_hook(uart_t* uart, void* (*routine)(void*))
{
    if (!uart || !routine || uart->threadStarted)
        return -1;
    uart->stop = false;
    uart->routine = routine;
    if (::pthread_create(&uart->thread, nullptr, routine, nullptr) != 0) {
        qDebug("can't create thread with routine=0x%08X", unsigned(reinterpret_cast<quintptr>(routine)));
        return -1;
    }
    // Set only on success because uart_destroy joins on it. It is not cleared again, so a record
    // takes one thread in its life.
    uart->threadStarted = true;
    return 0;
}

void uart_destroy(uart_t* uart)
{
    if (!uart)
        return;
    qDebug("call uart_destroy()");
    // Stop goes before the suspend flag: a reader that acquires the cleared flag then also sees
    // the stop.
    uart->stop.store(true, std::memory_order_release);
    uart->suspend.store(false, std::memory_order_release);
    // The join waits for the routine to return, so it must precede the close and the frees of what
    // the reader may still use.
    if (uart->threadStarted && ::pthread_join(uart->thread, nullptr) != 0)
        qDebug("can't join thread,");
    uart_close(uart);
    std::free(uart->path);
    std::free(uart->spare);
    std::free(uart->rxbuf);
    delete uart;
}
