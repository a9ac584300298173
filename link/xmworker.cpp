#include "xmworker.h"

#include "fwloaderentry.h"
#include "fwupgradetiming.h"
#include "serialio.h"
#include "vcommandrunner.h"
#include "xmodem.h"

#include <QDebug>
#include <QMetaType>
#include <QThread>

namespace {

const quint32 kEnterBootLoader = 0x800A;

// The newer board: host command 0x800A, then 'c' until it answers 'Y' from
// its loader; every command is answered 'g' ('y' for the connect). The
// operator sees how long a loader that never answers keeps the dialog
// waiting (one read is about a millisecond).
class StandardLoaderEntry : public FwLoaderEntry
{
public:
    void begin() override
    {
        VCommandRunner::runLine(QStringLiteral("civ stop"));
        m_shownSeconds = -1;
    }
    void end() override { VCommandRunner::runLine(QStringLiteral("civ start")); }
    QString tag(bool ok) const override { return ok ? QStringLiteral("[OK] ") : QStringLiteral("[ERR] "); }

    bool enter(int fd, XMWorker* worker) override
    {
        const fwupgrade_timing_t timing = fwUpgradeTiming();
        // A loader that never answers the entry fails the connect exchange
        // too, so the entry's count runs on into it.
        const int connectMs = timing.commandTries * timing.commandReads;
        if (fd > 0) {
            int emptyReads = timing.handshakeReads;
            int dataReads = timing.handshakeReads;
            int yes = 0;
            QByteArray rx(10240, '\0');
            for (int pass = 0;; pass = (pass + 1) % 100) {
                if (pass == 0) {
                    const char c = 'c';
                    serial_write_all(fd, &c, 1);
                    emit worker->sig_sendCommandEx(kEnterBootLoader);
                }
                QThread::msleep(1);
                const qint64 n = serial_read_now(fd, rx.data(), rx.size());
                if (n > 0) {
                    qDebug() << "[INFO] Get rx buffer" << n << dataReads;
                    if (n == 1 && (rx[0] & ~0x20) == 'Y')
                        ++yes;
                    if (--dataReads <= 0) {
                        qDebug() << "[ERR] Clear rx buffer timeout";
                        break;
                    }
                } else if (--emptyReads <= 0) {
                    qDebug() << "[ERR] Wait IAP respond timeout";
                    break;
                }
                timeLeft(worker, emptyReads + connectMs);
                if (yes > timing.handshakeYes) {
                    qDebug() << "[OK] Get IAP respond";
                    break;
                }
            }
        }
        qDebug() << "[OK] Start IAP connection";
        if (!send_cmd(fd, 'c', 'y', [this, worker](int ms) { timeLeft(worker, ms); })) {
            qDebug() << "[ERR] IAP failed, connect timeout";
            return false;
        }
        return true;
    }

    bool command(int fd, Command c, XMWorker* worker) override
    {
        qDebug() << (c == Erase ? "[OK] Start IAP erase app flash" : "[OK] Start IAP xmodem transfer");
        return send_cmd(fd, c == Erase ? 'r' : 'p', 'g', [this, worker](int ms) { timeLeft(worker, ms); });
    }

private:
    void timeLeft(XMWorker* worker, int ms)
    {
        const int seconds = (qMax(ms, 0) + 999) / 1000;
        if (seconds != m_shownSeconds) {
            m_shownSeconds = seconds;
            emit worker->sig_timeLeft(seconds);
        }
    }

    int m_shownSeconds = -1;
};

} // namespace

std::shared_ptr<FwLoaderEntry> FwLoaderEntry::standard()
{
    return std::make_shared<StandardLoaderEntry>();
}

bool send_cmd(int fd, char cmd, char expected, const std::function<void(int)>& msLeft)
{
    const fwupgrade_timing_t timing = fwUpgradeTiming();
    for (int tries = timing.commandTries; tries > 0;) {
        // A byte that cannot leave gets no answer: no use waiting for one.
        if (!serial_write_all(fd, &cmd, 1))
            return false;
        for (int i = 0; i < timing.commandReads; ++i) {
            char c;
            if (serial_read_now(fd, &c, 1) == 1 && c == expected)
                return true;
            QThread::msleep(1);
            if (msLeft)
                msLeft((tries - 1) * timing.commandReads + timing.commandReads - 1 - i);
        }
        --tries;
        qDebug("[ERR] no respond to cmd %c, retry %d", cmd, tries);
    }
    return false;
}

int send_cmd(int fd, char cmd, char* answer, int attempts)
{
    if (!serial_write_all(fd, &cmd, 1))
        return 0;
    for (int i = 0; i < attempts; ++i) {
        char c = 0;
        if (serial_read_now(fd, &c, 1) == 1 && c != 0) {
            if (answer)
                *answer = c;
            return 1;
        }
        if (i + 1 < attempts)
            QThread::msleep(1);
    }
    return 0;
}

bool fw_await_loader_greeting(int fd)
{
    const fwupgrade_timing_t timing = fwUpgradeTiming();
    for (int tries = 1;; ++tries) {
        char c = 0;
        int misses = 0;
        while (misses < timing.greetingReads) {
            if (serial_read_now(fd, &c, 1) == 1 && c != 0)
                break;
            ++misses;
            QThread::msleep(1);
        }
        if (misses >= timing.greetingReads) {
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

void XMWorker::slot_progressUpdate(int percent)
{
    emit sig_progressUpdate(percent);
}

void XMWorker::slot_start(QByteArray image, qint32 givenFd)
{
    qDebug() << this << "started," << image.size();
    m_entry->begin();
    const int fd = m_entry->port(givenFd);

    bool ok = false;
    if (!m_entry->enter(fd, this)) {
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
