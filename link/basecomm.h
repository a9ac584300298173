#pragma once

#include "basecommframer.h"
#include "basecommtypes.h"

#include <QObject>

#include <atomic>
#include <memory>

class VTransmitEpoch;

// The report link: reads the baseband board's report stream from its serial
// port in a worker thread of its own, cuts and checks the frames and hands
// each good report to the main window with sig_slaveReport, stamped with
// the count of the program's transmit changes the report was made under.
//
// stop(), pause() and resume() only set flags and may be called from any
// thread; the loop sees them at its next pass. The firmware upgrade borrows
// the port through portDescriptor() while the link is paused.
class BaseComm : public QObject
{
    Q_OBJECT
public:
    enum BaseCommEnum { MAX_RXBUF_SIZE = 10240 };
    Q_ENUM(BaseCommEnum)

    explicit BaseComm(QObject* parent = nullptr);
    ~BaseComm() override;

    // The serial port's descriptor once start() has opened it, else -1.
    int portDescriptor() const { return m_fd.load(); }
    // True once the serial port has been open, even while it is lost again
    // (closed after a hang-up until it comes back): reports are awaited.
    bool lineEverOpened() const { return m_lineSeen.load(); }
    // Frame statistics (good, wrong length, bad CRC, dropped bytes).
    BaseCommFramer::Counters counters() const { return m_framer.counters(); }
    bool isPaused() const { return m_paused.load(); }

    // The count each report is stamped with (set before start()); without
    // one every report is stamped VTransmitEpoch::MadeNow.
    void setTransmitEpoch(std::shared_ptr<const VTransmitEpoch> epoch) { m_epoch = std::move(epoch); }

    // The port the link reads ("/dev/ttyS1", mapped beneath the sysroot).
    static const char* devicePath() { return "/dev/ttyS1"; }

public slots:
    void start();
    void stop();
    void pause();
    void resume();

signals:
    // `madeIn`: a count the program's transmit changes had reached before
    // the report's first byte came, so the board made it after every change
    // counted up to there.
    void sig_slaveReport(basecomm_pack report, quint64 madeIn);

private:
    std::atomic<bool> m_stop{false};
    basecomm_pack m_lastReport{};
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_fd{-1};
    std::atomic<bool> m_lineSeen{false};
    BaseCommFramer m_framer;
    std::shared_ptr<const VTransmitEpoch> m_epoch;
};
