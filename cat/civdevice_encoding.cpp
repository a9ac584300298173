// Conversions between the store's and the wire's encodings (modes, bands,
// BCD fields, dumps) and the helpers that read and write the store.
#include "civdevice.h"
#include "civreply.h"

#include "vparamadmin.h"

using namespace civreply;
using vnnamespace::vparam_item_t;

// ---------------------------------------------------------------------------
// Encodings and mappings
// ---------------------------------------------------------------------------

uint8_t CivDevice::vnmode2civmode(uint8_t mode, uint8_t* data, const CivProfile& profile)
{
    const bool known = mode < profile.modeCount && mode < CivProfile::MaxModes;
    const CivProfile::ModeCode c = known ? profile.modeCodes[mode] : CivProfile::ModeCode{CivProfile::NoCode, 0};
    if (data)
        *data = c.code == CivProfile::NoCode ? 0 : c.data;
    return c.code;
}

uint8_t CivDevice::civmode2vnmode(uint8_t civMode, uint8_t data, const CivProfile& profile)
{
    // The mode with this code and data flag; a code without a data variant
    // (AM, CW, FM) ignores the flag.
    const uint8_t flag = data ? 1 : 0;
    const int count = qMin(profile.modeCount, CivProfile::MaxModes);
    int plain = -1;
    if (civMode != CivProfile::NoCode) {
        for (int m = 0; m < count; ++m) {
            const CivProfile::ModeCode& c = profile.modeCodes[m];
            if (c.code != civMode)
                continue;
            // An exact match on code and flag wins at once. With flag 1 and a code listed only
            // with data 0, the remembered plain entry is the result.
            if (c.data == flag)
                return uint8_t(m);
            if (c.data == 0 && plain < 0)
                plain = m;
        }
    }
    // modeCount stands for no match, so callers must test for it before using the result as an
    // index, as setDataMode does.
    return uint8_t(plain >= 0 ? plain : profile.modeCount);
}

uchar CivDevice::vnm2civm_ex(int32_t workMode)
{
    if (workMode < 0 || workMode >= m_profile.modeCount || workMode >= CivProfile::MaxModes)
        return 0x00;
    return m_profile.readModeCodes[workMode];
}

int32_t CivDevice::civm2vnm_ex(uchar civMode)
{
    return civMode < 8 ? m_profile.setModes[civMode] : 0;
}

uint8_t CivDevice::vnbs2civbs(uint8_t band)
{
    // Two neighbouring bands share a code: 2 and 3 both give 2. The way back therefore can't be
    // computed and goes through the profile's table in civbs2vnbs.
    return uint8_t(band / 2 + 1);
}

uint8_t CivDevice::civbs2vnbs(uint8_t code, const CivProfile& profile)
{
    return profile.bandOfCode[qMin(int(code), 10)];
}

uint64_t CivDevice::bcd2freq(const QByteArray& bcd)
{
    if (bcd.size() < 5)
        return 0;
    uint64_t f = 0;
    // The lowest pair of digits comes first on the wire, so the loop starts at the last byte: 00
    // 50 07 14 00 gives 14075000. Bytes past the fifth are ignored.
    for (int i = 4; i >= 0; --i)
        f = f * 100 + uint64_t(twoDigits(uint8_t(bcd.at(i))));
    return f;
}

void CivDevice::freq2bcd(uint64_t freq, QByteArray& out, int digits)
{
    out.resize(5);
    for (int i = 0; i < 5; ++i) {
        int pair = int(freq % 100);
        freq /= 100;
        // Digits beyond the given count are dropped. With digits at 9 the last byte keeps only its
        // low digit; with 8 it becomes 00.
        if (2 * i + 1 >= digits)
            pair = 2 * i < digits ? pair % 10 : 0;
        out[i] = char(((pair / 10) << 4) | (pair % 10));
    }
}

QByteArray CivDevice::frequencyField(uint64_t freq) const
{
    QByteArray out;
    freq2bcd(freq, out, m_profile.frequencyDigits);
    return out;
}

int32_t CivDevice::spanToByte(int value, int low, int span)
{
    // With low 300 and span 600, 600 gives 127 and 900 gives 255. A span of 0 never reaches the
    // division, because a value above low has then already returned 255.
    if (value <= low)
        return 0;
    if (value > low + span - 1)
        return 255;
    return int32_t(int64_t(value - low) * 255 / span);
}

void CivDevice::int2bcd_2bytes(int32_t value, QByteArray& out)
{
    out.resize(2);
    // Widening before the negation keeps the most negative int32 from overflowing. The sign is
    // lost and only the last four digits remain: 255 becomes 02 55.
    const uint32_t v = uint32_t(value < 0 ? -int64_t(value) : int64_t(value)) % 10000;
    const uint32_t hi = v / 100;
    const uint32_t lo = v % 100;
    out[0] = char(((hi / 10) << 4) | (hi % 10));
    out[1] = char(((lo / 10) << 4) | (lo % 10));
}

int32_t CivDevice::bcd2int_2bytes(const QByteArray& bcd)
{
    if (bcd.isEmpty())
        return 0;
    if (bcd.size() == 1)
        return twoDigits(uint8_t(bcd.at(0)));
    return twoDigits(uint8_t(bcd.at(0))) * 100 + twoDigits(uint8_t(bcd.at(1)));
}

bool CivDevice::isBcd(const QByteArray& bytes)
{
    // An empty array counts as BCD, so callers must check the length themselves.
    for (const char c : bytes) {
        if (!bcdByte(uint8_t(c)))
            return false;
    }
    return true;
}

QString CivDevice::packetDump(const QByteArray& frame)
{
    QString out;
    out.reserve(frame.size() * 3);
    for (const char c : frame)
        out += QString::asprintf(" %02X", unsigned(uint8_t(c)));
    return out;
}

void CivDevice::dumpbcdfreq(const QByteArray& bcd, QString& out)
{
    QByteArray b = bcd;
    // Padding makes the five reads below valid for a short field. The bytes stay in wire order, so
    // 14075000 shows as 0050071400.
    if (b.size() < 5)
        b.append(QByteArray(5 - b.size(), '\0'));
    out = QString::asprintf("%02X%02X%02X%02X%02X", uint8_t(b.at(0)), uint8_t(b.at(1)), uint8_t(b.at(2)),
                            uint8_t(b.at(3)), uint8_t(b.at(4)));
}

// ---------------------------------------------------------------------------
// Store helpers
// ---------------------------------------------------------------------------

QString CivDevice::frontGroup() const
{
    return m_store->vfoIndex() == 0 ? QStringLiteral("vfoa") : QStringLiteral("vfob");
}

QString CivDevice::backGroup() const
{
    return m_store->vfoIndex() == 0 ? QStringLiteral("vfob") : QStringLiteral("vfoa");
}

int32_t CivDevice::wparamToByte(const QString& name) const
{
    const vparam_item_t item = m_store->paramItem(kWparam, name);
    const int v = item.value.toInt();
    const int mn = item.min.toInt();
    const int mx = item.max.toInt();
    // Equal limits would divide by zero below. Both conversions truncate, so a round trip may lose
    // a step: 50 in 0..100 gives 127, and byteToWParam turns 127 into 49.
    if (mx == mn)
        return 0;
    return int32_t(int64_t(v - mn) * 255 / (mx - mn));
}

bool CivDevice::byteToWParam(const QString& name, int32_t level)
{
    const vparam_item_t item = m_store->paramItem(kWparam, name);
    const int mn = item.min.toInt();
    const int mx = item.max.toInt();
    // Level 0 lands on the minimum and 255 on the maximum; the product is taken in 64 bits so that
    // a wide range can't overflow it.
    return setChecked(kWparam, name, int(mn + int64_t(level) * (mx - mn) / 255));
}

// Stores the value only when the item exists and the value lies within its
// limits; a float item keeps a float value.
bool CivDevice::setChecked(const QString& group, const QString& name, const QVariant& value)
{
    const vparam_item_t item = m_store->paramItem(group, name);
    if (!itemExists(item))
        return false;
    if (item.min.isValid() && vnnamespace::vCompare(value, item.min) < 0)
        return false;
    if (item.max.isValid() && vnnamespace::vCompare(value, item.max) > 0)
        return false;
    QVariant v = value;
    if (item.isFloat())
        v = QVariant(value.toFloat());
    return m_store->setParamItem(group, name, v);
}

void CivDevice::setDataMode(uint8_t vfo, uint8_t civMode, uint8_t data, uint8_t filter)
{
    if (!m_store)
        return;
    const uint8_t mode = civmode2vnmode(civMode, data, m_profile);
    // An unknown code leaves both the mode and the filter group untouched.
    if (mode >= m_profile.modeCount)
        return;
    if (vfo == 0)
        m_store->setVfoFront(QStringLiteral("mode"), int(mode));
    else
        m_store->setVfoBack(QStringLiteral("mode"), int(mode));
    // The wire counts filters from 1 and the store from 0; 0 is taken as 1 and values above 3 as
    // 3.
    m_store->setTwinFilterGroupIndex(qMin(qMax(int(filter), 1), 3) - 1);
}
