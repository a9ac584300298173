#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

// Runs one baseband firmware upgrade in a thread of its own: brings the
// board into its boot loader, has it erase the application flash and sends
// the image with XMODEM-1K, all over the report line's descriptor.
class XMWorker : public QObject
{
    Q_OBJECT
public:
    explicit XMWorker(QObject* parent = nullptr);
    ~XMWorker() override;

public slots:
    void slot_start(QByteArray image, qint32 fd);
    void slot_progressUpdate(int percent);

signals:
    void sig_progressUpdate(int percent);
    // 0 after the receiver acknowledged the end of the transfer, negative when
    // any step failed.
    void sig_finished(int result);
    // A host command for the baseband (0x800A: enter the boot loader).
    void sig_sendCommandEx(quint32 cmd);
    // Whole seconds left before the wait for the boot loader gives up (the
    // entry and its commands, before the transfer starts); sent when the
    // figure changes.
    void sig_timeLeft(int seconds);
};

// One boot-loader command: writes `cmd` and waits for `expected`, with the
// tries and reads of the upgrade timings. False when no try got the reply.
// `msLeft`, when given, hears after every read how many milliseconds of
// reads are left before the exchange gives up.
bool send_cmd(int fd, char cmd, char expected, const std::function<void(int)>& msLeft = {});
