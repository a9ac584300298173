#include "vradio_internal.h"

#include "vairguard.h"

#include "kr530input.h"
#include "kr530storeprofile.h"
#include "uart.h"
#include "user_i2c.h"
#include "vi2cbus.h"
#include "vlogcategories.h"
#include "vnmisc.h"
#include "vparamadmin.h"
#include "vbacklight.h"
#include "vpoweroffmark.h"
#include "vradioinputdev.h"

#include <QDebug>
#include <QThread>

#include <system_error>

#include <termios.h>

namespace kr530 {

namespace vradio_detail {

std::atomic<vradio_t*> g_current{nullptr};

} // namespace vradio_detail

using namespace vradio_detail;

namespace {

QMutex g_releaseHookMutex;
std::function<void()> g_releaseHook;

// The window's tick tells the PTT's refusal or end by the owner of the air.
void tellPtt(vradio_t* r, VAirGuard::Refusal why, bool ended)
{
    r->pttRefusal.store(int(why) | (ended ? vradio_t::PttEnded : 0));
    r->refusedPttPresses.fetch_add(1);
}

} // namespace

namespace vradio_detail {

// The transmit bits the request levels hold now: none once a power-off is
// under way or the board is counted out, whatever a level says.
uint32_t heldTransmitFlags(const vradio_t* r)
{
    uint32_t held = 0;
    if (VPowerOffMark::isSet() || r->boardLost.load())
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

} // namespace vradio_detail

namespace {

// Every transmit request off, in the levels the sync reads and in the flag
// word itself: nothing may sync the block again once the window is going.
// What keys the transmitter outside the block (the CW line) goes first.
// With `lost` the board is marked counted out in the same step as the levels
// fall: a level raised after it is refused by its setter.
void releaseTransmit(vradio_t* r, bool lost = false)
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
        if (lost)
            r->boardLost.store(true);
        r->transmitEpoch.advance();
        for (std::atomic<uint8_t>* level :
             {&r->modemTrx, &r->swrScanTrx, &r->calibrationTrx, &r->builtinPtt, &r->civTrx})
            level->store(0);
    }
    r->swrScanStop.drop();
    r->calibrationStop.drop();
    QMutexLocker lock(&r->mutex);
    r->regs.word[Regs::Flags].fetch_and(~kReleasedFlags);
}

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

vradio_t* vradio_create(const char* i2cPath, int address, std::shared_ptr<VRadioInputSink> input)
{
    return vradio_create(i2cPath, address, std::unique_ptr<I2cBus>(), true, std::move(input));
}

VRadioInputProfile vradio_input_profile()
{
    VRadioInputProfile p = inputProfile();
    p.builtinPtt = [](bool on) {
        vradio_t* r = g_current.load();
        if (!r)
            return;
        if (!on) {
            vradio_set_builtin_ptt(0);
            r->pttGrant.release();
            return;
        }
        // A press asks the owner of the air and holds its grant until the
        // key is let go: on a source with its own signal, or with the board
        // counted out, it keys nothing (in TOGGLE mode the board then
        // toggles nothing) and the screen says why.
        if (!r->pttGrant.held()) {
            r->pttGrant = r->paramAdmin->airGuard.acquire(VAirGuard::Ptt, "built-in PTT", [r](VAirGuard::Refusal why) {
                // Taken back (the board lost, a power-off): the level falls
                // here, in the thread that took it, and the screen says why.
                vradio_set_builtin_ptt(0);
                tellPtt(r, why, true);
            });
            if (!r->pttGrant.held()) {
                tellPtt(r, r->pttGrant.refusal(), false);
                return;
            }
        }
        vradio_set_builtin_ptt(1);
    };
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
    // The board transmitting by itself, no request of ours: a source as
    // well, which holds the air like any other.
    if (keepers == 0 && r->transmitEpoch.boardTransmitting())
        keepers = VAirGuard::Board;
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

void vradio_stop_writer(vradio_t* radio)
{
    radio->writerStop.store(true, std::memory_order_release);
    if (!radio->writerRunning)
        return;
    try {
        radio->writer.join();
    } catch (const std::system_error&) {
        qDebug("can't join thread,");
    }
    radio->writerRunning = false;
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
    vradio_stop_writer(radio);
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

#define KR530_REQUEST_SETTER(fn, member)       \
    void fn(uint8_t on)                        \
    {                                          \
        if (vradio_t* r = g_current.load())    \
            r->member.store(on);               \
    }
namespace {

// Whether a level may not rise now: a power-off under way or the board
// counted out. Asked under the level lock, which the power-off's release and
// the count-out take as they let every level fall.
bool keyOnRefused(const vradio_t* r, const char* level)
{
    if (VPowerOffMark::isSet())
        return true;
    if (!r->boardLost.load())
        return false;
    qDebug("[INFO] key-on refused: the board is lost, %s", level);
    return true;
}

// A transmit level set: a change of what keys the board is counted before
// it is made, so a report the board made before it tells of the program's
// transmission (or its end), not of the board's own.
void setTransmitLevel(vradio_t* r, std::atomic<uint8_t>& level, uint8_t on)
{
    if ((level.load() != 0) != (on != 0))
        r->transmitEpoch.advance();
    level.store(on);
}

} // namespace

// A transmit level (or the recording mode, which holds PTT off) un-keys at
// once from the caller's thread, taking no lock; it keys with the next sync.
// A request made while a power-off is under way or the board is counted out
// is not kept: the look at the mark and the store are one step under the
// lock the power-off's release and the count-out take, so nothing stands
// afterwards that keys by itself (a failed power-off, the board's return).
#define KR530_TRANSMIT_SETTER(fn, member, keys)                              \
    void fn(uint8_t on)                                                      \
    {                                                                        \
        vradio_t* r = g_current.load();                                      \
        if (!r)                                                              \
            return;                                                          \
        if (keys && on) {                                                    \
            QMutexLocker levels(&r->levelMutex);                             \
            setTransmitLevel(r, r->member, keyOnRefused(r, #member) ? 0 : on); \
        } else if (keys) {                                                   \
            setTransmitLevel(r, r->member, on);                              \
        } else {                                                             \
            r->member.store(on);                                             \
        }                                                                    \
        dropReleasedTransmit(r);                                             \
    }
KR530_TRANSMIT_SETTER(vradio_set_modem_trx, modemTrx, true)
KR530_TRANSMIT_SETTER(vradio_set_swrscan_trx, swrScanTrx, true)
KR530_TRANSMIT_SETTER(vradio_set_calibration_trx, calibrationTrx, true)
KR530_TRANSMIT_SETTER(vradio_set_civ_trx, civTrx, true)
KR530_TRANSMIT_SETTER(vradio_set_builtin_ptt, builtinPtt, true)
KR530_TRANSMIT_SETTER(vradio_set_voice_rec, voiceRecord, false)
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
    // The power key's release and the count-out take the same lock after
    // their mark is set.
    if (on && VPowerOffMark::isSet()) {
        qDebug("[INFO] tune start refused: the radio is powering off");
        return false;
    }
    if (on && r->boardLost.load()) {
        qDebug("[INFO] tune start refused: the board is lost");
        return false;
    }
    // The tuning keys the board's carrier: a change of what keys it.
    r->transmitEpoch.advance();
    if (on) {
        r->atuNetwork.store(0);
        r->regs.word[Regs::Flags].fetch_or(Regs::FlagAtuStart);
    } else {
        r->regs.word[Regs::Flags].fetch_and(~uint32_t(Regs::FlagAtuStart));
    }
    return true;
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
    // The sources holding the air hear that it is gone.
    if (r->paramAdmin)
        r->paramAdmin->airGuard.powerOffBegun();
}

void vradio_board_counted_out()
{
    vradio_t* r = g_current.load();
    if (!r)
        return;
    // CAT answers NG from here on, so it never says FB to a key-on the
    // levels refuse; then the transmitter, with the mark that refuses every
    // level from here on; then the owner of the air, which refuses every ask
    // and tells each holder of a grant that it ends.
    if (r->paramAdmin)
        r->paramAdmin->boardLost = true;
    releaseTransmit(r, true);
    if (r->paramAdmin)
        r->paramAdmin->airGuard.setBoardLost(true);
    qDebug("[INFO] board counted out: transmit requests forgotten");
}

void vradio_board_back()
{
    vradio_t* r = g_current.load();
    if (!r)
        return;
    // The levels first: CAT says FB again only once a key-on keys.
    {
        QMutexLocker levels(&r->levelMutex);
        r->boardLost.store(false);
    }
    if (VParamAdmin* store = r->paramAdmin) {
        store->boardLost = false;
        store->airGuard.setBoardLost(false);
    }
    qDebug("[INFO] board back: keys key again");
}

bool vradio_board_lost()
{
    vradio_t* r = g_current.load();
    return r && r->boardLost.load();
}

void vradio_key_on_failed(uint32_t flags)
{
    vradio_t* r = g_current.load();
    if (!r)
        return;
    // Each level the word carried falls here, in the writer's thread; then
    // the holders of the grants hear their transmission ended.
    const std::pair<uint32_t, void (*)(uint8_t)> levels[] = {
        {Regs::FlagModemTx, vradio_set_modem_trx},
        {Regs::FlagSwrScan, vradio_set_swrscan_trx},
        {Regs::FlagCalibrationTx, vradio_set_calibration_trx},
        {Regs::FlagPtt, vradio_set_builtin_ptt},
        {Regs::FlagPtt, vradio_set_civ_trx},
    };
    for (const auto& level : levels)
        if (flags & level.first)
            level.second(0);
    VAirGuard::Sources sources = 0;
    if (flags & Regs::FlagModemTx)
        sources |= VAirGuard::Message;
    if (flags & Regs::FlagSwrScan)
        sources |= VAirGuard::Sweep;
    if (flags & Regs::FlagCalibrationTx)
        sources |= VAirGuard::Calibration;
    if (flags & Regs::FlagPtt)
        sources |= VAirGuard::Ptt | VAirGuard::Cat;
    qDebug("[INFO] key-on failed on the board (flags %08X): the grants are taken back", unsigned(flags));
    if (r->paramAdmin && sources != 0)
        r->paramAdmin->airGuard.takeBack(sources, VAirGuard::Refusal::KeyOnFailed);
}

quint64 vradio_key_ons_written()
{
    vradio_t* r = g_current.load();
    return r ? r->transmitEpoch.keyOnsWritten() : 0;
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
    // Queued: the display tick that calls this goes on at once.
    vbacklight::write(11 - level);
}

} // namespace kr530
