#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class FwLoaderEntry;
struct fwupgrade_timing_t;

// Hears, while a wait runs, how many milliseconds are left before it gives up.
using FwTimeLeft = std::function<void(qint64)>;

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

    // Milliseconds left before the wait for the boot loader gives up, from
    // the loader entry in the worker's thread: sig_timeLeft when the whole
    // seconds change.
    void timeLeft(qint64 ms);

    // True while the loader entry runs. Its entry requests are relayed by
    // another thread, which may hand one on late: a request taken after the
    // entry ended would start the loader again after the upgrade, so the
    // relay drops it. Shared, so the relay may ask after the worker is gone.
    std::shared_ptr<const std::atomic_bool> entering() const { return m_entering; }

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
    std::shared_ptr<std::atomic_bool> m_entering = std::make_shared<std::atomic_bool>(false);
    int m_shownSeconds = -1;
};

// One boot-loader command: writes `cmd` and waits for `expected`, with the
// tries and their waits of the upgrade timings. False when no try got the
// reply. `msLeft`, when given, hears after every read how many milliseconds
// are left before the exchange gives up.
bool send_cmd(int fd, char cmd, char expected, const FwTimeLeft& msLeft = {});

// The older loader's command: writes `cmd` once and reads single bytes for
// up to `attempts` milliseconds; the first non-zero byte goes to `answer`
// (when given) and the result is 1, else 0. The answer is not compared.
int send_cmd(int fd, char cmd, char* answer, int attempts, const FwTimeLeft& msLeft = {});

// The pause between two reads of a wait that got nothing.
void fw_poll_pause(const fwupgrade_timing_t& timing);
