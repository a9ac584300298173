/*
 * Stands in for the board's register file: writes arrive by register number and land in the work
 * image, the calibration block or the host-command log, while reads are served from separate
 * ranges. The two directions do not mirror each other, so register 0 written is the work image but
 * register 0 read is the information block; readBack() uses the write addresses to show what was
 * received. The state the report needs (transmit request, frequency, mode, span, passband) is
 * decoded from the work image at each call, so it follows the latest write with nothing cached.
 */
#include "registermap.h"

#include "simfield.h"

#include <QMap>

#include <cerrno>
#include <cstring>

namespace {

const QMap<QString, SimField>& simFields()
{
    // Each entry gives the byte offset of a 32-bit word, the lowest bit, the width in bits and
    // whether the value is signed. So "rx_filter_low" {120, 16, 16, true} is the upper half of
    // word 120 as a signed number, the same bits passbandLow() takes. "iptt" and "civptt" are two
    // names for one bit. The accessors at the end of the file use these offsets as plain numbers,
    // so a change of layout has to be made in both places.
    static const QMap<QString, SimField> f = {
        {QStringLiteral("vfoa:freq"), {4, 0, 32, false}},
        {QStringLiteral("vfoa:att"), {8, 0, 32, false}},
        {QStringLiteral("vfoa:pre"), {12, 0, 32, false}},
        {QStringLiteral("vfoa:mode"), {16, 0, 32, false}},
        {QStringLiteral("vfoa:agc"), {20, 0, 32, false}},
        {QStringLiteral("vfob:freq"), {28, 0, 32, false}},
        {QStringLiteral("vfob:att"), {32, 0, 32, false}},
        {QStringLiteral("vfob:pre"), {36, 0, 32, false}},
        {QStringLiteral("vfob:mode"), {40, 0, 32, false}},
        {QStringLiteral("vfob:agc"), {44, 0, 32, false}},
        {QStringLiteral("sple"), {48, 1, 1, false}},
        {QStringLiteral("rece"), {48, 3, 1, false}},
        {QStringLiteral("swrt"), {48, 4, 1, false}},
        {QStringLiteral("tune_flag"), {48, 5, 1, false}},
        {QStringLiteral("tune"), {48, 13, 1, false}},
        {QStringLiteral("mtx"), {48, 14, 1, false}},
        {QStringLiteral("cal"), {48, 15, 1, false}},
        {QStringLiteral("iptt"), {48, 18, 1, false}},
        {QStringLiteral("civptt"), {48, 18, 1, false}},
        {QStringLiteral("caltx"), {48, 20, 1, false}},
        {QStringLiteral("iqswap"), {48, 23, 1, false}},
        {QStringLiteral("vi"), {52, 0, 8, false}},
        {QStringLiteral("vm"), {52, 16, 1, false}},
        {QStringLiteral("rxvol"), {56, 0, 32, false}},
        {QStringLiteral("rfg"), {60, 0, 8, false}},
        {QStringLiteral("txpwr"), {60, 8, 8, false}},
        {QStringLiteral("monilevel"), {116, 0, 8, false}},
        {QStringLiteral("fftdec"), {116, 8, 4, false}},
        {QStringLiteral("fft_zoom_cw"), {116, 12, 4, false}},
        {QStringLiteral("rx_filter"), {120, 0, 32, false}},
        {QStringLiteral("rx_filter_low"), {120, 16, 16, true}},
        {QStringLiteral("rx_filter_high"), {120, 0, 16, true}},
        {QStringLiteral("ks"), {132, 0, 8, false}},
        {QStringLiteral("bias_drive"), {164, 0, 16, false}},
        {QStringLiteral("bias_final"), {164, 16, 16, false}},
        {QStringLiteral("kr"), {136, 16, 16, false}},
        {QStringLiteral("rit"), {168, 0, 32, true}},
        {QStringLiteral("xit"), {172, 0, 32, true}},
    };
    return f;
}

// dst must hold at least 32 bytes. strncpy() leaves out the terminator when the text fills its
// limit, so the last byte is set by hand.
void putText(char* dst, const char* text)
{
    std::strncpy(dst, text, 31);
    dst[31] = 0;
}

// Amateur band edges the board ships with (160 m to 6 m).
const qint64 kBands[11][2] = {
    {1800000, 2000000},   {3500000, 4000000},   {5351500, 5366500},   {7000000, 7300000},
    {10100000, 10150000}, {14000000, 14350000}, {18068000, 18168000}, {21000000, 21450000},
    {24890000, 24990000}, {28000000, 29700000}, {50000000, 54000000},
};

} // namespace

SimRegisterMap::SimRegisterMap()
{
    std::memset(&m_image, 0, sizeof m_image);
    std::memset(&info, 0, sizeof info);
    putText(info.hw_version, "KR570-BB SIM 1.0");
    putText(info.fpga_version, "SIM-FPGA 1.0");
    putText(info.fw_version, "SIM-FW 1.0.0");
    putText(info.fw_build, "simulated board");
    std::memset(&calibration, 0, sizeof calibration);
    calibration.smeter_offset = 0;
    calibration.fullband_tx = 0;
    calibration.bias_drive = 1200;
    calibration.bias_final = 800;
    for (int i = 0; i < 11; ++i) {
        calibration.band[i].low = kBands[i][0];
        calibration.band[i].high = kBands[i][1];
        calibration.band[i].txen = 1;
    }
}

// Returns 0 for an offset whose four bytes would not all lie inside the image. memcpy() lets the
// offset be unaligned.
quint32 SimRegisterMap::word(int offset) const
{
    if (offset < 0 || offset + 4 > int(sizeof m_image))
        return 0;
    quint32 w;
    std::memcpy(&w, reinterpret_cast<const char*>(&m_image) + offset, 4);
    return w;
}

int SimRegisterMap::write(quint16 reg, const quint8* data, int len)
{
    if (len < 0 || (len > 0 && !data))
        return -EINVAL;
    if (len == 0)
        return 0;   // an address-only write just sets the register pointer
    if (reg < sizeof m_image) {
        // reg is widened to int for the sum, so it cannot wrap at 16 bits. A write running over
        // the end is refused whole, before a byte is stored.
        if (reg + len > int(sizeof m_image))
            return -EINVAL;
        std::memcpy(reinterpret_cast<char*>(&m_image) + reg, data, size_t(len));
        // Only a write of the complete image from register 0 counts as an image write; a shorter
        // one counts once as a word write, however many words it spans.
        if (reg == 0 && len == int(sizeof m_image))
            ++imageWrites;
        else
            ++wordWrites;
        return 0;
    }
    if (reg >= 0xF000 && reg < 0xF000 + sizeof calibration) {
        const int off = reg - 0xF000;
        if (off + len > int(sizeof calibration))
            return -EINVAL;
        std::memcpy(reinterpret_cast<char*>(&calibration) + off, data, size_t(len));
        ++calibrationWrites;
        return 0;
    }
    if (reg == 0xFFFE) {
        if (len != 2)
            return -EINVAL;
        // Low byte first: data 34 12 (hex) is command 0x1234.
        const quint16 cmd = quint16(data[0] | (data[1] << 8));
        hostCommands.append(cmd);
        while (hostCommands.size() > 64)
            hostCommands.removeFirst();
        // Called after the command is logged, so a handler that looks at hostCommands finds it
        // there.
        if (onHostCommand)
            onHostCommand(cmd);
        return 0;
    }
    return -EREMOTEIO;
}

// Ranges are chosen by the starting register alone; a long read does not run on into the next
// block but is filled with zeros. Registers outside the ranges give -EREMOTEIO.
int SimRegisterMap::read(quint16 reg, quint8* out, int len) const
{
    if (len < 0 || (len > 0 && !out))
        return -EINVAL;
    auto copyFrom = [&](const void* block, int size, int off) {
        // Reading past a block's end yields zeros, as the board's register file does.
        std::memset(out, 0, size_t(len));
        if (off < size)
            std::memcpy(out, static_cast<const char*>(block) + off, size_t(qMin(len, size - off)));
        return 0;
    };
    if (reg < sizeof info)
        return copyFrom(&info, int(sizeof info), reg);
    if (reg >= 0x0100 && reg < 0x0100 + sizeof calibration)
        return copyFrom(&calibration, int(sizeof calibration), reg - 0x0100);
    if (reg == 0x2000)
        return copyFrom(&ready, 1, 0);
    if (reg >= 0x3000 && reg < 0x3040) {
        // The text is cut or zero-padded to exactly 64 bytes so that copyFrom() can serve a read
        // from inside the window: 64 bytes from 0x3010 return text bytes 16 to 63 and then 16
        // zeros.
        QByteArray text = decoderText.left(64);
        text.append(QByteArray(64 - text.size(), '\0'));
        return copyFrom(text.constData(), 64, reg - 0x3000);
    }
    if (reg == 0x3040)
        return copyFrom(&cwSpeed, 4, 0);
    return -EREMOTEIO;
}

bool SimRegisterMap::field(const QString& name, qint64* value) const
{
    return simDecodeField(simFields(), name, [this](int offset) { return word(offset); }, value);
}

QStringList SimRegisterMap::fieldNames() const
{
    return simFields().keys();
}

bool SimRegisterMap::readBack(quint16 reg, quint8* out, int len) const
{
    // The work image is write-only on the board, and the calibration write
    // lands apart from the calibration block the board reports.
    auto copy = [&](const void* block, int size, int off) {
        std::memset(out, 0, size_t(len));
        // Both callers have checked that off is below size, so the length cannot go negative.
        std::memcpy(out, static_cast<const char*>(block) + off, size_t(qMin(len, size - off)));
        return true;
    };
    if (len < 0 || !out)
        return false;
    if (reg < sizeof m_image)
        return copy(&m_image, int(sizeof m_image), reg);
    if (reg >= 0xF000 && reg < 0xF000 + sizeof calibration)
        return copy(&calibration, int(sizeof calibration), reg - 0xF000);
    return false;
}

QStringList SimRegisterMap::hostCommandLog() const
{
    QStringList l;
    for (quint16 cmd : hostCommands)
        l << QStringLiteral("0x%1").arg(cmd, 4, 16, QLatin1Char('0'));
    return l;
}

QString SimRegisterMap::writeCounts() const
{
    return QStringLiteral("imagewrites=%1 wordwrites=%2 calwrites=%3").arg(imageWrites).arg(wordWrites).arg(calibrationWrites);
}

bool SimRegisterMap::txRequested() const
{
    // Any one of the four bits is enough. The "tune" bit (13) is not among them and does not by
    // itself count as a transmit request.
    const quint32 flags = word(48);
    return flags & ((1u << 4) | (1u << 14) | (1u << 18) | (1u << 20));
}

quint32 SimRegisterMap::activeFreq() const
{
    // The low byte of word 52 is "vi": exactly 1 selects the vfob words, any other value the vfoa
    // ones. activeMode() chooses the same way, so the two must stay in step.
    return (word(52) & 0xFF) == 1 ? word(28) : word(4);
}

int SimRegisterMap::activeMode() const
{
    return int((word(52) & 0xFF) == 1 ? word(40) : word(16));
}

int SimRegisterMap::spanHz() const
{
    // Each step halves the 384000 Hz span and steps above 3 count as 3, so 2 gives 96000 and 7
    // gives 48000. In modes 4 and 5 the zoom field halves it further under the same limit, down to
    // 6000 Hz.
    const int dec = int(qMin<quint32>((word(116) >> 8) & 0xF, 3));
    int span = 384000 >> dec;
    const int mode = activeMode();
    if (mode == 4 || mode == 5)
        span >>= int(qMin<quint32>((word(116) >> 12) & 0xF, 3));
    return span;
}

// The cast to 16 bits signed restores negative edges: word 0xFF380BB8 gives a low edge of -200 and
// a high edge of 3000.
int SimRegisterMap::passbandLow() const { return qint16(quint16(word(120) >> 16)); }
int SimRegisterMap::passbandHigh() const { return qint16(quint16(word(120) & 0xFFFF)); }
int SimRegisterMap::txPowerTenths() const { return int((word(60) >> 8) & 0xFF); }
