// What the parameter link reads from the baseband board over I2C: the ready
// byte, the information block (version texts), the calibration block (whose
// biases go into the store), the decoder text and the CW decoder's speed.
// The bus answers every read with the next bytes of the input (zeros once it
// is used up, a failed transfer where the input says so).
#include "basebandcalibration.h"
#include "basecommiic.h"
#include "fuzzenv.h"
#include "vi2cbus.h"
#include "vparamadmin.h"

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

        const vnnamespace::vparam_item_t driveBefore = s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_drive"));
        const vnnamespace::vparam_item_t finalBefore = s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_final"));
        applyCalibrationBiases(link.calibrateData(), s);
        if (within(driveBefore))
            FUZZ_CHECK(within(s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_drive"))));
        if (within(finalBefore))
            FUZZ_CHECK(within(s.paramItem(QStringLiteral("wparam"), QStringLiteral("bias_final"))));
        s.setParamItem(QStringLiteral("wparam"), QStringLiteral("bias_drive"), driveBefore.value);
        s.setParamItem(QStringLiteral("wparam"), QStringLiteral("bias_final"), finalBefore.value);
    }

    QString text;
    link.decodeTextMessage(text);
    FUZZ_CHECK(text.size() <= 64);
    const float wpm = link.cwDecodeWPM();
    FUZZ_CHECK(std::isfinite(wpm) && wpm >= 0.0f);
    link.setBus(nullptr);
    return 0;
}
