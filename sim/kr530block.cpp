/*
 * Models the board's registers: a parameter block, an info text, a calibration area and a log of
 * host commands. write() and read() choose the area by register number and return 0 or a negative
 * errno. The low registers differ by direction, since writes go to the parameter block and reads
 * return the info text. word(), field() and readBack() look at the stored bytes directly and
 * bypass the failures that failNext() arms for read() and write().
 */
#include "kr530block.h"

#include "simfield.h"

#include <QMap>
#include <QtEndian>

#include <cerrno>
#include <cstring>

namespace {

// Word offsets and bit positions of the parameter block. Names follow the
// program's store items where one fills the field; the flag bits and the
// words the program fills from elsewhere have names of their own.
const QMap<QString, SimField>& blockFields()
{
    // Each entry starts with the byte offset of a 32-bit word, the lowest bit and the number of
    // bits, so "band" is bits 8 to 15 of the word at 52. Entries may overlap: "flags" is the whole
    // word at 48 whose bits also have names, and "bias" covers "bias_drive" and "bias_final". A
    // new field must match the layout the program writes.
    static const QMap<QString, SimField> f = {
        {QStringLiteral("vfoa:txen"), {0, 0, 1, false}},
        {QStringLiteral("vfoa:freq"), {4, 0, 32, false}},
        {QStringLiteral("vfoa:att"), {8, 0, 32, false}},
        {QStringLiteral("vfoa:pre"), {12, 0, 32, false}},
        {QStringLiteral("vfoa:mode"), {16, 0, 32, false}},
        {QStringLiteral("vfoa:agc"), {20, 0, 32, false}},
        {QStringLiteral("vfob:txen"), {24, 0, 1, false}},
        {QStringLiteral("vfob:freq"), {28, 0, 32, false}},
        {QStringLiteral("vfob:att"), {32, 0, 32, false}},
        {QStringLiteral("vfob:pre"), {36, 0, 32, false}},
        {QStringLiteral("vfob:mode"), {40, 0, 32, false}},
        {QStringLiteral("vfob:agc"), {44, 0, 32, false}},
        {QStringLiteral("flags"), {48, 0, 32, false}},
        {QStringLiteral("sple"), {48, 1, 1, false}},
        {QStringLiteral("voicerec"), {48, 3, 1, false}},
        {QStringLiteral("swrscan"), {48, 4, 1, false}},
        {QStringLiteral("atue"), {48, 12, 1, false}},
        {QStringLiteral("atustart"), {48, 13, 1, false}},
        {QStringLiteral("modemtx"), {48, 14, 1, false}},
        {QStringLiteral("caltx"), {48, 15, 1, false}},
        {QStringLiteral("poweroff"), {48, 16, 1, false}},
        {QStringLiteral("ptt"), {48, 18, 1, false}},
        {QStringLiteral("vi"), {52, 0, 8, false}},
        {QStringLiteral("band"), {52, 8, 8, false}},
        {QStringLiteral("vm"), {52, 16, 1, false}},
        {QStringLiteral("rxvol"), {56, 0, 8, false}},
        {QStringLiteral("rfg"), {60, 0, 8, false}},
        {QStringLiteral("txpwr"), {60, 8, 8, false}},
        {QStringLiteral("atu:l"), {68, 0, 8, false}},
        {QStringLiteral("atu:c"), {68, 8, 8, false}},
        {QStringLiteral("atu:s"), {68, 16, 8, false}},
        {QStringLiteral("ling"), {80, 0, 8, false}},
        {QStringLiteral("loutg"), {80, 8, 8, false}},
        {QStringLiteral("imicg"), {80, 16, 8, false}},
        {QStringLiteral("hmicg"), {80, 24, 8, false}},
        {QStringLiteral("micsel"), {84, 0, 2, false}},
        {QStringLiteral("pttmode"), {84, 2, 2, false}},
        {QStringLiteral("chge"), {84, 4, 1, false}},
        {QStringLiteral("spmode"), {84, 5, 1, false}},
        {QStringLiteral("auxiqen"), {84, 6, 1, false}},
        {QStringLiteral("sqlthr"), {84, 8, 8, false}},
        {QStringLiteral("voxg"), {88, 0, 7, false}},
        {QStringLiteral("voxag"), {88, 7, 7, false}},
        {QStringLiteral("voxdly"), {88, 14, 12, false}},
        {QStringLiteral("voxe"), {88, 26, 1, false}},
        {QStringLiteral("nrthr"), {92, 0, 8, false}},
        {QStringLiteral("nbw"), {92, 8, 8, false}},
        {QStringLiteral("nbthr"), {92, 16, 8, false}},
        {QStringLiteral("nre"), {92, 24, 1, false}},
        {QStringLiteral("nbe"), {92, 25, 1, false}},
        {QStringLiteral("dnfcnt"), {96, 0, 12, false}},
        {QStringLiteral("dnfwidth"), {96, 12, 12, false}},
        {QStringLiteral("dnfe"), {96, 24, 1, false}},
        {QStringLiteral("cmplevel"), {100, 0, 4, false}},
        {QStringLiteral("cmpe"), {100, 4, 1, false}},
        {QStringLiteral("agcknee"), {108, 0, 8, true}},
        {QStringLiteral("agcslope"), {108, 8, 4, false}},
        {QStringLiteral("agchang"), {108, 12, 1, false}},
        {QStringLiteral("agctime"), {112, 0, 32, false}},
        {QStringLiteral("monilevel"), {116, 0, 8, false}},
        {QStringLiteral("ks"), {132, 0, 8, false}},
        {QStringLiteral("km"), {132, 8, 2, false}},
        {QStringLiteral("kimb"), {132, 10, 2, false}},
        {QStringLiteral("cwtone"), {132, 12, 11, false}},
        {QStringLiteral("cwvol"), {132, 23, 6, false}},
        {QStringLiteral("cwtrain"), {132, 29, 1, false}},
        {QStringLiteral("qsktime"), {136, 0, 16, false}},
        {QStringLiteral("kr"), {136, 16, 16, false}},
        {QStringLiteral("bias"), {164, 0, 32, false}},
        {QStringLiteral("bias_drive"), {164, 0, 16, false}},
        {QStringLiteral("bias_final"), {164, 16, 16, false}},
        {QStringLiteral("rit"), {168, 0, 32, true}},
        {QStringLiteral("xit"), {172, 0, 32, true}},
        {QStringLiteral("pb1:low"), {176, 0, 32, true}},
        {QStringLiteral("pb1:high"), {180, 0, 32, true}},
        {QStringLiteral("pb2:low"), {184, 0, 32, true}},
        {QStringLiteral("pb2:high"), {188, 0, 32, true}},
        {QStringLiteral("rphscmp"), {192, 0, 32, true}},
        {QStringLiteral("rmagcmp"), {196, 0, 32, true}},
        {QStringLiteral("txiofs"), {200, 0, 32, true}},
        {QStringLiteral("txqofs"), {204, 0, 32, true}},
        {QStringLiteral("pwrsync"), {212, 0, 32, false}},
        {QStringLiteral("blockmark"), {220, 0, 32, false}},
    };
    return f;
}

// Copies a register area to a read: past its end the board answers zeros.
void copyArea(const QByteArray& area, int off, quint8* out, int len)
{
    // The output is cleared first, so a read that crosses the end needs no second step: 4 bytes
    // starting 2 before the end give two stored bytes and two zeros.
    std::memset(out, 0, size_t(len));
    if (off < area.size())
        std::memcpy(out, area.constData() + off, size_t(qMin(len, area.size() - off)));
}

} // namespace

SimKr530Block::SimKr530Block()
    : m_info(InfoSize, '\0')
    , m_calibration(CalibrationSize, '\0')
{
    std::memset(m_block, 0, sizeof m_block);
    setInfoText(QByteArrayLiteral("KR530-BB SIM 1.0"));
}

quint32 SimKr530Block::word(int offset) const
{
    // An offset whose four bytes would not fit in the block gives 0 rather than an error, so
    // callers cannot tell it from a stored zero.
    if (offset < 0 || offset + 4 > BlockSize)
        return 0;
    return qFromLittleEndian<quint32>(m_block + offset);
}

quint32 SimKr530Block::frontFreq() const
{
    // The low byte of the word at 52 is the "vi" field. The value 1 selects the "vfob:freq" word
    // at 28, and anything else falls back to "vfoa:freq" at 4.
    return (word(52) & 0xFF) == 1 ? word(28) : word(4);
}

bool SimKr530Block::setInfoText(const QByteArray& text)
{
    // Text that is too long leaves the old text in place. Text of exactly InfoSize bytes fits, but
    // then has no zero after it.
    if (text.size() > InfoSize)
        return false;
    m_info = text;
    // Padding to the full size keeps the area's length constant and leaves no tail of a longer
    // earlier text.
    m_info.append(QByteArray(InfoSize - text.size(), '\0'));
    return true;
}

void SimKr530Block::failNext(Direction dir, quint16 reg, int times)
{
    // An entry for the same direction and register is replaced, so counts do not add up. The loop
    // runs backwards because removeAt() shifts the later entries down.
    for (int i = m_failures.size() - 1; i >= 0; --i)
        if (m_failures[i].dir == dir && m_failures[i].reg == reg)
            m_failures.removeAt(i);
    // A count of 0 is never used up, so that failure lasts until another call for the same
    // direction and register replaces it.
    m_failures.append({dir, reg, times});
}

QStringList SimKr530Block::failures() const
{
    QStringList l;
    // The last part is the number of failures still to come, not the number first asked for:
    // "write:0x0038:2" will fail two more writes.
    for (const Failure& f : m_failures)
        l << QStringLiteral("%1:0x%2:%3")
                 .arg(f.dir == Direction::Read ? QStringLiteral("read") : QStringLiteral("write"))
                 .arg(f.reg, 4, 16, QLatin1Char('0'))
                 .arg(f.left == 0 ? QStringLiteral("always") : QString::number(f.left));
    return l;
}

bool SimKr530Block::injectedFailure(Direction dir, quint16 reg) const
{
    for (int i = 0; i < m_failures.size(); ++i) {
        Failure& f = m_failures[i];
        // Only the register a transfer starts at is compared. A failure armed for 0x0038 does not
        // hit a whole-block write that starts at 0 and passes over it.
        if (f.dir != dir || f.reg != reg)
            continue;
        // With a count of 2, the first match leaves 1 and the second reaches 0 and removes the
        // entry; both fail. The reference is dead after removeAt(), so the method returns without
        // touching it. This countdown happens for read() too, although that is const.
        if (f.left > 0 && --f.left == 0)
            m_failures.removeAt(i);
        return true;
    }
    return false;
}

int SimKr530Block::write(quint16 reg, const quint8* data, int len)
{
    if (len < 0 || (len > 0 && !data))
        return -EINVAL;
    // An address-only write is exempt, so setting the pointer before a read does not use up a
    // failure meant for real data.
    if (len > 0 && injectedFailure(Direction::Write, reg))
        return -EIO;
    if (len == 0)
        return 0;   // an address-only write just sets the register pointer
    if (reg < BlockSize) {
        // A write that would run past the end is refused whole and changes nothing, unlike a read,
        // which is filled up with zeros.
        if (reg + len > BlockSize)
            return -EINVAL;
        std::memcpy(m_block + reg, data, size_t(len));
        // Only one write covering the entire block counts as a block write. Any other accepted
        // write to the block counts as a word write, even if it spans several words.
        if (reg == 0 && len == BlockSize)
            ++m_blockWrites;
        else
            ++m_wordWrites;
        return 0;
    }
    if (reg >= CalibrationReg && reg < CalibrationReg + CalibrationSize) {
        const int off = reg - CalibrationReg;
        if (off + len > CalibrationSize)
            return -EINVAL;
        std::memcpy(m_calibration.data() + off, data, size_t(len));
        ++m_calibrationWrites;
        return 0;
    }
    if (reg == HostCommandReg) {
        if (len > MaxHostCommand)
            return -EINVAL;
        m_hostCommands.append(QByteArray(reinterpret_cast<const char*>(data), len));
        // Only the newest 64 commands are kept, so the log cannot grow without bound in a long
        // run.
        while (m_hostCommands.size() > 64)
            m_hostCommands.removeFirst();
        return 0;
    }
    // An unmapped register gives the same error a missing board would, so a client cannot tell the
    // two apart by the code alone.
    return -EREMOTEIO;
}

int SimKr530Block::read(quint16 reg, quint8* out, int len) const
{
    if (len < 0 || (len > 0 && !out))
        return -EINVAL;
    // Checked before the area is chosen, so a failure can also be armed for a register that has
    // nothing behind it.
    if (injectedFailure(Direction::Read, reg))
        return -EIO;
    if (reg < InfoSize) {
        copyArea(m_info, reg, out, len);
        return 0;
    }
    if (reg >= CalibrationReg && reg < CalibrationReg + CalibrationSize) {
        copyArea(m_calibration, reg - CalibrationReg, out, len);
        return 0;
    }
    return -EREMOTEIO;
}

bool SimKr530Block::readBack(quint16 reg, quint8* out, int len) const
{
    if (len < 0 || !out)
        return false;
    // The calibration area as it stands, past any failure injected for the
    // program's reads.
    if (reg >= CalibrationReg && reg < CalibrationReg + CalibrationSize) {
        copyArea(m_calibration, reg - CalibrationReg, out, len);
        return true;
    }
    // The parameter block is write-only on the board.
    if (reg >= BlockSize)
        return false;
    // fromRawData() wraps the block without copying it, which is fine here because the wrapper
    // does not outlive the call and the block is not changed meanwhile.
    copyArea(QByteArray::fromRawData(reinterpret_cast<const char*>(m_block), BlockSize), reg, out, len);
    return true;
}

bool SimKr530Block::field(const QString& name, qint64* value) const
{
    // The decoder fetches words through the callback, so the value reflects the block as the last
    // accepted write left it.
    return simDecodeField(blockFields(), name, [this](int offset) { return word(offset); }, value);
}

QStringList SimKr530Block::fieldNames() const
{
    // QMap keeps its keys sorted, so the names come out in string order rather than in block
    // order.
    return blockFields().keys();
}

bool SimKr530Block::txRequested() const
{
    // One set bit among the four is enough, so the request stays on until the last of them is
    // cleared.
    return word(48) & (FlagSwrScan | FlagModemTx | FlagCalibrationTx | FlagPtt);
}

QStringList SimKr530Block::hostCommandLog() const
{
    QStringList l;
    // Oldest first, one entry per command: bytes 01 a0 appear as "0x01a0".
    for (const QByteArray& cmd : m_hostCommands)
        l << QStringLiteral("0x") + QString::fromLatin1(cmd.toHex());
    return l;
}

QString SimKr530Block::writeCounts() const
{
    // Refused writes return before the counters and are not included, and host commands have no
    // counter here.
    return QStringLiteral("blockwrites=%1 wordwrites=%2 calwrites=%3")
        .arg(m_blockWrites).arg(m_wordWrites).arg(m_calibrationWrites);
}
