#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class FwLoaderEntry;

// Runs one baseband firmware upgrade in a thread of its own: brings the
// board into its boot loader, has it erase the application flash and sends
// the image with XMODEM-1K, all over the report line's descriptor.
class XMWorker : public QObject
{
    Q_OBJECT
public:
    // The newer board's loader entry.
    explicit XMWorker(QObject* parent = nullptr);
    XMWorker(std::shared_ptr<FwLoaderEntry> entry, QObject* parent = nullptr);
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

private:
    std::shared_ptr<FwLoaderEntry> m_entry;
};

// One boot-loader command: writes `cmd` and waits for `expected`, with the
// tries and reads of the upgrade timings. False when no try got the reply.
// `msLeft`, when given, hears after every read how many milliseconds of
// reads are left before the exchange gives up.
bool send_cmd(int fd, char cmd, char expected, const std::function<void(int)>& msLeft = {});

// The older loader's command: writes `cmd` once and reads up to `attempts`
// single bytes, 1 ms apart; the first non-zero byte goes to `answer` (when
// given) and the result is 1, else 0. The answer is not compared.
int send_cmd(int fd, char cmd, char* answer, int attempts);
