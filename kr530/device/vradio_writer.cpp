// The older board's register writer: the block the sync fills from the
// store, and the thread that sends it word by word.
#include "vradio_internal.h"

#include "user_i2c.h"
#include "vlogcategories.h"
#include "vparamadmin.h"
#include "vscaled.h"

#include <QMutexLocker>
#include <QtEndian>

namespace kr530 {

using namespace vradio_detail;

namespace {

double wparamReal(const VParamAdmin& store, const char* name)
{
    return store.paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toDouble();
}

int vfoInt(const VParamAdmin& store, const QString& group, const char* name)
{
    return store.paramItem(group, QString::fromLatin1(name)).value.toInt();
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

// Enters a word the board took into the shadow. A flag word that changes
// what keys the board is a change of its own: the board's reports made
// before it tell of what it was keyed for until then.
void enterShadow(vradio_t* r, int index, uint32_t value)
{
    const uint32_t was = r->shadow.word[index].exchange(value);
    if (index == Regs::Flags && ((was ^ value) & kKeyingFlags) != 0)
        r->transmitEpoch.keyingWritten((value & kKeyingFlags) != 0);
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
        enterShadow(r, index, value);
    return rc;
}

// A write went through: a board counted out is back.
void boardReached(vradio_t* r)
{
    if (r->countOut.reached())
        vradio_board_back();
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
                enterShadow(r, i, tried[i]);
    }
    return rc;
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

} // namespace

namespace vradio_detail {

int wparamInt(const VParamAdmin& store, const char* name)
{
    return store.paramItem(QStringLiteral("wparam"), QString::fromLatin1(name)).value.toInt();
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

// One word per millisecond: a changed word goes out on its turn, and after
// kQuietPassesPerBlock passes without a change the whole block does. A word
// enters the shadow only once its write succeeded, so a failed write is
// tried again on the word's next turns, while every other word keeps its own
// turn. Trying the same value again is no change: a register that keeps
// failing must not hold back the whole block, which also carries that value
// and so repairs it where only the word's own address fails.
//
// Whole blocks that keep failing count the board out, as the newer link
// counts its board out (VBoardCountOut); the first write that goes through
// again brings it back. Counted out, every level has fallen and none may
// rise, so the flag word the board gets on its return keys nothing.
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
        const uint32_t onBoard = r->shadow.word[i].load();
        const int rc = writeWord(r, i, &sent);
        // The transmit bits this write raises: a key-on.
        const uint32_t keyOn = i == Regs::Flags ? sent & ~onBoard & kTransmitFlags : 0;
        if (rc == 0) {
            boardReached(r);
            failed &= ~wordBit(i);
            // The bus carries writes again; a failed whole block lost
            // nothing the words have not sent since.
            blockFailed = false;
            if (keyOn)
                r->transmitEpoch.keyOnWritten();
        } else {
            failed |= wordBit(i);
            // A key-on that failed is not owed: no later write (the whole
            // block's repair included) keys the board for it.
            tried[i] = sent & ~keyOn;
            log.failed(unsigned(Regs::offset(Regs::Word(i))), 4, sent, rc);
            if (keyOn)
                vradio_key_on_failed(keyOn);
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
            if (blockFailed) {
                log.failed(0, sizeof(Regs), 0, rc);
                if (r->countOut.wholeWriteFailed())
                    vradio_board_counted_out();
            } else {
                boardReached(r);
                failed = 0;
            }
            quiet = 0;
        }
        r->failedWords.store(failed, std::memory_order_relaxed);
        if (failed == 0 && !blockFailed)
            log.allWritten();
        index = (index + 1) % kComparedWords;
        sleepMs(1);
    }
}

} // namespace vradio_detail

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

void vradio_set_atu_network(const uint8_t* lcs)
{
    vradio_t* r = g_current.load();
    if (!r || !lcs)
        return;
    r->regs.word[Regs::AtuNetwork].store(field(lcs[0], 8, 0) | field(lcs[1], 8, 8) | field(lcs[2], 8, 16));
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

} // namespace kr530
