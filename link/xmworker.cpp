#include "xmworker.h"

#include "fwupgradetiming.h"
#include "serialio.h"
#include "vcommandrunner.h"
#include "xmodem.h"

#include <QDebug>
#include <QMetaType>
#include <QThread>

namespace {
const quint32 kEnterBootLoader = 0x800A;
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

XMWorker::XMWorker(QObject* parent)
    : QObject(parent)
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

void XMWorker::slot_start(QByteArray image, qint32 fd)
{
    qDebug() << this << "started," << image.size();
    VCommandRunner::runLine(QStringLiteral("civ stop"));
    const fwupgrade_timing_t timing = fwUpgradeTiming();

    // The operator sees how long a loader that never answers keeps the
    // dialog waiting: one read is about a millisecond.
    int shownSeconds = -1;
    const auto timeLeft = [this, &shownSeconds](int ms) {
        const int seconds = (qMax(ms, 0) + 999) / 1000;
        if (seconds != shownSeconds) {
            shownSeconds = seconds;
            emit sig_timeLeft(seconds);
        }
    };
    // A loader that never answers the entry fails the connect exchange too,
    // so the entry's count runs on into it.
    const int connectMs = timing.commandTries * timing.commandReads;

    // Bring the board into its boot loader: it answers our 'c' with 'Y' once
    // it runs there.
    if (fd > 0) {
        int emptyReads = timing.handshakeReads;
        int dataReads = timing.handshakeReads;
        int yes = 0;
        QByteArray rx(10240, '\0');
        for (int pass = 0;; pass = (pass + 1) % 100) {
            if (pass == 0) {
                const char c = 'c';
                serial_write_all(fd, &c, 1);
                emit sig_sendCommandEx(kEnterBootLoader);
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
            timeLeft(emptyReads + connectMs);
            if (yes > timing.handshakeYes) {
                qDebug() << "[OK] Get IAP respond";
                break;
            }
        }
    }

    bool ok = false;
    qDebug() << "[OK] Start IAP connection";
    if (!send_cmd(fd, 'c', 'y', timeLeft)) {
        qDebug() << "[ERR] IAP failed, connect timeout";
    } else {
        qDebug() << "[OK] Start IAP erase app flash";
        if (!send_cmd(fd, 'r', 'g', timeLeft)) {
            qDebug() << "[ERR] IAP failed, can't erase flash";
        } else {
            qDebug() << "[OK] Start IAP xmodem transfer";
            if (!send_cmd(fd, 'p', 'g', timeLeft)) {
                qDebug() << "[ERR] IAP failed, can't start xmodem";
            } else {
                qDebug() << "[OK] xmodem started";
                Xmodem xmodem(nullptr, fd);
                connect(&xmodem, &Xmodem::sig_sendProgress, this, &XMWorker::slot_progressUpdate);
                ok = xmodem.sendFile(image.constData(), image.size());
                if (!ok)
                    qDebug() << "[ERR] xmodem send file failed";
            }
        }
    }

    qDebug() << this << "finished.";
    VCommandRunner::runLine(QStringLiteral("civ start"));
    emit sig_finished(ok ? 0 : -1);
}
