// The older board's report line: the frame reader's thread and what the
// window reads of the last frame.
#include "vradio_internal.h"

#include "seriallinekeeper.h"
#include "uart.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vradioinputdev.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstring>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace kr530 {

using namespace vradio_detail;

namespace {

void drainPort(int fd, uint8_t* buffer, int size)
{
    if (fd <= 0 || !buffer || size <= 0)
        return;
    while (::read(fd, buffer, size_t(size)) > 0) {
    }
}

// A frame reports the tuning done: the start is taken back here, in the
// reader's thread, so it stands no longer than the board needs whatever the
// window's thread is doing; the window picks the result up when it next
// looks.
void finishTuning(vradio_t* r, const vradio_frame_t& frame)
{
    QMutexLocker lock(&r->mutex);
    std::atomic<uint32_t>& flags = r->regs.word[Regs::Flags];
    if (!(flags.load() & Regs::FlagAtuStart))
        return;
    const uint8_t* lcs = frame.bytes + vradio_frame_t::kTuner;
    r->atuNetwork.store(uint32_t(lcs[0]) | uint32_t(lcs[1]) << 8 | uint32_t(lcs[2]) << 16 | 1u << 24);
    r->atuFinished.store(1);
    r->transmitEpoch.advance();
    flags.fetch_and(~uint32_t(Regs::FlagAtuStart));
}

// `madeIn`: the count of the program's keying changes the frame was made
// under (VTransmitEpoch).
void processFrame(vradio_t* r, const vradio_frame_t& frame, quint64 madeIn)
{
    {
        QMutexLocker lock(&r->sinkMutex);
        if (r->sampleSink) {
            float iq[2 * vradio_frame_t::kSampleCount];
            frame.samples(iq);
            r->sampleSink(iq, vradio_frame_t::kSampleCount);
        }
    }
    const uint32_t handMic = frame.word(vradio_frame_t::kHandMic);
    r->handMicCode.store(handMic);
    if (VRadioInputDev* input = r->inputDev.load())
        input->slot_inputMessageReceiver(QStringLiteral("handle_key"), QVariant(uint(handMic)));
    const uint32_t status = frame.word(vradio_frame_t::kStatus);
    if (r->paramAdmin)
        r->paramAdmin->txState.store(qint8((status >> 1) & 1u));
    r->transmitEpoch.noteReport((status >> 1) & 1u, madeIn);
    r->externalPower.store(uint8_t((status >> 3) & 1u));
    r->charging.store(uint8_t((status >> 4) & 1u));
    if ((status >> 2) & 1u)
        finishTuning(r, frame);
    {
        QMutexLocker lock(&r->frameMutex);
        std::memcpy(r->frame.bytes, frame.bytes, sizeof frame.bytes);
    }
    r->linkAlive.store(1);
    r->linkCountdown.store(kLinkPasses);
}


uint8_t frameByte(int offset, uint8_t fallback = 0)
{
    vradio_t* r = g_current.load();
    if (!r)
        return fallback;
    QMutexLocker lock(&r->frameMutex);
    return r->frame.bytes[offset];
}

} // namespace

namespace vradio_detail {

// The frame reader: reads the port once a millisecond, hands each good frame
// on and keeps the link's countdown. A line that hangs up or fails (the
// board restarted, its port gone) is closed and opened again about once a
// second, as the newer board's report line is.
void* thread_comm(void*)
{
    vradio_t* r = g_current.load();
    if (!r || !r->uart)
        return nullptr;
    uart_t* uart = r->uart;
    qDebug("thread_comm created, id=0x%08lX, fd=%d", static_cast<unsigned long>(::pthread_self()),
           uart->fd.load());
    SerialLineKeeper line("report line", logSerial,
                          {[uart] { return uart_open(uart); }, [uart](int) { uart_close(uart); }},
                          kReopenPasses);
    line.open();
    // A port missing at creation has no buffer in its record; it may come later.
    std::vector<uint8_t> ownBuffer;
    uint8_t* buffer = uart->rxbuf;
    int bufferSize = uart->bufsize;
    if (!buffer || bufferSize <= 0) {
        ownBuffer.resize(kUartReadSize);
        buffer = ownBuffer.data();
        bufferSize = kUartReadSize;
    }
    drainPort(uart->fd.load(), buffer, bufferSize);

    VRadioFrameSync sync;
    vradio_frame_t frame;
    // The count before the read ahead of this one: bytes a read returns came
    // after the read before it was made, so a frame that begins in a read's
    // bytes was made after that count.
    quint64 beforeLastRead = r->transmitEpoch.current();
    quint64 frameStamp = beforeLastRead;
    bool wasSuspended = true;
    int emptyReads = 0;
    int noPortPasses = 0;
    while (!uart->stop.load(std::memory_order_acquire)) {
        if (uart->suspend.load(std::memory_order_acquire)) {
            sync.clear();
            if (!wasSuspended)
                qDebug("uart suspend.");
            for (int i = 0; i < 100 && !uart->stop.load(std::memory_order_acquire)
                            && uart->suspend.load(std::memory_order_acquire);
                 ++i)
                sleepMs(10);
            emptyReads = 0;
            noPortPasses = 0;
            wasSuspended = true;
            continue;
        }
        if (wasSuspended) {
            drainPort(uart->fd.load(), buffer, bufferSize);
            qDebug("uart resume.");
            wasSuspended = false;
            continue;
        }
        // A port that never opened is reported now and then; a lost one was
        // reported once, when it went.
        if (!line.isOpen() && !line.everOpened() && ++noPortPasses > kNoPortPassesPerLog) {
            qDebug("uart read time out,%d", uart->fd.load());
            noPortPasses = 0;
        }
        const quint64 beforeThisRead = r->transmitEpoch.current();
        const ssize_t n = line.read(buffer, size_t(bufferSize));
        if (n > 0) {
            emptyReads = 0;
            if (sync.size() == 0)
                frameStamp = beforeLastRead;
            size_t before = 0;
            if (sync.append(buffer, size_t(n), &before))
                qDebug("rx buffer full,%zu", before);
            while (sync.next(&frame)) {
                processFrame(r, frame, frameStamp);
                // What follows this frame's end came in this read.
                frameStamp = beforeLastRead;
            }
        } else if (++emptyReads > kEmptyReadsBeforeResync && sync.size() > 0) {
            // A pause between frames, or the line gone: whatever is held
            // belongs to no frame.
            sync.clear();
        }
        if (r->linkCountdown.load() > 0) {
            r->linkCountdown.fetch_sub(1);
        } else if (r->linkAlive.exchange(0)) {
            // The board is gone: a held PTT's request ends with it, so the
            // board back again keys only on a fresh press. Its last report
            // of transmitting counts no longer; the next frame tells again.
            r->builtinPtt.store(0);
            if (r->paramAdmin)
                r->paramAdmin->txState.store(0);
            r->transmitEpoch.noteReport(false, VTransmitEpoch::MadeNow);
            dropReleasedTransmit(r);
        }
        beforeLastRead = beforeThisRead;
        sleepMs(1);
    }
    qDebug("thread_comm exited");
    return nullptr;
}

void presetFrame(vradio_frame_t& frame)
{
    std::memset(frame.bytes, 0, sizeof frame.bytes);
    frame.bytes[vradio_frame_t::kSupply] = 138;
    frame.bytes[vradio_frame_t::kBattery] = 84;
    frame.bytes[vradio_frame_t::kBatteryLevel] = 100;
    frame.bytes[vradio_frame_t::kPresetAfterLevel] = 24;
}

} // namespace vradio_detail

bool vradio_is_tx()
{
    vradio_t* r = g_current.load();
    return r && r->paramAdmin && r->paramAdmin->txState.load() != 0;
}

uint8_t vradio_has_ext_power()
{
    vradio_t* r = g_current.load();
    return r ? r->externalPower.load() : 0;
}

uint8_t vradio_is_charging()
{
    vradio_t* r = g_current.load();
    return r ? r->charging.load() : 0;
}

uint8_t vradio_atu_done()
{
    vradio_t* r = g_current.load();
    if (r && r->atuFinished.load())
        return 1;
    return (frameByte(vradio_frame_t::kStatus) >> 2) & 1u;
}

float vradio_tx_power()
{
    return frameByte(vradio_frame_t::kPower) * 0.1f;
}

float vradio_swr()
{
    return frameByte(vradio_frame_t::kSwr);
}

float vradio_alc()
{
    return frameByte(vradio_frame_t::kAlc);
}

float vradio_supply_voltage()
{
    return frameByte(vradio_frame_t::kSupply) * 0.1f;
}

float vradio_battery_voltage()
{
    return frameByte(vradio_frame_t::kBattery) * 0.1f;
}

uint8_t vradio_battery_level()
{
    return frameByte(vradio_frame_t::kBatteryLevel);
}

void vradio_atu_result(uint8_t* lcs)
{
    vradio_t* r = g_current.load();
    if (!r || !lcs)
        return;
    const uint32_t network = r->atuNetwork.load();
    if (network & (1u << 24)) {
        lcs[0] = uint8_t(network);
        lcs[1] = uint8_t(network >> 8);
        lcs[2] = uint8_t(network >> 16);
        return;
    }
    QMutexLocker lock(&r->frameMutex);
    std::memcpy(lcs, r->frame.bytes + vradio_frame_t::kTuner, 3);
}

uint32_t vradio_hmic_code()
{
    vradio_t* r = g_current.load();
    return r ? r->handMicCode.load() : 0;
}

uint8_t vradio_link_alive()
{
    vradio_t* r = g_current.load();
    return r ? r->linkAlive.load() : 0;
}

int vradio_uart_fd()
{
    vradio_t* r = g_current.load();
    return (r && r->uart) ? r->uart->fd.load() : -1;
}

void vradio_set_uart_suspend(uint8_t on)
{
    vradio_t* r = g_current.load();
    if (r && r->uart)
        r->uart->suspend.store(on != 0, std::memory_order_release);
}

void vradio_set_sample_sink(vradio_t* radio, vradio_sample_sink_t sink)
{
    if (!radio)
        return;
    QMutexLocker lock(&radio->sinkMutex);
    radio->sampleSink = std::move(sink);
}

} // namespace kr530
