#pragma once

#include "vairguard.h"
#include "vboardcountout.h"
#include "vradioframe.h"
#include "vtransmitepoch.h"
#include "vtransmitstopkeys.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class I2cBus;
class QThread;
class VParamAdmin;
class VRadioInputDev;
class VRadioInputSink;
struct VRadioInputProfile;
struct uart_t;
struct vradio_i2c_t;

namespace kr530 {
struct spectrum_proc_t;
}

// The older model's device layer: one device record that owns the program's
// parameter store, the register block sent to the baseband board over I2C,
// and the reader of the board's serial frames. Procedural: the functions
// work on the one current record.
namespace kr530 {

// The board's 224 parameter registers, 56 little-endian words, mirrored one
// to one onto I2C registers 0x0000..0x00DF (register = byte offset). Every
// word is an atomic: the GUI thread builds them, the writer thread sends
// them, and neither ever sees half a word.
struct vradio_regs_t
{
    enum Word : int {
        TxEnableA = 0,    // bit 0: VFO A's frequency may transmit
        FreqA = 1,
        AttA = 2,
        PreA = 3,
        ModeA = 4,
        AgcA = 5,
        TxEnableB = 6,
        FreqB = 7,
        AttB = 8,
        PreB = 9,
        ModeB = 10,
        AgcB = 11,
        Flags = 12,       // see the Flag bits
        VfoBand = 13,     // vi 0-7, band index 8-15, vm bit 16
        RxVolume = 14,
        RfGainPower = 15, // rfg 0-7, txpwr in tenths 8-15
        AtuNetwork = 17,  // L 0-7, C 8-15, S 16-23
        Audio = 20,       // ling, loutg, imicg, hmicg
        MicPtt = 21,      // micsel, pttmode, chge, spmode, auxiqen, sqlthr
        Vox = 22,
        NoiseReduction = 23,
        Notch = 24,
        Compressor = 25,
        Agc = 27,         // knee, slope, hang
        AgcTime = 28,
        Monitor = 29,
        Keyer = 33,
        Qsk = 34,         // qsktime 0-15, kr in tenths 16-31
        Bias = 41,        // drive 0-15, final 16-31: factory mode only
        Rit = 42,
        Xit = 43,
        Passband1Low = 44,
        Passband1High = 45,
        Passband2Low = 46,
        Passband2High = 47,
        RxPhase = 48,
        RxMagnitude = 49,
        TxIOffset = 50,
        TxQOffset = 51,
        PowerSync = 53,
        BlockMark = 55,   // 0x00100001 in the shadow before each whole write
        WordCount = 56
    };
    // Bits of the flag word.
    enum Flag : uint32_t {
        FlagSplit = 1u << 1,
        FlagVoiceRecord = 1u << 3,
        FlagSwrScan = 1u << 4,
        FlagAtuEnable = 1u << 12,
        FlagAtuStart = 1u << 13,
        FlagModemTx = 1u << 14,
        FlagCalibrationTx = 1u << 15,
        FlagPowerOff = 1u << 16,
        FlagPtt = 1u << 18,
        // The bits the sync rebuilds; the others (tune start, power off)
        // belong to their setters.
        SyncFlags = FlagSplit | FlagVoiceRecord | FlagSwrScan | FlagAtuEnable | FlagModemTx
            | FlagCalibrationTx | FlagPtt
    };
    static constexpr uint32_t kBlockMark = 0x00100001u;

    std::atomic<uint32_t> word[WordCount];

    static constexpr int offset(Word w) { return int(w) * 4; }
};
static_assert(sizeof(std::atomic<uint32_t>) == 4, "register words are plain 32-bit words");
static_assert(sizeof(vradio_regs_t) == 224, "the register block is 224 bytes");
static_assert(vradio_regs_t::offset(vradio_regs_t::TxEnableA) == 0, "offset of the tx test of VFO A");
static_assert(vradio_regs_t::offset(vradio_regs_t::FreqA) == 4, "offset of VFO A");
static_assert(vradio_regs_t::offset(vradio_regs_t::AgcA) == 20, "offset of VFO A's AGC");
static_assert(vradio_regs_t::offset(vradio_regs_t::TxEnableB) == 24, "offset of the tx test of VFO B");
static_assert(vradio_regs_t::offset(vradio_regs_t::FreqB) == 28, "offset of VFO B");
static_assert(vradio_regs_t::offset(vradio_regs_t::AgcB) == 44, "offset of VFO B's AGC");
static_assert(vradio_regs_t::offset(vradio_regs_t::Flags) == 48, "offset of the flag word");
static_assert(vradio_regs_t::offset(vradio_regs_t::VfoBand) == 52, "offset of vi, band and vm");
static_assert(vradio_regs_t::offset(vradio_regs_t::RxVolume) == 56, "offset of rxvol");
static_assert(vradio_regs_t::offset(vradio_regs_t::RfGainPower) == 60, "offset of rfg and txpwr");
static_assert(vradio_regs_t::offset(vradio_regs_t::AtuNetwork) == 68, "offset of the tuner network");
static_assert(vradio_regs_t::offset(vradio_regs_t::Audio) == 80, "offset of the audio levels");
static_assert(vradio_regs_t::offset(vradio_regs_t::MicPtt) == 84, "offset of microphone and PTT");
static_assert(vradio_regs_t::offset(vradio_regs_t::Vox) == 88, "offset of VOX");
static_assert(vradio_regs_t::offset(vradio_regs_t::NoiseReduction) == 92, "offset of NR and NB");
static_assert(vradio_regs_t::offset(vradio_regs_t::Notch) == 96, "offset of DNF");
static_assert(vradio_regs_t::offset(vradio_regs_t::Compressor) == 100, "offset of the compressor");
static_assert(vradio_regs_t::offset(vradio_regs_t::Agc) == 108, "offset of the AGC shape");
static_assert(vradio_regs_t::offset(vradio_regs_t::AgcTime) == 112, "offset of the AGC time");
static_assert(vradio_regs_t::offset(vradio_regs_t::Monitor) == 116, "offset of the monitor level");
static_assert(vradio_regs_t::offset(vradio_regs_t::Keyer) == 132, "offset of the keyer");
static_assert(vradio_regs_t::offset(vradio_regs_t::Qsk) == 136, "offset of QSK and ratio");
static_assert(vradio_regs_t::offset(vradio_regs_t::Bias) == 164, "offset of the bias word");
static_assert(vradio_regs_t::offset(vradio_regs_t::Rit) == 168, "offset of RIT");
static_assert(vradio_regs_t::offset(vradio_regs_t::Xit) == 172, "offset of XIT");
static_assert(vradio_regs_t::offset(vradio_regs_t::Passband1Low) == 176, "offset of the real passbands");
static_assert(vradio_regs_t::offset(vradio_regs_t::Passband2High) == 188, "offset of the last passband edge");
static_assert(vradio_regs_t::offset(vradio_regs_t::RxPhase) == 192, "offset of the receive compensation");
static_assert(vradio_regs_t::offset(vradio_regs_t::TxQOffset) == 204, "offset of the transmit offsets");
static_assert(vradio_regs_t::offset(vradio_regs_t::PowerSync) == 212, "offset of pwrsync");
static_assert(vradio_regs_t::offset(vradio_regs_t::BlockMark) == 220, "offset of the block mark");

// Where a good frame's 512 samples go: interleaved I and Q floats, `count`
// complex samples. Called in the reader thread.
using vradio_sample_sink_t = std::function<void(const float* iq, int count)>;

struct vradio_t
{
    float sampleRate = 100000.0f;   // Hz, rate of the IQ samples in the frames
    QString i2cPath;                // the baseband's register device
    int i2cAddress = 0;
    // Owned: created by vradio_create, deleted by vradio_destroy. The window
    // and every panel reach the store through the record.
    VParamAdmin* paramAdmin = nullptr;

    vradio_i2c_t* i2c = nullptr;
    uart_t* uart = nullptr;

    vradio_regs_t regs{};     // built by vradio_sync_params
    vradio_regs_t shadow{};   // what the writer has sent, word by word
    // Serialises every I2C transfer and the setters' flag-word changes.
    QMutex mutex;
    // One sync at a time: the tick's and a tune start's.
    QMutex syncMutex;

    std::thread writer;
    std::atomic<bool> writerStop{false};
    bool writerRunning = false;
    // Bit w set while block word w's last write failed (written by the
    // writer; read by tests and status).
    std::atomic<uint64_t> failedWords{0};

    // Requests and modes the next sync packs (flag word or bias word).
    std::atomic<uint8_t> voiceRecord{0};
    std::atomic<uint8_t> calibrationTrx{0};
    std::atomic<uint8_t> modemTrx{0};
    std::atomic<uint8_t> swrScanTrx{0};
    std::atomic<uint8_t> builtinPtt{0};
    std::atomic<uint8_t> civTrx{0};
    // The program's changes of what keys the board and the board's last
    // report of transmitting: a report made since the latest change that
    // says it transmits, with no request standing, is the board's own
    // transmission (its VOX, its PTT's TOGGLE mode), whoever keyed last.
    VTransmitEpoch transmitEpoch;
    // Presses of the built-in PTT the owner of the air refused, and PTT
    // transmissions it took back (the board lost, a power-off): the window's
    // tick tells each, with the last one's reason (a VAirGuard::Refusal),
    // PttEnded added for a transmission taken back.
    static constexpr int PttEnded = 0x100;
    std::atomic<unsigned> refusedPttPresses{0};
    std::atomic<int> pttRefusal{0};
    // The built-in PTT's grant of the air, from its press to its release.
    // Held by the thread that runs the input profile (the input worker).
    VAirGuard::Grant pttGrant;
    // The writer's count of whole-block writes that failed, and the board
    // counted out: from then until a write reaches it again every transmit
    // level stays down and every key-on is refused (set under levelMutex).
    VBoardCountOut countOut;
    std::atomic<bool> boardLost{false};
    std::atomic<uint8_t> factoryMode{0};
    // Held by a setter that raises a transmit level (around its look at the
    // power-off mark) and by the release that lets every level fall: a level
    // never stands after a power-off's release. Never held across a wait.
    QMutex levelMutex;
    // The keys that stop the SWR sweep's and the calibration's transmission
    // while their panel keeps one.
    VTransmitStopKeys swrScanStop;
    VTransmitStopKeys calibrationStop;

    // Written by the reader from each good frame.
    std::atomic<uint8_t> linkAlive{0};
    std::atomic<int32_t> linkCountdown{0};
    std::atomic<uint8_t> externalPower{0};
    std::atomic<uint8_t> charging{0};
    std::atomic<uint32_t> handMicCode{0};
    // The tuning's end as the reader found it: set when a frame reports the
    // tuning done while the start stands (the reader then takes the start
    // back), cleared by the next start or stop. The network of that frame
    // (L, C, S in bits 0-23, bit 24 once there is one) until the next start.
    std::atomic<uint8_t> atuFinished{0};
    std::atomic<uint32_t> atuNetwork{0};

    // The input worker (front-panel keys, knobs, hand microphone) in its own
    // thread, from vradio_create to vradio_destroy; null when not started.
    // The reader hands it each frame's hand-microphone code.
    QThread* inputThread = nullptr;
    std::atomic<VRadioInputDev*> inputDev{nullptr};

    // The last good frame (preset so the status reads sensibly before one).
    mutable QMutex frameMutex;
    vradio_frame_t frame{};

    QMutex sinkMutex;
    vradio_sample_sink_t sampleSink;

    // The spectrum processor the sink feeds (512 points at the sample
    // rate), and what the window last set and took. GUI thread.
    spectrum_proc_t* spectrumProc = nullptr;
    float span = 100000.0f;          // Hz shown: sample rate / 2^zoom step
    float passbandLow = 300.0f;      // Hz from the tuned frequency
    float passbandHigh = 3000.0f;
    float signalLevel = -145.0f;     // dB, smoothed passband peak
};

// Points of each spectrum (a frame's samples).
constexpr uint32_t kSpectrumPoints = 512;

// Creates the record and its store (which opens the database and loads the
// older table), the I2C device and the serial port, makes it the current
// record and starts the register writer, the frame reader and the input
// worker, whose key, knob and key-table events go to `input` (the window's
// receiver; null: nowhere).
vradio_t* vradio_create(const char* i2cPath, int address, std::shared_ptr<VRadioInputSink> input = nullptr);
// The same on a bus of the caller's (tests); null: the path's bus. Without
// `inputThread` no input worker runs (tests that step one themselves).
vradio_t* vradio_create(const char* i2cPath, int address, std::unique_ptr<I2cBus> bus, bool inputThread = true,
                        std::shared_ptr<VRadioInputSink> input = nullptr);
// Stops the frame reader, the input worker and the writer, frees the
// devices, deletes the store and the record; the current record becomes
// null. Whatever else uses the store must have stopped before. With
// `writeBack` the store is written to its database before it goes (not
// after a factory reset); false when that write-back failed.
bool vradio_destroy(vradio_t* radio, bool writeBack = false);
// Stops the register writer and joins it: nothing more goes to the board.
// The destroy's own step; a test stops it early to read the packed block.
void vradio_stop_writer(vradio_t* radio);
// The current record, or null.
vradio_t* vradio_current();

// Rebuilds the register block from the store (the GUI thread's tick, every
// 50 ms, and a tune start; one at a time). The transmit bits are taken from
// the levels before the store is read and go into the block last: a key-on
// never goes with a store older than the request, and the writer sends it
// only behind every other word that differs from what the board holds.
void vradio_sync_params();

// Levels held by their callers; the next sync packs them. A transmit level
// that falls (or the recording mode that holds PTT off) clears its transmit
// bit at once, from the caller's thread, where no other level holds that bit:
// un-keying never waits for the window's tick. Safe from any thread.
void vradio_set_modem_trx(uint8_t on);
void vradio_set_swrscan_trx(uint8_t on);
void vradio_set_calibration_trx(uint8_t on);
void vradio_set_civ_trx(uint8_t on);
void vradio_set_builtin_ptt(uint8_t on);
void vradio_set_voice_rec(uint8_t on);
void vradio_set_factory_mode(uint8_t on);

// The keys that stop the SWR sweep's or the calibration's transmission
// while it stands (empty: none): the input worker's fresh press of one ends
// that request at once, from its thread; the panel follows in its own.
void vradio_set_swrscan_stop_keys(const QVector<int>& keys);
void vradio_set_calibration_stop_keys(const QVector<int>& keys);

// Sets (non-zero) or clears the tuner's tune-start bit. The frame reader
// clears it too, as soon as a frame reports the tuning done. False when a
// start was refused (the radio powers off). A start syncs the block first,
// so the tuning runs on what the store holds.
bool vradio_start_atu(uint8_t on);
// The tuner network to use, three bytes L, C, S.
void vradio_set_atu_network(const uint8_t* lcs);
// The older panel's input profile with the record's own actions: the
// built-in PTT key's level and the power key's long press
// (vradio_power_off), both on the current record.
VRadioInputProfile vradio_input_profile();
// Whether a transmission is kept: a transmit request stands (built-in PTT,
// CAT, modem or voice message, SWR sweep, calibration). Any thread.
bool vradio_keeps_transmission();
// Who keeps a transmission, as VAirGuard::Source bits: each request that
// stands, and with none standing VAirGuard::Board while a report made since
// the program last changed what keys the board says it transmits (its VOX,
// its PTT's TOGGLE mode). A report made before tells of the program's own
// transmission or its end: it keeps nothing. Any thread.
unsigned vradio_transmit_keepers();

// The board counted out (the writer's whole block failed
// VBoardCountOut::WholeWriteFailures times): every transmission ends, the
// owner of the air takes its grants back and refuses every ask, the store
// marks the board lost (CAT answers NG) and every level or tune start is
// refused until the board is back. Nothing asked meanwhile keys on the
// return. Called by the writer, in its thread (tests call it too).
void vradio_board_counted_out();
// A write reached the board counted out: keys key again (only those asked
// from now on).
void vradio_board_back();
// Counted out and not back since. Any thread.
bool vradio_board_lost();
// The flag word raising the transmit bits `flags` failed to reach the board
// (the writer's thread): a failed key-on, not a debt. Its levels fall and the
// owner of the air takes their sources' grants back, telling each holder.
void vradio_key_on_failed(uint32_t flags);
// How many key-ons have reached the board (0 without a record). Any thread.
quint64 vradio_key_ons_written();

// Sets the power-off bit (never cleared).
void vradio_request_power_off();
// The power-off's first step, in the caller's thread and without waiting:
// marks it under way (VPowerOffMark) and ends every transmission (the
// requests, the tune start and the release hook). A level raised at the same
// time is either let go here or refused by the mark.
void vradio_begin_power_off();
// Marks the power-off under way (VPowerOffMark: from then on no level and
// no tune start keys), ends every transmission (the requests, the tune start
// and the release hook), writes the store back, sets the power-off bit, waits
// a second for the writer to send it and runs "poweroff". A failed command
// lifts the mark and says so (VPowerOffMark::failed).
void vradio_power_off();
// Runs `powerOff` in the record's input worker, as the power key's (a key
// pressed meanwhile is ignored until let go), without waiting for it; with
// no worker, at once in the caller's thread.
void vradio_hand_power_off(std::function<void()> powerOff);
// What keys the transmitter besides the register block (the window's CW
// sender), let go with the block's requests by the power key, the
// low-battery power-down and the record's end. Called in whatever thread
// ends; null: nothing.
void vradio_set_release_hook(std::function<void()> hook);
// "bllevel" (1 brightest .. 10) to the backlight.
void vradio_update_backlight();

// Raw register access, each under the device mutex: the I2C module's
// result, -22 for a null buffer.
int vradio_read_base_info(uint8_t* buffer);   // 128 bytes at 0x0000
int vradio_read_reg(unsigned reg, uint8_t* buffer, unsigned length);
int vradio_write_reg(unsigned reg, uint8_t* buffer, unsigned length);
int vradio_write_host_cmd(uint8_t* buffer, unsigned length);

// ----- Status of the last good frame --------------------------------------
// The board's transmit bit while it reports: cleared when the link counts
// out, set again by the next frame.
bool vradio_is_tx();
uint8_t vradio_has_ext_power();
uint8_t vradio_is_charging();
// The tuning reported done since the last start (or the last frame's bit).
uint8_t vradio_atu_done();
float vradio_tx_power();          // W
float vradio_swr();               // SWR x 10
float vradio_alc();
float vradio_supply_voltage();    // V
float vradio_battery_voltage();   // V
uint8_t vradio_battery_level();   // %
// L, C, S of the frame that reported the tuning done (before any, the last
// frame's).
void vradio_atu_result(uint8_t* lcs);
uint32_t vradio_hmic_code();
uint8_t vradio_link_alive();
int vradio_uart_fd();
void vradio_set_uart_suspend(uint8_t on);

// Where the samples of each good frame go (null: nowhere). Safe to call
// while the reader runs.
void vradio_set_sample_sink(vradio_t* radio, vradio_sample_sink_t sink);

// ----- Spectrum (vradio_spectrum.cpp) -----------------------------------------
// Creates the record's processor and makes it the sample sink; the detach
// (after the reader stopped) removes and frees it.
void vradio_spectrum_attach(vradio_t* radio);
void vradio_spectrum_detach(vradio_t* radio);
// The receive passband in Hz from the tuned frequency; the processor takes
// it mirrored in LSB, LSB-DIG and CWR.
void vradio_set_passband(float low, float high);
void vradio_apply_passband();
// Zoom step 0..3 (spans 100, 50, 25 and 12.5 kHz); others are ignored.
void vradio_set_zoom(int n);
// A finished spectrum into buffer (room for kSpectrumPoints) and its count:
// 1, and the record's signal level follows; 0 when none is ready.
int vradio_read_spectrum(vradio_t* radio, float* buffer, uint32_t* count);
float vradio_signal_level(const vradio_t* radio);
// Register words 44 to 47: the two real passbands, Hz.
struct vradio_passband_words_t
{
    int32_t low1 = 0;
    int32_t high1 = 0;
    int32_t low2 = 0;
    int32_t high2 = 0;
};
vradio_passband_words_t vradio_passband_words();
// Writes them (the display tick, from the store's real passbands).
void vradio_set_passband_words(const vradio_passband_words_t& words);

} // namespace kr530
