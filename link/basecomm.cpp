#include "basecomm.h"

#include "uart.h"

#include <QDebug>
#include <QThread>

#include <cerrno>

#include <termios.h>
#include <unistd.h>

namespace {

// Sleeps up to `ms`, waking early when `until` holds, so stop() and resume()
// are not held up by a long sleep.
template <typename Pred>
void sleepUnless(int ms, Pred until)
{
    for (int left = ms; left > 0 && !until(); left -= 10)
        QThread::msleep(unsigned(left < 10 ? left : 10));
}

} // namespace

BaseComm::BaseComm(QObject* parent) : QObject(parent)
{
}

BaseComm::~BaseComm() = default;

void BaseComm::stop() { m_stop = true; }
void BaseComm::pause() { m_paused = true; }
void BaseComm::resume() { m_paused = false; }

void BaseComm::start()
{
    qDebug() << this << QThread::currentThreadId() << "started";

    uart_t* uart = uart_create(devicePath(), B1152000);
    const int fd = uart ? uart_open(uart) : -1;
    if (fd <= 0) {
        // Not retried: the port is a fixed device that exists from boot.
        qDebug() << this << "can't create uart";
    } else {
        m_fd = fd;
        ::tcflush(fd, TCIOFLUSH);
    }
    char* const rx = reinterpret_cast<char*>(uart && uart->rxbuf ? uart->rxbuf : nullptr);
    char fallback[UART_BUFFER_SIZE];
    char* const readBuf = rx ? rx : fallback;

    int emptyReads = 0;
    int badFdCount = 0;
    bool drain = true;
    bool suspendLogged = false;

    while (!m_stop) {
        if (m_paused) {
            m_framer.clear();
            if (!suspendLogged) {
                qDebug() << "uart suspend.";
                suspendLogged = true;
            }
            sleepUnless(1000, [this] { return m_stop.load() || !m_paused.load(); });
            emptyReads = 0;
            badFdCount = 0;
            drain = true;
            continue;
        }
        suspendLogged = false;

        if (drain) {
            if (fd > 0) {
                for (int guard = 0; guard < 1024; ++guard) {
                    const ssize_t n = ::read(fd, readBuf, UART_BUFFER_SIZE);
                    if (n <= 0)
                        break;
                }
            }
            qDebug() << "uart resume.";
            drain = false;
            continue;
        }

        bool gotData = false;
        if (fd <= 0) {
            if (++badFdCount > 1000) {
                qDebug() << "uart read time out," << fd;
                badFdCount = 0;
            }
        } else {
            const ssize_t n = ::read(fd, readBuf, UART_BUFFER_SIZE);
            if (n > 0) {
                m_framer.append(readBuf, int(n));
                emptyReads = 0;
                badFdCount = 0;
                gotData = true;
            } else if (++emptyReads > 5 && m_framer.size() > 0) {
                // About 30 ms of silence: a partial frame left by a line error goes.
                m_framer.clear();
            }
        }

        const bool full = m_framer.size() > MAX_RXBUF_SIZE;
        if (full)
            qDebug() << "rx buffer full," << m_framer.size();
        if (gotData || full) {
            while (!m_stop && m_framer.next(&m_lastReport))
                emit sig_slaveReport(m_lastReport);
        }
        QThread::msleep(5);
    }

    m_fd = -1;
    uart_destroy(uart);
    qDebug() << this << QThread::currentThreadId() << "exited";
}
