/*
 * Brings the board into its firmware loader and gives the upgrade code its commands over the same
 * UART. Entering suspends the UART's normal use, restarts the board with the boot line held low
 * and waits for the loader's greeting; erase and program commands follow on that port, and end
 * lifts the suspension.
 */
#include "vradioloader.h"

#include "fwloaderentry.h"
#include "fwupgradetiming.h"
#include "serialio.h"
#include "vcommandrunner.h"
#include "vradio.h"
#include "xmworker.h"

#include <QDebug>
#include <QThread>

namespace kr530 {

namespace {

// Milliseconds, used after the suspension and again after reset goes high, each time before the
// UART is drained.
const int kSettleMs = 100;

// Runs the lines in the order given; a line's result is not looked at, so a failed one does not
// stop the rest.
void runLines(std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        VCommandRunner::runLine(QString::fromLatin1(line));
}

class RadioLoaderEntry : public FwLoaderEntry
{
public:
    int port(int) override { return vradio_uart_fd(); }
    bool enter(int, XMWorker*) override
    {
        if (vradio_start_xmodem())
            return true;
        qDebug() << "start xmodem failed!";
        return false;
    }
    bool command(int fd, Command c, XMWorker*) override
    {
        const fwupgrade_timing_t timing = fwUpgradeTiming();
        char answer = 0;
        // Erase sends 'r', any other command 'p'; only a return of exactly 1 counts as success.
        return c == Erase ? send_cmd(fd, 'r', &answer, timing.eraseAttempts) == 1
                          : send_cmd(fd, 'p', &answer, timing.programAttempts) == 1;
    }
    // Frames come again from the board (its loader or the new firmware).
    void end() override { vradio_set_uart_suspend(0); }
    QString tag(bool) const override { return QString(); }
    bool pausesReportLine() const override { return false; }
    bool failureKeepsLoader() const override { return false; }
    bool translated() const override { return false; }
};

} // namespace

bool vradio_start_xmodem()
{
    const fwupgrade_timing_t timing = fwUpgradeTiming();
    // Stays in force when this function returns, greeted or not: the transfer needs the port to
    // itself until end is called.
    vradio_set_uart_suspend(1);
    QThread::msleep(kSettleMs);
    const int fd = vradio_uart_fd();
    serial_drain(fd);

    // Boot line low, reset high ...
    runLines({"echo 203 > /sys/class/gpio/export", "echo \"out\" > /sys/class/gpio/gpio203/direction",
              "echo 0 > /sys/class/gpio/gpio203/value", "echo 204 > /sys/class/gpio/export",
              "echo \"out\" > /sys/class/gpio/gpio204/direction", "echo 1 > /sys/class/gpio/gpio204/value"});
    QThread::msleep(kSettleMs);
    // Drops what arrived before the restart, so that old bytes are not taken for the greeting.
    serial_drain(fd);
    // ... and low again: the board restarts into its loader.
    runLines({"echo 0 > /sys/class/gpio/gpio204/value", "echo 204 > /sys/class/gpio/unexport"});
    QThread::msleep(ulong(timing.resetSettleMs));

    const bool greeted = fw_await_loader_greeting(fd);
    // Only after the wait, as the boot line must be low while the board restarts; done on failure
    // too, so the pin is released either way.
    runLines({"echo 1 > /sys/class/gpio/gpio203/value", "echo 203 > /sys/class/gpio/unexport"});
    return greeted;
}

std::shared_ptr<FwLoaderEntry> vradio_loader_entry()
{
    return std::make_shared<RadioLoaderEntry>();
}

} // namespace kr530
