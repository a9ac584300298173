#include "xmworker.h"

#include "fwloaderentry.h"
#include "fwupgradetiming.h"
#include "serialio.h"
#include "vcommandrunner.h"
#include "xmodem.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDebug>
#include <QMetaType>
#include <QThread>

namespace {

const quint32 kEnterBootLoader = 0x800A;
// The entry request is repeated this often (every hundredth 1 ms read).
const qint64 kAskEveryMs = 100;

// The newer board: host command 0x800A, then 'c' until it answers 'Y' from
// its loader; every command is answered 'g' ('y' for the connect). The
// operator sees how long a loader that never answers keeps the dialog
// waiting.
class StandardLoaderEntry : public FwLoaderEntry
{
public:
    void begin() override { VCommandRunner::runLine(QStringLiteral("civ stop")); }
    void end() override { VCommandRunner::runLine(QStringLiteral("civ start")); }
    QString tag(bool ok) const override { return ok ? QStringLiteral("[OK] ") : QStringLiteral("[ERR] "); }

    bool enter(int fd, XMWorker* worker) override
    {
        const fwupgrade_timing_t timing = fwUpgradeTiming();
        // A loader that never answers the entry fails the connect exchange
        // too, so the entry's count runs on into it.
        const qint64 connectMs = qint64(timing.commandTries) * timing.commandReads;
        if (fd > 0) {
            const QDeadlineTimer deadline(timing.handshakeReads);
            int dataReads = timing.handshakeReads;
            int yes = 0;
            QByteArray rx(10240, '\0');
            QElapsedTimer sinceAsked;
            for (;;) {
                // Asked again at the clock's pace, as the wait is measured.
                if (!sinceAsked.isValid() || sinceAsked.elapsed() >= kAskEveryMs) {
                    sinceAsked.start();
                    const char c = 'c';
                    serial_write_all(fd, &c, 1);
                    emit worker->sig_sendCommandEx(kEnterBootLoader);
                }
                fw_poll_pause(timing);
                const qint64 n = serial_read_now(fd, rx.data(), rx.size());
                if (n > 0) {
                    qDebug() << "[INFO] Get rx buffer" << n << dataReads;
                    if (n == 1 && (rx[0] & ~0x20) == 'Y')
                        ++yes;
                    if (--dataReads <= 0) {
                        qDebug() << "[ERR] Clear rx buffer timeout";
                        break;
                    }
                } else if (deadline.hasExpired()) {
                    qDebug() << "[ERR] Wait IAP respond timeout";
                    break;
                }
                worker->timeLeft(deadline.remainingTime() + connectMs);
                if (yes > timing.handshakeYes) {
                    qDebug() << "[OK] Get IAP respond";
                    break;
                }
            }
        }
        qDebug() << "[OK] Start IAP connection";
        if (!send_cmd(fd, 'c', 'y', [worker](qint64 ms) { worker->timeLeft(ms); })) {
            qDebug() << "[ERR] IAP failed, connect timeout";
            return false;
        }
        return true;
    }

    bool command(int fd, Command c, XMWorker* worker) override
    {
        qDebug() << (c == Erase ? "[OK] Start IAP erase app flash" : "[OK] Start IAP xmodem transfer");
        return send_cmd(fd, c == Erase ? 'r' : 'p', 'g', [worker](qint64 ms) { worker->timeLeft(ms); });
    }
};

} // namespace

std::shared_ptr<FwLoaderEntry> FwLoaderEntry::standard()
{
    return std::make_shared<StandardLoaderEntry>();
}

void fw_poll_pause(const fwupgrade_timing_t& timing)
{
    QThread::msleep(ulong(qMax(1, timing.pollMs)));
}

namespace {

// Reads single bytes until one that `accept` takes (true, the byte in *c)
// or `waitMs` have passed (false). After each read `msLeft` hears the time
// left, plus `laterMs` of waits still to come; a read that got nothing is
// followed by the poll pause, one that got a refused byte by the next read.
bool await_byte(int fd, qint64 waitMs, const std::function<bool(char)>& accept, char* c, const FwTimeLeft& msLeft,
                qint64 laterMs = 0)
{
    const fwupgrade_timing_t timing = fwUpgradeTiming();
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        char b = 0;
        const bool got = serial_read_now(fd, &b, 1) == 1;
        if (got && accept(b)) {
            if (c)
                *c = b;
            return true;
        }
        if (deadline.hasExpired())
            return false;
        if (msLeft)
            msLeft(laterMs + deadline.remainingTime());
        if (!got)
            fw_poll_pause(timing);
    }
}

bool nonZero(char b)
{
    return b != 0;
}

} // namespace

bool send_cmd(int fd, char cmd, char expected, const FwTimeLeft& msLeft)
{
    const fwupgrade_timing_t timing = fwUpgradeTiming();
    for (int tries = timing.commandTries; tries > 0;) {
        // A byte that cannot leave gets no answer: no use waiting for one.
        if (!serial_write_all(fd, &cmd, 1))
            return false;
        if (await_byte(fd, timing.commandReads, [expected](char b) { return b == expected; }, nullptr, msLeft,
                       qint64(tries - 1) * timing.commandReads))
            return true;
        --tries;
        qDebug("[ERR] no respond to cmd %c, retry %d", cmd, tries);
    }
    return false;
}

int send_cmd(int fd, char cmd, char* answer, int attempts, const FwTimeLeft& msLeft)
{
    if (!serial_write_all(fd, &cmd, 1))
        return 0;
    // A zero byte is no answer, but the next may already be waiting.
    return await_byte(fd, qMax(1, attempts), nonZero, answer, msLeft) ? 1 : 0;
}

bool fw_await_loader_greeting(int fd, const FwTimeLeft& msLeft)
{
    const fwupgrade_timing_t timing = fwUpgradeTiming();
    for (int tries = 1;; ++tries) {
        char c = 0;
        if (!await_byte(fd, timing.greetingReads, nonZero, &c, msLeft)) {
            qDebug() << "IAP timeout";
            return false;
        }
        if (c == 'A' || c == 'a') {
            qDebug() << "start IAP ok";
            return true;
        }
        qDebug() << "wrong ack," << int(quint8(c));
        if (tries >= timing.greetingTries)
            return false;
        QThread::msleep(ulong(timing.greetingRetryMs));
    }
}

XMWorker::XMWorker(QObject* parent)
    : XMWorker(FwLoaderEntry::standard(), parent)
{
}

XMWorker::XMWorker(std::shared_ptr<FwLoaderEntry> entry, QObject* parent)
    : QObject(parent)
    , m_entry(entry ? std::move(entry) : FwLoaderEntry::standard())
{
    qRegisterMetaType<QByteArray>("QByteArray");
}

XMWorker::~XMWorker()
{
    qDebug() << this << "destroyed.";
}

void XMWorker::timeLeft(qint64 ms)
{
    const int seconds = int((qMax<qint64>(ms, 0) + 999) / 1000);
    if (seconds != m_shownSeconds) {
        m_shownSeconds = seconds;
        emit sig_timeLeft(seconds);
    }
}

void XMWorker::slot_progressUpdate(int percent)
{
    emit sig_progressUpdate(percent);
}

void XMWorker::slot_start(QByteArray image, qint32 givenFd)
{
    qDebug() << this << "started," << image.size();
    m_shownSeconds = -1;
    m_entry->begin();
    const int fd = m_entry->port(givenFd);

    bool ok = false;
    m_entering->store(true);
    const bool entered = m_entry->enter(fd, this);
    m_entering->store(false);
    if (!entered) {
        // The entry said why.
    } else if (!m_entry->command(fd, FwLoaderEntry::Erase, this)) {
        qDebug().noquote() << m_entry->tag(false) + QStringLiteral("IAP failed, can't erase flash");
    } else if (!m_entry->command(fd, FwLoaderEntry::Program, this)) {
        qDebug().noquote() << m_entry->tag(false) + QStringLiteral("IAP failed, can't start xmodem");
    } else {
        qDebug().noquote() << m_entry->tag(true) + QStringLiteral("xmodem started");
        Xmodem xmodem(nullptr, fd);
        connect(&xmodem, &Xmodem::sig_sendProgress, this, &XMWorker::slot_progressUpdate);
        ok = xmodem.sendFile(image.constData(), image.size());
        if (!ok)
            qDebug().noquote() << m_entry->tag(false) + QStringLiteral("xmodem send file failed");
    }

    m_entry->end();
    qDebug() << this << "finished.";
    emit sig_finished(ok ? 0 : -1);
}
