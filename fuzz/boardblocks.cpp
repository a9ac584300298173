// What the parameter link reads from the baseband board over I2C: the ready
// byte, the information block (version texts), the calibration block (whose
// biases go into the store), the decoder text and the CW decoder's speed.
// The bus answers every read with the next bytes of the input (zeros once it
// is used up, a failed transfer where the input says so).
// The older board's calibration block (816 bytes at 0xF000) is read from the
// input's first bytes, zero-padded: checked, then its biases into the store.
#include "basebandcalibration.h"
#include "basecommiic.h"
#include "fuzzenv.h"
#include "vi2cbus.h"
#include "vparamadmin.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

class InputBus : public I2cBus
{
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    int transfer(uint16_t, I2cMessage* msgs, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (!(msgs[i].flags & MsgRead))
                continue;
            // A byte of 0xEE in front of a read fails the transfer.
            if (pos < size && data[pos] == 0xEE) {
                ++pos;
                return -EREMOTEIO;
            }
            std::memset(msgs[i].buf, 0, msgs[i].len);
            const size_t n = std::min<size_t>(msgs[i].len, size - pos);
            if (n)
                std::memcpy(msgs[i].buf, data + pos, n);
            pos += n;
        }
        return count;
    }
    bool isOpen() const override { return true; }
    QString path() const override { return QStringLiteral("fuzz"); }
};

VParamAdmin& store()
{
    static VParamAdmin* s = [] {
        const QString root = fuzzenv::setUp();
        return new VParamAdmin(root + QStringLiteral("/app/vparam.db"), VParamAdmin::defaultTablePath());
    }();
    return *s;
}

size_t fieldLength(const char* text, size_t n)
{
    const void* nul = std::memchr(text, 0, n);
    return nul ? size_t(static_cast<const char*>(nul) - text) : n;
}

bool within(const vnnamespace::vparam_item_t& item)
{
    return vnnamespace::vCompare(item.value, item.min) >= 0 && vnnamespace::vCompare(item.value, item.max) <= 0;
}

// A block's biases go into the store only within the items' limits; the
// store is put back afterwards for the next input.
template <typename Block>
void biasesStayWithinLimits(VParamAdmin& s, const Block& cal)
{
    const vnnamespace::vparam_item_t driveBefore = s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_drive"));
    const vnnamespace::vparam_item_t finalBefore = s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_final"));
    applyCalibrationBiases(cal, s);
    if (within(driveBefore))
        FUZZ_CHECK(within(s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_drive"))));
    if (within(finalBefore))
        FUZZ_CHECK(within(s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_final"))));
    s.setParamItem(QStringLiteral("wparam"), QStringLiteral("bias_drive"), driveBefore.value);
    s.setParamItem(QStringLiteral("wparam"), QStringLiteral("bias_final"), finalBefore.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VParamAdmin& s = store();
    auto bus = std::make_shared<InputBus>();
    bus->data = data;
    bus->size = size;
    BaseCommIIC link(nullptr, QStringLiteral("/dev/i2c-0"), 0x72);
    link.setBus(bus);

    if (link.connectOnce()) {
        const basecomm_slave_info_pack info = BaseCommIIC::basebandInfo();
        // Each text is read within its field (a full field has no NUL).
        for (const char* field : {info.hw_version, info.fpga_version, info.fw_version, info.fw_build}) {
            const QString text = QString::fromUtf8(field, int(fieldLength(field, sizeof info.hw_version)));
            FUZZ_CHECK(text.size() <= 32);
        }

        biasesStayWithinLimits(s, link.calibrateData());
    }

    // The older board's block.
    quint8 bytes[calibration_data_t::Bytes] = {};
    std::memcpy(bytes, data, std::min<size_t>(size, sizeof bytes));
    calibration_data_t block;
    FUZZ_CHECK(calibration_data_t::fromBytes(bytes, sizeof bytes, &block));
    FUZZ_CHECK(!calibration_data_t::fromBytes(bytes, sizeof bytes - 1, &block));
    const quint32 readCrc = block.crc;
    if (checkCalibrationBlock(&block)) {
        FUZZ_CHECK(block.crc == readCrc);   // used as read
    } else {
        const calibration_data_t d = calibration_data_t::defaults();
        FUZZ_CHECK(std::memcmp(&block, &d, sizeof d) == 0);
    }
    quint8 again[calibration_data_t::Bytes];
    block.toBytes(again);
    calibration_data_t back;
    FUZZ_CHECK(calibration_data_t::fromBytes(again, sizeof again, &back) && std::memcmp(&back, &block, sizeof back) == 0);
    biasesStayWithinLimits(s, block);

    QString text;
    link.decodeTextMessage(text);
    FUZZ_CHECK(text.size() <= 64);
    const float wpm = link.cwDecodeWPM();
    FUZZ_CHECK(std::isfinite(wpm) && wpm >= 0.0f);
    link.setBus(nullptr);
    return 0;
}
