#include "basecomm.h"

#include "seriallinekeeper.h"
#include "uart.h"
#include "vtransmitepoch.h"
#include "vlogcategories.h"

#include <QDebug>
#include <QThread>

#include <cerrno>
#include <memory>

#include <termios.h>
#include <unistd.h>

namespace {

// Passes of 5 ms between two attempts to open a lost port: about a second.
constexpr int kReopenPasses = 200;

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

    // The port record outlives the keeper, which closes the line through it.
    const std::unique_ptr<uart_t, void (*)(uart_t*)> record(uart_create(devicePath(), B1152000), uart_destroy);
    uart_t* const uart = record.get();
    // The board's port exists from boot, but it goes away with a board that
    // restarts (or an adapter unplugged): then it is closed and opened again
    // about once a second.
    SerialLineKeeper line("report line", logSerial,
                          {[uart] { return uart ? uart_open(uart) : -1; }, [uart](int) { uart_close(uart); }},
                          kReopenPasses);
    if (line.open() < 0) {
        qDebug() << this << "can't create uart";
    } else {
        ::tcflush(line.fd(), TCIOFLUSH);
    }
    m_fd = line.fd();
    m_lineSeen = line.everOpened();
    char* const rx = reinterpret_cast<char*>(uart && uart->rxbuf ? uart->rxbuf : nullptr);
    char fallback[UART_BUFFER_SIZE];
    char* const readBuf = rx ? rx : fallback;

    int emptyReads = 0;
    int badFdCount = 0;
    // The count before the read ahead of this one: bytes a read returns came
    // after the read before it was made, so a frame that begins in a read's
    // bytes was made after that count.
    auto count = [this] { return m_epoch ? m_epoch->current() : VTransmitEpoch::MadeNow; };
    quint64 beforeLastRead = count();
    quint64 frameStamp = beforeLastRead;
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
            if (line.isOpen()) {
                for (int guard = 0; guard < 1024; ++guard) {
                    const ssize_t n = ::read(line.fd(), readBuf, UART_BUFFER_SIZE);
                    if (n <= 0)
                        break;
                }
            }
            qDebug() << "uart resume.";
            drain = false;
            continue;
        }

        bool gotData = false;
        // A port that never opened is reported now and then; a lost one was
        // reported once, when it went.
        if (!line.isOpen() && !line.everOpened() && ++badFdCount > 1000) {
            qDebug() << "uart read time out," << m_fd.load();
            badFdCount = 0;
        }
        const quint64 beforeThisRead = count();
        const ssize_t n = line.read(readBuf, UART_BUFFER_SIZE);
        m_fd = line.fd();
        m_lineSeen = line.everOpened();
        if (n > 0) {
            if (m_framer.size() == 0)
                frameStamp = beforeLastRead;
            m_framer.append(readBuf, int(n));
            emptyReads = 0;
            badFdCount = 0;
            gotData = true;
        } else if (++emptyReads > 5 && m_framer.size() > 0) {
            // About 30 ms of silence (or the line gone): a partial frame goes.
            m_framer.clear();
        }

        const bool full = m_framer.size() > MAX_RXBUF_SIZE;
        if (full)
            qDebug() << "rx buffer full," << m_framer.size();
        if (gotData || full) {
            while (!m_stop && m_framer.next(&m_lastReport)) {
                emit sig_slaveReport(m_lastReport, frameStamp);
                // What follows this frame's end came in this read.
                frameStamp = beforeLastRead;
            }
        }
        beforeLastRead = beforeThisRead;
        QThread::msleep(5);
    }

    m_fd = -1;
    qDebug() << this << QThread::currentThreadId() << "exited";
}
