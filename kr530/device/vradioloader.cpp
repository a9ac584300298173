#include "vradioloader.h"

#include "fwloaderentry.h"
#include "fwupgradetiming.h"
#include "serialio.h"
#include "vcommandrunner.h"
#include "vradio.h"
#include "xmworker.h"

#include <QDebug>
#include <QThread>

#include <atomic>

namespace kr530 {

namespace {

const int kSettleMs = 100;

void runLines(std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        VCommandRunner::runLine(QString::fromLatin1(line));
}

class RadioLoaderEntry : public FwLoaderEntry
{
public:
    void begin() override { m_erased.store(false); }
    int port(int) override { return vradio_uart_fd(); }
    bool enter(int, XMWorker* worker) override
    {
        if (vradio_start_xmodem([worker](qint64 ms) { worker->timeLeft(ms); }))
            return true;
        qDebug() << "start xmodem failed!";
        return false;
    }
    bool command(int fd, Command c, XMWorker* worker) override
    {
        const fwupgrade_timing_t timing = fwUpgradeTiming();
        char answer = 0;
        const auto timeLeft = [worker](qint64 ms) { worker->timeLeft(ms); };
        const bool answered = c == Erase ? send_cmd(fd, 'r', &answer, timing.eraseAttempts, timeLeft) == 1
                                         : send_cmd(fd, 'p', &answer, timing.programAttempts, timeLeft) == 1;
        if (c == Erase && answered)
            m_erased.store(true);
        return answered;
    }
    // The reader listens again: to the new firmware, to a loader that gave
    // up and started the old one, or to a board left silent in its loader.
    void end() override { vradio_set_uart_suspend(0); }
    QString tag(bool) const override { return QString(); }
    bool pausesReportLine() const override { return false; }
    // Once the flash is erased there is no application to start: whatever
    // failed after that, the board waits in its loader for another upgrade.
    bool failureKeepsLoader() const override { return m_erased.load(); }
    bool translated() const override { return false; }

private:
    // Written by the worker's thread, read by the dialog after the run.
    std::atomic<bool> m_erased{false};
};

} // namespace

bool vradio_start_xmodem(const std::function<void(qint64)>& msLeft)
{
    const fwupgrade_timing_t timing = fwUpgradeTiming();
    vradio_set_uart_suspend(1);
    QThread::msleep(kSettleMs);
    const int fd = vradio_uart_fd();
    serial_drain(fd);

    // Boot line low, reset high ...
    runLines({"echo 203 > /sys/class/gpio/export", "echo \"out\" > /sys/class/gpio/gpio203/direction",
              "echo 0 > /sys/class/gpio/gpio203/value", "echo 204 > /sys/class/gpio/export",
              "echo \"out\" > /sys/class/gpio/gpio204/direction", "echo 1 > /sys/class/gpio/gpio204/value"});
    QThread::msleep(kSettleMs);
    serial_drain(fd);
    // ... and low again: the board restarts into its loader.
    runLines({"echo 0 > /sys/class/gpio/gpio204/value", "echo 204 > /sys/class/gpio/unexport"});
    QThread::msleep(ulong(timing.resetSettleMs));

    const bool greeted = fw_await_loader_greeting(fd, msLeft);
    runLines({"echo 1 > /sys/class/gpio/gpio203/value", "echo 203 > /sys/class/gpio/unexport"});
    return greeted;
}

std::shared_ptr<FwLoaderEntry> vradio_loader_entry()
{
    return std::make_shared<RadioLoaderEntry>();
}

} // namespace kr530
