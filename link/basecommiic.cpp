/*
 * Keeps a copy of the board's work image and brings it to the board over I2C. Posted key/value
 * items wait in a queue; the loop in start() connects, then workPass() takes one item at a time,
 * sets its bits in the image through the field table and writes the changed word. Passes without a
 * transfer count towards a rewrite of the whole image, which also carries what single writes
 * failed to deliver. When whole writes fail too often, transmit requests are forgotten and the
 * loop connects again. m_queueMutex guards the queue and the write records, m_transferMutex the
 * image; they are taken in turn, not nested.
 */
#include "basecommiic.h"

#include "vi2cbus.h"
#include "vpaths.h"
#include "vtransmitepoch.h"

#include <QDebug>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

// Shared by all objects of the class: the constructor that ran last decides which address is used.
unsigned BaseCommIIC::addr = 0;
// Guards mBasebandInfo and is also held for the length of each read transfer, so basebandInfo()
// may wait for a read in progress. It must be free when iicRead() is called.
QMutex BaseCommIIC::mReadMutex;
basecomm_slave_info_pack BaseCommIIC::mBasebandInfo{};
QMutex BaseCommIIC::s_busMutex;
std::shared_ptr<I2cBus> BaseCommIIC::s_bus;

namespace {

// How a key's bits are taken from the posted value.
enum class FieldKind {
    Bits,    // the value's low `width` bits at `shift`
    OnOff,   // the bit at `shift` set when the value is non-zero
    Freq,    // a VFO frequency (whole word, wide-band rule)
};

struct Field
{
    // Byte offset of the 32-bit word in the image. The same number, added to RegWorkImage, is the
    // register the word is written to.
    int offset;
    int shift;
    int width;
    FieldKind kind;
};

// Builds the map from item key to image bits. Keys must be entered in lower case, because
// updateWorkImage() lowers the posted key before it looks here. Keys that share a word must not
// overlap unless they are meant to share a bit.
QHash<QString, Field> makeFields()
{
    QHash<QString, Field> f;
    auto bits = [&f](const char* key, int offset, int shift, int width) {
        f.insert(QString::fromLatin1(key), Field{offset, shift, width, FieldKind::Bits});
    };
    auto onoff = [&f](const char* key, int offset, int bit) {
        f.insert(QString::fromLatin1(key), Field{offset, bit, 1, FieldKind::OnOff});
    };
    for (int v = 0; v < 2; ++v) {
        // The second VFO's block lies 24 bytes after the first, so "vfoa:freq" is at 4 and
        // "vfob:freq" at 28.
        const int base = v * 24;
        const QString g = QLatin1String(v ? "vfob:" : "vfoa:");
        f.insert(g + QLatin1String("freq"), Field{base + 4, 0, 32, FieldKind::Freq});
        f.insert(g + QLatin1String("att"), Field{base + 8, 0, 32, FieldKind::Bits});
        f.insert(g + QLatin1String("pre"), Field{base + 12, 0, 32, FieldKind::Bits});
        f.insert(g + QLatin1String("mode"), Field{base + 16, 0, 32, FieldKind::Bits});
        f.insert(g + QLatin1String("agc"), Field{base + 20, 0, 32, FieldKind::Bits});
    }
    onoff("sple", 48, 1);
    onoff("rece", 48, 3);
    onoff("swrt", 48, 4);
    onoff("tune_flag", 48, 5);
    onoff("atue", 48, 12);
    onoff("tune", 48, 13);
    onoff("mtx", 48, 14);
    onoff("cal", 48, 15);
    onoff("pof", 48, 16);
    // Two keys on one bit: applyItem() merges the two requests before this entry is used, so that
    // releasing one does not clear the other.
    onoff("iptt", 48, 18);
    onoff("civptt", 48, 18);
    onoff("caltx", 48, 20);
    onoff("bias_drive_off", 48, 21);
    onoff("bias_final_off", 48, 22);
    onoff("iqswap", 48, 23);
    bits("vi", 52, 0, 8);
    onoff("vm", 52, 16);
    bits("rxvol", 56, 0, 32);
    bits("rfg", 60, 0, 8);
    bits("txpwr", 60, 8, 8);
    bits("atuparam", 68, 0, 32);
    bits("ling", 80, 0, 8);
    bits("loutg", 80, 8, 8);
    bits("imicg", 80, 16, 8);
    bits("hmicg", 80, 24, 8);
    bits("micsel", 84, 0, 2);
    bits("pttmode", 84, 2, 2);
    onoff("chge", 84, 4);
    onoff("spmode", 84, 5);
    onoff("auxiqen", 84, 6);
    bits("sqlthr", 84, 8, 8);
    bits("sqlthr_fm", 84, 16, 8);
    bits("sql_enable", 84, 24, 1);
    bits("voxg", 88, 0, 7);
    bits("voxag", 88, 7, 7);
    bits("voxdly", 88, 14, 12);
    bits("voxe", 88, 26, 1);
    bits("nrthr", 92, 0, 8);
    bits("nbw", 92, 8, 8);
    bits("nbthr", 92, 16, 8);
    bits("nre", 92, 24, 1);
    bits("nbe", 92, 25, 1);
    bits("dnfcnt", 96, 0, 12);
    bits("dnfwidth", 96, 12, 12);
    bits("dnfe", 96, 24, 2);
    bits("cmplevel", 100, 0, 4);
    bits("cmpe", 100, 4, 1);
    bits("agcknee", 108, 0, 8);
    bits("agcslope", 108, 8, 4);
    bits("agchang", 108, 12, 1);
    bits("monilevel", 116, 0, 8);
    bits("fftdec", 116, 8, 4);
    bits("fft_zoom_cw", 116, 12, 4);
    bits("rx_filter", 120, 0, 32);
    bits("cwdecthresh", 128, 0, 8);
    bits("cwdecoder", 128, 8, 1);
    bits("ks", 132, 0, 8);
    bits("km", 132, 8, 2);
    bits("kimb", 132, 10, 2);
    bits("cwtone", 132, 12, 11);
    bits("cwvol", 132, 23, 6);
    bits("cwtrain", 132, 29, 1);
    bits("qsktime", 136, 0, 16);
    bits("kr", 136, 16, 16);
    const struct { const char* prefix; int offset; } eqs[] = {{"rxeq", 140}, {"rxeqwfm", 144}, {"miceq", 148}};
    for (const auto& eq : eqs) {
        // Five bands of 5 bits fill bits 0 to 24 and the enable flag follows at 25. "miceq_p3",
        // for instance, is at offset 148, shift 10.
        for (int band = 0; band < 5; ++band)
            bits(QByteArray(eq.prefix).append("_p").append(QByteArray::number(band + 1)).constData(),
                 eq.offset, band * 5, 5);
        bits(QByteArray(eq.prefix).append("_en").constData(), eq.offset, 25, 1);
    }
    bits("bias_drive", 164, 0, 16);
    bits("bias_final", 164, 16, 16);
    bits("rit", 168, 0, 32);
    bits("xit", 172, 0, 32);
    bits("filter_ssb", 176, 0, 32);
    bits("filter_cw", 184, 0, 32);
    bits("filter_am", 188, 0, 32);
    bits("filter_nfm", 192, 0, 32);
    bits("filter_wfm", 196, 0, 32);
    return f;
}

const QHash<QString, Field>& fields()
{
    // Built on first use and constant afterwards; the language makes this initialisation happen
    // once even with several threads.
    static const QHash<QString, Field> table = makeFields();
    return table;
}

// The image is packed and may lie at any address: words go through memcpy.
quint32 getWord(const basecommiic_pack& image, int offset)
{
    quint32 w;
    std::memcpy(&w, reinterpret_cast<const char*>(&image) + offset, 4);
    return w;
}

void putWord(basecommiic_pack& image, int offset, quint32 w)
{
    std::memcpy(reinterpret_cast<char*>(&image) + offset, &w, 4);
}

// The posted value as the 32-bit pattern the board expects: signed values
// (offsets, an AGC level) in two's complement, unsigned ones as they are.
// Text or other non-numeric values give 0.
quint32 wordValue(const QVariant& v)
{
    bool ok = false;
    const qlonglong s = v.toLongLong(&ok);
    if (ok)
        return quint32(quint64(s));
    // Reached when the value does not convert to a signed 64-bit number. In the signed case above,
    // -100 becomes 0xFFFFFF9C.
    const qulonglong u = v.toULongLong(&ok);
    return ok ? quint32(u) : 0u;
}

// The operator's own transmit requests, which share the board's one
// transmit bit, each with its bit in the link's request word.
int operatorRequest(const QString& key)
{
    if (key == QLatin1String("iptt"))
        return 0;
    if (key == QLatin1String("civptt"))
        return 1;
    return -1;
}

// The items that key the board: a transmit request raised, the tuner's
// start (its run transmits a carrier).
const char* const kTransmitKeys[] = {"iptt", "civptt", "mtx", "swrt", "caltx"};
constexpr quint32 kHostCmdStartTune = 0x8004;

// Tells only the raising side: "mtx" with 1 is a key-on, "mtx" with 0 is not, so a release still
// passes wherever key-ons are dropped.
bool isKeyOn(const basecomiic_param_t& item)
{
    if (item.key == QLatin1String("host_cmd"))
        return quint16(item.value.toUInt()) == kHostCmdStartTune;
    for (const char* key : kTransmitKeys)
        if (item.key == QLatin1String(key))
            return wordValue(item.value) != 0;
    return false;
}

// The items that change what keys the board, raised or let go.
bool changesKeying(const basecomiic_param_t& item)
{
    if (item.key == QLatin1String("host_cmd"))
        return quint16(item.value.toUInt()) == kHostCmdStartTune;
    // The value is not looked at here: a release changes the keying as much as a request does.
    for (const char* key : kTransmitKeys)
        if (item.key == QLatin1String(key))
            return true;
    return false;
}

// The flag word's bits that key the board (the operator's shared request,
// the modem, the sweep, calibration).
constexpr int kFlagsOffset = 48;
// Together 0x144010. These are the bits of the kTransmitKeys entries, so a new transmit key needs
// its bit here as well. The tuner's start has no bit, since it goes out as a host command.
constexpr quint32 kKeyingBits = (1u << 4) | (1u << 14) | (1u << 18) | (1u << 20);

// Keys that handleSpecial() deals with instead of the image. Its last branch takes whatever is not
// one of the first two as "wbrm", so a key added here needs a branch of its own there.
bool isSpecial(const QString& key)
{
    return key == QLatin1String("host_cmd") || key == QLatin1String("update_calibdata") || key == QLatin1String("wbrm");
}

// Low edge in the upper half word, high edge in the lower: passband(300, 3000) gives 0x012C0BB8.
constexpr quint32 passband(int low, int high) { return (quint32(low) << 16) | (quint32(high) & 0xFFFFu); }

// Sleeps in short slices so stop() is seen promptly.
void defaultSleep(int ms, const std::atomic<bool>& stop)
{
    for (int left = ms; left > 0 && !stop.load(); left -= 10)
        QThread::msleep(unsigned(left < 10 ? left : 10));
}

} // namespace

// The info block is static, so a new object resets it for everyone; the texts read "--" until
// connectOnce() has fetched the board's own.
BaseCommIIC::BaseCommIIC(QObject* parent, const QString& device, unsigned address)
    : QObject(parent), m_image(initialWorkImage()), m_device(device)
{
    addr = address;
    QMutexLocker lock(&mReadMutex);
    std::memset(&mBasebandInfo, 0, sizeof mBasebandInfo);
    std::strcpy(mBasebandInfo.hw_version, "--");
    std::strcpy(mBasebandInfo.fpga_version, "--");
    std::strcpy(mBasebandInfo.fw_version, "--");
    std::strcpy(mBasebandInfo.fw_build, "--");
}

BaseCommIIC::~BaseCommIIC() = default;

// The image a fresh object starts from: everything zero except the filter passbands. Whole-image
// writes send all of it, so fields nobody has posted yet reach the board with these values.
basecommiic_pack BaseCommIIC::initialWorkImage()
{
    basecommiic_pack image;
    std::memset(&image, 0, sizeof image);
    image.wparam.filter_ssb = passband(300, 3000);
    image.wparam.filter_ssb2 = passband(300, 3000);
    image.wparam.filter_cw = passband(0, 800);
    image.wparam.filter_am = passband(0, 6000);
    image.wparam.filter_nfm = passband(0, 9000);
    image.wparam.filter_wfm = passband(0, 16000);
    return image;
}

void BaseCommIIC::setWFlags(int flag, quint32& word, quint32 mask)
{
    if (flag)
        word |= mask;
    else
        word &= ~mask;
}

// Changes only the key's own bits and returns the offset of the word, which the caller needs to
// write it out. "sqlthr" with 0x12 clears bits 8 to 15 of the word at 84, sets 0x1200 there and
// returns 84. An unknown key leaves the image alone and returns 0.
int BaseCommIIC::updateWorkImage(basecommiic_pack& image, const QString& key, const QVariant& value, bool wideband)
{
    const auto& table = fields();
    const auto it = table.constFind(key.toLower());
    if (it == table.constEnd())
        return 0;   // not an image key: the reserved first word goes out
    const Field& f = it.value();
    quint32 word = getWord(image, f.offset);
    quint32 v = wordValue(value);
    switch (f.kind) {
    case FieldKind::Freq:
        // With the wide-band state on, the image gets 5060000 for any frequency above 54000000:
        // 100000000 is replaced, exactly 54000000 is kept.
        if (wideband && v > 54000000u)
            v = 5060000u;
        word = v;
        break;
    case FieldKind::OnOff:
        setWFlags(v != 0, word, 1u << f.shift);
        break;
    case FieldKind::Bits: {
        // A full-width field needs its own case, since shifting a 32-bit value by 32 is undefined.
        const quint32 mask = f.width >= 32 ? 0xFFFFFFFFu : ((1u << f.width) - 1u);
        word = (word & ~(mask << f.shift)) | ((v & mask) << f.shift);
        break;
    }
    }
    putWord(image, f.offset, word);
    if (key.compare(QLatin1String("tune"), Qt::CaseInsensitive) == 0)
        qDebug() << "update tune";
    return f.offset;
}

void BaseCommIIC::setBus(std::shared_ptr<I2cBus> bus)
{
    // Remembered apart from s_bus, because start() opens the device itself only when no bus was
    // given here.
    m_injectedBus = std::move(bus);
    QMutexLocker lock(&s_busMutex);
    s_bus = m_injectedBus;
}

void BaseCommIIC::setTransmitEpoch(std::shared_ptr<VTransmitEpoch> epoch) { m_epoch = std::move(epoch); }

void BaseCommIIC::setSleepFunction(std::function<void(int)> sleeper) { m_sleep = std::move(sleeper); }

void BaseCommIIC::pause(int ms)
{
    // A sleeper that was set gets the whole time in one call; only the default sleep watches
    // m_stop.
    if (m_sleep)
        m_sleep(ms);
    else
        defaultSleep(ms, m_stop);
}

std::shared_ptr<I2cBus> BaseCommIIC::currentBus()
{
    // Returns a counted reference, so a transfer under way keeps its bus alive even if start()
    // lets go of s_bus meanwhile.
    QMutexLocker lock(&s_busMutex);
    return s_bus;
}

// Sends the register address and reads the data as two messages of a single transfer. A 16-bit
// register goes high byte first: 0x1234 is sent as 0x12, 0x34. A negative result means failure.
int BaseCommIIC::iicRead(quint32 reg, AddressMode mode, quint8* buf, quint16 len)
{
    const auto bus = currentBus();
    if (!bus || !buf)
        return -EINVAL;
    quint8 regBytes[2];
    I2cMessage msgs[2];
    if (mode == AddressMode_16bit) {
        regBytes[0] = quint8(reg >> 8);
        regBytes[1] = quint8(reg);
        msgs[0].len = 2;
    } else {
        regBytes[0] = quint8(reg);
        msgs[0].len = 1;
    }
    msgs[0].flags = 0;
    msgs[0].buf = regBytes;
    msgs[1].flags = I2cBus::MsgRead;
    msgs[1].len = len;
    msgs[1].buf = buf;
    QMutexLocker lock(&mReadMutex);
    return bus->transfer(quint16(addr), msgs, 2);
}

// Register address and data go out as one message, so they are copied into one buffer: four data
// bytes with a 16-bit register make six. Returns 0 on success and a negative error otherwise,
// whatever non-negative number the transfer gave.
int BaseCommIIC::iicWrite(quint32 reg, AddressMode mode, const quint8* buf, quint16 len)
{
    const auto bus = currentBus();
    if (!bus)
        return -EINVAL;
    if (len > 0 && !buf)
        return -EINVAL;
    std::vector<quint8> out;
    try {
        out.resize(size_t(len) + 2);
    } catch (const std::bad_alloc&) {
        qDebug() << "BaseCommIIC::iicWrite() out of memory";
        return -ENOMEM;
    }
    int n = 0;
    if (mode == AddressMode_16bit)
        out[n++] = quint8(reg >> 8);
    out[n++] = quint8(reg);
    if (len > 0)
        std::memcpy(out.data() + n, buf, len);
    I2cMessage msg;
    msg.flags = 0;
    msg.len = quint16(n + len);
    msg.buf = out.data();
    const int r = bus->transfer(quint16(addr), &msg, 1);
    return r < 0 ? r : 0;
}

// Writes a host command at once in the caller's thread, ahead of whatever is queued. Any other key
// does nothing and returns 0.
int BaseCommIIC::setCalibrateData(const QString& key, const QVariant& value)
{
    if (key != QLatin1String("host_cmd"))
        return 0;
    const quint16 cmd = quint16(value.toUInt());
    // Low byte first, unlike the register address: 0x8004 goes out as 0x04, 0x80.
    const quint8 bytes[2] = {quint8(cmd), quint8(cmd >> 8)};
    return iicWrite(RegHostCommand, AddressMode_16bit, bytes, 2);
}

void BaseCommIIC::updateCalibrateData()
{
    QMutexLocker lock(&m_queueMutex);
    // Only a marker, its value is unused. The block is fetched when the marker is handled, so
    // setCalibrateBlock() has to come before this call, and a block set in between is the one
    // sent.
    m_queue.append(basecomiic_param_t{QStringLiteral("update_calibdata"), QVariant(0)});
}

int BaseCommIIC::decodeTextMessage(QString& text)
{
    // One byte more than is read, so the text ends in a NUL even when the board fills all 64. Only
    // what precedes the first NUL is appended; after a failed read the caller's text is unchanged.
    char buf[65];
    std::memset(buf, 0, sizeof buf);
    if (iicRead(RegDecoderText, AddressMode_16bit, reinterpret_cast<quint8*>(buf), 64) < 0)
        return 0;
    text += QString::fromUtf8(buf, int(qstrnlen(buf, 64)));
    return 0;
}

float BaseCommIIC::cwDecodeWPM()
{
    quint8 bytes[4] = {0, 0, 0, 0};
    if (iicRead(RegCwSpeed, AddressMode_16bit, bytes, 4) < 0)
        return 0.0f;
    float wpm;
    std::memcpy(&wpm, bytes, 4);
    // Four bytes off the bus are not always a speed: NaN, infinities and
    // negative values read as no speed.
    if (!std::isfinite(wpm) || wpm < 0.0f)
        return 0.0f;
    return wpm;
}

TRX_CALIBRATE BaseCommIIC::calibrateData() const
{
    QMutexLocker lock(&m_calMutex);
    return m_calibrate;
}

void BaseCommIIC::setCalibrateBlock(const TRX_CALIBRATE& block)
{
    QMutexLocker lock(&m_calMutex);
    m_calibrate = block;
}

basecomm_slave_info_pack BaseCommIIC::basebandInfo()
{
    QMutexLocker lock(&mReadMutex);
    return mBasebandInfo;
}

basecommiic_pack BaseCommIIC::workImage() const
{
    // workPass() holds this lock during the bus write, so the caller may wait for a transfer to
    // end.
    QMutexLocker lock(&m_transferMutex);
    return m_image;
}

int BaseCommIIC::queuedCount() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.size();
}

bool BaseCommIIC::boardCountedOut() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_boardLost;
}

bool BaseCommIIC::lastSent(const QString& key, quint32* word) const
{
    QMutexLocker lock(&m_queueMutex);
    // Searched from the back, as the item queued last decides what the board will have. Only
    // without a queued one does the last written value count. Keys are compared exactly, and
    // values whose write failed are not reported.
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        if (m_queue.at(i).key == key) {
            *word = wordValue(m_queue.at(i).value);
            return true;
        }
    }
    const auto it = m_taken.constFind(key);
    if (it == m_taken.constEnd())
        return false;
    *word = it.value();
    return true;
}

int BaseCommIIC::applyItem(const basecomiic_param_t& item)
{
    const int request = operatorRequest(item.key);
    if (request < 0)
        return updateWorkImage(m_image, item.key, item.value, m_wideband);
    // Each source keeps its own bit and the board's bit is their OR. "iptt" on gives 1, "civptt"
    // on gives 3, "iptt" off gives 2, so the board stays keyed; "civptt" off gives 0 and releases
    // it. Callers hold m_transferMutex.
    setWFlags(wordValue(item.value) != 0, m_transmitRequests, 1u << request);
    return updateWorkImage(m_image, item.key, QVariant(m_transmitRequests != 0 ? 1u : 0u), m_wideband);
}

void BaseCommIIC::forgetKeyOns()
{
    int dropped = 0;
    {
        QMutexLocker lock(&m_queueMutex);
        // Set under the same lock that clears the queue, so no key-on can slip in between the two.
        m_boardLost = true;
        const int before = m_queue.size();
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), isKeyOn), m_queue.end());
        dropped = before - m_queue.size();
        for (const char* key : kTransmitKeys) {
            // lastSent() now answers 0 for these keys. Their owed values go as well, or the next
            // whole write would record an old request as delivered.
            m_taken.insert(QString::fromLatin1(key), 0u);
            m_unsent.remove(QString::fromLatin1(key));
        }
    }
    {
        QMutexLocker lock(&m_transferMutex);
        // The requests and the image bits must both go: a leftover bit in the image would key the
        // board with the first whole write after it returns.
        m_transmitRequests = 0;
        for (const char* key : kTransmitKeys)
            updateWorkImage(m_image, QString::fromLatin1(key), QVariant(0u), m_wideband);
    }
    // What the board reported keyed before is not its own transmission.
    if (m_epoch)
        m_epoch->advance();
    qDebug() << "[INFO] board counted out: transmit requests forgotten," << dropped << "key-ons dropped";
}

void BaseCommIIC::stop() { m_stop = true; }

void BaseCommIIC::slot_recieveParamItem(const QString& key, const QVariant& param)
{
    // This end-of-parameters notice has no image field; queued, it would only cost a write of the
    // image's first word.
    if (key == QLatin1String("cmd") && param.toString() == QLatin1String("paramInited"))
        return;
    const basecomiic_param_t item{key, param};
    QMutexLocker lock(&m_queueMutex);
    if (m_boardLost && isKeyOn(item)) {
        qDebug() << "[INFO] key-on dropped: the board is lost," << key;
        return;
    }
    // Advanced before the item can be taken: the worker needs this lock to fetch it, so the count
    // has moved on by the time the board hears of the change.
    if (m_epoch && changesKeying(item))
        m_epoch->advance();
    m_queue.append(item);
}

// Puts an item at the head of the queue, where the next pass takes it, and removes queued items it
// replaces. With "vfoa:freq", "rfg", "vfoa:freq" waiting, a new "vfoa:freq" leaves just itself and
// "rfg". Items named in dropKeys go too.
void BaseCommIIC::slot_recieveParamItemFirst(const QString& key, const QVariant& param, const QStringList& dropKeys)
{
    const basecomiic_param_t first{key, param};
    QMutexLocker lock(&m_queueMutex);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&](const basecomiic_param_t& item) {
                                     return item.key == key || dropKeys.contains(item.key);
                                 }),
                  m_queue.end());
    // The removal above stands even if the new item is refused here.
    if (m_boardLost && isKeyOn(first))
        return;
    if (m_epoch && changesKeying(first))
        m_epoch->advance();
    m_queue.prepend(first);
}

// One attempt: the ready flag, then the info block, then the calibration block. True only when
// both blocks were read; an info block that did arrive is kept even if the calibration read fails,
// and the next attempt reads both again.
bool BaseCommIIC::connectOnce()
{
    qDebug() << "[INFO] Wait baseband connection...";
    // Wraps to 0 on every TriesPerLostSignal-th try, so a long outage repeats the lost signal now
    // and then instead of each second.
    m_tries = (m_tries + 1) % TriesPerLostSignal;
    if (m_tries == 0)
        emit sig_basebandStateChanged(0);

    quint8 ready = 0;
    if (iicRead(RegReady, AddressMode_16bit, &ready, 1) < 0) {
        qDebug() << "[ERR] Timeout, retry after 1s";
        return false;
    }
    if (ready == 0) {
        qDebug() << "[INFO] Baseband is not ready, retry after 1s";
        return false;
    }
    basecomm_slave_info_pack info;
    std::memset(&info, 0, sizeof info);
    const bool infoOk = iicRead(RegInfo, AddressMode_16bit, reinterpret_cast<quint8*>(&info), sizeof info) >= 0;
    if (infoOk) {
        // Kept as the board sent them: a text may fill its 32-byte field
        // without a NUL, so readers take each within its field.
        QMutexLocker lock(&mReadMutex);
        mBasebandInfo = info;
    } else {
        qDebug() << "[ERR] Read baseband info failed";
    }
    TRX_CALIBRATE cal;
    const bool calOk = iicRead(RegCalibration, AddressMode_16bit, reinterpret_cast<quint8*>(&cal), sizeof cal) >= 0;
    if (calOk) {
        setCalibrateBlock(cal);
        qDebug() << "[OK] Read calibrate data";
    } else {
        qDebug() << "[ERR] Read calibrate data failed";
    }
    return infoOk && calOk;
}

void BaseCommIIC::resetConnectedState()
{
    m_countOut.reset();
    // In workPass()'s modulo this counts like 0: the first whole write comes after
    // IdlePassesPerRewrite passes without a transfer.
    m_idle = IdlePassesPerRewrite;
    QMutexLocker lock(&m_queueMutex);
    m_boardLost = false;
}

// Runs without m_transferMutex, as none of these items touches the image. A command or block whose
// write fails is not queued again.
void BaseCommIIC::handleSpecial(const basecomiic_param_t& item)
{
    if (item.key == QLatin1String("host_cmd")) {
        const quint16 cmd = quint16(item.value.toUInt());
        const quint8 bytes[2] = {quint8(cmd), quint8(cmd >> 8)};
        qDebug("[DEBUG] Write host cmd %04X", cmd);
        const int r = iicWrite(RegHostCommand, AddressMode_16bit, bytes, 2);
        // The tuner's run keys the board from here.
        if (r >= 0 && cmd == kHostCmdStartTune && m_epoch)
            m_epoch->tuneStartWritten();
    } else if (item.key == QLatin1String("update_calibdata")) {
        // Works on a copy, so m_calMutex is not held while the bus is busy.
        const TRX_CALIBRATE cal = calibrateData();
        iicWrite(RegCalibrationWrite, AddressMode_16bit, reinterpret_cast<const quint8*>(&cal), sizeof cal);
    } else {
        // Sends nothing and leaves the image as it is; the state applies to frequencies applied
        // after it, so its place in the queue matters.
        m_wideband = item.value.toInt() != 0;
        qDebug() << "[DEBUG] Wide Band Receiver State =" << (m_wideband ? "true" : "false");
    }
}

// Keeps two records per key: m_taken, the value last delivered, and m_unsent, the value still owed
// after a failed write. A success settles the debt; a failure leaves the older delivered value
// standing.
void BaseCommIIC::recordWrite(const basecomiic_param_t& item, bool written)
{
    const quint32 word = wordValue(item.value);
    QMutexLocker lock(&m_queueMutex);
    if (written) {
        m_taken.insert(item.key, word);
        m_unsent.remove(item.key);
    } else {
        m_unsent.insert(item.key, word);
    }
}

void BaseCommIIC::recordImageWritten()
{
    // A whole image carried every owed value with it, so all of them now count as delivered.
    QMutexLocker lock(&m_queueMutex);
    for (auto it = m_unsent.cbegin(); it != m_unsent.cend(); ++it)
        m_taken.insert(it.key(), it.value());
    m_unsent.clear();
}

void BaseCommIIC::setKeyOnFailed(std::function<void(const QString&)> told)
{
    m_keyOnFailed = std::move(told);
}

void BaseCommIIC::dropFailedKeyOn(const basecomiic_param_t& item)
{
    // Goes through applyItem() so that only this source lets go: if "iptt" failed while "civptt"
    // is held, the shared bit stays set. The caller already holds m_transferMutex.
    applyItem(basecomiic_param_t{item.key, QVariant(0u)});
}

void BaseCommIIC::noteKeyingWritten()
{
    // Only a change is passed on. Adding "mtx" to a held "iptt" turns 0x40000 into 0x44000 and is
    // told as still keyed; rewriting the same bits tells nothing.
    const quint32 keying = getWord(m_image, kFlagsOffset) & kKeyingBits;
    if (keying == m_keyingOnBoard)
        return;
    m_keyingOnBoard = keying;
    if (m_epoch)
        m_epoch->keyingWritten(keying != 0);
}

// One step of the connected loop: at most one queued item, or one count towards the whole rewrite.
// The result tells start() whether to go on, finish because of a stop, or connect again.
BaseCommIIC::PassResult BaseCommIIC::workPass()
{
    if (m_stop)
        return PassStopped;
    if (!currentBus()) {
        qDebug() << "[ERR] i2c device not found";
        pause(10000);
        return PassContinue;
    }

    basecomiic_param_t item;
    bool haveItem = false;
    {
        QMutexLocker lock(&m_queueMutex);
        if (!m_queue.isEmpty()) {
            item = m_queue.takeFirst();
            haveItem = true;
        }
    }
    bool reportWrite = false;
    if (haveItem) {
        // Handled before any image work and with a shorter pause; such a pass leaves the idle
        // count as it was.
        if (isSpecial(item.key)) {
            handleSpecial(item);
            pause(1);
            return PassContinue;
        }
        QMutexLocker lock(&m_transferMutex);
        const int offset = applyItem(item);
        // The whole 32-bit word is sent, so neighbouring fields go along: "nre" also resends
        // "nrthr". "rfg" is written at RegWorkImage + 60. m_reqBuf points into m_image itself, not
        // at a copy.
        m_reqReg = RegWorkImage + quint32(offset);
        m_reqBuf = reinterpret_cast<const quint8*>(&m_image) + offset;
        m_reqLen = 4;
        m_reqFlag = IIC_WRITE;
        reportWrite = item.key == QLatin1String("vfoa:freq") || item.key == QLatin1String("vfob:freq");
    }

    bool didTransfer = false;
    bool written = false;
    {
        QMutexLocker lock(&m_transferMutex);
        if (m_reqFlag != IIC_IDLE) {
            // Any transfer, even a failed one, starts the idle count afresh, so whole rewrites
            // wait until the queue has been quiet for a while.
            m_idle = 0;
            if (m_reqFlag == IIC_WRITE) {
                written = iicWrite(m_reqReg, AddressMode_16bit, m_reqBuf, m_reqLen) >= 0;
                if (written)
                    noteKeyingWritten();
                else if (haveItem && isKeyOn(item))
                    dropFailedKeyOn(item);
            } else {
                iicRead(m_reqReg, AddressMode_16bit, const_cast<quint8*>(m_reqBuf), m_reqLen);
            }
            m_reqFlag = IIC_IDLE;
            didTransfer = true;
        }
    }
    // Recorded once the write is over: one that failed is still owed (the
    // image holds it for the next whole write, and a key-on's catch-up
    // sends it again), except a key-on: the board was never keyed, its
    // source ends now instead of keying whenever a later write gets through.
    const bool keyOn = haveItem && isKeyOn(item);
    if (haveItem && !(keyOn && !written))
        recordWrite(item, written);
    if (written) {
        // A board that takes writes is not counted out by failures that
        // came before this one.
        m_countOut.reached();
        if (keyOn && m_epoch)
            m_epoch->keyOnWritten();
    }
    if (keyOn && !written) {
        qDebug() << "[INFO] key-on failed, dropped:" << item.key;
        // Called with no lock held, so the callback can post items, which needs m_queueMutex.
        if (m_keyOnFailed)
            m_keyOnFailed(item.key);
    }
    // Outside the lock: the SWR sweep measures a point only once the board
    // has its frequency.
    if (reportWrite && written)
        emit sig_postReportMessage(item.key, item.value);
    if (!didTransfer) {
        // Counts passes without a transfer; after IdlePassesPerRewrite of them in a row it returns
        // to 0 and the whole image is sent. Failures count towards giving up the board only here,
        // not when a single word fails.
        m_idle = (m_idle + 1) % IdlePassesPerRewrite;
        if (m_idle == 0) {
            int r;
            {
                QMutexLocker lock(&m_transferMutex);
                r = iicWrite(RegWorkImage, AddressMode_16bit, reinterpret_cast<const quint8*>(&m_image),
                             sizeof m_image);
                if (r >= 0)
                    noteKeyingWritten();
            }
            if (r >= 0) {
                recordImageWritten();
                m_countOut.reached();
            } else if (m_countOut.wholeWriteFailed())
                return PassReconnect;
        }
    }
    pause(10);
    return PassContinue;
}

// Last duty after a stop: what was posted before it, such as a transmit release, should still
// reach the board. Special items are handled in their order, the others are gathered into the
// image and sent with a single write.
void BaseCommIIC::deliverQueued()
{
    QVector<basecomiic_param_t> items;
    {
        QMutexLocker lock(&m_queueMutex);
        // The swap empties the queue in one step, so the lock is not held during the transfers
        // below.
        items.swap(m_queue);
    }
    QVector<basecomiic_param_t> imageItems;
    for (const basecomiic_param_t& item : items) {
        if (isSpecial(item.key)) {
            handleSpecial(item);
            continue;
        }
        QMutexLocker lock(&m_transferMutex);
        applyItem(item);
        imageItems.append(item);
    }
    // Nothing changed in the image, so no write is made.
    if (imageItems.isEmpty())
        return;
    int r;
    {
        QMutexLocker lock(&m_transferMutex);
        r = iicWrite(RegWorkImage, AddressMode_16bit, reinterpret_cast<const quint8*>(&m_image), sizeof m_image);
        if (r >= 0)
            noteKeyingWritten();
    }
    // In the order they were queued: the last of a key is what the board has.
    for (const basecomiic_param_t& item : qAsConst(imageItems))
        recordWrite(item, r >= 0);
    if (r < 0) {
        qDebug() << "[ERR] the last work image did not reach the board" << r;
        return;
    }
    recordImageWritten();
    qDebug() << "[INFO] last work image written," << items.size() << "items";
}

void BaseCommIIC::start()
{
    qDebug() << this << QThread::currentThreadId() << "started";
    if (!m_injectedBus) {
        // Opened once per run; a node that cannot be opened is not retried
        // (the socket form reconnects by itself after a transfer error).
        int err = 0;
        std::shared_ptr<I2cBus> bus = I2cBus::open(VPaths::map(m_device), &err);
        if (err < 0)
            qDebug() << "[ERR] can't open" << m_device << err;
        QMutexLocker lock(&s_busMutex);
        s_bus = std::move(bus);
    }

    // Reset once per run, not per connection, so the count of tries carries over from one outage
    // to the next.
    m_tries = 0;
    while (!m_stop) {
        m_idle = IdlePassesPerRewrite;
        bool connected = false;
        while (!m_stop) {
            if (connectOnce()) {
                connected = true;
                break;
            }
            pause(1000);
        }
        if (!connected)
            break;
        // Unmarked before it is told: a key-on the window posts as it hears
        // the board is back is taken, not dropped.
        resetConnectedState();
        emit sig_basebandStateChanged(1);
        PassResult r = PassContinue;
        while (r == PassContinue)
            r = workPass();
        // The stop is noticed at the start of a pass, so a transfer is not cut short. If the board
        // was never reached, the loop ends above and the queue is not delivered.
        if (r == PassStopped) {
            deliverQueued();
            break;
        }
        // Marked (a key-on posted from now on is dropped) and what waits
        // dropped first; then told, so the requesters stop keying.
        forgetKeyOns();
        emit sig_basebandStateChanged(0);
        pause(1000);
    }

    {
        QMutexLocker lock(&s_busMutex);
        if (s_bus && !m_injectedBus)
            qDebug() << "closing fd" << s_bus->path();
        // From here on iicRead() and iicWrite() return -EINVAL; a transfer still running holds its
        // own reference to the bus.
        s_bus.reset();
    }
    qDebug() << this << QThread::currentThreadId() << "exited";
}
