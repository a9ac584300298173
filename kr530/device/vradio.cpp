#include "vradio.h"

#include "vairguard.h"

#include "kr530input.h"
#include "kr530storeprofile.h"
#include "seriallinekeeper.h"
#include "uart.h"
#include "user_i2c.h"
#include "vcommandrunner.h"
#include "vi2cbus.h"
#include "vlogcategories.h"
#include "vnmisc.h"
#include "vparamadmin.h"
#include "vpoweroffmark.h"
#include "vradioinputdev.h"
#include "vscaled.h"

#include <QDebug>
#include <QThread>
#include <QtEndian>

#include <chrono>
#include <cstring>
#include <system_error>
#include <vector>

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace kr530 {

namespace {

// Read by the device layer's threads as they come; set and cleared in the
// GUI thread.
std::atomic<vradio_t*> g_current{nullptr};

const char kUartPath[] = "/dev/ttyS1";
constexpr int kUartReadSize = 8272;
// Words the writer compares; the block mark (55) goes only with the whole block.
constexpr int kComparedWords = 55;
constexpr int kQuietPassesPerBlock = 1000;
constexpr int kLinkPasses = 1000;
constexpr int kEmptyReadsBeforeResync = 5;
constexpr int kNoPortPassesPerLog = 1000;
// Reader passes between two attempts to open a lost port: about a second.
constexpr int kReopenPasses = 1000;

using Regs = vradio_regs_t;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int wparamInt(const VParamAdmin& store, const char* name)
{
    return store.paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
}

double wparamReal(const VParamAdmin& store, const char* name)
{
    return store.paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toDouble();
}

int vfoInt(const VParamAdmin& store, const QString& group, const char* name)
{
    return store.paramItem(group, QString::fromLatin1(name)).value.toInt();
}

// The low `bits` bits of v (two's complement for negative values) at `shift`.
constexpr uint32_t field(qint64 v, int bits, int shift)
{
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    return (uint32_t(v) & mask) << shift;
}

// The AGC time the board's AGC runs with, from the front VFO's AGC and mode.
uint32_t agcTime(int agc, int mode)
{
    enum { AgcFast = 2, AgcAuto = 3 };
    if (agc == AgcFast)
        return 100;
    if (agc == AgcAuto) {
        if (mode == 4 || mode == 5)
            return 100;
        if (mode >= 0 && mode <= 3)
            return 500;
    }
    return 1000;
}

// The older plan's own answer already opens every frequency under
// "fullband-tx".
bool txAllowed(const VParamAdmin& store, qint64 frequency)
{
    return store.bandPlan.isTxEnable(frequency);
}

void setBit0(std::atomic<uint32_t>& word, bool on)
{
    if (on)
        word.fetch_or(1u);
    else
        word.fetch_and(~1u);
}

void fillVfo(vradio_t* r, int first, const VParamAdmin& store, bool front)
{
    auto item = [&](const char* name) {
        const QString n = QString::fromLatin1(name);
        return (front ? store.vfoFront(n) : store.vfoBack(n)).value.toLongLong();
    };
    r->regs.word[first].store(uint32_t(item("freq")));
    r->regs.word[first + 1].store(uint32_t(item("att")));
    r->regs.word[first + 2].store(uint32_t(item("pre")));
    r->regs.word[first + 3].store(uint32_t(item("mode")));
    r->regs.word[first + 4].store(uint32_t(item("agc")));
}

// Sends block word `index` and, when the write succeeded, enters it into the
// shadow. The word is read under the mutex: a change made while the writer
// waited for the bus goes out now, not as a stale value followed by the new.
// The I2C module's result; `sent` is the value tried.
int writeWord(vradio_t* r, int index, uint32_t* sent)
{
    QMutexLocker lock(&r->mutex);
    const uint32_t value = r->regs.word[index].load();
    *sent = value;
    uint8_t bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    const int rc = ui2c_write_quiet(r->i2c, unsigned(Regs::offset(Regs::Word(index))), bytes, 4);
    if (rc == 0)
        r->shadow.word[index].store(value);
    return rc;
}

constexpr uint64_t wordBit(int index)
{
    return uint64_t(1) << index;
}

// The shadow, with the values that failed as words in their place, as one
// write. On success the shadow holds them too and nothing is left to repair.
int writeWholeBlock(vradio_t* r, uint64_t failed, const uint32_t* tried)
{
    uint8_t bytes[sizeof(Regs)];
    QMutexLocker lock(&r->mutex);
    r->shadow.word[Regs::BlockMark].store(Regs::kBlockMark);
    for (int i = 0; i < Regs::WordCount; ++i) {
        const bool repair = i < kComparedWords && (failed & wordBit(i));
        qToLittleEndian<quint32>(repair ? tried[i] : r->shadow.word[i].load(), bytes + 4 * i);
    }
    const int rc = ui2c_write_quiet(r->i2c, 0, bytes, sizeof bytes);
    if (rc == 0) {
        for (int i = 0; i < kComparedWords; ++i)
            if (failed & wordBit(i))
                r->shadow.word[i].store(tried[i]);
    }
    return rc;
}

constexpr uint32_t kTransmitFlags = Regs::FlagSwrScan | Regs::FlagModemTx | Regs::FlagCalibrationTx | Regs::FlagPtt;
// What an end of the program lets go: the transmit requests and the tuner's
// start (a tuning run transmits its carrier until the bit falls).
constexpr uint32_t kReleasedFlags = kTransmitFlags | Regs::FlagAtuStart;
// The bits whose rise keys the board.
constexpr uint32_t kKeyingFlags = kReleasedFlags;

QMutex g_releaseHookMutex;
std::function<void()> g_releaseHook;

// The transmit bits the request levels hold now: none once a power-off is
// under way, whatever a level says.
uint32_t heldTransmitFlags(const vradio_t* r)
{
    uint32_t held = 0;
    if (VPowerOffMark::isSet())
        return held;
    if (r->swrScanTrx.load())
        held |= Regs::FlagSwrScan;
    if (r->modemTrx.load())
        held |= Regs::FlagModemTx;
    if (r->calibrationTrx.load())
        held |= Regs::FlagCalibrationTx;
    if ((r->builtinPtt.load() || r->civTrx.load()) && !r->voiceRecord.load())
        held |= Regs::FlagPtt;
    return held;
}

// Clears, in one atomic step, every transmit bit of the flag word that no
// level holds any longer. Called by whichever thread let a level fall, so
// the writer sends the un-key on the flag word's next turn however long the
// window's tick (the only caller of the sync) is held up; keying is left to
// the sync. Takes no lock: the writer may hold the device mutex on a slow
// transfer, and letting go must not wait for that either.
void dropReleasedTransmit(vradio_t* r)
{
    r->regs.word[Regs::Flags].fetch_and(~(kTransmitFlags & ~heldTransmitFlags(r)));
}

// Every transmit request off, in the levels the sync reads and in the flag
// word itself: nothing may sync the block again once the window is going.
// What keys the transmitter outside the block (the CW line) goes first.
void releaseTransmit(vradio_t* r)
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&g_releaseHookMutex);
        hook = g_releaseHook;
    }
    if (hook)
        hook();
    {
        // A setter that looked at the mark before it was set has stored its
        // level by now; one after this sees the mark.
        QMutexLocker levels(&r->levelMutex);
        for (std::atomic<uint8_t>* level :
             {&r->modemTrx, &r->swrScanTrx, &r->calibrationTrx, &r->builtinPtt, &r->civTrx})
            level->store(0);
    }
    r->swrScanStop.drop();
    r->calibrationStop.drop();
    QMutexLocker lock(&r->mutex);
    r->regs.word[Regs::Flags].fetch_and(~kReleasedFlags);
}

// After the writer has stopped: the words it had not sent yet (the released
// flag word among them) go out, so the board is left as the block says.
void writeLastChanges(vradio_t* r)
{
    if (!r->i2c)
        return;
    for (int i = 0; i < kComparedWords; ++i) {
        if (r->regs.word[i].load() == r->shadow.word[i].load())
            continue;
        uint32_t sent = 0;
        const int rc = writeWord(r, i, &sent);
        if (rc != 0)
            qCWarning(logRig, "register 0x%04X: the last write of %08X failed (%d)",
                      unsigned(Regs::offset(Regs::Word(i))), sent, rc);
    }
}

// The writer's failures as episodes: a line at the first failure, and one
// with the count once every write goes through again. A register that keeps
// failing is tried every cycle; a line per attempt would bury the log.
class WriteFailureLog
{
public:
    void failed(unsigned reg, unsigned length, uint32_t value, int rc)
    {
        if (m_count++ > 0)
            return;
        if (length == 4)
            qCWarning(logRig, "register 0x%04X: writing %08X failed (%d); tried again on its turns", reg, value, rc);
        else
            qCWarning(logRig, "register 0x%04X: writing %u bytes failed (%d); tried again in a second", reg, length,
                      rc);
    }
    void allWritten()
    {
        if (m_count == 0)
            return;
        qCInfo(logRig, "register writes go through again after %d failed", m_count);
        m_count = 0;
    }

private:
    int m_count = 0;
};

// One word per millisecond: a changed word goes out on its turn, and after
// kQuietPassesPerBlock passes without a change the whole block does. A word
// enters the shadow only once its write succeeded, so a failed write is
// tried again on the word's next turns, while every other word keeps its own
// turn. Trying the same value again is no change: a register that keeps
// failing must not hold back the whole block, which also carries that value
// and so repairs it where only the word's own address fails.
//
// A flag word that raises a transmit bit (or the tune start) waits for no
// turn of the others: every other word that differs goes out first, so the
// board keys on what the block held when the key-on entered it, never moving
// under its own transmission. The sync enters the flag word last.
void thread_remote_admin(vradio_t* r)
{
    int index = 0;
    int quiet = 0;
    uint64_t failed = 0;          // words whose last write failed
    uint32_t tried[kComparedWords] = {};   // the value each of them failed with
    bool blockFailed = false;
    WriteFailureLog log;
    auto send = [&](int i, uint32_t want) {
        if (!(failed & wordBit(i)) || tried[i] != want)
            quiet = 0;
        uint32_t sent = 0;
        const int rc = writeWord(r, i, &sent);
        if (rc == 0) {
            failed &= ~wordBit(i);
            // The bus carries writes again; a failed whole block lost
            // nothing the words have not sent since.
            blockFailed = false;
        } else {
            failed |= wordBit(i);
            tried[i] = sent;
            log.failed(unsigned(Regs::offset(Regs::Word(i))), 4, sent, rc);
        }
    };
    auto keysNow = [r] {
        return (r->regs.word[Regs::Flags].load() & ~r->shadow.word[Regs::Flags].load() & kKeyingFlags) != 0;
    };
    while (!r->writerStop.load(std::memory_order_acquire)) {
        const uint32_t want = r->regs.word[index].load();
        if (want != r->shadow.word[index].load()) {
            if (index == Regs::Flags && keysNow()) {
                // Stops as soon as the key-on is taken back: an un-key goes
                // out at once.
                for (int i = 0; i < kComparedWords && keysNow(); ++i) {
                    const uint32_t other = r->regs.word[i].load();
                    if (i != Regs::Flags && other != r->shadow.word[i].load())
                        send(i, other);
                }
            }
            send(index, want);
        } else {
            failed &= ~wordBit(index);   // back to what the board holds
        }
        if (++quiet >= kQuietPassesPerBlock) {
            const int rc = writeWholeBlock(r, failed, tried);
            blockFailed = rc != 0;
            if (blockFailed)
                log.failed(0, sizeof(Regs), 0, rc);
            else
                failed = 0;
            quiet = 0;
        }
        r->failedWords.store(failed, std::memory_order_relaxed);
        if (failed == 0 && !blockFailed)
            log.allWritten();
        index = (index + 1) % kComparedWords;
        sleepMs(1);
    }
}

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
    flags.fetch_and(~uint32_t(Regs::FlagAtuStart));
}

void processFrame(vradio_t* r, const vradio_frame_t& frame)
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
        const ssize_t n = line.read(buffer, size_t(bufferSize));
        if (n > 0) {
            emptyReads = 0;
            size_t before = 0;
            if (sync.append(buffer, size_t(n), &before))
                qDebug("rx buffer full,%zu", before);
            while (sync.next(&frame))
                processFrame(r, frame);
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
            dropReleasedTransmit(r);
        }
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

uint8_t frameByte(int offset, uint8_t fallback = 0)
{
    vradio_t* r = g_current.load();
    if (!r)
        return fallback;
    QMutexLocker lock(&r->frameMutex);
    return r->frame.bytes[offset];
}

} // namespace

vradio_t* vradio_create(const char* i2cPath, int address, std::shared_ptr<VRadioInputSink> input)
{
    return vradio_create(i2cPath, address, std::unique_ptr<I2cBus>(), true, std::move(input));
}

namespace {

// The worker lives in its thread (moved there, as its detectors' signals must
// reach it directly, not through the GUI thread's queue) and is deleted there
// when the thread finishes.
void startInput(vradio_t* r, std::shared_ptr<VRadioInputSink> sink)
{
    auto* thread = new QThread;
    auto* input = new VRadioInputDev(nullptr, r->paramAdmin, std::move(sink), vradio_input_profile());
    input->moveToThread(thread);
    QObject::connect(thread, &QThread::started, input, &VRadioInputDev::start);
    QObject::connect(thread, &QThread::finished, input, &QObject::deleteLater);
    r->inputDev.store(input);
    r->inputThread = thread;
    thread->start();
}

void stopInput(vradio_t* r)
{
    if (!r->inputThread)
        return;
    if (VRadioInputDev* input = r->inputDev.exchange(nullptr))
        input->stop();
    r->inputThread->quit();
    r->inputThread->wait();
    delete r->inputThread;
    r->inputThread = nullptr;
}

} // namespace

VRadioInputProfile vradio_input_profile()
{
    VRadioInputProfile p = inputProfile();
    p.builtinPtt = [](bool on) { vradio_set_builtin_ptt(on ? 1 : 0); };
    p.keyPressed = [](int key) {
        if (vradio_t* r = g_current.load()) {
            r->swrScanStop.press(key);
            r->calibrationStop.press(key);
        }
    };
    p.powerHold = [] { vradio_power_off(); };
    return p;
}

bool vradio_keeps_transmission()
{
    vradio_t* r = g_current.load();
    if (!r)
        return false;
    for (const std::atomic<uint8_t>* level :
         {&r->builtinPtt, &r->civTrx, &r->modemTrx, &r->swrScanTrx, &r->calibrationTrx})
        if (level->load() != 0)
            return true;
    return false;
}

unsigned vradio_transmit_keepers()
{
    vradio_t* r = g_current.load();
    if (!r)
        return 0;
    const std::pair<const std::atomic<uint8_t>*, VAirGuard::Source> levels[] = {
        {&r->builtinPtt, VAirGuard::Ptt},       {&r->civTrx, VAirGuard::Cat},
        {&r->modemTrx, VAirGuard::Message},     {&r->swrScanTrx, VAirGuard::Sweep},
        {&r->calibrationTrx, VAirGuard::Calibration},
    };
    unsigned keepers = 0;
    for (const auto& level : levels)
        if (level.first->load() != 0)
            keepers |= level.second;
    if (keepers == 0 && vradio_is_tx()) {
        const unsigned last = r->lastKeyer.load();
        keepers = last != 0 ? last : unsigned(VAirGuard::Board);
    }
    return keepers;
}

vradio_t* vradio_create(const char* i2cPath, int address, std::unique_ptr<I2cBus> bus, bool inputThread,
                        std::shared_ptr<VRadioInputSink> input)
{
    auto* r = new vradio_t;
    r->paramAdmin = createParamStore();
    r->i2cPath = QString::fromLocal8Bit(i2cPath ? i2cPath : "");
    r->i2cAddress = address;

    r->i2c = ui2c_create(i2cPath, unsigned(address));
    if (r->i2c && bus)
        r->i2c->bus = std::move(bus);
    r->uart = uart_create(kUartPath, B1152000, kUartReadSize);
    presetFrame(r->frame);

    fillVfo(r, Regs::FreqA, *r->paramAdmin, true);
    fillVfo(r, Regs::FreqB, *r->paramAdmin, false);

    g_current.store(r);
    // The processor takes the reader's samples from the first frame on.
    vradio_spectrum_attach(r);

    try {
        r->writer = std::thread(thread_remote_admin, r);
        r->writerRunning = true;
    } catch (const std::system_error&) {
        qDebug("can't create thread_remote_admin");
    }
    if (inputThread)
        startInput(r, std::move(input));
    if (r->uart)
        uart_thread_hook(r->uart, thread_comm);
    return r;
}

bool vradio_destroy(vradio_t* radio, bool writeBack)
{
    if (!radio)
        return true;
    // The reader first: it feeds the sample sink, the input worker's hand
    // microphone and the store's transmit state. Then the writer, which uses
    // the I2C device.
    uart_destroy(radio->uart);
    radio->uart = nullptr;
    // The input worker changes the store and its power key uses the writer.
    stopInput(radio);
    vradio_spectrum_detach(radio);
    // The board is left un-keyed whatever asked to transmit.
    releaseTransmit(radio);
    radio->writerStop.store(true, std::memory_order_release);
    if (radio->writerRunning) {
        try {
            radio->writer.join();
        } catch (const std::system_error&) {
            qDebug("can't join thread,");
        }
        radio->writerRunning = false;
    }
    writeLastChanges(radio);
    ui2c_destroy(radio->i2c);
    radio->i2c = nullptr;
    vradio_t* expected = radio;
    g_current.compare_exchange_strong(expected, nullptr);
    // Every thread that changes the store has been joined: what CAT, the
    // knobs and the panels changed since the last write-back is kept.
    const bool written = !writeBack || !radio->paramAdmin || radio->paramAdmin->writeBackOnQuit();
    delete radio->paramAdmin;
    radio->paramAdmin = nullptr;
    delete radio;
    return written;
}

vradio_t* vradio_current()
{
    return g_current.load();
}

void vradio_sync_params()
{
    vradio_t* r = g_current.load();
    if (!r || !r->paramAdmin)
        return;
    QMutexLocker sync(&r->syncMutex);
    // The levels before the store: a request stands only once every on-air
    // change the store took before it is there to be read, and from then on
    // the store refuses others.
    const uint32_t held = heldTransmitFlags(r);
    const VParamAdmin& s = *r->paramAdmin;
    auto& w = r->regs.word;
    const QString vfoa = QStringLiteral("vfoa");
    const QString vfob = QStringLiteral("vfob");

    setBit0(w[Regs::TxEnableA], txAllowed(s, s.paramItem(vfoa, QStringLiteral("freq")).value.toLongLong()));
    w[Regs::FreqA].store(uint32_t(s.paramItem(vfoa, QStringLiteral("freq")).value.toLongLong()));
    w[Regs::AttA].store(uint32_t(vfoInt(s, vfoa, "att")));
    w[Regs::PreA].store(uint32_t(vfoInt(s, vfoa, "pre")));
    w[Regs::ModeA].store(uint32_t(vfoInt(s, vfoa, "mode")));
    w[Regs::AgcA].store(uint32_t(vfoInt(s, vfoa, "agc")));
    setBit0(w[Regs::TxEnableB], txAllowed(s, s.paramItem(vfob, QStringLiteral("freq")).value.toLongLong()));
    w[Regs::FreqB].store(uint32_t(s.paramItem(vfob, QStringLiteral("freq")).value.toLongLong()));
    w[Regs::AttB].store(uint32_t(vfoInt(s, vfob, "att")));
    w[Regs::PreB].store(uint32_t(vfoInt(s, vfob, "pre")));
    w[Regs::ModeB].store(uint32_t(vfoInt(s, vfob, "mode")));
    w[Regs::AgcB].store(uint32_t(vfoInt(s, vfob, "agc")));

    w[Regs::VfoBand].store(field(wparamInt(s, "vi"), 8, 0) | field(s.bandIndex(), 8, 8)
                           | field(wparamInt(s, "vm"), 1, 16));
    w[Regs::RxVolume].store(field(wparamInt(s, "rxvol"), 8, 0));
    w[Regs::RfGainPower].store(field(wparamInt(s, "rfg"), 8, 0)
                               | field(VScaled::tenths(wparamReal(s, "txpwr")), 8, 8));
    w[Regs::Audio].store(field(wparamInt(s, "ling"), 8, 0) | field(wparamInt(s, "loutg"), 8, 8)
                         | field(wparamInt(s, "imicg"), 8, 16) | field(wparamInt(s, "hmicg"), 8, 24));
    w[Regs::MicPtt].store(field(wparamInt(s, "micsel"), 2, 0) | field(wparamInt(s, "pttmode"), 2, 2)
                          | field(wparamInt(s, "chge"), 1, 4) | field(wparamInt(s, "spmode"), 1, 5)
                          | field(wparamInt(s, "auxiqen"), 1, 6) | field(wparamInt(s, "sqlthr"), 8, 8));
    w[Regs::Vox].store(field(wparamInt(s, "voxg"), 7, 0) | field(wparamInt(s, "voxag"), 7, 7)
                       | field(wparamInt(s, "voxdly"), 12, 14) | field(wparamInt(s, "voxe"), 1, 26));
    w[Regs::NoiseReduction].store(field(wparamInt(s, "nrthr"), 8, 0) | field(wparamInt(s, "nbw"), 8, 8)
                                  | field(wparamInt(s, "nbthr"), 8, 16) | field(wparamInt(s, "nre"), 1, 24)
                                  | field(wparamInt(s, "nbe"), 1, 25));
    w[Regs::Notch].store(field(wparamInt(s, "dnfcnt"), 12, 0) | field(wparamInt(s, "dnfwidth"), 12, 12)
                         | field(wparamInt(s, "dnfe"), 1, 24));
    w[Regs::Compressor].store(field(wparamInt(s, "cmplevel"), 4, 0) | field(wparamInt(s, "cmpe"), 1, 4));
    w[Regs::Agc].store(field(wparamInt(s, "agcknee"), 8, 0) | field(wparamInt(s, "agcslope"), 4, 8)
                       | field(wparamInt(s, "agchang"), 1, 12));
    w[Regs::AgcTime].store(agcTime(s.vfoFront(QStringLiteral("agc")).value.toInt(),
                                   s.vfoFront(QStringLiteral("mode")).value.toInt()));
    w[Regs::Monitor].store(field(wparamInt(s, "monilevel"), 8, 0));
    w[Regs::Keyer].store(field(wparamInt(s, "ks"), 8, 0) | field(wparamInt(s, "km"), 2, 8)
                         | field(wparamInt(s, "kimb"), 2, 10) | field(wparamInt(s, "cwtone"), 11, 12)
                         | field(wparamInt(s, "cwvol"), 6, 23) | field(wparamInt(s, "cwtrain"), 1, 29));
    w[Regs::Qsk].store(field(wparamInt(s, "qsktime"), 16, 0) | field(VScaled::tenths(wparamReal(s, "kr")), 16, 16));
    if (r->factoryMode.load())
        w[Regs::Bias].store(field(wparamInt(s, "bias_drive"), 16, 0) | field(wparamInt(s, "bias_final"), 16, 16));
    w[Regs::Rit].store(field(wparamInt(s, "rit"), 32, 0));
    w[Regs::Xit].store(field(wparamInt(s, "xit"), 32, 0));
    w[Regs::RxPhase].store(field(wparamInt(s, "rphscmp"), 32, 0));
    w[Regs::RxMagnitude].store(field(wparamInt(s, "rmagcmp"), 32, 0));
    w[Regs::TxIOffset].store(field(wparamInt(s, "txiofs"), 32, 0));
    w[Regs::TxQOffset].store(field(wparamInt(s, "txqofs"), 32, 0));
    w[Regs::PowerSync].store(field(wparamInt(s, "pwrsync"), 32, 0));

    // The flag word last: a key-on it carries finds every other word of
    // this sync in the block already. Only the bits the sync owns, in one
    // atomic change, so a tune start or power-off set meanwhile by another
    // thread stays.
    uint32_t flags = held;
    if (wparamInt(s, "sple") != 0)
        flags |= Regs::FlagSplit;
    if (r->voiceRecord.load())
        flags |= Regs::FlagVoiceRecord;
    if (wparamInt(s, "atue") != 0)
        flags |= Regs::FlagAtuEnable;
    uint32_t old = w[Regs::Flags].load();
    while (!w[Regs::Flags].compare_exchange_weak(old, (old & ~uint32_t(Regs::SyncFlags)) | flags)) {
    }
    // A level that fell (or a power-off that began) between the reads above
    // and that change was dropped by its setter before the change put its
    // bit back: drop it again.
    dropReleasedTransmit(r);
}

#define KR530_REQUEST_SETTER(fn, member)       \
    void fn(uint8_t on)                        \
    {                                          \
        if (vradio_t* r = g_current.load())    \
            r->member.store(on);               \
    }
// A transmit level (or the recording mode, which holds PTT off) un-keys at
// once from the caller's thread, taking no lock; it keys with the next sync.
// A request made while a power-off is under way is not kept: the look at the
// mark and the store are one step under the lock the power-off's release
// takes, so a failed power-off leaves nothing standing that keys by itself.
#define KR530_TRANSMIT_SETTER(fn, member, keys, source)      \
    void fn(uint8_t on)                                      \
    {                                                        \
        vradio_t* r = g_current.load();                      \
        if (!r)                                              \
            return;                                          \
        if (keys && on) {                                    \
            QMutexLocker levels(&r->levelMutex);             \
            r->member.store(VPowerOffMark::isSet() ? 0 : on); \
            if (r->member.load() != 0)                       \
                r->lastKeyer.store(source);                  \
        } else {                                             \
            r->member.store(on);                             \
            if (keys && !vradio_keeps_transmission())        \
                r->lastKeyer.store(source);                  \
        }                                                    \
        dropReleasedTransmit(r);                             \
    }
KR530_TRANSMIT_SETTER(vradio_set_modem_trx, modemTrx, true, VAirGuard::Message)
KR530_TRANSMIT_SETTER(vradio_set_swrscan_trx, swrScanTrx, true, VAirGuard::Sweep)
KR530_TRANSMIT_SETTER(vradio_set_calibration_trx, calibrationTrx, true, VAirGuard::Calibration)
KR530_TRANSMIT_SETTER(vradio_set_civ_trx, civTrx, true, VAirGuard::Cat)
KR530_TRANSMIT_SETTER(vradio_set_builtin_ptt, builtinPtt, true, VAirGuard::Ptt)
KR530_TRANSMIT_SETTER(vradio_set_voice_rec, voiceRecord, false, 0u)
KR530_REQUEST_SETTER(vradio_set_factory_mode, factoryMode)
#undef KR530_TRANSMIT_SETTER
#undef KR530_REQUEST_SETTER

namespace {

// Kept only while the level stands: a late report keeps nothing the worker
// ended already.
void keepStopKeys(VTransmitStopKeys& stop, const std::atomic<uint8_t>& level, const QVector<int>& keys,
                  void (*setLevel)(uint8_t))
{
    if (keys.isEmpty() || !level.load())
        stop.drop();
    else
        stop.keep(keys, [setLevel] { setLevel(0); });
}

} // namespace

void vradio_set_swrscan_stop_keys(const QVector<int>& keys)
{
    if (vradio_t* r = g_current.load())
        keepStopKeys(r->swrScanStop, r->swrScanTrx, keys, vradio_set_swrscan_trx);
}

void vradio_set_calibration_stop_keys(const QVector<int>& keys)
{
    if (vradio_t* r = g_current.load())
        keepStopKeys(r->calibrationStop, r->calibrationTrx, keys, vradio_set_calibration_trx);
}

bool vradio_start_atu(uint8_t on)
{
    vradio_t* r = g_current.load();
    if (!r)
        return false;
    // What the store took before the start is in the block before the bit,
    // so the writer sends it first.
    if (on)
        vradio_sync_params();
    QMutexLocker lock(&r->mutex);
    r->atuFinished.store(0);
    // The power key's release takes the same lock after its mark is set.
    if (on && VPowerOffMark::isSet()) {
        qDebug("[INFO] tune start refused: the radio is powering off");
        return false;
    }
    if (on) {
        r->atuNetwork.store(0);
        r->lastKeyer.store(VAirGuard::Tune);
        r->regs.word[Regs::Flags].fetch_or(Regs::FlagAtuStart);
    } else {
        r->regs.word[Regs::Flags].fetch_and(~uint32_t(Regs::FlagAtuStart));
    }
    return true;
}

void vradio_set_atu_network(const uint8_t* lcs)
{
    vradio_t* r = g_current.load();
    if (!r || !lcs)
        return;
    r->regs.word[Regs::AtuNetwork].store(field(lcs[0], 8, 0) | field(lcs[1], 8, 8) | field(lcs[2], 8, 16));
}

void vradio_set_release_hook(std::function<void()> hook)
{
    QMutexLocker lock(&g_releaseHookMutex);
    g_releaseHook = std::move(hook);
}

void vradio_request_power_off()
{
    vradio_t* r = g_current.load();
    if (!r)
        return;
    QMutexLocker lock(&r->mutex);
    r->regs.word[Regs::Flags].fetch_or(Regs::FlagPowerOff);
}

void vradio_begin_power_off()
{
    vradio_t* r = g_current.load();
    if (!r)
        return;
    // Before the transmitter is let go: from here on nothing keys it again.
    VPowerOffMark::set();
    releaseTransmit(r);
}

void vradio_power_off()
{
    vradio_t* r = g_current.load();
    if (!r)
        return;
    // The transmitter first: a slow write-back must not keep it keyed.
    vradio_begin_power_off();
    if (r->paramAdmin && !r->paramAdmin->syncDatabase())
        qWarning("power off: the settings could not be written back");
    vradio_request_power_off();
    // Time for the writer to send the bit before the system goes down.
    sleepMs(1000);
    vnmisc_finish_clock_commands();   // a clock change asked for lands first
    VPowerOffMark::runCommand(QStringLiteral("poweroff"));
}

void vradio_hand_power_off(std::function<void()> powerOff)
{
    vradio_t* r = g_current.load();
    if (VRadioInputDev* input = r ? r->inputDev.load() : nullptr)
        input->runPowerOff(std::move(powerOff));
    else
        powerOff();
}

void vradio_update_backlight()
{
    vradio_t* r = g_current.load();
    if (!r || !r->paramAdmin)
        return;
    const int level = qBound(1, wparamInt(*r->paramAdmin, "bllevel"), 10);
    VCommandRunner::runLine(QStringLiteral("echo %1 > /sys/class/backlight/backlight/brightness").arg(11 - level));
}

int vradio_read_base_info(uint8_t* buffer)
{
    vradio_t* r = g_current.load();
    if (!r || !buffer)
        return -22;
    QMutexLocker lock(&r->mutex);
    return ui2c_read(r->i2c, 0x0000, buffer, 128);
}

int vradio_read_reg(unsigned reg, uint8_t* buffer, unsigned length)
{
    vradio_t* r = g_current.load();
    if (!r || !buffer)
        return -22;
    QMutexLocker lock(&r->mutex);
    return ui2c_read(r->i2c, reg, buffer, length);
}

int vradio_write_reg(unsigned reg, uint8_t* buffer, unsigned length)
{
    vradio_t* r = g_current.load();
    if (!r || !buffer)
        return -22;
    QMutexLocker lock(&r->mutex);
    return ui2c_write(r->i2c, reg, buffer, length);
}

int vradio_write_host_cmd(uint8_t* buffer, unsigned length)
{
    vradio_t* r = g_current.load();
    if (!r || !buffer)
        return -22;
    QMutexLocker lock(&r->mutex);
    return ui2c_write(r->i2c, 0xFFFE, buffer, length);
}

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
